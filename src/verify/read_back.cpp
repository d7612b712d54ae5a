#include "verify/read_back.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "balances/balance_import.h"
#include "balances/balance_records.h"
#include "db/columns.h"
#include "db/connection.h"
#include "db/record.h"
#include "db/statement.h"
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
using transfer::StringList;

enum class Line_Kind { Any, Terminal, Reader };

// How the rows of one target table are found and compared.
struct Check_Table {
  Target table;
  const char* name;  // schema-qualified
  const char* file;
  Line_Kind kind;
  std::span<const db::FieldSpec> fields;
  bool (*read_line)(const StringList&, db::Record&);
  std::span<const db::Column> columns;  // every column an insert writes, tenant columns aside
  std::span<const db::Column> key;
  const char* const* tenant_columns;  // two names, or none
  bool tenant_in_key;
  bool unique_key;                        // otherwise several rows may share the key
  std::span<const db::Column> partial;    // the columns of a Write::Tables update
  std::span<const int> grid_fields;       // worked out by the import
  int uvw_field;                          // worked out by the import; -1 none
  // The rows of one first key value (a balance or keyboard table's rows) lie
  // together in the file and in the target's index: they are read back by
  // that value alone, each row once (see Flush_Group), not in batches.
  bool read_by_first_key = false;
};

constexpr int kNoField = -1;

const Check_Table kTables[] = {
    {Target::Zcs1140Trm, "ZCSYSTEM.Zcs1140Trm", terminals::kDeviceFile, Line_Kind::Terminal,
     terminals::kTerminalFields, terminals::Read_Terminal_Line, terminals::kTerminalTargetColumns,
     terminals::kTerminalKeyColumns, terminals::kTerminalTenantColumns, false, true, terminals::kTasSalColumns,
     terminals::kTerminalGridFields, kNoField},
    {Target::Zcs401Zls, "ZCSYSTEM.Zcs401Zls", terminals::kDeviceFile, Line_Kind::Reader, terminals::kReaderFields,
     terminals::Read_Reader_Line, terminals::kReaderTargetColumns, terminals::kReaderKeyColumns, nullptr, false,
     true, {}, terminals::kReaderGridFields, kNoField},
    {Target::Zcs119Mst, "ZCSYSTEM.Zcs119Mst", balances::kHeadFile, Line_Kind::Any, balances::kHeadFields,
     balances::Read_Head_Line, balances::kHeadTargetColumns, balances::kHeadKeyColumns,
     balances::kHeadTenantColumns, true, true, {}, {}, kNoField},
    {Target::Zcs119Msd, "ZCSYSTEM.Zcs119Msd", balances::kPositionFile, Line_Kind::Any, balances::kPositionFields,
     balances::Read_Position_Line, balances::kPositionTargetColumns, balances::kPositionKeyColumns,
     balances::kPositionTenantColumns, true, false, {}, {}, balances::TsaUvw, true},
    {Target::Zcs110Ttb, "ZCSYSTEM.Zcs110Ttb", keyboards::kHeaderFile, Line_Kind::Any,
     keyboards::kKeyboardHeaderFields, keyboards::Read_Header_Line, keyboards::kHeaderTargetColumns,
     keyboards::kHeaderKeyColumns, keyboards::kHeaderTenantColumns, true, false, {}, {}, kNoField},
    {Target::Zcs112Tta, "ZCSYSTEM.Zcs112Tta", keyboards::kItemFile, Line_Kind::Any, keyboards::kKeyboardItemFields,
     keyboards::Read_Item_Line, keyboards::kItemTargetColumns, keyboards::kItemKeyColumns,
     keyboards::kItemTenantColumns, true, false, {}, {}, kNoField, true},
};

// Tenant codes and numbers are read back into fields this wide.
constexpr int kTenantWidth = 41;

