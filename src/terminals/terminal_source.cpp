// The statements of the terminal export on the source database.
#include <cstring>
#include <string>

#include "db/connection.h"
#include "db/statement.h"
#include "terminals/device_types.h"
#include "terminals/terminal_export.h"
#include "terminals/terminal_records.h"

namespace wendro::terminals {
namespace {

db::CursorSlot g_terminal_cursor;
db::CursorSlot g_reader_cursor;
db::CursorSlot g_terminal_type_cursor;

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
  return db::SchemaQualified() ? db::Concurrency::Lock : db::Concurrency::ReadOnly;
}

const Source_Text& Terminal_Text() {
  static const Source_Text text(
      "SELECT  TrmNam, TrmInt, TrmMod, TrmTas, TrmSal,  TrmUpl, TrmDnl, TrmSpr, TrmDtm, TrmApp,  TrmLog, TrmPra, "
      "TrmSyn, TrmFnk, TrmDis,  TrmTon, TrmDau, TrmLst, TrmHst, TrmAlf,  TrmSto, TrmTxt, TrmKtx, TrmSta, TrmErf "
      "FROM  ",
      "Zcs1140Trm", "");
  return text;
}
constexpr int kTerminalColumns[] = {TrmNam, TrmInt, TrmMod, TrmTas, TrmSal, TrmUpl, TrmDnl, TrmSpr, TrmDtm,
                                    TrmApp, TrmLog, TrmPra, TrmSyn, TrmFnk, TrmDis, TrmTon, TrmDau, TrmLst,
                                    TrmHst, TrmAlf, TrmSto, TrmTxt, TrmKtx, TrmSta, TrmErf};

const Source_Text& Communication_Text() {
  static const Source_Text text(
      "SELECT  ComIpa, ComGat, ComShs, ComEvp, ComTmp,  ComSub, ComTwx, ComPor, ComSch, ComSto,  ComLkn, ComVor, "
      "ComTel, ComDwl, ComGid,  ComLer FROM  ",
      "Zcs1140Com", " WHERE  ComNam = ?");
  return text;
}

// The communication lookup fetches into the terminal's fields and three work
// fields that only make up the joined number.
#define WENDRO_COMMUNICATION_WORK_FIELDS(X) X(ComLkn, 6) X(ComVor, 11) X(ComTel, 21)
enum CommunicationWorkField : int { ComLkn = kTerminalFieldCount, ComVor, ComTel };
constexpr db::FieldSpec kCommunicationFields[] = {
    WENDRO_TERMINAL_FIELDS(WENDRO_FIELD_SPEC) WENDRO_COMMUNICATION_WORK_FIELDS(WENDRO_FIELD_SPEC)};
constexpr int kCommunicationColumns[] = {ComIpa, ComGat, ComShs, ComEvp, ComTmp, ComSub, ComTwx, ComPor,
                                         ComSch, ComSto, ComLkn, ComVor, ComTel, ComDwl, ComGid, ComLer};
constexpr std::size_t kMaxJoinedNumber = 30;

const Source_Text& Reader_Text() {
  static const Source_Text text(
      "SELECT  ZlsTrm, ZlsLes, ZlsZko, ZlsAus, ZlsTfr,  ZlsTvr, ZlsEin, ZlsAdr, ZlsTxt, ZlsKtx,  ZlsSta, ZlsErf "
      "FROM  ",
      "Zcs401Zls", " WHERE  ZlsTrm = ?");
  return text;
}
constexpr int kReaderColumns[] = {ZlsTrm, ZlsLes, ZlsZko, ZlsAus, ZlsTfr, ZlsTvr,
                                  ZlsEin, ZlsAdr, ZlsTxt, ZlsKtx, ZlsSta, ZlsErf};

// Only an older source has this table, always under its schema.
constexpr const char* kTerminalTypeText =
    "SELECT  TsmNam, TsmTyp, TsmTas, TsmSal,  TsmUpl, TsmDnl, TsmSpr, TsmTxt,  TsmKtx, TsmKsw, TsmSta, TsmErf "
    "FROM  ZCSYSTEM.Zcs114Tsm";
constexpr int kTerminalTypeColumns[] = {TrmNam, TrmMod, TrmTas, TrmSal, TrmUpl, TrmDnl,
                                        TrmSpr, TrmTxt, TrmKtx, TsmKsw, TrmSta, TrmErf};

// Each fetch fills a fresh record of its own and hands it over whole.
db::Record& Terminal_Image() {
  static db::Record image(kTerminalFields);
  return image;
}
db::Record& Reader_Image() {
  static db::Record image(kReaderFields);
  return image;
}

}  // namespace

