#include "terminals/grid.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "db/statement.h"
#include "terminals/terminal_records.h"
#include "terminals/terminals.h"

namespace wendro::terminals {
namespace {

#define WENDRO_GRID_FIELDS(X) X(PosSei, 3) X(PosSpa, 3) X(PosZei, 3)
enum Grid_Field : int { WENDRO_GRID_FIELDS(WENDRO_FIELD_ENUM) };
constexpr db::Field_Spec kGridFields[] = {WENDRO_GRID_FIELDS(WENDRO_FIELD_SPEC)};

// A grid position is written into fields of the terminal, the reader and
// the lookup below as decimal texts; Record::Set would cut a wider number
// silently (a page 100 into "10").
constexpr int Decimal_Digits(int n) { return n < 10 ? 1 : 1 + Decimal_Digits(n / 10); }
constexpr bool Fits(int last, int width) { return Decimal_Digits(last) <= width - 1; }
static_assert(Fits(kLastPage, kTerminalFields[TrmSei].width) && Fits(kLastPage, kReaderFields[ZlsSei].width) &&
              Fits(kLastPage, kGridFields[PosSei].width));
static_assert(Fits(kLastColumn, kTerminalFields[TrmSpa].width) && Fits(kLastColumn, kReaderFields[ZlsSpa].width) &&
              Fits(kLastColumn, kGridFields[PosSpa].width));
static_assert(Fits(kLastRow, kTerminalFields[TrmZei].width) && Fits(kLastRow, kReaderFields[ZlsZei].width) &&
              Fits(kLastRow, kGridFields[PosZei].width));
// The search ends on the page after the last one, which Grid_Position holds.
static_assert(kLastPage < INT16_MAX);

// The occupancy tests only ask whether a row exists: nothing is bound.
constexpr std::span<const db::Field_Spec> kNoFields{};

// The occupancy tests, with the page, column and row as parameters (the
// grid columns are integers; a character parameter compares with them on
// every server).
constexpr const char* kTerminalAtPosition =
    "SELECT  TrmNam  FROM  Zcsystem.Zcs1140Trm  WHERE  TrmSei = ?    AND  TrmSpa = ?    AND  TrmZei = ?";
constexpr const char* kReaderAtPosition =
    "SELECT  ZlsTrm  FROM  Zcsystem.Zcs401Zls  WHERE  ZlsSei = ?    AND  ZlsSpa = ?    AND  ZlsZei = ?";
constexpr const char* kTerminalPosition =
    "SELECT  TrmSei, TrmSpa, TrmZei  FROM  ZCSYSTEM.Zcs1140Trm  WHERE  TrmNam = ?";
constexpr const char* kReaderPosition =
    "SELECT  ZlsSei, ZlsSpa, ZlsZei  FROM  ZCSYSTEM.Zcs401Zls  WHERE  ZlsTrm = ?  AND  ZlsLes = ?";

// The text as the run log shows it: each marker replaced by its number, so
// that an error line names the position tested.
std::string Shown_Text(std::string_view text, const char (&numbers)[3][8]) {
  std::string shown;
  std::size_t next = 0;
  for (char c : text) {
    if (c == '?' && next < 3) {
      shown += numbers[next++];
    } else {
      shown += c;
    }
  }
  return shown;
}

// Runs one occupancy test: one prepared statement serves every position.
int Occupied_Query(const char* text, std::int16_t page, std::int16_t column, std::int16_t row,
                   db::Logged_Number number) {
  char numbers[3][8];
  std::snprintf(numbers[0], sizeof numbers[0], "%d", page);
  std::snprintf(numbers[1], sizeof numbers[1], "%d", column);
  std::snprintf(numbers[2], sizeof numbers[2], "%d", row);
  const std::string shown = Shown_Text(text, numbers);
  db::Params params;
  params.Add_Text(numbers[0]).Add_Text(numbers[1]).Add_Text(numbers[2]);
  db::Record none(kNoFields);
  db::Query_Options options;
  options.number = number;
  options.shown_text = shown;
  return db::Query_Row("SQL_CheckPos", text, params, none, {}, options);
}

int Get_Position(const char* operation, const char* text, const db::Params& params, db::Record& record,
                 std::span<const int, 3> grid_fields) {
  static db::Record found(kGridFields);
  const int status = db::Query_Row(operation, text, params, found);
  if (status != db::kSuccess) return status;
  record.Set(grid_fields[0], found.View(PosSei));
  record.Set(grid_fields[1], found.View(PosSpa));
  record.Set(grid_fields[2], found.View(PosZei));
  return db::kSuccess;
}

// One step in search order: the column runs fastest, then the row, then the
// page.
void Advance(Grid_Position& position) {
  if (++position.column <= kLastColumn) return;
  position.column = 0;
  if (++position.row <= kLastRow) return;
  position.row = 0;
  ++position.page;
}

// The place of a grid position in Known_Places; -1 off the grid.
int Place_Index(Grid_Position position) {
  if (position.page < kFirstPage || position.page > kLastPage || position.column < 0 ||
      position.column > kLastColumn || position.row < 0 || position.row > kLastRow) {
    return -1;
  }
  return (position.page - kFirstPage) * kPlacesPerPage + position.row * kPlacesPerRow + position.column;
}

// A grid field as the import writes it: a decimal number of at most two
// digits; -1 for anything else.
int Grid_Number(std::string_view text) {
  if (text.empty() || text.size() > 2) return -1;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

Known_Places::Known_Places() {
  const char* ask_every = std::getenv("WENDRO_ASK_EVERY_LOOKUP");
  keep_ = ask_every == nullptr || std::string_view(ask_every) != "1";
}

bool Known_Places::Taken(Grid_Position position) const {
  const int index = Place_Index(position);
  return keep_ && index >= 0 && taken_.test(static_cast<std::size_t>(index));
}

void Known_Places::Note_Taken(Grid_Position position) {
  const int index = Place_Index(position);
  if (keep_ && index >= 0) taken_.set(static_cast<std::size_t>(index));
}

void Known_Places::Note_Written(const db::Record& record, std::span<const int, 3> grid_fields) {
  const int page = Grid_Number(record.View(grid_fields[0]));
  const int column = Grid_Number(record.View(grid_fields[1]));
  const int row = Grid_Number(record.View(grid_fields[2]));
  if (page < 0 || column < 0 || row < 0) return;
  Note_Taken(Grid_Position{static_cast<std::int16_t>(page), static_cast<std::int16_t>(column),
                           static_cast<std::int16_t>(row)});
}

void Known_Places::Forget() { taken_.reset(); }

int Grid_Search::GetFreePos(Known_Places* known) {
  while (position_.page <= kLastPage) {
    if (known != nullptr && known->Taken(position_)) {
      Advance(position_);
      continue;
    }
    // A failed test counts as taken, and the search notes it.
    const Place place = Test_Place(position_.page, position_.column, position_.row).place;
    if (place == Place::Free) return db::kSuccess;
    // The positions passed over are then not known to be taken.
    if (place == Place::Failed) failed_ = true;
    if (place == Place::Taken && known != nullptr) known->Note_Taken(position_);
    Advance(position_);
  }
  return db::kFailed;
}

Place_Test Test_Place(std::int16_t page, std::int16_t column, std::int16_t row) {
  auto answer = [](int status) {
    if (status == db::kSuccess) return Place_Test{Place::Taken, status};
    if (status == db::kNoData) return Place_Test{Place::Free, status};
    return Place_Test{Place::Failed, status};
  };
  const Place_Test terminal =
      answer(Occupied_Query(kTerminalAtPosition, page, column, row, db::Logged_Number::Native()));
  if (terminal.place != Place::Free) return terminal;
  // A failed reader test is logged with 100, not its native code, yet it
  // answers as a failure.
  return answer(Occupied_Query(kReaderAtPosition, page, column, row, db::Logged_Number::Fixed(db::kNoData)));
}

int SQL_CheckPos(std::int16_t page, std::int16_t column, std::int16_t row) {
  return Test_Place(page, column, row).status;
}

int SQL_GetPosTrm(std::string_view terminal, db::Record& record, std::span<const int, 3> grid_fields) {
  db::Params params;
  params.Add_Text(terminal);
  return Get_Position("SQL_GetPosTrm", kTerminalPosition, params, record, grid_fields);
}

int SQL_GetPosLes(std::string_view terminal, std::string_view reader, db::Record& record,
                  std::span<const int, 3> grid_fields) {
  db::Params params;
  params.Add_Text(terminal).Add_Text(reader);
  return Get_Position("SQL_GetPosLes", kReaderPosition, params, record, grid_fields);
}

void Grid_Search::Assign_Free_Position(db::Record& record, std::span<const int, 3> grid_fields, Known_Places* known) {
  if (GetFreePos(known) != db::kSuccess) return;
  record.Set(grid_fields[0], std::to_string(position_.page));
  record.Set(grid_fields[1], std::to_string(position_.column));
  record.Set(grid_fields[2], std::to_string(position_.row));
}

}  // namespace wendro::terminals
