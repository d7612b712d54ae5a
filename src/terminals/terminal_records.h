#pragma once
// The terminal record and the reader record, shared by the terminal export
// and the terminal import. Each is described once; select lists, transfer
// lines and insert parameters are lists of field indexes into it.

#include <span>

#include "db/columns.h"
#include "db/record.h"
#include "db/target_table.h"

namespace wendro::terminals {

// Fields in memory order, with widths (terminator included).
#define WENDRO_TERMINAL_FIELDS(X)                                                                            \
  X(TrmNam, 256) X(TrmTas, 11) X(TrmSal, 11) X(TrmUpl, 11) X(TrmDnl, 11) X(TrmSpr, 6) X(TrmDtm, 6)           \
  X(TrmApp, 201) X(TrmLog, 201) X(TrmPra, 201) X(TrmSyn, 2) X(TrmTon, 6) X(TrmDau, 6) X(TrmLst, 6)           \
  X(TrmHst, 6) X(TrmAlf, 6) X(TrmSto, 31) X(TrmTxt, 51) X(TrmKtx, 11) X(TrmSta, 6) X(TrmErf, 51)            \
  X(TrmInt, 6) X(TrmMod, 9) X(TrmFnk, 2) X(TrmDis, 2) X(TrmSei, 3) X(TrmSpa, 3) X(TrmZei, 3) X(TsmKsw, 2)   \
  X(ComTwx, 11) X(ComPor, 7) X(ComSch, 7) X(ComSto, 7) X(ComIpa, 16) X(ComSub, 16) X(ComGat, 16)            \
  X(ComShs, 16) X(ComTmp, 6) X(ComEvp, 6) X(ComNum, 31) X(ComLer, 4) X(ComDwl, 33) X(ComGid, 6)

// ComNum is the joined number: ComLkn, ComVor and ComTel without separators.
enum Terminal_Field : int { WENDRO_TERMINAL_FIELDS(WENDRO_FIELD_ENUM) kTerminalFieldCount };
inline constexpr db::Field_Spec kTerminalFields[] = {WENDRO_TERMINAL_FIELDS(WENDRO_FIELD_SPEC)};
// The layout a description of the record takes (db::Describe).
constexpr std::span<const db::Field_Spec> Record_Layout(Terminal_Field) { return kTerminalFields; }

// A TRM line: "TRM" then these 39 fields. The terminal insert takes the same
// fields in the same order, then the grid position and the tenant.
inline constexpr auto kTerminalLineFields = db::Field_List_Of<Terminal_Field>({
    TrmNam, TrmTas, TrmSal, TrmUpl, TrmDnl, TrmSpr, TrmDtm, TrmApp, TrmLog, TrmPra, TrmSyn, TrmTon, TrmDau,
    TrmLst, TrmHst, TrmAlf, TrmSto, TrmTxt, TrmKtx, TrmSta, TrmErf, TrmInt, TrmMod, TrmFnk, TrmDis, ComTwx,
    ComPor, ComSch, ComSto, ComIpa, ComSub, ComGat, ComShs, ComTmp, ComEvp, ComNum, ComLer, ComDwl, ComGid});
inline constexpr auto kTerminalGridFields = db::Field_List_Of<Terminal_Field>({TrmSei, TrmSpa, TrmZei});

#define WENDRO_READER_FIELDS(X)                                                                              \
  X(ZlsTrm, 256) X(ZlsLes, 6) X(ZlsZko, 6) X(ZlsAus, 6) X(ZlsTfr, 6) X(ZlsTvr, 6) X(ZlsEin, 6) X(ZlsAdr, 6) \
  X(ZlsTxt, 51) X(ZlsKtx, 11) X(ZlsSta, 6) X(ZlsErf, 51) X(ZlsSei, 3) X(ZlsSpa, 3) X(ZlsZei, 3)

enum Reader_Field : int { WENDRO_READER_FIELDS(WENDRO_FIELD_ENUM) kReaderFieldCount };
inline constexpr db::Field_Spec kReaderFields[] = {WENDRO_READER_FIELDS(WENDRO_FIELD_SPEC)};
constexpr std::span<const db::Field_Spec> Record_Layout(Reader_Field) { return kReaderFields; }

// A reader line: the reader kind, then these 12 fields; the reader insert
// takes them in the same order, then the grid position.
inline constexpr auto kReaderLineFields = db::Field_List_Of<Reader_Field>(
    {ZlsTrm, ZlsLes, ZlsZko, ZlsAus, ZlsTfr, ZlsTvr, ZlsEin, ZlsAdr, ZlsTxt, ZlsKtx, ZlsSta, ZlsErf});
inline constexpr auto kReaderGridFields = db::Field_List_Of<Reader_Field>({ZlsSei, ZlsSpa, ZlsZei});

// Target columns of a terminal in insert order, the tenant columns
// (TrmLiz, TrmMnd) left out. The full update sets all of them but the first.
inline constexpr auto kTerminalTargetColumns = db::Columns_Of<Terminal_Field>({
    {"TrmNam", TrmNam}, {"TrmTas", TrmTas}, {"TrmSal", TrmSal}, {"TrmUpl", TrmUpl}, {"TrmDnl", TrmDnl},
    {"TrmSpr", TrmSpr}, {"TrmDtm", TrmDtm}, {"TrmApp", TrmApp}, {"TrmLog", TrmLog}, {"TrmPra", TrmPra},
    {"TrmSyn", TrmSyn}, {"TrmTon", TrmTon}, {"TrmDau", TrmDau}, {"TrmLst", TrmLst}, {"TrmHst", TrmHst},
    {"TrmAlf", TrmAlf}, {"TrmSto", TrmSto}, {"TrmTxt", TrmTxt}, {"TrmKtx", TrmKtx}, {"TrmSta", TrmSta},
    {"TrmErf", TrmErf}, {"TrmInt", TrmInt}, {"TrmMod", TrmMod}, {"TrmFnk", TrmFnk}, {"TrmDis", TrmDis},
    {"TrmTwc", ComTwx}, {"TrmTwp", ComPor}, {"TrmTwa", ComSch}, {"TrmTwl", ComSto}, {"TrmIpa", ComIpa},
    {"TrmIps", ComSub}, {"TrmIpg", ComGat}, {"TrmIph", ComShs}, {"TrmIpt", ComTmp}, {"TrmIpe", ComEvp},
    {"TrmIsr", ComNum}, {"TrmIsl", ComLer}, {"TrmIst", ComDwl}, {"TrmIsm", ComGid}, {"TrmSei", TrmSei},
    {"TrmSpa", TrmSpa}, {"TrmZei", TrmZei}});
inline constexpr const char* kTerminalTenantColumns[] = {"TrmLiz", "TrmMnd"};
inline constexpr auto kTasSalColumns = db::Columns_Of<Terminal_Field>({{"TrmTas", TrmTas}, {"TrmSal", TrmSal}});
inline constexpr auto kTerminalKeyColumns = db::Columns_Of<Terminal_Field>({{"TrmNam", TrmNam}});

// Target columns of a reader in insert order, ZlsPro left out; the update
// sets all of them but the key (terminal name and reader number).
inline constexpr auto kReaderTargetColumns = db::Columns_Of<Reader_Field>({
    {"ZlsTrm", ZlsTrm}, {"ZlsLes", ZlsLes}, {"ZlsZko", ZlsZko}, {"ZlsAus", ZlsAus}, {"ZlsTfr", ZlsTfr},
    {"ZlsTvr", ZlsTvr}, {"ZlsEin", ZlsEin}, {"ZlsAdr", ZlsAdr}, {"ZlsTxt", ZlsTxt}, {"ZlsKtx", ZlsKtx},
    {"ZlsSta", ZlsSta}, {"ZlsErf", ZlsErf}, {"ZlsSei", ZlsSei}, {"ZlsSpa", ZlsSpa}, {"ZlsZei", ZlsZei}});
inline constexpr db::Target_Columns<Reader_Field> kReaderKeyColumns = kReaderTargetColumns.First(2);
inline constexpr db::Target_Columns<Reader_Field> kReaderValueColumns = kReaderTargetColumns.From(2);

inline constexpr const char* kTerminalKind = "TRM";
inline constexpr const char* kInternalReaderKind = "LESINT";
inline constexpr const char* kExternalReaderKind = "LESEXT";
inline constexpr const char* kSecondPassOriginMarker = "ZCImport(Zcs114Tsm)";
inline constexpr const char* kDeviceFile = "Device.dat";
// Readers arrive by a fixed protocol: ZlsPro of every reader written.
inline constexpr const char* kReaderProtocol = "3";

// The module-level records, shared by export and import.
db::Record& Terminal_Record();
db::Record& Reader_Record();

inline constexpr const char* kTerminalKinds[] = {kTerminalKind};
inline constexpr const char* kReaderKinds[] = {kInternalReaderKind, kExternalReaderKind};
inline constexpr db::Constant_Column kReaderConstants[] = {{"ZlsPro", kReaderProtocol}};

// The target tables: terminals keyed by name, found again by their grid
// place; readers keyed by terminal and number. Neither is kept per tenant.
inline constexpr db::Target_Table kTerminalTable = db::Describe<Terminal_Field>({
    .target = log::account::Target::Zcs1140Trm,
    .label = "Terminal",
    .name_field = TrmNam,
    .file = kDeviceFile,
    .line_kinds = kTerminalKinds,
    .line_fields = kTerminalLineFields,
    .origin_field = TrmErf,
    .columns = kTerminalTargetColumns,
    .key = kTerminalKeyColumns,
    .tenant_columns = kTerminalTenantColumns,
    .unique_key = true,
    // A terminal with a grid place is found by its place and updated; only
    // one without a place is inserted again.
    .second_run = "ein zweiter Lauf ändert an jedem Terminal mit Rasterplatz nur TrmTas und TrmSal und fügt jedes "
                  "Terminal ohne Rasterplatz noch einmal ein",
    .partial = kTasSalColumns,
    .grid_fields = kTerminalGridFields,
});
inline constexpr db::Target_Table kReaderTable = db::Describe<Reader_Field>({
    .target = log::account::Target::Zcs401Zls,
    .label = "Leser",
    .name_field = ZlsTrm,
    .number_separator = "/",
    .number_field = ZlsLes,
    .file = kDeviceFile,
    .line_kinds = kReaderKinds,
    .line_fields = kReaderLineFields,
    .origin_field = ZlsErf,
    .columns = kReaderTargetColumns,
    .key = kReaderKeyColumns,
    .unique_key = true,
    .second_run = "ein zweiter Lauf fügt jeden Leser noch einmal ein, statt ihn zu aktualisieren",
    .grid_fields = kReaderGridFields,
    .constants = kReaderConstants,
});

}  // namespace wendro::terminals
