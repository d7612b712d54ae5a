#pragma once
// Reading rows back: the batch of writes read by one query, the rows under
// one key, and the packed form of a query where the server has one. Members
// of Table_Check that take the caller's function for each row.

#include <cstddef>
#include <string>

#include "db/statement.h"
#include "db/text.h"
#include "verify/table_check.h"

namespace wendro::verify::read_back {

// Reads the batch's writes back with one query: each select of the union
// finds the rows under one write's key as written, and says which write by
// its slot number. A write whose key holds an empty value (written as NULL)
// is found by IS NULL, which the one statement text does not say: it is
// read back alone.
template <typename OnRow>
bool Table_Check::Read_Slots(OnRow&& on_row) {
  if (used_ == 0) return true;
  std::size_t slots = 0;
  for (std::size_t r = 0; r < used_; ++r) {
    if (Has_Empty_Key(batch_[r])) {
      db::Params params;
      Bind_Key(params, batch_[r]);
      const int status =
          Read("SQL_Check_Row", Key_Conditions(&batch_[r]), params, [&](const db::Record& found) { on_row(r, found); });
      if (status != db::kSuccess) return false;
    } else {
      ++slots;
    }
  }
  if (slots > 0) {
    db::Params params;
    std::size_t last = 0;
    for (std::size_t r = 0; r < used_; ++r) {
      if (!Has_Empty_Key(batch_[r])) last = r;
    }
    // A batch of fewer writes repeats the last one's key; its rows are
    // taken once.
    std::vector<std::size_t> slot_row(batch_.size(), last);
    std::size_t s = 0;
    for (std::size_t r = 0; r < used_; ++r) {
      if (!Has_Empty_Key(batch_[r])) slot_row[s++] = r;
    }
    for (std::size_t k = 0; k < batch_.size(); ++k) Bind_Key(params, batch_[slot_row[k]]);
    if (listed_) {
      for (std::size_t k = 0; k < batch_.size(); ++k) params.Add_Text(batch_[slot_row[k]].key[0]);
    }
    const std::size_t slot_field = fetch_fields_.size() - 1;
    const int status =
        Read_Text("SQL_Check_Rows", slot_text_, packed_slot_text_, params, true, [&](const db::Record& found) {
          const std::size_t k = static_cast<std::size_t>(db::Decimal_Value(found.View(static_cast<int>(slot_field))));
          if (k < s) on_row(slot_row[k], found);
        });
    if (status != db::kSuccess) return false;
  }
  used_ = 0;
  return true;
}

// Reads the rows under conditions (after WHERE) into found_ and hands each
// to on_row.
template <typename OnRow>
int Table_Check::Read(const char* operation, const std::string& conditions, const db::Params& params, OnRow&& on_row) {
  return Read_Text(operation, select_ + conditions, packed_ ? packed_select_ + conditions : std::string(), params,
                   false, on_row);
}

// The drivers copy every value of a result into buffers of their own, one
// allocation each, so that reading a row of thirty columns back costs
// about what writing it did. Where the server can join the values of a row
// into one text, the row arrives as one value and is taken apart here. A
// packed row that its buffer cut short makes the query run again column by
// column; the rows of a query are handed on only once all are whole.
template <typename OnRow>
int Table_Check::Read_Text(const char* operation, const std::string& text, const std::string& packed_text,
              const db::Params& params, bool with_slot, OnRow&& on_row) {
  const db::Columns all{};
  if (packed_) {
    held_.clear();
    bool whole = true;
    const int status = db::Query_Rows(
        operation, packed_text, params, packed_row_,
        [&](const db::Record& packed) { whole = whole && Unpack(packed.View(0), packed.View(1), held_.Add(found_)); },
        with_slot ? all : db::Columns(kPackedValues));
    if (status != db::kSuccess) return status;
    if (whole) {
      for (const db::Record& row : held_) on_row(row);
      return db::kSuccess;
    }
  }
  return db::Query_Rows(operation, text, params, found_, on_row, with_slot ? all : db::Columns(row_columns_));
}

}  // namespace wendro::verify::read_back
