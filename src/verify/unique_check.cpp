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

// ---- Tables under a unique key: the writes that land on one target row
// (the server says which) make its expected state together, in order.

// The table's writes go through three sorts in a temporary file, so that
// the memory stays the same however many there are: by the row each
// found (which writes landed on one row), back by write (to build the
// rows that need a look of their own from their lines), and by the last
// write of each group (each row's writes together, in order).
bool Table_Check::Run_Unique() {
  Spill_Sort by_row;
  std::uint32_t writes = 0;
  const bool read = Walk([&](std::size_t k, const account::Journal_Entry& entry) {
    log::progress::Step();
    Expected_Row& row = Next_Slot();
    Expect(record_, entry, row);
    row.write = k;
    slot_found_[used_ - 1] = Found_For_Write{};
    slot_found_[used_ - 1].written = Written_Digest(row);
    ++writes;
    return used_ < batch_.size() || Flush_Unique(by_row);
  });
  if (!read || !Flush_Unique(by_row) || !by_row.Finish()) return Stop(by_row);
  account::Writes_Checked(writes);
  return Conclude_Unique(by_row);
}

bool Table_Check::Flush_Unique(Spill_Sort& by_row) {
  const std::size_t used = used_;
  const bool read = Read_Slots([&](std::size_t slot, const db::Record& found) {
    Found_For_Write& result = slot_found_[slot];
    const bool agrees = Agrees(batch_[slot], found);
    if (result.rows == 0 || (agrees && !result.agrees)) result.row = Found_Digest(found);
    result.agrees = result.agrees || agrees;
    ++result.rows;
  });
  if (!read) return false;
  for (std::size_t slot = 0; slot < used; ++slot) {
    const Found_For_Write& result = slot_found_[slot];
    bytes_.Clear();
    bytes_.Put(result.written).Put(result.rows).Put(result.agrees);
    if (!by_row.Add(Sort_Key{result.row, batch_[slot].write}, bytes_.Bytes())) return Stop(by_row);
  }
  return true;
}

// The writes of one target row: those whose read-back found the same key,
// and among them those the server finds under both keys as written.
bool Table_Check::Conclude_Unique(Spill_Sort& by_row) {
  Spill_Sort by_write;
  std::vector<std::pair<std::uint32_t, Found_For_Write>> group;
  Sort_Key key;
  std::string bytes;
  auto next = [&](std::pair<std::uint32_t, Found_For_Write>& write) {
    if (!by_row.Next(key, bytes)) return false;
    write.first = static_cast<std::uint32_t>(key.minor);
    write.second.row = key.major;
    Bytes_In(bytes).Get(write.second.written).Get(write.second.rows).Get(write.second.agrees);
    return true;
  };
  std::pair<std::uint32_t, Found_For_Write> write;
  bool any = false;
  bool have = next(write);
  while (have) {
    // A write that found nothing stands alone.
    group.assign(1, write);
    const Found_For_Write first = group.front().second;  // a copy: the group grows
    while ((have = next(write)) && first.rows > 0 && write.second.rows > 0 && write.second.row == first.row) {
      group.push_back(write);
    }
    const bool alone = group.size() == 1;
    const std::uint32_t last = group.back().first;
    for (const auto& [k, found] : group) {
      const Look look{found.written, last, !alone || !found.agrees, alone && found.agrees && found.rows > 1};
      if (alone && found.agrees) account::Checked();
      if (!look.walk && !look.extra) continue;
      any = true;
      bytes_.Clear();
      bytes_.Put(look);
      if (!by_write.Add(Sort_Key{k, 0}, bytes_.Bytes())) return Stop(by_write);
    }
  }
  if (by_row.Failed()) return Stop(by_row);
  if (!any) return true;
  if (!by_write.Finish()) return Stop(by_write);
  return Walk_Again(by_write);
}

