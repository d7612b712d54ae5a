#include "verify/table_check.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "db/catalog.h"
#include "db/census.h"
#include "db/columns.h"
#include "db/connection.h"
#include "db/existing_row.h"
#include "db/record.h"
#include "db/statement.h"
#include "db/text.h"
#include "log/account.h"
#include "log/progress.h"
#include "verify/journal_walk.h"

namespace wendro::verify::read_back {

// ---- Insert-only tables on a target without an index that begins with
// the first key column: there every query by a first key value reads the
// whole table, so the table is read once, and its rows under the values
// the run wrote are sorted into a temporary file by the first write of
// their value, the order in which the chunks are concluded. Each chunk
// then takes its rows from there instead of asking the server.

// Where the server compares texts by their bytes (SQLite's default
// collation), a row's first key value as it reads back says which chunk
// it is under. The table is read in slices by its rowid, which every
// SQLite table has unless it is made WITHOUT ROWID, which needs a primary
// key: so that the driver, which holds a whole result in memory, holds
// one slice. PostgreSQL and MariaDB decide by their collation which rows
// a value finds, and have no rowid: there the chunks read the table by a
// handful of first key values at a time, each query one pass over the
// table (List_First_Values). Where the catalog tells nothing, the check asks
// the server, as it does on a target with the index.
bool Table_Check::Without_First_Key_Index() const {
  const db::Table_Facts* facts = db::Known_Target_Table(db::Plain_Name(t_));
  return facts != nullptr && facts->found && facts->unique_keys.empty() &&
         !db::Has_Index_Led_By(*facts, t_.key[0].name);
}

// The bytes of a value as a collation that ignores letter case or
// trailing blanks would compare them.
std::string Table_Check::Folded(std::string_view value) {
  std::string folded(Trimmed(value));
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

// Whether no row's first key value ends in a blank, which the value loses
// as it is read back (into plain); false when the query failed.
bool Table_Check::Without_Blank_Ended_First_Values(bool& plain) const {
  static constexpr db::Field_Spec kCount[] = {{"count", 21}};
  db::Record count(kCount);
  db::Params params;
  params.Add_Text("% ").Add_Text("%\t");
  const std::string first = t_.key[0].name;
  const std::string text =
      std::string("SELECT COUNT(*) FROM ") + name_ + " WHERE " + first + " LIKE ? OR " + first + " LIKE ?";
  if (db::Query_Row("SQL_Check_Blanks", text, params, count) != db::kSuccess) return false;
  plain = db::Decimal_Value(count.View(0)) == 0;
  return true;
}

// Reads the table once into table_sort_. A value that a row's bytes
// cannot tell apart from another (NULL, trailing blanks, a value that
// differs from another one only in letter case), or a row the packed
// text cannot hold whole, leaves table_sort_ empty: then the chunks ask
// the server. False when the check had to stop.
bool Table_Check::Read_Table_Once() {
  std::unordered_map<std::string, std::uint32_t> first_write;  // per first key value as written
  std::unordered_set<std::string> folded;                      // the same values, folded
  bool plain = true;
  const bool walked = Walk([&](std::size_t k, const account::Journal_Entry&) {
    const std::string_view value = record_.View(t_.key[0].field);
    plain = !value.empty() && value == Trimmed(value);
    if (plain && first_write.try_emplace(std::string(value), static_cast<std::uint32_t>(k)).second) {
      plain = folded.insert(Folded(value)).second;
    }
    return plain;
  });
  if (!plain) return true;
  if (!walked) return false;
  if (!Without_Blank_Ended_First_Values(plain) || !plain) return plain;
  auto sort = std::make_unique<Spill_Sort>();
  const std::size_t first_column = key_index_[0];
  std::string value;
  std::uint64_t row = 0;
  auto take = [&](const db::Record& found, std::string_view bytes) {
    if (!plain || sort->Failed()) return;
    value.assign(found.View(static_cast<int>(first_column)));
    const auto chunk = first_write.find(value);
    if (chunk == first_write.end()) {
      plain = folded.count(Folded(value)) == 0;
      return;
    }
    sort->Add(Sort_Key{chunk->second, row++}, bytes);
  };
  // Each slice's rows in the slot column: its rowid.
  const std::string first_slice = Slice_Text(packed_ ? packed_list_ : list_, false);
  const std::string next_slice = Slice_Text(packed_ ? packed_list_ : list_, true);
  const int slot = static_cast<int>(fetch_fields_.size() - 1);
  std::string last;
  for (bool first = true;; first = false) {
    db::Params params;
    if (!first) params.Add_Text(last);
    std::size_t rows = 0;
    int status = db::kSuccess;
    if (packed_) {
      status = db::Query_Rows("SQL_Check_Table", first ? first_slice : next_slice, params, packed_row_,
                              [&](const db::Record& packed) {
                                ++rows;
                                last.assign(packed.View(1));
                                if (!plain) return;
                                plain = Unpack(packed.View(0), packed.View(1), found_);
                                take(found_, packed.View(0));
                              });
    } else {
      status = db::Query_Rows("SQL_Check_Table", first ? first_slice : next_slice, params, found_,
                              [&](const db::Record& found) {
                                ++rows;
                                last.assign(found.View(slot));
                                bytes_.Clear();
                                for (int i = 0; i < slot; ++i) bytes_.Text(found.View(i));
                                take(found, bytes_.Bytes());
                              });
    }
    if (status != db::kSuccess) return false;
    plain = plain && last.size() < static_cast<std::size_t>(fetch_fields_.back().width - 1);  // a rowid the slot holds whole
    if (!plain || sort->Failed() || rows < kSliceRows) break;
  }
  if (sort->Failed()) return Stop(*sort);
  if (!plain) return true;
  if (!sort->Finish()) return Stop(*sort);
  table_sort_ = std::move(sort);
  table_row_ready_ = false;
  return true;
}

// The table's first key values as the run wrote them, each once, in the
// order of the chunks (its lines in one piece, as the export writes
// them), and how many writes each has: the chunks then ask the server for
// the rows of a handful of values per query (Read_Handful). An empty
// first value (written as NULL) leaves the list empty: then each chunk
// asks for its own rows.
bool Table_Check::List_First_Values() {
  first_values_.clear();
  value_writes_.clear();
  bool plain = true;
  const bool walked = Walk([&](std::size_t, const account::Journal_Entry&) {
    const std::string_view value = record_.View(t_.key[0].field);
    plain = !value.empty();
    if (!plain) return false;
    if (first_values_.empty() || value != first_values_.back()) {
      first_values_.emplace_back(value);
      value_writes_.push_back(0);
    }
    ++value_writes_.back();
    return true;
  });
  if (!plain) {
    first_values_.clear();
    value_writes_.clear();
    return true;
  }
  chunk_value_ = 0;
  next_value_ = 0;
  handful_from_ = 0;
  handful_text_ = Joined_Text(packed_ ? packed_list_ : list_, kHandful, {t_.key[0].name});
  return walked;
}

// The rows under the next handful of first values, asked for in one query
// from value from on: the server compares them with the table's as it
// would for a query by one value, and the slot of each row says which
// value found it. The driver holds a whole result, and the rows are held
// here until their chunks take them: a handful ends once its values'
// writes, about the rows it finds, reach kHandfulRows.
bool Table_Check::Read_Handful(std::size_t from) {
  std::size_t values = 0;
  for (std::size_t writes = 0; values < kHandful && from + values < first_values_.size() &&
                               (values == 0 || writes + value_writes_[from + values] <= kHandfulRows);
       ++values) {
    writes += value_writes_[from + values];
  }
  handful_from_ = from;
  next_value_ = from + values;
  handful_rows_.clear();
  handful_slots_.clear();
  db::Params params;
  // A handful of fewer values repeats the last one; its rows are taken once.
  for (int twice = listed_ ? 0 : 1; twice < 2; ++twice) {
    for (std::size_t v = 0; v < kHandful; ++v) params.Add_Text(first_values_[from + std::min(v, values - 1)]);
  }
  auto take = [&](std::string_view at_slot, std::string_view bytes) {
    const auto v = static_cast<std::size_t>(db::Decimal_Value(at_slot));
    if (v >= values) return;
    handful_slots_.emplace_back(static_cast<std::uint32_t>(v), static_cast<std::uint32_t>(handful_rows_.size()));
    handful_rows_.Add({}).assign(bytes);
  };
  const int slot = static_cast<int>(fetch_fields_.size() - 1);
  int status = db::kSuccess;
  if (packed_) {
    status = db::Query_Rows("SQL_Check_Values", handful_text_, params, packed_row_,
                            [&](const db::Record& packed) { take(packed.View(1), packed.View(0)); });
  } else {
    status = db::Query_Rows("SQL_Check_Values", handful_text_, params, found_, [&](const db::Record& found) {
      bytes_.Clear();
      for (int i = 0; i < slot; ++i) bytes_.Text(found.View(i));
      take(found.View(slot), bytes_.Bytes());
    });
  }
  std::sort(handful_slots_.begin(), handful_slots_.end());
  return status == db::kSuccess;
}

// The rows under the chunk's first key value, from the handful that holds
// them: packed into packed_texts_, or else column by column into
// table_rows_. A chunk that is not the next value of the list (which the
// same walk makes) asks for its own rows.
bool Table_Check::Take_Handful_Rows() {
  const std::string_view first =
      lines_.empty() ? std::string_view(chunk_.front().key[0]) : lines_.front().record.View(t_.key[0].field);
  const std::size_t at = chunk_value_++;
  if (at >= first_values_.size() || first != first_values_[at]) {
    first_values_.clear();
    return packed_ ? Read_First_Key() : Read_First_Key_By_Column();
  }
  if (at >= next_value_ && !Read_Handful(at)) return false;
  table_rows_.clear();
  packed_texts_.clear();
  const auto v = static_cast<std::uint32_t>(at - handful_from_);
  auto it = std::lower_bound(handful_slots_.begin(), handful_slots_.end(), std::make_pair(v, 0u));
  for (; it != handful_slots_.end() && it->first == v; ++it) Take_Stored_Row(handful_rows_[it->second]);
  return true;
}

// The rows read once under the chunk's first key value, as the query by
// that value would give them: packed into packed_texts_, or else column
// by column into table_rows_.
bool Table_Check::Take_First_Key_Rows() {
  table_rows_.clear();
  packed_texts_.clear();
  const std::uint64_t chunk = lines_.empty() ? chunk_.front().write : lines_.front().write;
  for (;;) {
    if (!table_row_ready_) {
      if (!table_sort_->Next(table_key_, table_bytes_)) break;
      table_row_ready_ = true;
    }
    if (table_key_.major > chunk) break;
    table_row_ready_ = false;
    if (table_key_.major < chunk) continue;
    Take_Stored_Row(table_bytes_);
  }
  return table_sort_->Failed() ? Stop(*table_sort_) : true;
}

// A row as it was held: its packed text, or its values one by one.
void Table_Check::Take_Stored_Row(const std::string& bytes) {
  if (packed_) {
    packed_texts_.Add({}).assign(bytes);
    return;
  }
  Bytes_In in(bytes);
  for (std::size_t i = 0; i + 1 < fetch_fields_.size(); ++i) {
    in.Text(value_);
    found_.Set(static_cast<int>(i), value_);
  }
  table_rows_.push_back(found_);
}

}  // namespace wendro::verify::read_back
