#pragma once
// The walk through the journal of one table and its transfer file, line by
// line beside the journal's entries, rebuilding each write's record.

#include <cstddef>
#include <cstdint>

#include "log/account.h"
#include "transfer/transfer.h"
#include "verify/table_check.h"

namespace wendro::verify::read_back {

// Calls on_entry(k, entry) for the k-th journal entry of the table, with
// record_ rebuilt from its line.
template <typename OnEntry>
bool Table_Check::Walk(OnEntry&& on_entry) {
  account::Journal_Reader journal;
  account::Journal_Entry entry;
  auto next = [&] {
    while (journal.Next(entry)) {
      if (entry.table == static_cast<std::uint8_t>(t_.target)) return true;
    }
    return false;
  };
  bool have = next();
  if (!have) return !account::Journal_Failed();
  transfer::Transfer_Reader reader;
  if (!reader.Open_Again(t_.file)) return false;
  std::uint32_t ordinal = 0;
  std::size_t k = 0;
  bool going = true;
  transfer::For_Each_Line(reader, [&](const String_List& fields) {
    if (!going || !have || !db::Belongs(t_, fields)) return;
    const std::uint32_t line = ordinal++;
    if (entry.line != line) return;
    const bool read = transfer::Read_Line(t_, fields, record_);
    for (; have && entry.line == line; have = next(), ++k) {
      if (read && going) going = on_entry(k, entry);
    }
  });
  return going && !account::Journal_Failed();
}

}  // namespace wendro::verify::read_back