// Builds each row that needs a look of its own from its writes in order,
// and checks it once its last write is merged.
bool Table_Check::Walk_Again(Spill_Sort& by_write) {
  Spill_Sort by_group;
  Sort_Key key;
  std::string bytes;
  Look look;
  bool have = false;
  auto next = [&] {
    have = by_write.Next(key, bytes);
    if (have) Bytes_In(bytes).Get(look);
  };
  next();
  const bool walked = Walk([&](std::size_t k, const account::Journal_Entry& entry) {
    while (have && key.major < k) next();  // writes whose line did not read are passed over
    if (!have || key.major != k) return true;
    Expect(record_, entry, next_);
    next_.write = k;
    bytes_.Clear();
    bytes_.Put(look);
    Put_Row(next_);
    if (!by_group.Add(Sort_Key{look.group, k}, bytes_.Bytes())) return false;
    next();
    return true;
  });
  if (by_write.Failed()) return Stop(by_write);
  if (!walked) return Stop(by_group);
  if (!by_group.Finish()) return Stop(by_group);
  // The rows of the group under way: a group's writes all come before its
  // last write, which ends it.
  std::vector<Merged> rows;
  while (by_group.Next(key, bytes)) {
    Bytes_In in(bytes);
    in.Get(look);
    Get_Row(in, next_);
    if (look.extra) List_Extra_Rows(next_);
    if (!look.walk) continue;
    Merged* merged = nullptr;
    for (Merged& m : rows) {
      if (m.written == look.written || Same_Row(m.row, next_)) {
        merged = &m;
        break;
      }
    }
    if (merged == nullptr) {
      rows.push_back(Merged{look.written, next_, {Record_Of(next_)}, Record_Text(next_)});
    } else {
      // A write of another source record on this row: that record has no
      // row of its own, and the row lost what it overwrote.
      const std::uint64_t record = Record_Of(next_);
      const bool other = std::find(merged->records.begin(), merged->records.end(), record) == merged->records.end();
      if (other) {
        account::Merged(t_.target, Tenant_Text(next_), Record_Text(next_), merged->owner,
                        Overwritten(next_, merged->row));
        merged->records.push_back(record);
      }
      Merge(next_, merged->row, other);
      merged->written = look.written;
    }
    if (key.minor != key.major) continue;
    // The group's last write: every row of the group is complete.
    for (Merged& m : rows) {
      account::Checked();
      if (!Check_Alone(m.row)) return false;
    }
    rows.clear();
  }
  return by_group.Failed() ? Stop(by_group) : true;
}

// A later write sets the columns it wrote; the key is the later write's.
// The row keeps the key values it was made with when the later write is
// another record's (the server found it under another spelling).
void Table_Check::Merge(const Expected_Row& later, Expected_Row& row, bool other_record) const {
  for (std::size_t i = 0; i < row.values.size(); ++i) {
    if (!later.compared[i] || (other_record && key_column_[i])) continue;
    row.values[i] = later.values[i];
    row.compared[i] = true;
  }
  row.key = later.key;
  row.entry = later.entry;
  row.write = later.write;
}

// The source record a write came from: its key as its line holds it and,
// where the source's key held a line end, as the source held it.
std::uint64_t Table_Check::Record_Of(const Expected_Row& row) const {
  Digest digest;
  for (const std::string& value : row.key) digest.Add(value);
  if (t_.tenant_in_key) digest.Add(std::to_string(row.entry.tenant));
  digest.Add(std::to_string(row.entry.source));
  return digest.Value();
}

// The record's key as the account names it: a name as the source held it.
std::string Table_Check::Record_Text(const Expected_Row& row) const {
  std::string key = Key_Text(row);
  if (row.entry.source == 0 || row.key.empty()) return key;
  return account::Source_Name_Of(row.entry.source) + key.substr(row.key[0].size());
}

// The columns a later write set to other values than row held from the
// writes before it; the key's own aside.
std::string Table_Check::Overwritten(const Expected_Row& later, const Expected_Row& row) const {
  std::string columns;
  for (std::size_t i = 0; i < row.values.size(); ++i) {
    if (!later.compared[i] || !row.compared[i] || key_column_[i]) continue;
    if (db::Values_Agree(row.values[i], later.values[i], numeric_[i])) continue;
    if (!columns.empty()) columns += ", ";
    columns += fetch_fields_[i].name;
  }
  return columns;
}

// Whether the server finds one of its rows under the keys of both rows as
// written: then both writes landed on it.
bool Table_Check::Same_Row(const Expected_Row& a, const Expected_Row& b) {
  if (Has_Empty_Key(a) || Has_Empty_Key(b)) return false;
  db::Params params;
  Bind_Key(params, a);
  Bind_Key(params, b);
  bool same = false;
  const std::string conditions = Key_Conditions(&a) + " AND " + Key_Conditions(&b);
  if (Read("SQL_Check_Row", conditions, params, [&](const db::Record&) { same = true; }) != db::kSuccess) return false;
  return same;
}

void Table_Check::List_Extra_Rows(const Expected_Row& row) {
  std::size_t rows = 0;
  db::Params params;
  Bind_Key(params, row);
  Read("SQL_Check_Row", Key_Conditions(&row), params, [&](const db::Record&) { ++rows; });
  for (std::size_t r = 1; r < rows; ++r) account::Extra(t_.target, Tenant_Text(row), Key_Text(row));
}

}  // namespace wendro::verify::read_back
