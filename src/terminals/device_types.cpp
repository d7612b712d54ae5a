/*
 * Turns a stored terminal type into the device type code handed to callers. Used_By_Terminal asks
 * SQL_GetTerm for a terminal whose column names a given table and records in the account why a
 * table gets no type. SQL_GetTerm reads one row into a record that all its calls share, normalises
 * the text there and copies it out only on success. Short texts pass through MapTermTyp, which
 * looks them up in a fixed table.
 */
#include "terminals/device_types.h"

#include <cstring>
#include <string>

#include "db/connection.h"
#include "db/not_taken.h"
#include "db/record.h"
#include "db/statement.h"
#include "db/text.h"
#include "log/run_log.h"

namespace wendro::terminals {
namespace {

struct Legacy_Type {
  long number;
  const char* code;
};

// Gaps in the numbers are harmless, because Code_Of compares entries and never indexes by number.
// Each code has 8 characters, which with the terminator fills kDeviceTypeWidth.
constexpr Legacy_Type kLegacyTypes[] = {
    {1, "2863-001"},  {2, "2863-300"},  {3, "2863-301"},  {4, "3418-010"},  {5, "3418-300"},  {6, "3527-010"},
    {7, "3527-020"},  {8, "3527-030"},  {10, "3590-001"}, {11, "3590-002"}, {20, "3645-006"}, {21, "3645-008"},
    {22, "3645-009"}, {30, "3672-001"}, {31, "3672-002"}, {32, "3672-011"}, {33, "3672-012"}, {34, "3672-021"},
    {35, "3672-022"}, {36, "3672-071"}, {37, "3672-072"}, {621, "3672-621"}, {631, "3672-631"},
};

const char* Code_Of(long number) {
  for (const Legacy_Type& t : kLegacyTypes) {
    if (t.number == number) return t.code;
  }
  return "???";
}

#define WENDRO_TERM_TYPE_FIELDS(X) X(TsmTyp, kDeviceTypeWidth)
enum Term_Type_Field : int { WENDRO_TERM_TYPE_FIELDS(WENDRO_FIELD_ENUM) };
constexpr db::Field_Spec kTermTypeFields[] = {WENDRO_TERM_TYPE_FIELDS(WENDRO_FIELD_SPEC)};

}  // namespace

void MapTermTyp(char* type, std::string_view application) {
  // The number must be read first, since the next step overwrites the same buffer.
  const long number = db::Decimal_Value(type);
  db::Copy_Text(type, kDeviceTypeWidth, Code_Of(number));
  // With "3689" in the application, 35 first becomes "3672-022" and then "3689-010"; 621 lies
  // outside the range and stays "3672-621".
  if (!application.empty() && number >= 30 && number <= 37 && application.find("3689") != std::string_view::npos) {
    db::Copy_Text(type, kDeviceTypeWidth, "3689-010");
  }
}

// The column is one of two fixed names; the value itself is bound.
static const std::string& Term_Query(const char* column) {
  static const std::string by_balance = "SELECT  TsmTyp  FROM  ZCSYSTEM.Zcs114Tsm  WHERE  TsmSal = ?";
  static const std::string by_keyboard = "SELECT  TsmTyp  FROM  ZCSYSTEM.Zcs114Tsm  WHERE  TsmTas = ?";
  // Any column name other than TsmSal selects the TsmTas query.
  return std::strcmp(column, "TsmSal") == 0 ? by_balance : by_keyboard;
}

int SQL_GetTerm(std::string_view value, char* type, const char* column) {
  const std::string& text = Term_Query(column);
  static db::Record fetched(kTermTypeFields);
  const db::Concurrency concurrency = db::SchemaQualified() ? db::Concurrency::Lock : db::Concurrency::Read_Only;
  db::Query_Options options;
  options.number = db::Logged_Number::Fixed(db::kFailed);
  options.log_fetch_error = true;
  options.cursor_attributes = &concurrency;
  const int status = db::Query_Row("SQL_GetTerm", text, db::Params{db::Text_Param(value)}, fetched, {}, options);
  if (status != db::kSuccess) return status;

  char* code = fetched.Text(TsmTyp);
  if (std::strlen(code) < 7) MapTermTyp(code, {});
  // Folds variants into one code, so "2863-301" leaves as "2863-300".
  if (std::strstr(code, "2863-3") != nullptr) db::Copy_Text(code, kDeviceTypeWidth, "2863-300");
  if (std::strcmp(code, "3689-010") == 0) db::Copy_Text(code, kDeviceTypeWidth, "3689-050");
  db::Copy_Text(type, kDeviceTypeWidth, code);
  return db::kSuccess;
}

bool Used_By_Terminal(log::account::Source source, const char* label, const char* table, char* type,
                      const char* column) {
  namespace account = log::account;
  const int used = SQL_GetTerm(table, type, column);
  if (used == db::kSuccess) return true;
  log::Log_Printf("%s %s : keinem Terminal zugeordnet -> nicht übernehmen.", label, table);
  if (used == db::kNoData) {
    account::Left_Out(source, account::Reason::No_Terminal);
  } else {
    account::Left_Out(source, account::Reason::Lookup_Failed);
    db::Source_Record_Not_Taken(source, table, "SQL_GetTerm");
  }
  return false;
}

}  // namespace wendro::terminals
