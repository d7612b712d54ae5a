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
#include "verify/read_rows.h"

namespace wendro::verify::read_back {

// ---- Insert-only tables: every write is a row of its own, and one target
// row satisfies one write only. The rows under one first key value (a
// balance or keyboard table) are read back together, by that value as
// written; a write whose key's bytes are among them as they were written
// takes one of those rows. Any other write is looked up by its whole key,
// and the server says which of the table's rows it finds.

// The writes of one first key value are matched together wherever their
// lines stand in the file. Where each value's lines are in one piece (as
// the export writes them) they are taken as they come; otherwise a sort in
// a temporary file brings them together, in the order of each value's
// first write and then in file order.
bool Table_Check::Run_Insert_Only() {
  bool split = false;
  if (!Find_Split_Value(split)) return false;
  if (Without_First_Key_Index()) {
    const db::Server server = db::Connected_Server();
    if (server == db::Server::Sqlite && !Read_Table_Once()) return false;
    if ((server == db::Server::Postgres || server == db::Server::Mariadb) && !split && !List_First_Values()) return false;
  }
  if (!split) {
    // Each write's line is kept where the chunk keeps it; one of the next
    // value starts the next chunk.
    const int first = t_.key[0].field;
    const bool walked = Walk([&](std::size_t k, const account::Journal_Entry& entry) {
      log::progress::Step();
      Set_Work_Values(record_, entry);
      Written_Line& line = lines_.Add(line_prototype_);
      line.entry = entry;
      line.record = record_;
      line.write = k;
      if (lines_.size() == 1 || line.record.View(first) == lines_.front().record.View(first)) return true;
      const std::size_t at = lines_.size() - 1;
      lines_.pop_back();
      if (!Conclude_Chunk()) return false;
      lines_.Restart_With(at);
      return true;
    });
    return walked && Conclude_Chunk();
  }
  Spill_Sort by_value;
  std::unordered_map<std::string, std::uint32_t> first_write;  // per first key value
  const bool walked = Walk([&](std::size_t k, const account::Journal_Entry& entry) {
    log::progress::Step();
    Expect(record_, entry, next_);
    next_.write = k;
    const std::uint32_t first = first_write.try_emplace(next_.key[0], static_cast<std::uint32_t>(k)).first->second;
    bytes_.Clear();
    Put_Row(next_);
    return by_value.Add(Sort_Key{first, k}, bytes_.Bytes());
  });
  if (!walked || !by_value.Finish()) return Stop(by_value);
  Sort_Key key;
  std::string bytes;
  std::uint64_t value = 0;  // the first write of the chunk's value
  while (by_value.Next(key, bytes)) {
    if (!chunk_.empty() && key.major != value && !Conclude_Chunk()) return false;
    value = key.major;
    Bytes_In in(bytes);
    Get_Row(in, next_);
    chunk_.push_back(next_);
  }
  if (by_value.Failed()) return Stop(by_value);
  return Conclude_Chunk();
}

// Whether a first key value's writes stand in more than one piece: a value
// comes back after another one.
bool Table_Check::Find_Split_Value(bool& split) {
  std::unordered_set<std::string> ended;
  std::string current;
  bool any = false;
  const bool walked = Walk([&](std::size_t, const account::Journal_Entry&) {
    const std::string_view value = record_.View(t_.key[0].field);
    if (any && value == current) return true;
    if (any) ended.insert(current);
    current.assign(value);
    any = true;
    split = ended.count(current) > 0;
    return !split;
  });
  return walked || split;
}

bool Table_Check::Conclude_Chunk() {
  const std::size_t writes = Chunk_Writes();
  if (writes == 0) return true;
  if (!Read_First_Key()) return false;
  row_used_.assign(packed_ ? packed_texts_.size() : table_rows_.size(), false);
  write_matched_.assign(writes, false);
  if (packed_ && Matched_By_Text()) {
    for (std::size_t w = 0; w < writes; ++w) account::Checked();
    account::Writes_Checked(static_cast<long long>(writes));
    lines_.clear();
    chunk_.clear();
    return true;
  }
  Expect_Lines();
  if (packed_ && !Unpack_First_Key_Rows()) return false;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> by_key;  // the rows' keys as found
  for (std::size_t r = 0; r < table_rows_.size(); ++r) {
    by_key.emplace_back(Found_Exact_Key(table_rows_[r]), static_cast<std::uint32_t>(r));
  }
  std::sort(by_key.begin(), by_key.end());
  std::vector<std::uint32_t> asked;  // writes the server is asked about
  for (std::size_t w = 0; w < chunk_.size(); ++w) {
    bool matched = write_matched_[w];
    const std::uint64_t key = Written_Exact_Key(chunk_[w]);
    auto it = std::lower_bound(by_key.begin(), by_key.end(), std::make_pair(key, 0u));
    for (; it != by_key.end() && it->first == key && !matched; ++it) {
      if (!row_used_[it->second] && Agrees(chunk_[w], table_rows_[it->second])) row_used_[it->second] = matched = true;
    }
    if (matched) {
      account::Checked();
    } else {
      asked.push_back(static_cast<std::uint32_t>(w));
    }
  }
  if (!Ask_Server(asked)) return false;
  List_Extra_Rows_Of_Chunk(by_key);
  account::Writes_Checked(static_cast<long long>(chunk_.size()));
  chunk_.clear();
  return true;
}

// Every row of the table under the chunk's first key value as written:
// packed, into packed_texts_ (taken apart only where a write needs it), or
// else column by column into table_rows_.
bool Table_Check::Read_First_Key() {
  if (table_sort_ != nullptr) return Take_First_Key_Rows();
  if (!first_values_.empty()) return Take_Handful_Rows();
  if (!packed_) return Read_First_Key_By_Column();
  table_rows_.clear();
  packed_texts_.clear();
  db::Params params;
  const std::string conditions = First_Key_Conditions(params);
  return db::Query_Rows(
             "SQL_Check_Rows", packed_select_ + conditions, params, packed_row_,
             [&](const db::Record& packed) { packed_texts_.Add({}).assign(packed.View(0)); },
             db::Columns(kPackedValues)) == db::kSuccess;
}

bool Table_Check::Read_First_Key_By_Column() {
  table_rows_.clear();
  packed_texts_.clear();
  db::Params params;
  const std::string conditions = First_Key_Conditions(params);
  return db::Query_Rows("SQL_Check_Rows", select_ + conditions, params, found_,
                        [&](const db::Record& found) { table_rows_.push_back(found); },
                        db::Columns(row_columns_)) == db::kSuccess;
}

// The chunk's lines made into its rows, in order.
void Table_Check::Expect_Lines() {
  if (lines_.empty()) return;
  chunk_.clear();
  for (std::size_t w = 0; w < lines_.size(); ++w) {
    Written_Line& line = lines_[w];
    Expected_Row& row = chunk_.Add(next_);
    Expect(line.record, line.entry, row);
    row.write = line.write;
  }
  lines_.clear();
}

// The packed rows taken apart; a row that is not whole makes the rows be
// read again column by column, and the matches by text start afresh.
bool Table_Check::Unpack_First_Key_Rows() {
  for (const std::string& text : packed_texts_) {
    if (Unpack(text, {}, table_rows_.Add(found_))) continue;
    if (!Read_First_Key_By_Column()) return false;
    row_used_.assign(table_rows_.size(), false);
    write_matched_.assign(chunk_.size(), false);
    return true;
  }
  return true;
}

// Writes whose row the server gave back exactly as the write would be
// packed: each takes one such row, without the row being taken apart.
// True when every write took one and no row is left over; the other
// writes are compared column by column.
bool Table_Check::Matched_By_Text() {
  const std::size_t rows = packed_texts_.size();
  const std::size_t writes = Chunk_Writes();
  text_index_.clear();
  for (std::size_t r = 0; r < rows; ++r) {
    text_index_.emplace_back(std::hash<std::string_view>{}(packed_texts_[r]), static_cast<std::uint32_t>(r));
  }
  std::sort(text_index_.begin(), text_index_.end());
  std::size_t matched = 0;
  for (std::size_t w = 0; w < writes; ++w) {
    std::string_view expected;
    if (!Packed_Text_Of(w, expected)) continue;
    const std::size_t hash = std::hash<std::string_view>{}(expected);
    auto it = std::lower_bound(text_index_.begin(), text_index_.end(), std::make_pair(hash, 0u));
    for (; it != text_index_.end() && it->first == hash; ++it) {
      if (row_used_[it->second] || packed_texts_[it->second] != expected) continue;
      row_used_[it->second] = write_matched_[w] = true;
      ++matched;
      break;
    }
  }
  return matched == writes && matched == rows;
}

// The writes whose key was not found as written: the rows the server finds
// under each key, of those not taken yet, serve them in order.
bool Table_Check::Ask_Server(const std::vector<std::uint32_t>& asked) {
  if (asked.empty()) return true;
  chunk_rows_.assign(chunk_.size(), {});
  for (std::uint32_t w : asked) {
    Next_Slot() = chunk_[w];
    batch_[used_ - 1].write = w;
    if (used_ == batch_.size() && !Flush_Chunk()) return false;
  }
  if (!Flush_Chunk()) return false;
  for (std::uint32_t w : asked) {
    account::Checked();
    Serve_From_Server(chunk_[w], chunk_rows_[w]);
  }
  return true;
}

bool Table_Check::Flush_Chunk() {
  return Read_Slots([&](std::size_t slot, const db::Record& found) { chunk_rows_[batch_[slot].write].push_back(found); });
}

// The row of the table that is found equals, column by column, a row the
// server found; the first of them not taken yet.
std::size_t Table_Check::Unused_Row_Like(const db::Record& found) const {
  for (std::size_t r = 0; r < table_rows_.size(); ++r) {
    if (!row_used_[r] && Same_Values(table_rows_[r], found)) return r;
  }
  return table_rows_.size();
}

bool Table_Check::Same_Values(const db::Record& a, const db::Record& b) const {
  for (std::size_t i = 0; i + 1 < fetch_fields_.size(); ++i) {
    if (a.View(static_cast<int>(i)) != b.View(static_cast<int>(i))) return false;
  }
  return true;
}

void Table_Check::Serve_From_Server(const Expected_Row& write, const std::vector<db::Record>& found) {
  std::size_t best = table_rows_.size();
  std::size_t fewest = 0;
  for (const db::Record& row : found) {
    const std::size_t r = Unused_Row_Like(row);
    if (r == table_rows_.size()) continue;
    if (Agrees(write, row)) {
      row_used_[r] = true;
      return;
    }
    const std::size_t differing = Differing_Columns(write, row);
    if (best == table_rows_.size() || differing < fewest) {
      best = r;
      fewest = differing;
    }
  }
  if (best == table_rows_.size()) {
    account::Missing(t_.target, Tenant_Text(write), Key_Text(write));
    return;
  }
  row_used_[best] = true;
  List_Differences(write, table_rows_[best]);
}

// Rows left under a key the chunk wrote are beyond what the run wrote.
void Table_Check::List_Extra_Rows_Of_Chunk(const std::vector<std::pair<std::uint64_t, std::uint32_t>>& by_key) {
  std::vector<std::uint64_t> written;
  for (const Expected_Row& write : chunk_) written.push_back(Written_Exact_Key(write));
  std::sort(written.begin(), written.end());
  for (const auto& [found_key, r] : by_key) {
    const std::uint64_t key = found_key;
    if (row_used_[r] || !std::binary_search(written.begin(), written.end(), key)) continue;
    const std::size_t w = static_cast<std::size_t>(
        std::find_if(chunk_.begin(), chunk_.end(), [&](const Expected_Row& e) { return Written_Exact_Key(e) == key; }) -
        chunk_.begin());
    account::Extra(t_.target, Tenant_Text(chunk_[w]), Key_Text(chunk_[w]));
  }
}

// A key's bytes as written, the tenant's included, and as a row read back
// holds them.
std::uint64_t Table_Check::Written_Exact_Key(const Expected_Row& row) const {
  Digest digest;
  for (const std::string& value : row.key) digest.Add(value);
  if (t_.tenant_in_key) {
    const account::Tenant_Key& tenant = account::Tenants()[row.entry.tenant];
    digest.Add(tenant.code).Add(tenant.number);
  }
  return digest.Value();
}

}  // namespace wendro::verify::read_back
