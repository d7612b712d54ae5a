#include "balances/balance_export.h"

#include <cstdio>
#include <iterator>
#include <string>

#include "balances/balance_records.h"
#include "balances/balances.h"
#include "counting/source_rows.h"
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
const std::string& Position_Query() {
  static const std::string text = db::Select_Text(kPositionCursorColumns, {std::size(kPositionCursorColumns)},
                                                  "  FROM  ZCSYSTEM.G2101SalLst  WHERE  TsaSal = ?");
  return text;
}

db::Concurrency Source_Concurrency() {
  return db::SchemaQualified() ? db::Concurrency::Lock : db::Concurrency::Read_Only;
}

void Export_Positions(Balance_Source& source, const db::Record& head, db::Record& position, transfer::Transfer_Writer& positions) {
  static_cast<void>(source.SQL_Open_SldPosAlt(head));  // a failed open (logged) makes the first fetch fail
  int status = db::kSuccess;
  while ((status = source.SQL_Fetch_SldPosAlt(position)) == db::kSuccess) {
    account::Read(account::Source::G2101SalLst);
    position.Set(TsaErf, kOriginMarker);
    positions.Write_Record(position, kPositionLineFields);
    transfer::Name_Changed_Key("Saldotab.", position.View(TsaSal), " Pos. ", position.View(TsaLfd));
    account::Written(account::Source::G2101SalLst);
  }
  static_cast<void>(source.SQL_Close_SldPosAlt());  // a release gives the run nothing to act on
  if (status != db::kNoData) {
    account::Cursor_Broken(account::Source::G2101SalLst);
    // The cursor's error lines do not say whose positions were left unread.
    log::Log_Printf("Saldotab. %s : Positionen nicht übernommen.", head.Text(TslNam));
  }
}

// A table that no terminal uses has no place in the new system. The rules
// give a failed lookup the same run-log line, but the table is then lost,
// not left out: it is named with the lookup's reason.
void Export_Table(Balance_Source& source, db::Record& head, db::Record& position, transfer::Transfer_Writer& heads,
                  transfer::Transfer_Writer& positions) {
  const int used = terminals::SQL_GetTerm(head.View(TslNam), head.Text(TsmTyp), kTerminalBalanceColumn);
  if (used != db::kSuccess) {
    log::Log_Printf("Saldotab. %s : keinem Terminal zugeordnet -> nicht übernehmen.", head.Text(TslNam));
    if (used == db::kNoData) {
      account::Left_Out(account::Source::O2101SalTab, account::Reason::No_Terminal);
    } else {
      account::Left_Out(account::Source::O2101SalTab, account::Reason::Lookup_Failed);
      db::Source_Record_Not_Taken(account::Source::O2101SalTab, head.View(TslNam), "SQL_GetTerm");
    }
    return;
  }
  head.Set(TslErf, kOriginMarker);
  heads.Write_Record(head, kHeadLineFields);
  transfer::Name_Changed_Key("Saldotab.", head.View(TslNam));
  account::Written(account::Source::O2101SalTab);
  Export_Positions(source, head, position, positions);
}

}  // namespace

Balance_Source::Balance_Source() : head_image_(kHeadFields), position_image_(kPositionFields) {}

int Balance_Source::SQL_Open_SldKopfAlt() {
  return db::Open_Cursor(head_cursor_, "SQL_Open_SldKopfAlt", Head_Query(), Source_Concurrency(), {},
                         db::Logged_Number::Fixed(db::kFailed));
}

int Balance_Source::SQL_Fetch_SldKopfAlt(db::Record& head) {
  db::Record& image = head_image_;
  const int status = db::Fetch_Cursor(head_cursor_, "SQL_Fetch_SldKopfAlt", image, kHeadFetchFields);
  if (status != db::kSuccess) return status;
  image.Set(TslTxt, image.View(TslTxtBuf));
  db::Trim_Right(image.Text(TslTxt));
  static constexpr db::Moved_Text kMoved[] = {{TslTxtBuf, TslTxt}};
  db::Name_Cut_Values("O2101SalTab", kHeadCursorColumns, image, image.View(TslNam), kMoved);
  head = image;
  return db::kSuccess;
}

int Balance_Source::SQL_Close_SldKopfAlt() { return db::Close_Cursor(head_cursor_); }

int Balance_Source::SQL_Open_SldPosAlt(const db::Record& head) {
  return db::Open_Cursor(position_cursor_, "SQL_Open_SldPosAlt", Position_Query(), Source_Concurrency(),
                         db::Params{db::Text_Param(head.View(TslNam))}, db::Logged_Number::Fixed(db::kFailed));
}

int Balance_Source::SQL_Fetch_SldPosAlt(db::Record& position) {
  db::Record& image = position_image_;
  const int status = db::Fetch_Cursor(position_cursor_, "SQL_Fetch_SldPosAlt", image, kPositionFetchFields);
  if (status != db::kSuccess) return status;
  db::Name_Cut_Values("G2101SalLst", kPositionCursorColumns, image,
                      std::string(image.View(TsaSal)) + "/" + std::string(image.View(TsaLfd)));
  position = image;
  return status;
}

int Balance_Source::SQL_Close_SldPosAlt() { return db::Close_Cursor(position_cursor_); }

int Export_Saldo() {
  counting::Count_Held(account::Source::O2101SalTab);
  counting::Count_Held_Per_Parent(account::Source::G2101SalLst);
  transfer::Transfer_Writer heads;
  transfer::Transfer_Writer positions;
  if (!heads.Create(kHeadFile)) {
    log::Console_Printf(stdout, "Erzeugen der Temporärdatei (SaldoKopfsatz) fehlgeschlagen\n");
    return transfer::kFileFailed;
  }
  if (!positions.Create(kPositionFile)) {
    log::Console_Printf(stdout, "Erzeugen der Temporärdatei (SaldoPostensatz) fehlgeschlagen\n");
    return transfer::kFileFailed;
  }

  db::Record& head = Head_Record();
  db::Record& position = Position_Record();
  Balance_Source source;
  static_cast<void>(source.SQL_Open_SldKopfAlt());  // a failed open (logged) makes the first fetch fail
  int status = db::kSuccess;
  for (;;) {
    head.Clear();
    position.Clear();
    if ((status = source.SQL_Fetch_SldKopfAlt(head)) != db::kSuccess) break;
    account::Read(account::Source::O2101SalTab);
    Export_Table(source, head, position, heads, positions);
  }
  if (status != db::kNoData) account::Cursor_Broken(account::Source::O2101SalTab);
  static_cast<void>(source.SQL_Close_SldKopfAlt());  // a release gives the run nothing to act on
  heads.Close();
  positions.Close();
  return db::kSuccess;
}

void Reset_Balance_State() {
  Head_Record().Clear();
  Position_Record().Clear();
}

}  // namespace wendro::balances
