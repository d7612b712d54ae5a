#pragma once
// Target columns of a record: each names its column in the target table and
// the record field that fills it. One list per table drives the insert, the
// update and the read-back of its rows.

#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "db/record.h"
#include "db/statement.h"

namespace wendro::db {

struct Column {
  const char* name;
  int field;
};

// A column named like the record field it fills.
#define WENDRO_COLUMN(field) ::wendro::db::Column{#field, field}

// The fields a select list's columns go to, in select order: the column
// bindings of its fetch.
template <std::size_t N>
constexpr std::array<int, N> Fields_Of(const Column (&columns)[N]) {
  std::array<int, N> fields{};
  for (std::size_t k = 0; k < N; ++k) fields[k] = columns[k].field;
  return fields;
}

// "SELECT  A, B, C,  D, E" then tail. The source statements have always set
// their columns in groups, two blanks between groups, and the run log shows
// them so: groups gives the number of columns of each group, the last
// number repeating.
std::string Select_Text(std::span<const Column> columns, std::initializer_list<std::size_t> groups,
                        std::string_view tail);

// "A, B, C"
std::string Column_List(std::span<const Column> columns);
// "?, ?, ?"
std::string Markers(std::size_t n);
// "A = ?, B = ?"
std::string Assignments(std::span<const Column> columns);
// The columns' fields of record, each NULL when empty.
void Add_Columns(Params& params, const Record& record, std::span<const Column> columns);

// A text that a fetch takes whole into a buffer field and the rules then cut
// into the narrower field the record keeps (both trimmed).
struct Moved_Text {
  int buffer;
  int text;
};

// Names every value of the last fetch into image that the rules cut: by its
// field's width at the fetch, or for a moved text by the field that keeps
// it, once moved. Each goes into the cut-values file under table, the
// record's key and its column of the select list columns.
void Name_Cut_Values(std::string_view table, std::span<const Column> columns, const Record& image,
                     std::string_view key, std::span<const Moved_Text> moved = {});

// The row a source cursor fetches: the source table as the cut-values file
// names it, the cursor's select list and the fields it fills, the fields of
// the row's key (joined by "/" in the cut-values file), and the texts that
// arrive whole in a buffer field.
struct Fetched_Row {
  std::string_view table;
  std::span<const Column> select;
  Columns fetch_fields;
  std::span<const int> key;
  std::span<const Moved_Text> moved = {};
};

// Fetches the cursor's next row into image; cuts each moved text into the
// field that keeps it (right-trimmed) and empties its buffer, which belongs
// to the fetch only; names the row's cut values; completes it (complete,
// where given) and copies image over record. Fetch_Cursor's status: record
// is left alone unless 0.
[[nodiscard]] int Fetch_Row(Cursor_Slot& slot, const char* operation, Record& image, const Fetched_Row& row,
                            Record& record, void (*complete)(Record&) = nullptr);

}  // namespace wendro::db
