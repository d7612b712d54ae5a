#include "verify/read_back.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "balances/balance_import.h"
#include "balances/balance_records.h"
#include "db/census.h"
#include "db/columns.h"
#include "db/connection.h"
#include "db/record.h"
#include "db/statement.h"
#include "db/text.h"
#include "keyboards/keyboard_import.h"
#include "keyboards/keyboard_records.h"
#include "log/account.h"
#include "log/progress.h"
#include "terminals/terminal_import.h"
#include "terminals/terminal_records.h"
#include "transfer/transfer.h"

namespace wendro::verify {
namespace {

namespace account = log::account;
using account::Target;
using transfer::String_List;

enum class Line_Kind { Any, Terminal, Reader };

// How the rows of one target table are found and compared.
constexpr int kNoField = -1;

struct Check_Table {
  Target table;
  const char* name;  // schema-qualified
  const char* file;
  Line_Kind kind;
  std::span<const db::Field_Spec> fields;
  bool (*read_line)(const String_List&, db::Record&);
  std::span<const db::Column> columns;  // every column an insert writes, tenant columns aside
  std::span<const db::Column> key;
  const char* const* tenant_columns = nullptr;  // two names, or none
  bool tenant_in_key = false;
  bool unique_key = false;                   // otherwise several rows may share the key
  std::span<const db::Column> partial = {};  // the columns of a Write::Tables update
  std::span<const int> grid_fields = {};     // worked out by the import
  int uvw_field = kNoField;                  // worked out by the import
};

const Check_Table kTables[] = {
    {.table = Target::Zcs1140Trm, .name = "ZCSYSTEM.Zcs1140Trm", .file = terminals::kDeviceFile,
     .kind = Line_Kind::Terminal, .fields = terminals::kTerminalFields, .read_line = terminals::Read_Terminal_Line,
     .columns = terminals::kTerminalTargetColumns, .key = terminals::kTerminalKeyColumns,
     .tenant_columns = terminals::kTerminalTenantColumns, .unique_key = true, .partial = terminals::kTasSalColumns,
     .grid_fields = terminals::kTerminalGridFields},
    {.table = Target::Zcs401Zls, .name = "ZCSYSTEM.Zcs401Zls", .file = terminals::kDeviceFile,
     .kind = Line_Kind::Reader, .fields = terminals::kReaderFields, .read_line = terminals::Read_Reader_Line,
     .columns = terminals::kReaderTargetColumns, .key = terminals::kReaderKeyColumns, .unique_key = true,
     .grid_fields = terminals::kReaderGridFields},
    {.table = Target::Zcs119Mst, .name = "ZCSYSTEM.Zcs119Mst", .file = balances::kHeadFile, .kind = Line_Kind::Any,
     .fields = balances::kHeadFields, .read_line = balances::Read_Head_Line, .columns = balances::kHeadTargetColumns,
     .key = balances::kHeadKeyColumns, .tenant_columns = balances::kHeadTenantColumns, .tenant_in_key = true,
     .unique_key = true},
    {.table = Target::Zcs119Msd, .name = "ZCSYSTEM.Zcs119Msd", .file = balances::kPositionFile,
     .kind = Line_Kind::Any, .fields = balances::kPositionFields, .read_line = balances::Read_Position_Line,
     .columns = balances::kPositionTargetColumns, .key = balances::kPositionKeyColumns,
     .tenant_columns = balances::kPositionTenantColumns, .tenant_in_key = true, .uvw_field = balances::TsaUvw},
    {.table = Target::Zcs110Ttb, .name = "ZCSYSTEM.Zcs110Ttb", .file = keyboards::kHeaderFile, .kind = Line_Kind::Any,
     .fields = keyboards::kKeyboardHeaderFields, .read_line = keyboards::Read_Header_Line,
     .columns = keyboards::kHeaderTargetColumns, .key = keyboards::kHeaderKeyColumns,
     .tenant_columns = keyboards::kHeaderTenantColumns, .tenant_in_key = true},
    {.table = Target::Zcs112Tta, .name = "ZCSYSTEM.Zcs112Tta", .file = keyboards::kItemFile, .kind = Line_Kind::Any,
     .fields = keyboards::kKeyboardItemFields, .read_line = keyboards::Read_Item_Line,
     .columns = keyboards::kItemTargetColumns, .key = keyboards::kItemKeyColumns,
     .tenant_columns = keyboards::kItemTenantColumns, .tenant_in_key = true},
};

// Tenant codes and numbers are read back into fields this wide.
constexpr int kTenantWidth = 41;

bool Belongs(Line_Kind kind, const String_List& fields) {
  switch (kind) {
    case Line_Kind::Any: return true;
    case Line_Kind::Terminal: return fields[0] == terminals::kTerminalKind;
    case Line_Kind::Reader:
      return fields[0] == terminals::kInternalReaderKind || fields[0] == terminals::kExternalReaderKind;
  }
  return false;
}

std::string_view Trimmed(std::string_view text) {
  const std::size_t end = text.find_last_not_of(" \t");
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

// A decimal number taken apart: its sign, its integer digits without
// leading zeros and its fraction digits without trailing zeros.
struct Decimal {
  bool negative = false;
  std::string_view integer;
  std::string_view fraction;
  bool operator==(const Decimal&) const = default;
};

// False for any text that is not a decimal number.
bool Parse_Decimal(std::string_view text, Decimal& number) {
  std::size_t i = 0;
  number.negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  auto digits_from = [&](std::size_t from) {
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return text.substr(from, i - from);
  };
  std::string_view integer = digits_from(i);
  std::string_view fraction;
  if (i < text.size() && text[i] == '.') fraction = digits_from(++i);
  if ((integer.empty() && fraction.empty()) || i != text.size()) return false;
  while (!integer.empty() && integer.front() == '0') integer.remove_prefix(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  number.integer = integer;
  number.fraction = fraction;
  if (integer.empty() && fraction.empty()) number.negative = false;  // -0 is 0
  return true;
}

// Texts agree byte for byte after right-trimming; in a column the driver
// describes as numeric, numbers agree as numbers ("05" and "5"). NULL reads
// back as an empty text, so it agrees with an empty value.
bool Agree(std::string_view written, std::string_view found, bool numeric) {
  written = Trimmed(written);
  found = Trimmed(found);
  if (written == found) return true;
  Decimal a;
  Decimal b;
  return numeric && Parse_Decimal(written, a) && Parse_Decimal(found, b) && a == b;
}

// A digest of texts, each by its exact bytes (FNV-1a).
class Digest {
 public:
  Digest& Add(std::string_view value) {
    for (unsigned char c : value) Mix(c);
    Mix(0xFF);
    return *this;
  }
  std::uint64_t Value() const { return hash_; }

 private:
  void Mix(unsigned char c) { hash_ = (hash_ ^ c) * 1099511628211ULL; }
  std::uint64_t hash_ = 1469598103934665603ULL;
};

// One row as a write meant it, or as the writes that landed on one target
// row meant it together: the value of each select-list column, right-trimmed,
// whether a write set it, and the key it is found by (the bytes of the last
// write, as written).
struct Expected_Row {
  account::Journal_Entry entry;
  std::vector<std::string> values;
  std::vector<bool> compared;
  std::vector<std::string> key;
  std::size_t write = 0;  // the write's place among the table's writes
};

// What the read-back by its key found for one write.
struct Found_For_Write {
  std::uint64_t row = 0;        // the digest of the target row's key as the server gave it
  std::uint64_t written = 0;    // the digest of the key as written
  std::uint32_t rows = 0;       // rows under the key
  bool agrees = false;          // one of them agrees with this write alone
};

class Table_Check {
 public:
  explicit Table_Check(const Check_Table& table)
      : t_(table), record_(table.fields), fetch_fields_(Fetch_Fields(table)), found_(fetch_fields_),
        closest_(fetch_fields_) {
    std::string list = db::Column_List(t_.columns);
    if (t_.tenant_columns != nullptr) list += std::string(", ") + t_.tenant_columns[0] + ", " + t_.tenant_columns[1];
    select_ = "SELECT " + list + " FROM " + t_.name + " WHERE ";
    for (const db::Column& k : t_.key) {
      for (std::size_t i = 0; i < t_.columns.size(); ++i) {
        if (t_.columns[i].field == k.field) key_index_.push_back(i);
      }
    }
    batch_.resize(std::min(kBatchRows, db::Params::kCapacity / Params_Per_Row()));
    slot_text_ = Slot_Text(list);
    for (std::size_t i = 0; i + 1 < fetch_fields_.size(); ++i) row_columns_.push_back(static_cast<int>(i));
  }

  // False when the check had to stop (a file or a query failed).
  bool Run() {
    numeric_ = db::Numeric_Columns(select_ + "1 = 0");
    numeric_.resize(fetch_fields_.size(), false);
    return t_.unique_key ? Run_Unique() : Run_Insert_Only();
  }

 private:
  // Writes read back by one query at most.
  static constexpr std::size_t kBatchRows = 32;

  // ---- Tables under a unique key: the writes that land on one target row
  // (the server says which) make its expected state together, in order.

  bool Run_Unique() {
    const bool read = Walk([&](std::size_t, const account::Journal_Entry& entry) {
      log::progress::Step();
      Expected_Row& row = Next_Slot();
      Expect(entry, row);
      row.write = found_for_.size();
      found_for_.emplace_back();
      found_for_.back().written = Written_Digest(row);
      return used_ < batch_.size() || Flush_Unique();
    });
    if (!read || !Flush_Unique()) return false;
    account::Writes_Checked(static_cast<long long>(found_for_.size()));
    return Conclude_Unique();
  }

  bool Flush_Unique() {
    return Read_Slots([&](std::size_t slot, const db::Record& found) {
      Found_For_Write& result = found_for_[batch_[slot].write];
      const bool agrees = Agrees(batch_[slot], found);
      if (result.rows == 0 || (agrees && !result.agrees)) result.row = Found_Digest(found);
      result.agrees = result.agrees || agrees;
      ++result.rows;
    });
  }

  // The writes of one target row: those whose read-back found the same key,
  // and among them those the server finds under both keys as written.
  bool Conclude_Unique() {
    const std::size_t n = found_for_.size();
    std::vector<std::uint32_t> order(n);
    for (std::size_t k = 0; k < n; ++k) order[k] = static_cast<std::uint32_t>(k);
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
      return found_for_[a].row != found_for_[b].row ? found_for_[a].row < found_for_[b].row : a < b;
    });
    // For each write: the last write of its group of writes with the same
    // row found; a write that found nothing stands alone.
    last_of_group_.assign(n, 0);
    std::vector<bool> needs_walk(n, false);
    bool any_walk = false;
    for (std::size_t i = 0; i < n;) {
      std::size_t j = i + 1;
      const Found_For_Write& first = found_for_[order[i]];
      while (first.rows > 0 && j < n && found_for_[order[j]].rows > 0 && found_for_[order[j]].row == first.row) ++j;
      const bool alone = j == i + 1;
      for (std::size_t g = i; g < j; ++g) {
        last_of_group_[order[g]] = order[j - 1];
        if (!alone || !found_for_[order[g]].agrees) needs_walk[order[g]] = true;
      }
      if (alone) {
        const Found_For_Write& only = found_for_[order[i]];
        if (only.agrees && only.rows > 1) extra_writes_.push_back(order[i]);
        if (only.agrees) account::Checked();
      }
      any_walk = any_walk || needs_walk[order[i]];
      i = j;
    }
    if (!any_walk && extra_writes_.empty()) return true;
    std::sort(extra_writes_.begin(), extra_writes_.end());
    return Walk_Again(needs_walk);
  }

  // Builds the expected state of each row that needs a look of its own from
  // its writes in order, and checks it once its last write is merged.
  bool Walk_Again(const std::vector<bool>& needs_walk) {
    // The rows of each group whose last write is still to come, by group.
    std::unordered_map<std::uint32_t, std::vector<Merged>> open;
    return Walk([&](std::size_t k, const account::Journal_Entry& entry) {
      if (std::binary_search(extra_writes_.begin(), extra_writes_.end(), static_cast<std::uint32_t>(k))) {
        Expect(entry, next_);
        List_Extra_Rows(next_);
      }
      if (!needs_walk[k]) return true;
      Expect(entry, next_);
      next_.write = k;
      const std::uint32_t group = last_of_group_[k];
      std::vector<Merged>& rows = open[group];
      Merged* merged = nullptr;
      for (Merged& m : rows) {
        if (m.written == found_for_[k].written || Same_Row(m.row, next_)) {
          merged = &m;
          break;
        }
      }
      if (merged == nullptr) {
        rows.push_back(Merged{found_for_[k].written, next_});
      } else {
        Merge(next_, merged->row);
        merged->written = found_for_[k].written;
      }
      if (k != group) return true;
      // The group's last write: every row of the group is complete.
      for (Merged& m : rows) {
        account::Checked();
        if (!Check_Alone(m.row)) return false;
      }
      open.erase(group);
      return true;
    });
  }

  struct Merged {
    std::uint64_t written;  // the key digest of its last write
    Expected_Row row;
  };

  // A later write sets the columns it wrote; the key is the later write's.
  static void Merge(const Expected_Row& later, Expected_Row& row) {
    for (std::size_t i = 0; i < row.values.size(); ++i) {
      if (!later.compared[i]) continue;
      row.values[i] = later.values[i];
      row.compared[i] = true;
    }
    row.key = later.key;
    row.entry = later.entry;
    row.write = later.write;
  }

  // Whether the server finds one of its rows under the keys of both rows as
  // written: then both writes landed on it.
  bool Same_Row(const Expected_Row& a, const Expected_Row& b) {
    if (Has_Empty_Key(a) || Has_Empty_Key(b)) return false;
    db::Params params;
    Bind_Key(params, a);
    Bind_Key(params, b);
    bool same = false;
    const std::string text = select_ + Key_Conditions(&a) + " AND " + Key_Conditions(&b);
    if (db::Query_Rows("SQL_Check_Row", text, params, found_, [&](const db::Record&) { same = true; }, row_columns_) !=
        0) {
      return false;
    }
    return same;
  }

  void List_Extra_Rows(const Expected_Row& row) {
    std::size_t rows = 0;
    db::Params params;
    Bind_Key(params, row);
    db::Query_Rows("SQL_Check_Row", select_ + Key_Conditions(&row), params, found_,
                   [&](const db::Record&) { ++rows; }, row_columns_);
    for (std::size_t r = 1; r < rows; ++r) account::Extra(t_.table, Tenant_Text(row), Key_Text(row));
  }

  // ---- Insert-only tables: every write is a row of its own, and one target
  // row satisfies one write only. The rows under one first key value (a
  // balance or keyboard table) are read back together, by that value as
  // written; a write whose key's bytes are among them as they were written
  // takes one of those rows. Any other write is looked up by its whole key,
  // and the server says which of the table's rows it finds.

  bool Run_Insert_Only() {
    const bool walked = Walk([&](std::size_t k, const account::Journal_Entry& entry) {
      log::progress::Step();
      Expect(entry, next_);
      next_.write = k;
      if (!chunk_.empty() && next_.key[0] != chunk_.front().key[0] && !Conclude_Chunk()) return false;
      chunk_.push_back(next_);
      return true;
    });
    return walked && Conclude_Chunk();
  }

  bool Conclude_Chunk() {
    if (chunk_.empty()) return true;
    if (!Read_First_Key()) return false;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> by_key;  // the rows' keys as found
    for (std::size_t r = 0; r < table_rows_.size(); ++r) {
      by_key.emplace_back(Found_Exact_Key(table_rows_[r]), static_cast<std::uint32_t>(r));
    }
    std::sort(by_key.begin(), by_key.end());
    row_used_.assign(table_rows_.size(), false);
    std::vector<std::uint32_t> asked;  // writes the server is asked about
    for (std::size_t w = 0; w < chunk_.size(); ++w) {
      auto it = std::lower_bound(by_key.begin(), by_key.end(), std::make_pair(Written_Exact_Key(chunk_[w]), 0u));
      bool matched = false;
      for (; it != by_key.end() && it->first == Written_Exact_Key(chunk_[w]) && !matched; ++it) {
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

  // Every row of the table under the chunk's first key value as written.
  bool Read_First_Key() {
    table_rows_.clear();
    const std::string& first = chunk_.front().key[0];
    db::Params params;
    if (!first.empty()) params.Add_Text(first);
    const std::string text = select_ + t_.key[0].name + (first.empty() ? " IS NULL" : " = ?");
    return db::Query_Rows("SQL_Check_Rows", text, params, found_,
                          [&](const db::Record& found) { table_rows_.push_back(found); }, row_columns_) == db::kSuccess;
  }

  // The writes whose key was not found as written: the rows the server finds
  // under each key, of those not taken yet, serve them in order.
  bool Ask_Server(const std::vector<std::uint32_t>& asked) {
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

  bool Flush_Chunk() {
    return Read_Slots([&](std::size_t slot, const db::Record& found) { chunk_rows_[batch_[slot].write].push_back(found); });
  }

  // The row of the table that is found equals, column by column, a row the
  // server found; the first of them not taken yet.
  std::size_t Unused_Row_Like(const db::Record& found) const {
    for (std::size_t r = 0; r < table_rows_.size(); ++r) {
      if (!row_used_[r] && Same_Values(table_rows_[r], found)) return r;
    }
    return table_rows_.size();
  }

  bool Same_Values(const db::Record& a, const db::Record& b) const {
    for (std::size_t i = 0; i + 1 < fetch_fields_.size(); ++i) {
      if (a.View(static_cast<int>(i)) != b.View(static_cast<int>(i))) return false;
    }
    return true;
  }

  void Serve_From_Server(const Expected_Row& write, const std::vector<db::Record>& found) {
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
      account::Missing(t_.table, Tenant_Text(write), Key_Text(write));
      return;
    }
    row_used_[best] = true;
    List_Differences(write, table_rows_[best]);
  }

  // Rows left under a key the chunk wrote are beyond what the run wrote.
  void List_Extra_Rows_Of_Chunk(const std::vector<std::pair<std::uint64_t, std::uint32_t>>& by_key) {
    std::vector<std::uint64_t> written;
    for (const Expected_Row& write : chunk_) written.push_back(Written_Exact_Key(write));
    std::sort(written.begin(), written.end());
    for (const auto& [found_key, r] : by_key) {
      const std::uint64_t key = found_key;
      if (row_used_[r] || !std::binary_search(written.begin(), written.end(), key)) continue;
      const std::size_t w = static_cast<std::size_t>(
          std::find_if(chunk_.begin(), chunk_.end(), [&](const Expected_Row& e) { return Written_Exact_Key(e) == key; }) -
          chunk_.begin());
      account::Extra(t_.table, Tenant_Text(chunk_[w]), Key_Text(chunk_[w]));
    }
  }

  // A key's bytes as written, the tenant's included, and as a row read back
  // holds them.
  std::uint64_t Written_Exact_Key(const Expected_Row& row) const {
    Digest digest;
    for (const std::string& value : row.key) digest.Add(value);
    if (t_.tenant_in_key) {
      const account::Tenant_Key& tenant = account::Tenants()[row.entry.tenant];
      digest.Add(tenant.code).Add(tenant.number);
    }
    return digest.Value();
  }

  std::uint64_t Found_Exact_Key(const db::Record& found) const { return Found_Digest(found); }

  // ---- Reading back.

  Expected_Row& Next_Slot() { return batch_[used_++]; }

  // Reads the batch's writes back with one query: each select of the union
  // finds the rows under one write's key as written, and says which write by
  // its slot number. A write whose key holds an empty value (written as NULL)
  // is found by IS NULL, which the one statement text does not say: it is
  // read back alone.
  template <typename OnRow>
  bool Read_Slots(OnRow&& on_row) {
    if (used_ == 0) return true;
    std::size_t slots = 0;
    for (std::size_t r = 0; r < used_; ++r) {
      if (Has_Empty_Key(batch_[r])) {
        db::Params params;
        Bind_Key(params, batch_[r]);
        const int status = db::Query_Rows("SQL_Check_Row", select_ + Key_Conditions(&batch_[r]), params, found_,
                                          [&](const db::Record& found) { on_row(r, found); }, row_columns_);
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
      const std::size_t slot_field = fetch_fields_.size() - 1;
      const int status = db::Query_Rows("SQL_Check_Rows", slot_text_, params, found_, [&](const db::Record& found) {
        const std::size_t k = static_cast<std::size_t>(db::Decimal_Value(found.View(static_cast<int>(slot_field))));
        if (k < s) on_row(slot_row[k], found);
      });
      if (status != db::kSuccess) return false;
    }
    used_ = 0;
    return true;
  }

  // One text for every batch of the table, so that the server compiles it
  // once (kept prepared).
  std::string Slot_Text(const std::string& list) const {
    std::string text;
    const std::string conditions = Key_Conditions(nullptr);
    for (std::size_t r = 0; r < batch_.size(); ++r) {
      if (r > 0) text += " UNION ALL ";
      text += "SELECT " + list + ", " + std::to_string(r) + " FROM " + t_.name + " WHERE " + conditions;
    }
    return text;
  }

  // Each column read back one byte wider than the record holds it, so that
  // a longer value shows as different; the slot number last.
  static std::vector<db::Field_Spec> Fetch_Fields(const Check_Table& t) {
    std::vector<db::Field_Spec> fields;
    for (const db::Column& c : t.columns) {
      fields.push_back(db::Field_Spec{c.name, t.fields[static_cast<std::size_t>(c.field)].width + 1});
    }
    if (t.tenant_columns != nullptr) {
      for (int k = 0; k < 2; ++k) fields.push_back(db::Field_Spec{t.tenant_columns[k], kTenantWidth});
    }
    fields.push_back(db::Field_Spec{"slot", 12});
    return fields;
  }

  // Calls on_entry(k, entry) for the k-th journal entry of the table, with
  // record_ rebuilt from its line.
  template <typename OnEntry>
  bool Walk(OnEntry&& on_entry) {
    const std::vector<account::Journal_Entry>& journal = account::Journal();
    std::size_t j = Next(journal, 0);
    if (j == journal.size()) return true;
    transfer::Transfer_Reader reader;
    if (!reader.Open_Again(t_.file)) return false;
    std::uint32_t ordinal = 0;
    std::size_t k = 0;
    bool going = true;
    transfer::For_Each_Line(reader, [&](const String_List& fields) {
      if (!going || j == journal.size() || !Belongs(t_.kind, fields)) return;
      const std::uint32_t line = ordinal++;
      if (journal[j].line != line) return;
      const bool read = t_.read_line(fields, record_);
      for (; j < journal.size() && journal[j].line == line; j = Next(journal, j + 1), ++k) {
        if (read && going) going = on_entry(k, journal[j]);
      }
    });
    return going;
  }

  std::size_t Next(const std::vector<account::Journal_Entry>& journal, std::size_t from) const {
    while (from < journal.size() && journal[from].table != static_cast<std::uint8_t>(t_.table)) ++from;
    return from;
  }

  // The import's own values beside the line. A value the journal could not
  // hold is not compared.
  void Apply_Work_Values(const account::Journal_Entry& entry, std::vector<int>& unknown) {
    for (std::size_t g = 0; g < t_.grid_fields.size(); ++g) {
      const int field = t_.grid_fields[g];
      if (entry.grid[g] == account::kUnknownGrid) {
        unknown.push_back(field);
      } else {
        record_.Set(field, entry.grid[g] < 0 ? std::string() : std::to_string(entry.grid[g]));
      }
    }
    if (t_.uvw_field != kNoField) {
      if (entry.uvw == account::kUnknownUvw) {
        unknown.push_back(t_.uvw_field);
      } else {
        record_.Set(t_.uvw_field, entry.uvw < 0 ? std::string() : std::to_string(entry.uvw));
      }
    }
  }

  void Expect(const account::Journal_Entry& entry, Expected_Row& row) {
    std::vector<int> unknown;
    if (entry.write != account::Write::Tables) Apply_Work_Values(entry, unknown);
    auto in = [](std::span<const db::Column> columns, int field) {
      return std::any_of(columns.begin(), columns.end(), [&](const db::Column& c) { return c.field == field; });
    };
    const std::size_t n = t_.columns.size();
    row.entry = entry;
    row.values.resize(n + (t_.tenant_columns != nullptr ? 2 : 0));
    row.compared.resize(row.values.size());
    for (std::size_t i = 0; i < n; ++i) {
      const db::Column& c = t_.columns[i];
      row.values[i].assign(Trimmed(record_.View(c.field)));
      bool compared = std::find(unknown.begin(), unknown.end(), c.field) == unknown.end();
      if (entry.write == account::Write::Tables) compared = in(t_.partial, c.field) || in(t_.key, c.field);
      row.compared[i] = compared;
    }
    if (t_.tenant_columns != nullptr) {
      const account::Tenant_Key& tenant = account::Tenants()[entry.tenant];
      row.values[n].assign(Trimmed(tenant.code));
      row.values[n + 1].assign(Trimmed(tenant.number));
      row.compared[n] = row.compared[n + 1] = entry.write == account::Write::Full;
    }
    row.key.resize(t_.key.size());
    for (std::size_t i = 0; i < t_.key.size(); ++i) row.key[i].assign(record_.View(t_.key[i].field));
  }

  std::size_t Params_Per_Row() const { return t_.key.size() + (t_.tenant_in_key ? 2 : 0); }

  static bool Has_Empty_Key(const Expected_Row& row) {
    return std::any_of(row.key.begin(), row.key.end(), [](const std::string& value) { return value.empty(); });
  }

  // The conditions that find one row by its key, an empty key value (written
  // as NULL) by IS NULL; row nullptr: a marker for every key value.
  std::string Key_Conditions(const Expected_Row* row) const {
    std::string text;
    auto condition = [&](const char* column, bool is_null) {
      if (!text.empty()) text += " AND ";
      text += column;
      text += is_null ? " IS NULL" : " = ?";
    };
    for (std::size_t i = 0; i < t_.key.size(); ++i) condition(t_.key[i].name, row != nullptr && row->key[i].empty());
    if (t_.tenant_in_key) {
      condition(t_.tenant_columns[0], false);
      condition(t_.tenant_columns[1], false);
    }
    return text;
  }

  // The key's bytes as written: the server compares them as it compares.
  void Bind_Key(db::Params& params, const Expected_Row& row) const {
    for (const std::string& value : row.key) {
      if (!value.empty()) params.Add_Text(value);
    }
    if (t_.tenant_in_key) {
      const account::Tenant_Key& tenant = account::Tenants()[row.entry.tenant];
      params.Add_Text(tenant.code).Add_Text(tenant.number);
    }
  }

  std::uint64_t Written_Digest(const Expected_Row& row) const {
    Digest digest;
    for (const std::string& value : row.key) digest.Add(value);
    if (t_.tenant_in_key) digest.Add(std::to_string(row.entry.tenant));
    return digest.Value();
  }

  // The key of a row read back, as the server gave it.
  std::uint64_t Found_Digest(const db::Record& found) const {
    Digest digest;
    for (std::size_t column : key_index_) digest.Add(found.View(static_cast<int>(column)));
    if (t_.tenant_in_key) {
      digest.Add(found.View(static_cast<int>(t_.columns.size())));
      digest.Add(found.View(static_cast<int>(t_.columns.size() + 1)));
    }
    return digest.Value();
  }

  bool Value_Agrees(const Expected_Row& row, const db::Record& found, std::size_t i) const {
    return Agree(row.values[i], found.View(static_cast<int>(i)), numeric_[i]);
  }

  // Whether column i of found differs from row: a key column always counts
  // (a collation may have found the key under another spelling).
  bool Column_Differs(const Expected_Row& row, const db::Record& found, std::size_t i) const {
    const bool key_column = std::find(key_index_.begin(), key_index_.end(), i) != key_index_.end();
    return (key_column || row.compared[i]) && !Value_Agrees(row, found, i);
  }

  bool Agrees(const Expected_Row& row, const db::Record& found) const {
    for (std::size_t i = 0; i < row.values.size(); ++i) {
      if (Column_Differs(row, found, i)) return false;
    }
    return true;
  }

  std::size_t Differing_Columns(const Expected_Row& row, const db::Record& found) const {
    std::size_t count = 0;
    for (std::size_t i = 0; i < row.values.size(); ++i) count += Column_Differs(row, found, i) ? 1 : 0;
    return count;
  }

  std::string Key_Text(const Expected_Row& row) const {
    std::string key;
    for (const std::string& value : row.key) {
      if (!key.empty()) key += '/';
      key += value;
    }
    return key;
  }

  std::string Tenant_Text(const Expected_Row& row) const {
    if (!account::Per_Tenant(t_.table)) return {};
    const account::Tenant_Key& tenant = account::Tenants()[row.entry.tenant];
    return tenant.code + "/" + tenant.number;
  }

  void List_Differences(const Expected_Row& row, const db::Record& found) {
    for (std::size_t i = 0; i < row.values.size(); ++i) {
      if (Column_Differs(row, found, i)) {
        account::Differs(t_.table, Tenant_Text(row), Key_Text(row), fetch_fields_[i].name, row.values[i],
                         found.View(static_cast<int>(i)));
      }
    }
  }

  // Reads back the rows the target holds under the key of row with a query
  // of its own. Unless one agrees, the closest of them (fewest differing
  // columns, the first of equals) shows how the row differs, or the row is
  // missing; rows beyond the first under a unique key are extra.
  bool Check_Alone(const Expected_Row& row) {
    db::Params params;
    Bind_Key(params, row);
    bool agrees = false;
    std::size_t fewest = 0;
    std::size_t rows = 0;
    const int status = db::Query_Rows("SQL_Check_Row", select_ + Key_Conditions(&row), params, found_,
                                      [&](const db::Record& found) {
                                        ++rows;
                                        if (agrees) return;
                                        if (Agrees(row, found)) {
                                          agrees = true;
                                          return;
                                        }
                                        const std::size_t differing = Differing_Columns(row, found);
                                        if (rows > 1 && differing >= fewest) return;
                                        closest_ = found;
                                        fewest = differing;
                                      },
                                      row_columns_);
    if (status != db::kSuccess) return false;
    for (std::size_t r = 1; r < rows; ++r) account::Extra(t_.table, Tenant_Text(row), Key_Text(row));
    if (agrees) return true;
    if (rows == 0) {
      account::Missing(t_.table, Tenant_Text(row), Key_Text(row));
      return true;
    }
    List_Differences(row, closest_);
    return true;
  }

  const Check_Table& t_;
  db::Record record_;
  std::vector<db::Field_Spec> fetch_fields_;
  db::Record found_;
  db::Record closest_;  // of the rows found under one key
  std::string select_;
  std::string slot_text_;
  std::vector<std::size_t> key_index_;  // select-list index of each key column
  std::vector<bool> numeric_;           // per select-list column: numeric in the target
  std::vector<int> row_columns_;        // the fields a query of one key fills: all but the slot
  std::vector<Expected_Row> batch_;
  std::size_t used_ = 0;
  Expected_Row next_;
  // Unique tables: per write what its read-back found, the last write of its
  // group, and the writes whose key found more than one row.
  std::vector<Found_For_Write> found_for_;
  std::vector<std::uint32_t> last_of_group_;
  std::vector<std::uint32_t> extra_writes_;
  // Insert-only tables: the writes of one first key value, the table's rows
  // under it and which of them a write took, and the rows the server found
  // under the keys of the writes it was asked about.
  std::vector<Expected_Row> chunk_;
  std::vector<db::Record> table_rows_;
  std::vector<bool> row_used_;
  std::vector<std::vector<db::Record>> chunk_rows_;
};

}  // namespace

void Check_Written_Rows() {
  account::Check_Made();
  log::progress::Phase("Zurücklesen und prüfen", static_cast<long long>(account::Journal().size()));
  for (const Check_Table& table : kTables) {
    Table_Check check(table);
    if (!check.Run()) {
      account::Check_Broken();
      break;
    }
  }
  // After a lost connection the run reads everything back once more on a
  // new one, from the same journal.
  if (!db::Connection_Lost()) account::Drop_Journal();
}

}  // namespace wendro::verify
