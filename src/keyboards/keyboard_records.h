#pragma once
// The keyboard header record (one keyboard table) and the keyboard item record
// (one key), shared by the keyboard export and the keyboard import. Each is
// described once; select lists, transfer lines and insert parameters are lists
// of field indexes into it.

#include <span>

#include "db/columns.h"
#include "db/record.h"
#include "db/target_table.h"

namespace wendro::keyboards {

// Header fields in memory order, with widths (terminator included).
// TttRsv is a slot the transfer line keeps free (always empty). TttTxtFetch is
// the column buffer of TttTxt: the source text arrives there whole (up to 50
// characters) and is cut into TttTxt; it never leaves the module.
#define WENDRO_KEYBOARD_HEADER_FIELDS(X)                                                                     \
  X(TttNam, 11) X(TttTxt, 31) X(TttKtx, 11) X(TttSta, 6) X(TttErf, 51) X(TttArt, 3) X(TttTas, 2) X(TttTtp, 11) \
  X(TttRsv, 2) X(TtbOnm, 11) X(TtbOtx, 31) X(TttDat, 26) X(TttTxtFetch, 51)

enum Keyboard_Header_Field : int { WENDRO_KEYBOARD_HEADER_FIELDS(WENDRO_FIELD_ENUM) kKeyboardHeaderFieldCount };
inline constexpr db::Field_Spec kKeyboardHeaderFields[] = {WENDRO_KEYBOARD_HEADER_FIELDS(WENDRO_FIELD_SPEC)};
// The layout a description of the record takes (db::Describe).
constexpr std::span<const db::Field_Spec> Record_Layout(Keyboard_Header_Field) { return kKeyboardHeaderFields; }

// A TstKopf.dat line: these 12 fields.
inline constexpr auto kHeaderLineFields = db::Field_List_Of<Keyboard_Header_Field>(
    {TttNam, TttTxt, TttKtx, TttSta, TttErf, TttArt, TttTas, TttTtp, TttRsv, TtbOnm, TtbOtx, TttDat});

// Item fields in memory order. TtaTxtFetch is the column buffer of TtaTxt, as
// for the header.
#define WENDRO_KEYBOARD_ITEM_FIELDS(X)                                                                       \
  X(TtaNum, 11) X(TtaTyp, 11) X(TtaMnu, 2) X(TtaTas, 6) X(TtaBch, 4) X(TtaPos, 3) X(TtaTxt, 31) X(TtaDnc, 6) \
  X(TtaFtp, 6) X(TtaDat, 26) X(TtaErf, 51) X(TtaF01, 2) X(TtaF02, 2) X(TtaF03, 2) X(TtaF04, 2) X(TtaF05, 2)  \
  X(TtaF06, 2) X(TtaF07, 2) X(TtaF08, 2) X(TtaF09, 2) X(TtaF10, 2) X(TtaF11, 2) X(TtaF12, 2) X(TtaFcd, 4)    \
  X(TtaAps, 3) X(TtaTav, 2) X(TtaTxtFetch, 51)

enum Keyboard_Item_Field : int { WENDRO_KEYBOARD_ITEM_FIELDS(WENDRO_FIELD_ENUM) kKeyboardItemFieldCount };
inline constexpr db::Field_Spec kKeyboardItemFields[] = {WENDRO_KEYBOARD_ITEM_FIELDS(WENDRO_FIELD_SPEC)};
constexpr std::span<const db::Field_Spec> Record_Layout(Keyboard_Item_Field) { return kKeyboardItemFields; }

// A TstPos.dat line: these 26 fields, in slot order. On the way out TtaTyp
// carries the keyboard table's device type code, not the key's own.
inline constexpr auto kItemLineFields = db::Field_List_Of<Keyboard_Item_Field>(
    {TtaNum, TtaTyp, TtaMnu, TtaTas, TtaBch, TtaPos, TtaTxt, TtaDnc, TtaFtp, TtaDat, TtaErf, TtaF01, TtaF02,
     TtaF03, TtaF04, TtaF05, TtaF06, TtaF07, TtaF08, TtaF09, TtaF10, TtaF11, TtaF12, TtaFcd, TtaAps, TtaTav});

// Target columns of the inserts, before the tenant columns. The header's
// date and its free slot stay behind: the new system keeps neither. Keys
// are found by table, position and tenant.
inline constexpr auto kHeaderTargetColumns = db::Columns_Of<Keyboard_Header_Field>({
    {"TtbNam", TttNam}, {"TtbTxt", TttTxt}, {"TtbKtx", TttKtx}, {"TtbSta", TttSta}, {"TtbErf", TttErf},
    {"TtbArt", TttArt}, {"TtbTas", TttTas}, {"TtbTtp", TttTtp}, {"TtbOnm", TtbOnm}, {"TtbOtx", TtbOtx}});
inline constexpr const char* kHeaderTenantColumns[] = {"TtbLiz", "TtbMnd"};
inline constexpr auto kItemTargetColumns = db::Columns_Of<Keyboard_Item_Field>({
    {"TtaNum", TtaNum}, {"TtaTyp", TtaTyp}, {"TtaMnu", TtaMnu}, {"TtaTas", TtaTas}, {"TtaBch", TtaBch},
    {"TtaPos", TtaPos}, {"TtaTxt", TtaTxt}, {"TtaDnc", TtaDnc}, {"TtaFtp", TtaFtp}, {"TtaDat", TtaDat},
    {"TtaErf", TtaErf}, {"TtaF01", TtaF01}, {"TtaF02", TtaF02}, {"TtaF03", TtaF03}, {"TtaF04", TtaF04},
    {"TtaF05", TtaF05}, {"TtaF06", TtaF06}, {"TtaF07", TtaF07}, {"TtaF08", TtaF08}, {"TtaF09", TtaF09},
    {"TtaF10", TtaF10}, {"TtaF11", TtaF11}, {"TtaF12", TtaF12}, {"TtaFcd", TtaFcd}, {"TtaAps", TtaAps},
    {"TtaTav", TtaTav}});
inline constexpr const char* kItemTenantColumns[] = {"TtaLiz", "TtaMnd"};
// A key's identity: two menus on one position are two keys (with the tenant
// columns, the target's unique key).
inline constexpr auto kItemKeyColumns =
    db::Columns_Of<Keyboard_Item_Field>({{"TtaNum", TtaNum}, {"TtaMnu", TtaMnu}, {"TtaPos", TtaPos}});

inline constexpr const char* kHeaderFile = "TstKopf.dat";
inline constexpr const char* kItemFile = "TstPos.dat";

// The module-level records, shared by export and import.
db::Record& Header_Record();
db::Record& Item_Record();

// The read-back finds keyboard tables and keys by their keys, and takes
// several rows under one key as the inserts of several records.
inline constexpr db::Target_Table kHeaderTable = db::Describe<Keyboard_Header_Field>({
    .target = log::account::Target::Zcs110Ttb,
    .label = "Tasttab.",
    .name_field = TttNam,
    .file = kHeaderFile,
    .line_fields = kHeaderLineFields,
    .origin_field = TttErf,
    .columns = kHeaderTargetColumns,
    .key = kHeaderTargetColumns.First(1),
    .tenant_columns = kHeaderTenantColumns,
    .tenant_in_key = true,
    .second_run = "ein zweiter Lauf fügt jeden Tastaturtabellenkopf noch einmal ein",
});
// A key's date does not reach the target: its slot stays empty and goes in
// as NULL, whatever the line holds there.
inline constexpr db::Target_Table kItemTable = db::Describe<Keyboard_Item_Field>({
    .target = log::account::Target::Zcs112Tta,
    .label = "Tasttab.",
    .name_field = TtaNum,
    .number_separator = " Pos. ",
    .number_field = TtaPos,
    .file = kItemFile,
    .line_fields = kItemLineFields,
    .unread_field = TtaDat,
    .origin_field = TtaErf,
    .columns = kItemTargetColumns,
    .key = kItemKeyColumns,
    .tenant_columns = kItemTenantColumns,
    .tenant_in_key = true,
    .second_run = "ein zweiter Lauf fügt jede Taste noch einmal ein",
});

}  // namespace wendro::keyboards