bool Belongs(Line_Kind kind, const StringList& fields) {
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

// Texts agree byte for byte after right-trimming; numbers as numbers; NULL
// reads back as an empty text, so it agrees with an empty value.
bool Agree(std::string_view written, std::string_view found) {
  written = Trimmed(written);
  found = Trimmed(found);
  if (written == found) return true;
  Decimal a;
  Decimal b;
  return Parse_Decimal(written, a) && Parse_Decimal(found, b) && a == b;
}

// A digest of a row's key values (FNV-1a).
class Key_Digest {
 public:
  // The value's bytes after right-trimming.
  void Add_Text(std::string_view value) {
    Mix(Trimmed(value));
    Mix("\xFF");
  }
  // As Add_Text, but a number by its value: values that Agree have one
  // digest.
  void Add_Value(std::string_view value) {
    Decimal number;
    if (!Parse_Decimal(Trimmed(value), number)) return Add_Text(value);
    Mix(number.negative ? "-" : "+");
    Mix(number.integer);
    Mix(".");
    Mix(number.fraction);
    Mix("\xFF");
  }
  std::uint64_t Value() const { return hash_; }

 private:
  void Mix(std::string_view text) {
    for (unsigned char c : text) hash_ = (hash_ ^ c) * 1099511628211ULL;
  }
  std::uint64_t hash_ = 1469598103934665603ULL;
};

// One row as the run meant it, kept until its batch has been read back: the
// value of each select-list column, right-trimmed, whether the last write set
// it, and the key it is found by.
struct Expected_Row {
  account::Journal_Entry entry;
  std::vector<std::string> values;
  std::vector<bool> compared;
  std::vector<std::string> key;
  bool agrees = false;
};

class Table_Check {
 public:
  explicit Table_Check(const Check_Table& table)
      : t_(table),
        record_(table.fields),
        fetch_fields_(Fetch_Fields(table)),
        found_(fetch_fields_),
        closest_(fetch_fields_) {
    select_ = "SELECT " + db::Column_List(t_.columns);
    if (t_.tenant_columns != nullptr) select_ += std::string(", ") + t_.tenant_columns[0] + ", " + t_.tenant_columns[1];
    select_ += std::string(" FROM ") + t_.name + " WHERE ";
    for (const db::Column& k : t_.key) {
      for (std::size_t i = 0; i < t_.columns.size(); ++i) {
        if (t_.columns[i].field == k.field) key_index_.push_back(i);
      }
    }
    if (t_.read_by_first_key) {
      group_text_ = select_ + t_.key[0].name + " = ?";
    } else {
      batch_.resize(std::min(kBatchRows, db::Params::kCapacity / Params_Per_Row()));
      batch_text_ = Batch_Text();
    }
  }

  // False when the check had to stop (a file or a query failed).
  bool Run() {
    // Under a unique key a later write replaced an earlier one; where the
    // key is not unique, the import only inserts and every row it wrote is
    // a row of its own.
    if (t_.unique_key) {
      if (!Hash_Keys()) return false;
      Mark_Last_Writes();
    }
    const bool walked = Walk([&](std::size_t k, const account::Journal_Entry& entry) {
      log::progress::Step();
      if (t_.unique_key && superseded_[k]) return true;
      Expect(entry, next_);
      // A key written as NULL is found by IS NULL, which the batch's one
      // statement text does not say.
      if (Has_Empty_Key(next_)) return Flush_All() && Conclude(std::span(&next_, 1));
      if (t_.read_by_first_key) return Add_To_Group();
      return Add_To_Batch();
    });
    return walked && Flush_All();
  }

 private:
  // Rows read back by one query at most.
  static constexpr std::size_t kBatchRows = 32;
  // Rows of one first key value kept for one query at most; a larger table
  // is read back again for each further part of its rows.
  static constexpr std::size_t kGroupRows = 512;

  bool Add_To_Batch() {
    std::swap(batch_[used_++], next_);
    return used_ < batch_.size() || Flush();
  }

  bool Add_To_Group() {
    if (group_used_ > 0 && (next_.key[0] != group_[0].key[0] || group_used_ == kGroupRows)) {
      if (!Flush_Group()) return false;
    }
    if (group_used_ == group_.size()) group_.emplace_back();
    std::swap(group_[group_used_++], next_);
    return true;
  }

  // The table is read back in batches or in groups, never both.
  bool Flush_All() { return Flush() && Flush_Group(); }

  // Each column read back one byte wider than the record holds it, so that
  // a longer value shows as different.
  static std::vector<db::FieldSpec> Fetch_Fields(const Check_Table& t) {
    std::vector<db::FieldSpec> fields;
    for (const db::Column& c : t.columns) {
      fields.push_back(db::FieldSpec{c.name, t.fields[static_cast<std::size_t>(c.field)].width + 1});
    }
    if (t.tenant_columns != nullptr) {
      for (int k = 0; k < 2; ++k) fields.push_back(db::FieldSpec{t.tenant_columns[k], kTenantWidth});
    }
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
    transfer::For_Each_Line(reader, [&](const StringList& fields) {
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

  std::uint64_t Key_Hash(const account::Journal_Entry& entry) const {
    Key_Digest hash;
    for (const db::Column& c : t_.key) hash.Add_Text(record_.View(c.field));
    if (t_.tenant_in_key) hash.Add_Text(std::to_string(entry.tenant));
    return hash.Value();
  }

  bool Hash_Keys() {
    return Walk([&](std::size_t, const account::Journal_Entry& entry) {
      hashes_.push_back(Key_Hash(entry));
      return true;
    });
  }

  // Where the run wrote a key more than once, only its last write counts.
  void Mark_Last_Writes() {
    std::vector<std::uint32_t> order(hashes_.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = static_cast<std::uint32_t>(k);
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
      return hashes_[a] != hashes_[b] ? hashes_[a] < hashes_[b] : a < b;
    });
    superseded_.assign(hashes_.size(), false);
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
      if (hashes_[order[i]] == hashes_[order[i + 1]]) superseded_[order[i]] = true;
    }
    std::vector<std::uint64_t>().swap(hashes_);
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
    row.entry = entry;
    row.agrees = false;
    row.values.resize(fetch_fields_.size());
    row.compared.resize(fetch_fields_.size());
    for (std::size_t i = 0; i < t_.columns.size(); ++i) {
      const db::Column& c = t_.columns[i];
      row.values[i].assign(Trimmed(record_.View(c.field)));
      bool compared = std::find(unknown.begin(), unknown.end(), c.field) == unknown.end();
      if (entry.write == account::Write::Tables) compared = in(t_.partial, c.field) || in(t_.key, c.field);
      row.compared[i] = compared;
    }
    if (t_.tenant_columns != nullptr) {
      const account::Tenant_Key& tenant = account::Tenants()[entry.tenant];
      const std::size_t n = t_.columns.size();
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

  void Bind_Key(db::Params& params, const Expected_Row& row) const {
    for (const std::string& value : row.key) {
      if (!value.empty()) params.Add_Text(value);
    }
    if (t_.tenant_in_key) {
      const account::Tenant_Key& tenant = account::Tenants()[row.entry.tenant];
      params.Add_Text(tenant.code).Add_Text(tenant.number);
    }
  }

  // One text for every batch of the table, so that the server compiles it
  // once (kept prepared): a batch of fewer rows repeats its last row's key.
  std::string Batch_Text() const {
    std::string text = select_;
    const std::string conditions = Key_Conditions(nullptr);
    for (std::size_t r = 0; r < batch_.size(); ++r) text += (r == 0 ? "(" : " OR (") + conditions + ")";
    return text;
  }

  void Bind_Batch(db::Params& params) const {
    for (std::size_t r = 0; r < batch_.size(); ++r) Bind_Key(params, batch_[std::min(r, used_ - 1)]);
  }

  bool Differs_From(const Expected_Row& row, const db::Record& found, std::size_t i) const {
    return row.compared[i] && !Agree(row.values[i], found.View(static_cast<int>(i)));
  }

  // Whether the row read back carries the key of row as written (a
  // collation may find it under another spelling).
  bool Same_Key(const Expected_Row& row, const db::Record& found) const {
    for (std::size_t i = 0; i < key_index_.size(); ++i) {
      if (!Agree(row.key[i], found.View(static_cast<int>(key_index_[i])))) return false;
    }
    if (!t_.tenant_in_key) return true;
    const std::size_t n = t_.columns.size();
    return Agree(row.values[n], found.View(static_cast<int>(n))) &&
           Agree(row.values[n + 1], found.View(static_cast<int>(n + 1)));
  }

  bool Agrees(const Expected_Row& row, const db::Record& found) const {
    if (!Same_Key(row, found)) return false;
    for (std::size_t i = 0; i < row.values.size(); ++i) {
      if (Differs_From(row, found, i)) return false;
    }
    return true;
  }

  // Reads the rows of the batch back with one query; a row that agrees with
  // what was written is done, any other is looked at on its own.
  bool Flush() {
    if (used_ == 0) return true;
    db::Params params;
    Bind_Batch(params);
    const int status = db::Query_Rows("SQL_Check_Rows", batch_text_, params, found_, [&](const db::Record& found) {
      for (std::size_t r = 0; r < used_; ++r) {
        if (!batch_[r].agrees && Agrees(batch_[r], found)) batch_[r].agrees = true;
      }
    });
    if (status != 0 || !Conclude(std::span(batch_).first(used_))) return false;
    used_ = 0;
    return true;
  }

  // Counts the rows as checked and lists each that no row read back agreed
  // with.
  bool Conclude(std::span<const Expected_Row> rows) {
    for (const Expected_Row& row : rows) {
      account::Checked();
      if (!row.agrees && !Check_Alone(row)) return false;
    }
    return true;
  }

  // Reads back every row the target holds under the group's first key
  // value; each is compared with the rows of the group that carry its key.
  bool Flush_Group() {
    if (group_used_ == 0) return true;
    std::vector<std::pair<std::uint64_t, std::uint32_t>>& by_key = group_keys_;
    by_key.clear();
    for (std::size_t r = 0; r < group_used_; ++r) {
      by_key.emplace_back(Written_Key_Hash(group_[r]), static_cast<std::uint32_t>(r));
    }
    std::sort(by_key.begin(), by_key.end());
    db::Params params;
    params.Add_Text(group_[0].key[0]);
    const int status = db::Query_Rows("SQL_Check_Rows", group_text_, params, found_, [&](const db::Record& found) {
      const std::uint64_t hash = Found_Key_Hash(found);
      auto it = std::lower_bound(by_key.begin(), by_key.end(), std::make_pair(hash, std::uint32_t{0}));
      for (; it != by_key.end() && it->first == hash; ++it) {
        Expected_Row& row = group_[it->second];
        if (!row.agrees && Agrees(row, found)) row.agrees = true;
      }
    });
    if (status != 0 || !Conclude(std::span(group_).first(group_used_))) return false;
    group_used_ = 0;
    return true;
  }

  // The digest under which a row as written and the rows read back that
  // carry its key (Same_Key) meet; value(i) is select-list column i of
  // either.
  template <typename Value>
  std::uint64_t Select_Key_Digest(Value&& value) const {
    Key_Digest hash;
    for (std::size_t column : key_index_) hash.Add_Value(value(column));
    if (t_.tenant_in_key) {
      hash.Add_Value(value(t_.columns.size()));
      hash.Add_Value(value(t_.columns.size() + 1));
    }
    return hash.Value();
  }

  std::uint64_t Written_Key_Hash(const Expected_Row& row) const {
    return Select_Key_Digest([&](std::size_t i) -> std::string_view { return row.values[i]; });
  }

  std::uint64_t Found_Key_Hash(const db::Record& found) const {
    return Select_Key_Digest([&](std::size_t i) { return found.View(static_cast<int>(i)); });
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

  // Whether column i of found differs from row: a key column always counts
  // (a collation may have found the key under another spelling).
  bool Column_Differs(const Expected_Row& row, const db::Record& found, std::size_t i) const {
    const bool key_column = std::find(key_index_.begin(), key_index_.end(), i) != key_index_.end();
    return key_column ? !Agree(row.values[i], found.View(static_cast<int>(i))) : Differs_From(row, found, i);
  }

  std::size_t Differing_Columns(const Expected_Row& row, const db::Record& found) const {
    std::size_t count = 0;
    for (std::size_t i = 0; i < row.values.size(); ++i) count += Column_Differs(row, found, i) ? 1 : 0;
    return count;
  }

  // Reads back the rows the target holds under the key of row with a query
  // of their own. Unless one agrees, the closest of them (fewest differing
  // columns, the first of equals) shows how the row differs, or the row is
  // missing.
  bool Check_Alone(const Expected_Row& row) {
    db::Params params;
    Bind_Key(params, row);
    bool agrees = false;
    std::size_t fewest = 0;
    bool found_any = false;
    const int status = db::Query_Rows("SQL_Check_Row", select_ + Key_Conditions(&row), params, found_,
                                      [&](const db::Record& found) {
                                        if (agrees) return;
                                        if (Agrees(row, found)) {
                                          agrees = true;
                                          return;
                                        }
                                        const std::size_t differing = Differing_Columns(row, found);
                                        if (found_any && differing >= fewest) return;
                                        closest_ = found;
                                        fewest = differing;
                                        found_any = true;
                                      });
    if (status != 0) return false;
    if (agrees) return true;
    if (!found_any) {
      account::Missing(t_.table, Tenant_Text(row), Key_Text(row));
      return true;
    }
    for (std::size_t i = 0; i < row.values.size(); ++i) {
      if (Column_Differs(row, closest_, i)) {
        account::Differs(t_.table, Tenant_Text(row), Key_Text(row), fetch_fields_[i].name, row.values[i],
                         closest_.View(static_cast<int>(i)));
      }
    }
    return true;
  }

  const Check_Table& t_;
  db::Record record_;
  std::vector<db::FieldSpec> fetch_fields_;
  db::Record found_;
  db::Record closest_;  // of the rows found under one key
  std::string select_;
  std::vector<std::size_t> key_index_;  // select-list index of each key column
  std::vector<Expected_Row> batch_;
  std::string batch_text_;
  Expected_Row next_;  // the row being added
  std::vector<Expected_Row> group_;  // rows of one first key value
  std::size_t group_used_ = 0;
  std::string group_text_;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> group_keys_;  // key hash, row of group_
  std::size_t used_ = 0;
  std::vector<std::uint64_t> hashes_;
  std::vector<bool> superseded_;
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
