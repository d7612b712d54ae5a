/*
 * Streams one transfer file through a single reused record into one insert per tenant. Each line
 * is a unit of work for db::batch::Records, which may run it again from its kept fields after a
 * rollback, so the work refills the record every time.
 */
#include "counting/file_import.h"

#include "counting/tenant_copies.h"
#include "db/batch.h"
#include "log/account.h"
#include "transfer/transfer.h"

namespace wendro::counting {

bool Import_File(const db::Target_Table& table, db::Record& record, const File_Import& import) {
  namespace account = log::account;
  transfer::Transfer_Reader reader;
  if (!reader.Open(table.file)) return false;
  // Evaluated when called, so it names the line that record holds at that moment.
  const auto name = [&] { return db::Record_Name(table, record); };
  db::batch::Records records({
      .work =
          [&](const transfer::String_List& fields) {
            account::Line_Read(table.target);
            if (!transfer::Read_Line(table, fields, record)) {
              account::Skipped(table.target);
              return;
            }
            const std::optional<Worked_Out_Column> worked_out =
                import.work_out ? import.work_out() : std::optional<Worked_Out_Column>();
            Insert_For_Each_Tenant_Counted(table, name(), record, worked_out ? &*worked_out : nullptr,
                                           import.insert);
          },
      .name = name,
      .key = [&] { return db::Key_Values(table, record); },
      .rolled_back = import.rolled_back,
  });
  transfer::For_Each_Line(reader, [&](const transfer::String_List& fields) { records.Run(fields); },
                          [&](const transfer::String_List&) { account::Line_Cut(table.target); });
  // True says only that the file was opened; lines still batched are committed when records is
  // destroyed on return.
  return true;
}

}  // namespace wendro::counting
