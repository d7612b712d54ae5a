#pragma once
// The layout grid of the new system: pages 1 to 10, columns 0 to 5, rows 0
// to 9. Terminals and external readers share it; a position is free when no
// terminal row and no reader row of the target stands on it.

#include <bitset>
#include <cstdint>
#include <span>
#include <string_view>

#include "db/record.h"

namespace wendro::terminals {

inline constexpr int kFirstPage = 1;
inline constexpr int kLastPage = 10;
inline constexpr int kLastColumn = 5;
inline constexpr int kLastRow = 9;
inline constexpr int kPlacesPerRow = kLastColumn + 1;
inline constexpr int kPlacesPerPage = kPlacesPerRow * (kLastRow + 1);
inline constexpr int kPlaceCount = kPlacesPerPage * (kLastPage - kFirstPage + 1);

// Where the next grid search starts. After a successful search it holds the
// position handed out; after the last position it stays on page 11.
struct Grid_Position {
  std::int16_t page;
  std::int16_t column;
  std::int16_t row;
};

// The grid places the terminal import knows to be taken, so that a search
// need not ask for them again: the next search starts on the place the last
// one handed out, which the import has usually just written. A place is
// known taken from a test that found it so, or from a row the import wrote
// on it; an update (which may move a row off its place) or a batch rolled
// back forgets them all. A failed test teaches nothing.
// WENDRO_ASK_EVERY_LOOKUP=1 keeps nothing (the tests compare runs both ways).
class Known_Places {
 public:
  Known_Places();
  Known_Places(const Known_Places&) = delete;
  Known_Places& operator=(const Known_Places&) = delete;

  bool Taken(Grid_Position position) const;
  void Note_Taken(Grid_Position position);
  // A row written on the place its grid fields hold (page, column, row as
  // decimal texts; none when the page is empty).
  void Note_Written(const db::Record& record, std::span<const int, 3> grid_fields);
  void Forget();

 private:
  bool keep_ = true;
  std::bitset<kPlaceCount> taken_;
};

// The run's search for free grid places, which the terminal import hands
// out: where the next search starts, and whether a position test failed
// since the search started. It starts at page 1, column 0, row 0; the run
// holds one for all its imports, so a search that reached the grid's end
// stays over for the run.
class Grid_Search {
 public:
  // 0: the search state holds a free position; -1: none is left from the
  // state onwards. Resumes where the previous search stopped, without
  // moving past the position it handed out last. Places that known holds
  // are passed over without a test, as a test would find them taken.
  [[nodiscard]] int GetFreePos(Known_Places* known = nullptr);

  // Gives an item that has no page the next free position, written into
  // its grid fields as decimal texts; the fields stay empty when the grid
  // is full.
  void Assign_Free_Position(db::Record& record, std::span<const int, 3> grid_fields, Known_Places* known = nullptr);

  Grid_Position Position() const { return position_; }
  // Back to a search position taken earlier: positions that a rolled-back
  // batch had taken are free again.
  void Set_Position(Grid_Position position) { position_ = position; }

  // Whether a position test failed since the search started: a search that
  // finds no free position then does not show that the grid is full.
  bool Failed() const { return failed_; }

 private:
  Grid_Position position_{kFirstPage, 0, 0};
  bool failed_ = false;
};

// What the test of one grid position found. status is the number
// SQL_CheckPos answers with: 100 free, 0 taken, otherwise the failure (-1,
// or a fetch result that was neither a row nor none).
enum class Place { Free, Taken, Failed };
struct Place_Test {
  Place place;
  int status;
};
Place_Test Test_Place(std::int16_t page, std::int16_t column, std::int16_t row);

// 100: the position is free; 0: a terminal or a reader stands on it; -1: a
// test could not run.
[[nodiscard]] int SQL_CheckPos(std::int16_t page, std::int16_t column, std::int16_t row);

// The grid position a terminal (or one reader of a terminal) has in the
// target, copied into the three grid fields of record (page, column, row).
// 0 found (empty texts for NULL columns); 100 no such row and -1 failure,
// both leaving the fields alone.
[[nodiscard]] int SQL_GetPosTrm(std::string_view terminal, db::Record& record, std::span<const int, 3> grid_fields);
[[nodiscard]] int SQL_GetPosLes(std::string_view terminal, std::string_view reader, db::Record& record,
                  std::span<const int, 3> grid_fields);

}  // namespace wendro::terminals
