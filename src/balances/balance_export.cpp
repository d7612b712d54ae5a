/*
 * Copies the legacy balance tables into two transfer files, one for heads and one for positions.
 * Export_Saldo hands counting::Export_Parents the steps to open, fetch and close the head cursor,
 * and one step that exports a fetched head. That step drops a head no terminal uses; otherwise it
 * writes the head and runs a second cursor over its positions while the head cursor is still open.
 * Both levels work in the shared records behind Head_Record and Position_Record, so a head must
 * stay unchanged until its positions are read.
 */
#include "balances/balance_export.h"

#include <cstdio>
#include <iterator>
#include <string>

#include "balances/balance_records.h"
#include "balances/balances.h"
#include "counting/parent_export.h"
#include "db/columns.h"
#include "db/connection.h"
#include "db/not_taken.h"
#include "db/statement.h"
#include "db/text.h"
#include "log/console.h"
#include "log/account.h"
#include "log/run_log.h"
#include "terminals/device_types.h"
#include "transfer/transfer.h"

namespace wendro::balances {
namespace {

namespace account = log::account;

constexpr auto kHeadFetchFields = db::Fields_Of(kHeadCursorColumns);
constexpr auto kPositionFetchFields = db::Fields_Of(kPositionCursorColumns);

const std::string& Head_Query() {
  static const std::string text = db::Select_Text(kHeadCursorColumns, {3}, "  FROM  ZCSYSTEM.O2101SalTab");
  return text;
}
// The single ? takes the TslNam of the current head, bound in SQL_Open_SldPosAlt. The text is
// built on the first call and kept.
const std::string& Position_Query() {
  static const std::string text = db::Select_Text(kPositionCursorColumns, {std::size(kPositionCursorColumns)},
                                                  "  FROM  ZCSYSTEM.G2101SalLst  WHERE  TsaSal = ?");
  return text;
}

// Both cursors ask for the same concurrency: Lock where tables are schema-qualified, Read_Only
// otherwise.
db::Concurrency Source_Concurrency() {
  return db::SchemaQualified() ? db::Concurrency::Lock : db::Concurrency::Read_Only;
}

// A failure is logged here and not passed to the caller. The head and any positions written before
// it are not withdrawn here.
void Export_Positions(Balance_Source& source, const db::Record& head, db::Record& position,
                      transfer::Transfer_Writer& positions) {
  static_cast<void>(source.SQL_Open_SldPosAlt(head));  // a failed open (logged) makes the first fetch fail
  const int status =
      counting::Read_Rows(account::Source::G2101SalLst, [&] { return source.SQL_Fetch_SldPosAlt(position); }, [&] {
        transfer::Write_Exported(positions, kPositionTable, position, account::Source::G2101SalLst);
      });
  static_cast<void>(source.SQL_Close_SldPosAlt());  // a release gives the run nothing to act on
  if (status != db::kNoData) {
    // The cursor's error lines do not say whose positions were left unread.
    log::Log_Printf("Saldotab. %s : Positionen nicht übernommen.", head.Text(TslNam));
  }
}

// With head A used by a terminal and head B not, the files get A and A's positions; for B the
// position cursor is not even opened.
void Export_Table(Balance_Source& source, db::Record& head, db::Record& position, transfer::Transfer_Writer& heads,
                  transfer::Transfer_Writer& positions) {
  if (!terminals::Used_By_Terminal(account::Source::O2101SalTab, "Saldotab.", head.Text(TslNam), head.Text(TsmTyp),
                                   kTerminalBalanceColumn)) {
    return;
  }
  transfer::Write_Exported(heads, kHeadTable, head, account::Source::O2101SalTab);
  Export_Positions(source, head, position, positions);
}

}  // namespace

Balance_Source::Balance_Source() : head_image_(kHeadFields), position_image_(kPositionFields) {}

int Balance_Source::SQL_Open_SldKopfAlt() {
  return db::Open_Cursor(head_cursor_, "SQL_Open_SldKopfAlt", Head_Query(), Source_Concurrency(), {},
                         db::Logged_Number::Fixed(db::kFailed));
}

int Balance_Source::SQL_Fetch_SldKopfAlt(db::Record& head) {
  static constexpr int kKey[] = {TslNam};
  static constexpr db::Moved_Text kMoved[] = {{TslTxtBuf, TslTxt}};
  return db::Fetch_Row(head_cursor_, "SQL_Fetch_SldKopfAlt", head_image_,
                       {"O2101SalTab", kHeadCursorColumns, kHeadFetchFields, kKey, kMoved}, head);
}

int Balance_Source::SQL_Close_SldKopfAlt() { return db::Close_Cursor(head_cursor_); }

int Balance_Source::SQL_Open_SldPosAlt(const db::Record& head) {
  return db::Open_Cursor(position_cursor_, "SQL_Open_SldPosAlt", Position_Query(), Source_Concurrency(),
                         db::Params{db::Text_Param(head.View(TslNam))}, db::Logged_Number::Fixed(db::kFailed));
}

// The rows of one cursor were all selected by the same TsaSal, so the key needs TsaLfd to tell
// them apart.
int Balance_Source::SQL_Fetch_SldPosAlt(db::Record& position) {
  static constexpr int kKey[] = {TsaSal, TsaLfd};
  return db::Fetch_Row(position_cursor_, "SQL_Fetch_SldPosAlt", position_image_,
                       {"G2101SalLst", kPositionCursorColumns, kPositionFetchFields, kKey}, position);
}

int Balance_Source::SQL_Close_SldPosAlt() { return db::Close_Cursor(position_cursor_); }

int Export_Saldo() {
  db::Record& head = Head_Record();
  db::Record& position = Position_Record();
  Balance_Source source;
  return counting::Export_Parents(
      {account::Source::O2101SalTab, account::Source::G2101SalLst, kHeadFile, "SaldoKopfsatz", kPositionFile,
       "SaldoPostensatz"},
      [&] { return source.SQL_Open_SldKopfAlt(); },
      [&] {
        // Both records are cleared before each head fetch, so nothing of the previous balance
        // table carries over into the next.
        head.Clear();
        position.Clear();
        return source.SQL_Fetch_SldKopfAlt(head);
      },
      [&] { return source.SQL_Close_SldKopfAlt(); },
      [&](transfer::Transfer_Writer& heads, transfer::Transfer_Writer& positions) {
        Export_Table(source, head, position, heads, positions);
      });
}

// The import reads its files into these same two records, so this clears what either direction
// left behind.
void Reset_Balance_State() {
  Head_Record().Clear();
  Position_Record().Clear();
}

}  // namespace wendro::balances
