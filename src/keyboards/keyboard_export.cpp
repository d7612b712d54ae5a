#include "keyboards/keyboard_export.h"

#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "counting/parent_export.h"
#include "db/columns.h"
#include "db/connection.h"
#include "db/not_taken.h"
#include "db/statement.h"
#include "db/text.h"
#include "keyboards/keyboard_records.h"
#include "keyboards/keyboards.h"
#include "log/console.h"
#include "log/account.h"
#include "log/run_log.h"
#include "terminals/device_types.h"
#include "transfer/transfer.h"

namespace wendro::keyboards {
namespace {

namespace account = log::account;

// The new system's values for the keyboard tables of one device type code.
// A null member leaves the table's own value in place.
struct Key_Rule {
  const char* code;     // TttTtp as the source holds it
  const char* tas;      // TttTas
  const char* art;      // TttArt
  const char* otx;      // TtbOtx
  const char* written;  // the code both files carry, when it differs
};

// First match wins. 3689-010 and 2863-301 keyboards are taken over as their
// sibling types 3689-050 and 2863-300. The new system also knows the pair
// art 1 / otx 17, but no device type of the old installations leads to it.
constexpr Key_Rule kKeyRules[] = {
    {"3672-022", "1", "1", "14", nullptr},    {"3672-021", "1", "2", "13", nullptr},
    {"3689-010", "1", "3", "15", "3689-050"}, {"3689-050", "1", "3", "15", nullptr},
    {"3418-010", "2", "4", "3", nullptr},     {"3418-300", "1", "5", "4", nullptr},
    {"3590-001", "2", "6", "5", nullptr},     {"3672-011", "2", "7", "11", nullptr},
    {"3672-012", "1", "8", "12", nullptr},    {"2863-001", "2", "9", "1", nullptr},
    {"3672-002", "1", "10", "10", nullptr},   {"3645-006", "1", "15", "6", nullptr},
    {"3645-008", "2", "13", "7", nullptr},    {"3645-009", "1", "11", "8", nullptr},
    {"2863-300", "1", "12", "2", nullptr},    {"3672-001", "2", "14", "9", nullptr},
    {"2863-301", "1", "12", "2", "2863-300"},
};
// Every other device type code, the empty one included.
constexpr Key_Rule kOtherCodes = {nullptr, "1", nullptr, nullptr, nullptr};

const Key_Rule& Key_Rule_For(std::string_view code) {
  for (const Key_Rule& rule : kKeyRules) {
    if (code == rule.code) return rule;
  }
  return kOtherCodes;
}

// The select lists of the source cursors; the texts arrive whole in their
// fetch buffers.
constexpr db::Column kHeaderColumns[] = {
    WENDRO_COLUMN(TttNam), {"TttTxt", TttTxtFetch}, WENDRO_COLUMN(TttKtx), WENDRO_COLUMN(TttSta), WENDRO_COLUMN(TttErf),
    WENDRO_COLUMN(TttDat), WENDRO_COLUMN(TttArt),   WENDRO_COLUMN(TttTas), WENDRO_COLUMN(TttTtp)};
constexpr auto kHeaderFetchFields = db::Fields_Of(kHeaderColumns);

const std::string& Header_Query() {
  static const std::string text = db::Select_Text(kHeaderColumns, {3}, " FROM  ZCSYSTEM.O2100TastTab");
  return text;
}

constexpr db::Column kItemColumns[] = {
    WENDRO_COLUMN(TtaNum), WENDRO_COLUMN(TtaTyp), WENDRO_COLUMN(TtaMnu), WENDRO_COLUMN(TtaTas),
    WENDRO_COLUMN(TtaBch), WENDRO_COLUMN(TtaPos), {"TtaTxt", TtaTxtFetch}, WENDRO_COLUMN(TtaDnc),
    WENDRO_COLUMN(TtaFtp), WENDRO_COLUMN(TtaDat), WENDRO_COLUMN(TtaErf), WENDRO_COLUMN(TtaF01),
    WENDRO_COLUMN(TtaF02), WENDRO_COLUMN(TtaF03), WENDRO_COLUMN(TtaF04), WENDRO_COLUMN(TtaF05),
    WENDRO_COLUMN(TtaF06), WENDRO_COLUMN(TtaF07), WENDRO_COLUMN(TtaF08), WENDRO_COLUMN(TtaF09),
    WENDRO_COLUMN(TtaF10), WENDRO_COLUMN(TtaF11), WENDRO_COLUMN(TtaF12), WENDRO_COLUMN(TtaFcd),
    WENDRO_COLUMN(TtaAps), WENDRO_COLUMN(TtaTav)};
constexpr auto kItemFetchFields = db::Fields_Of(kItemColumns);

// The key's own columns, then the twelve function columns, then the rest.
const std::string& Item_Query() {
  static const std::string text =
      db::Select_Text(kItemColumns, {11, 12}, " FROM  ZCSYSTEM.O2108Tta  WHERE  TtaNum = ?");
  return text;
}

db::Concurrency By_Mode() { return db::SchemaQualified() ? db::Concurrency::Lock : db::Concurrency::Read_Only; }

void Prepare_Header(db::Record& header) {
  header.Set(TtbOnm, header.View(TttNam));
  header.Set(TtbOtx, header.View(TttTxt));
  const Key_Rule& rule = Key_Rule_For(header.View(TttTtp));
  header.Set(TttTas, rule.tas);
  if (rule.art != nullptr) header.Set(TttArt, rule.art);
  if (rule.otx != nullptr) header.Set(TtbOtx, rule.otx);
  if (rule.written != nullptr) header.Set(TttTtp, rule.written);
}

void Export_Items(Keyboard_Source& source, const db::Record& header, transfer::Transfer_Writer& items) {
  db::Record& item = Item_Record();
  static_cast<void>(source.SQL_Open_TstPosAlt(header));  // a failed open (logged) makes the first fetch fail
  const int status =
      counting::Read_Rows(account::Source::O2108Tta, [&] { return source.SQL_Fetch_TstPosAlt(item); }, [&] {
        item.Set(TtaAps, item.View(TtaPos));
        if (item.Empty(TtaTav)) item.Set(TtaTav, "0");
        item.Set(TtaTyp, header.View(TttTtp));
        transfer::Write_Exported(items, kItemTable, item, account::Source::O2108Tta);
      });
  static_cast<void>(source.SQL_Close_TstPosAlt());  // a release gives the run nothing to act on
  if (status != db::kNoData) {
    // The cursor's error lines do not say whose keys were left unread.
    log::Log_Printf("Tasttab. %s : Tasten nicht übernommen.", header.Text(TttNam));
  }
}

}  // namespace

Keyboard_Source::Keyboard_Source()
    : header_image_(kKeyboardHeaderFields), item_image_(kKeyboardItemFields) {}

int Keyboard_Source::SQL_Open_TstKopfAlt() {
  return db::Open_Cursor(header_cursor_, "SQL_Open_TstKopfAlt", Header_Query(), By_Mode(), {},
                         db::Logged_Number::Fixed(db::kFailed));
}

// The text columns arrive whole in their fetch buffer; the new system keeps
// 30 characters of them, and the cut ones are named.
int Keyboard_Source::SQL_Fetch_TstKopfAlt(db::Record& header) {
  static constexpr int kKey[] = {TttNam};
  static constexpr db::Moved_Text kMoved[] = {{TttTxtFetch, TttTxt}};
  return db::Fetch_Row(header_cursor_, "SQL_Fetch_TstKopfAlt", header_image_,
                       {"O2100TastTab", kHeaderColumns, kHeaderFetchFields, kKey, kMoved}, header);
}

int Keyboard_Source::SQL_Close_TstKopfAlt() { return db::Close_Cursor(header_cursor_); }

int Keyboard_Source::SQL_Open_TstPosAlt(const db::Record& header) {
  return db::Open_Cursor(item_cursor_, "SQL_Open_TstPosAlt", Item_Query(), By_Mode(),
                         db::Params{db::Text_Param(header.View(TttNam))}, db::Logged_Number::Fixed(db::kFailed));
}

int Keyboard_Source::SQL_Fetch_TstPosAlt(db::Record& item) {
  static constexpr int kKey[] = {TtaNum, TtaPos};
  static constexpr db::Moved_Text kMoved[] = {{TtaTxtFetch, TtaTxt}};
  return db::Fetch_Row(item_cursor_, "SQL_Fetch_TstPosAlt", item_image_,
                       {"O2108Tta", kItemColumns, kItemFetchFields, kKey, kMoved}, item);
}

int Keyboard_Source::SQL_Close_TstPosAlt() { return db::Close_Cursor(item_cursor_); }

int Export_Tastatur() {
  db::Record& header = Header_Record();
  Keyboard_Source source;
  return counting::Export_Parents(
      {account::Source::O2100TastTab, account::Source::O2108Tta, kHeaderFile, "TstTabKopfsatz", kItemFile,
       "TstTabPostensatz"},
      [&] { return source.SQL_Open_TstKopfAlt(); }, [&] { return source.SQL_Fetch_TstKopfAlt(header); },
      [&] { return source.SQL_Close_TstKopfAlt(); },
      [&](transfer::Transfer_Writer& headers, transfer::Transfer_Writer& items) {
        char type[terminals::kDeviceTypeWidth] = "";
        if (!terminals::Used_By_Terminal(account::Source::O2100TastTab, "Tasttab.", header.Text(TttNam), type,
                                         "TsmTas")) {
          return;
        }
        Prepare_Header(header);
        transfer::Write_Exported(headers, kHeaderTable, header, account::Source::O2100TastTab);
        Export_Items(source, header, items);
      });
}

void Reset_Keyboard_State() {
  Header_Record().Clear();
  Item_Record().Clear();
}

}  // namespace wendro::keyboards
