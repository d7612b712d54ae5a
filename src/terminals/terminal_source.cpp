// The statements of the terminal export on the source database.
#include <cstring>
#include <string>

#include "db/columns.h"
#include "db/connection.h"
#include "db/statement.h"
#include "terminals/device_types.h"
#include "terminals/terminal_export.h"
#include "terminals/terminal_records.h"

namespace wendro::terminals {
namespace {

// A source statement that names its table with the schema while the source
// is an older installation and without it while the new system itself is
// the source.
class Source_Text {
 public:
  Source_Text(std::string_view head, std::string_view table, std::string_view tail)
      : qualified_(std::string(head) + "ZCSYSTEM." + std::string(table) + std::string(tail)),
        unqualified_(std::string(head) + std::string(table) + std::string(tail)) {}
  const std::string& Current() const { return db::SchemaQualified() ? qualified_ : unqualified_; }

 private:
  std::string qualified_;
  std::string unqualified_;
};

db::Concurrency Source_Concurrency() {
  return db::SchemaQualified() ? db::Concurrency::Lock : db::Concurrency::Read_Only;
}

// The terminal cursor's select list; the columns go to the fields of the
// same names.
constexpr db::Column kTerminalColumns[] = {
    WENDRO_COLUMN(TrmNam), WENDRO_COLUMN(TrmInt), WENDRO_COLUMN(TrmMod), WENDRO_COLUMN(TrmTas),
    WENDRO_COLUMN(TrmSal), WENDRO_COLUMN(TrmUpl), WENDRO_COLUMN(TrmDnl), WENDRO_COLUMN(TrmSpr),
    WENDRO_COLUMN(TrmDtm), WENDRO_COLUMN(TrmApp), WENDRO_COLUMN(TrmLog), WENDRO_COLUMN(TrmPra),
    WENDRO_COLUMN(TrmSyn), WENDRO_COLUMN(TrmFnk), WENDRO_COLUMN(TrmDis), WENDRO_COLUMN(TrmTon),
    WENDRO_COLUMN(TrmDau), WENDRO_COLUMN(TrmLst), WENDRO_COLUMN(TrmHst), WENDRO_COLUMN(TrmAlf),
    WENDRO_COLUMN(TrmSto), WENDRO_COLUMN(TrmTxt), WENDRO_COLUMN(TrmKtx), WENDRO_COLUMN(TrmSta),
    WENDRO_COLUMN(TrmErf)};
constexpr auto kTerminalFetchFields = db::Fields_Of(kTerminalColumns);

const Source_Text& Terminal_Text() {
  static const Source_Text text(db::Select_Text(kTerminalColumns, {5}, " FROM  "), "Zcs1140Trm", "");
  return text;
}

// The communication lookup fetches into the terminal's fields and three work
// fields that only make up the joined number.
#define WENDRO_COMMUNICATION_WORK_FIELDS(X) X(ComLkn, 6) X(ComVor, 11) X(ComTel, 21)
enum Communication_Work_Field : int { ComLkn = kTerminalFieldCount, ComVor, ComTel };
constexpr db::Field_Spec kCommunicationFields[] = {
    WENDRO_TERMINAL_FIELDS(WENDRO_FIELD_SPEC) WENDRO_COMMUNICATION_WORK_FIELDS(WENDRO_FIELD_SPEC)};
constexpr db::Column kCommunicationColumns[] = {
    WENDRO_COLUMN(ComIpa), WENDRO_COLUMN(ComGat), WENDRO_COLUMN(ComShs), WENDRO_COLUMN(ComEvp),
    WENDRO_COLUMN(ComTmp), WENDRO_COLUMN(ComSub), WENDRO_COLUMN(ComTwx), WENDRO_COLUMN(ComPor),
    WENDRO_COLUMN(ComSch), WENDRO_COLUMN(ComSto), WENDRO_COLUMN(ComLkn), WENDRO_COLUMN(ComVor),
    WENDRO_COLUMN(ComTel), WENDRO_COLUMN(ComDwl), WENDRO_COLUMN(ComGid), WENDRO_COLUMN(ComLer)};
constexpr auto kCommunicationFetchFields = db::Fields_Of(kCommunicationColumns);
constexpr std::size_t kMaxJoinedNumber = 30;

const Source_Text& Communication_Text() {
  static const Source_Text text(db::Select_Text(kCommunicationColumns, {5}, " FROM  "), "Zcs1140Com",
                                " WHERE  ComNam = ?");
  return text;
}

constexpr db::Column kReaderColumns[] = {WENDRO_COLUMN(ZlsTrm), WENDRO_COLUMN(ZlsLes), WENDRO_COLUMN(ZlsZko),
                                         WENDRO_COLUMN(ZlsAus), WENDRO_COLUMN(ZlsTfr), WENDRO_COLUMN(ZlsTvr),
                                         WENDRO_COLUMN(ZlsEin), WENDRO_COLUMN(ZlsAdr), WENDRO_COLUMN(ZlsTxt),
                                         WENDRO_COLUMN(ZlsKtx), WENDRO_COLUMN(ZlsSta), WENDRO_COLUMN(ZlsErf)};
constexpr auto kReaderFetchFields = db::Fields_Of(kReaderColumns);

const Source_Text& Reader_Text() {
  static const Source_Text text(db::Select_Text(kReaderColumns, {5}, " FROM  "), "Zcs401Zls", " WHERE  ZlsTrm = ?");
  return text;
}

// The new system's terminal types fill a terminal record; only an older
// source has this table, always under its schema.
constexpr db::Column kTerminalTypeColumns[] = {
    {"TsmNam", TrmNam}, {"TsmTyp", TrmMod}, {"TsmTas", TrmTas}, {"TsmSal", TrmSal},
    {"TsmUpl", TrmUpl}, {"TsmDnl", TrmDnl}, {"TsmSpr", TrmSpr}, {"TsmTxt", TrmTxt},
    {"TsmKtx", TrmKtx}, WENDRO_COLUMN(TsmKsw), {"TsmSta", TrmSta}, {"TsmErf", TrmErf}};
constexpr auto kTerminalTypeFetchFields = db::Fields_Of(kTerminalTypeColumns);

const std::string& Terminal_Type_Text() {
  static const std::string text = db::Select_Text(kTerminalTypeColumns, {4}, " FROM  ZCSYSTEM.Zcs114Tsm");
  return text;
}

// A saved row of Zcs1140Com: every column the tool knows, each wide enough
// for the values a source holds; a longer one fails the save.
namespace saved {
#define WENDRO_SAVED_COMMUNICATION_FIELDS(X)                                                                      \
  X(ComNam, 401) X(ComIpa, 256) X(ComGat, 256) X(ComShs, 256) X(ComEvp, 256) X(ComTmp, 256) X(ComSub, 256)      \
  X(ComTwx, 256) X(ComPor, 256) X(ComSch, 256) X(ComSto, 256) X(ComLkn, 256) X(ComVor, 256) X(ComTel, 256)      \
  X(ComDwl, 256) X(ComGid, 256) X(ComLer, 256)
enum Field : int { WENDRO_SAVED_COMMUNICATION_FIELDS(WENDRO_FIELD_ENUM) };
constexpr db::Field_Spec kFields[] = {WENDRO_SAVED_COMMUNICATION_FIELDS(WENDRO_FIELD_SPEC)};
#define WENDRO_SAVED_COLUMN(name, width) WENDRO_COLUMN(name),
constexpr db::Column kColumns[] = {WENDRO_SAVED_COMMUNICATION_FIELDS(WENDRO_SAVED_COLUMN)};
#undef WENDRO_SAVED_COLUMN
constexpr auto kFetchFields = db::Fields_Of(kColumns);
}  // namespace saved

}  // namespace

Terminal_Source::Terminal_Source()
    : terminal_image_(kTerminalFields), reader_image_(kReaderFields), saved_communication_(saved::kFields) {}

int Terminal_Source::SQL_Open_TermAlt() {
  return db::Open_Cursor(terminal_cursor_, "SQL_Open_TermAlt", Terminal_Text().Current(), Source_Concurrency(), {},
                         db::Logged_Number::Native());
}

int Terminal_Source::SQL_Fetch_TermAlt(db::Record& terminal) {
  static constexpr int kKey[] = {TrmNam};
  return db::Fetch_Row(terminal_cursor_, "SQL_Fetch_TermAlt", terminal_image_,
                       {"Zcs1140Trm", kTerminalColumns, kTerminalFetchFields, kKey}, terminal, [](db::Record& image) {
                         // Older sources keep a legacy type number where the
                         // new system has a code.
                         if (std::strlen(image.Text(TrmMod)) < 7) MapTermTyp(image.Text(TrmMod), image.View(TrmApp));
                       });
}

int Terminal_Source::SQL_Close_TermAlt() { return db::Close_Cursor(terminal_cursor_); }

int SQL_GetComParm(db::Record& terminal) {
  static db::Record work(kCommunicationFields);
  db::Params params;
  params.Add_Text(terminal.View(TrmNam));
  const int status =
      db::Query_Row("SQL_GetComParm", Communication_Text().Current(), params, work, kCommunicationFetchFields);
  if (status != db::kSuccess) return status;
  db::Name_Cut_Values("Zcs1140Com", kCommunicationColumns, work, terminal.View(TrmNam));

  for (int field : kCommunicationFetchFields) {
    if (field < kTerminalFieldCount) terminal.Set(field, work.View(field));
  }
  std::string joined;
  for (int part : {ComLkn, ComVor, ComTel}) joined += work.View(part);
  // The target holds at most 30 characters; a longer number is left out
  // rather than cut into a wrong one.
  terminal.Set(ComNum, joined.size() <= kMaxJoinedNumber ? std::string_view(joined) : std::string_view());
  return db::kSuccess;
}

int Terminal_Source::SQL_Open_ComSave() {
  static const std::string text =
      db::Select_Text(saved::kColumns, {5}, " FROM  ZCSYSTEM.Zcs1140Com");
  return db::Open_Cursor(saved_communication_cursor_, "SQL_Open_ComSave", text, db::Concurrency::Read_Only, {},
                         db::Logged_Number::Native());
}

int Terminal_Source::SQL_Fetch_ComSave(db::Record& row, bool& whole) {
  const int status = db::Fetch_Cursor(saved_communication_cursor_, "SQL_Open_ComSave", row, saved::kFetchFields);
  whole = db::Last_Fetch_Cuts().empty();
  return status;
}

int Terminal_Source::SQL_Close_ComSave() { return db::Close_Cursor(saved_communication_cursor_); }

std::span<const int> Saved_Communication_Fields() { return saved::kFetchFields; }

int Terminal_Source::SQL_OpenReader(std::string_view terminal_name) {
  db::Params params;
  params.Add_Text(terminal_name);
  return db::Open_Cursor(reader_cursor_, "SQL_OpenReader", Reader_Text().Current(), Source_Concurrency(), params,
                         db::Logged_Number::Native());
}

int Terminal_Source::SQL_FetchReader(db::Record& reader) {
  static constexpr int kKey[] = {ZlsTrm, ZlsLes};
  // A failed reader fetch is reported under the name of the reader open.
  return db::Fetch_Row(reader_cursor_, "SQL_OpenReader", reader_image_,
                       {"Zcs401Zls", kReaderColumns, kReaderFetchFields, kKey}, reader);
}

int Terminal_Source::SQL_CloseReader() { return db::Close_Cursor(reader_cursor_); }

int Terminal_Source::SQL_Open_Zcs114Tsm() {
  return db::Open_Cursor(terminal_type_cursor_, "SQL_Open_Zcs114Tsm", Terminal_Type_Text(), db::Concurrency::Lock, {},
                         db::Logged_Number::Native());
}

int Terminal_Source::SQL_Fetch_Zcs114Tsm(db::Record& terminal) {
  static constexpr int kKey[] = {TrmNam};
  return db::Fetch_Row(terminal_type_cursor_, "SQL_Fetch_Zcs114Tsm", terminal_image_,
                       {"Zcs114Tsm", kTerminalTypeColumns, kTerminalTypeFetchFields, kKey}, terminal);
}

int Terminal_Source::SQL_Close_Zcs114Tsm() { return db::Close_Cursor(terminal_type_cursor_); }

}  // namespace wendro::terminals