int SQL_Open_TermAlt() {
  return db::Open_Cursor(g_terminal_cursor, "SQL_Open_TermAlt", Terminal_Text().Current(), Source_Concurrency(), {},
                         db::ErrorNumber::Native());
}

int SQL_Fetch_TermAlt(db::Record& terminal) {
  db::Record& image = Terminal_Image();
  const int status = db::Fetch_Cursor(g_terminal_cursor, "SQL_Fetch_TermAlt", image, kTerminalColumns);
  if (status != 0) return status;
  // Older sources keep a legacy type number where the new system has a code.
  if (std::strlen(image.Text(TrmMod)) < 7) MapTermTyp(image.Text(TrmMod), image.View(TrmApp));
  terminal = image;
  return 0;
}

int SQL_Close_TermAlt() { return db::Close_Cursor(g_terminal_cursor); }

int SQL_GetComParm(db::Record& terminal) {
  static db::Record work(kCommunicationFields);
  db::Params params;
  params.Add_Text(terminal.View(TrmNam));
  const int status =
      db::Query_Row("SQL_GetComParm", Communication_Text().Current(), params, work, kCommunicationColumns);
  if (status != 0) return status;

  for (int field : kCommunicationColumns) {
    if (field < kTerminalFieldCount) terminal.Set(field, work.View(field));
  }
  std::string joined;
  for (int part : {ComLkn, ComVor, ComTel}) joined += work.View(part);
  // The target holds at most 30 characters; a longer number is left out
  // rather than cut into a wrong one.
  terminal.Set(ComNum, joined.size() <= kMaxJoinedNumber ? std::string_view(joined) : std::string_view());
  return 0;
}

int SQL_OpenReader(std::string_view terminal_name) {
  db::Params params;
  params.Add_Text(terminal_name);
  return db::Open_Cursor(g_reader_cursor, "SQL_OpenReader", Reader_Text().Current(), Source_Concurrency(), params,
                         db::ErrorNumber::Native());
}

int SQL_FetchReader(db::Record& reader) {
  db::Record& image = Reader_Image();
  // A failed reader fetch is reported under the name of the reader open.
  const int status = db::Fetch_Cursor(g_reader_cursor, "SQL_OpenReader", image, kReaderColumns);
  if (status == 0) reader = image;
  return status;
}

int SQL_CloseReader() { return db::Close_Cursor(g_reader_cursor); }

int SQL_Open_Zcs114Tsm() {
  return db::Open_Cursor(g_terminal_type_cursor, "SQL_Open_Zcs114Tsm", kTerminalTypeText, db::Concurrency::Lock, {},
                         db::ErrorNumber::Native());
}

int SQL_Fetch_Zcs114Tsm(db::Record& terminal) {
  db::Record& image = Terminal_Image();
  const int status = db::Fetch_Cursor(g_terminal_type_cursor, "SQL_Fetch_Zcs114Tsm", image, kTerminalTypeColumns);
  if (status == 0) terminal = image;
  return status;
}

int SQL_Close_Zcs114Tsm() { return db::Close_Cursor(g_terminal_type_cursor); }

void Reset_Export_Cursors() {
  g_terminal_cursor = {};
  g_reader_cursor = {};
  g_terminal_type_cursor = {};
}

}  // namespace wendro::terminals
