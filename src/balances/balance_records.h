#pragma once
// The balance head record and the balance position record, shared by the
// balance table export and import. Each is described once, its fields in the
// order of their transfer-file line; cursors, lines and inserts are lists of
// field indexes into that description.

#include <span>

#include "db/columns.h"
#include "db/record.h"
#include "db/target_table.h"

namespace wendro::balances {

// TslTxtBuf is the head's text as fetched (up to 50 characters); TslTxt keeps
// its first 30. The buffer belongs to the fetch only and is never written to
// SldKopf.dat, so it stands after the line fields.
#define WENDRO_BALANCE_HEAD_FIELDS(X)                                                                   \
  X(TslNam, 11) X(TsmTyp, 11) X(TslDau, 6) X(TslTxt, 31) X(TslSta, 6) X(TslDat, 26) X(TslErf, 51) \
  X(TslTxtBuf, 51)

enum Head_Field : int { WENDRO_BALANCE_HEAD_FIELDS(WENDRO_FIELD_ENUM) kHeadFieldCount };
inline constexpr db::Field_Spec kHeadFields[] = {WENDRO_BALANCE_HEAD_FIELDS(WENDRO_FIELD_SPEC)};
// The layout a description of the record takes (db::Describe).
constexpr std::span<const db::Field_Spec> Record_Layout(Head_Field) { return kHeadFields; }

// TsaTxt and TsaUvw are never filled by the export; the import works out
// TsaUvw.
#define WENDRO_BALANCE_POSITION_FIELDS(X)                                                                        \
  X(TsaSal, 11) X(TsaLfd, 6) X(TsaAnz, 6) X(TsaAus, 6) X(TsaSta, 6) X(TsaDat, 26) X(TsaErf, 51) X(TsaSpl, 3) \
  X(TsaTxt, 31) X(TsaUvw, 4)

enum Position_Field : int { WENDRO_BALANCE_POSITION_FIELDS(WENDRO_FIELD_ENUM) kPositionFieldCount };
inline constexpr db::Field_Spec kPositionFields[] = {WENDRO_BALANCE_POSITION_FIELDS(WENDRO_FIELD_SPEC)};
constexpr std::span<const db::Field_Spec> Record_Layout(Position_Field) { return kPositionFields; }

// A SldKopf.dat line: every head field but the fetch buffer, in record order.
inline constexpr auto kHeadLineFields =
    db::Field_List_Of<Head_Field>({TslNam, TsmTyp, TslDau, TslTxt, TslSta, TslDat, TslErf});
// A SldPos.dat line: every position field, in record order.
inline constexpr auto kPositionLineFields = db::Field_List_Of<Position_Field>(
    {TsaSal, TsaLfd, TsaAnz, TsaAus, TsaSta, TsaDat, TsaErf, TsaSpl, TsaTxt, TsaUvw});

// Select lists of the source cursors, each column with the field it goes
// to. The head's text arrives in its fetch buffer; the position cursor
// delivers TsaErf before TsaDat.
inline constexpr db::Column kHeadCursorColumns[] = {WENDRO_COLUMN(TslNam), WENDRO_COLUMN(TslDau),
                                                    {"TslTxt", TslTxtBuf}, WENDRO_COLUMN(TslSta),
                                                    WENDRO_COLUMN(TslDat), WENDRO_COLUMN(TslErf)};
inline constexpr db::Column kPositionCursorColumns[] = {
    WENDRO_COLUMN(TsaSal), WENDRO_COLUMN(TsaLfd), WENDRO_COLUMN(TsaAnz), WENDRO_COLUMN(TsaAus),
    WENDRO_COLUMN(TsaSta), WENDRO_COLUMN(TsaErf), WENDRO_COLUMN(TsaDat), WENDRO_COLUMN(TsaSpl)};

// Target columns of the inserts, before the tenant columns. The dates stay
// behind. Heads are keyed by name and tenant; positions have no key of their
// own in the target, the read-back finds them by table, number and tenant.
inline constexpr auto kHeadTargetColumns = db::Columns_Of<Head_Field>({{"MstNam", TslNam}, {"MstTtp", TsmTyp},
                                                                      {"MstDau", TslDau}, {"MstTxt", TslTxt},
                                                                      {"MstSta", TslSta}, {"MstErf", TslErf}});
inline constexpr const char* kHeadTenantColumns[] = {"MstLiz", "MstMnd"};
inline constexpr auto kPositionTargetColumns = db::Columns_Of<Position_Field>({
    {"MsdSal", TsaSal}, {"MsdLfd", TsaLfd}, {"MsdAnz", TsaAnz}, {"MsdWrt", TsaAus}, {"MsdSta", TsaSta},
    {"MsdErf", TsaErf}, {"MsdSpl", TsaSpl}, {"MsdTxt", TsaTxt}, {"MsdUvw", TsaUvw}});
inline constexpr const char* kPositionTenantColumns[] = {"MsdLiz", "MsdMnd"};

// The module-level records, shared by export and import.
db::Record& Head_Record();
db::Record& Position_Record();

inline constexpr const char* kHeadFile = "SldKopf.dat";
inline constexpr const char* kPositionFile = "SldPos.dat";
// The column of the source's terminal table that names a terminal's balance
// table.
inline constexpr const char* kTerminalBalanceColumn = "TsmSal";

inline constexpr db::Target_Table kHeadTable = db::Describe<Head_Field>({
    .target = log::account::Target::Zcs119Mst,
    .label = "Saldotab.",
    .name_field = TslNam,
    .file = kHeadFile,
    .line_fields = kHeadLineFields,
    .origin_field = TslErf,
    .columns = kHeadTargetColumns,
    .key = kHeadTargetColumns.First(1),
    .tenant_columns = kHeadTenantColumns,
    .tenant_in_key = true,
    .unique_key = true,
    .second_run = "ein zweiter Lauf fügt jeden Saldotabellenkopf noch einmal ein",
});
// Several positions of a table may share a number; the Uvw number is the
// import's own.
inline constexpr db::Target_Table kPositionTable = db::Describe<Position_Field>({
    .target = log::account::Target::Zcs119Msd,
    .label = "Saldotab.",
    .name_field = TsaSal,
    .number_separator = " Pos. ",
    .number_field = TsaLfd,
    .file = kPositionFile,
    .line_fields = kPositionLineFields,
    .origin_field = TsaErf,
    .columns = kPositionTargetColumns,
    .key = kPositionTargetColumns.First(2),
    .tenant_columns = kPositionTenantColumns,
    .tenant_in_key = true,
    .second_run = "ein zweiter Lauf fügt jede Saldoposition noch einmal ein, mit neuer Uvw-Nummer",
    .uvw_field = TsaUvw,
});

}  // namespace wendro::balances
