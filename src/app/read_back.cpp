#include "app/read_back.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "balances/balance_import.h"
#include "balances/balance_records.h"
#include "db/columns.h"
#include "db/record.h"
#include "db/statement.h"
#include "keyboards/keyboard_import.h"
#include "keyboards/keyboard_records.h"
#include "log/account.h"
#include "log/progress.h"
#include "terminals/terminal_import.h"
#include "terminals/terminal_records.h"
#include "transfer/transfer.h"

namespace wendro::app {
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
  // Many rows share the first key column, and an index may hold that column
  // alone: the batch query then names its values once, so that each value is
  // searched once and not once for every row that has it.
  bool narrow_by_first_key = false;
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
     keyboards::kItemTenantColumns, true, false, {}, {}, kNoField},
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

// A decimal number's canonical text (sign, no leading zeros, no trailing
// fraction zeros); empty for any other text.
std::string Canonical_Number(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string integer;
  std::string fraction;
  bool digits = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, digits = true) {
    if (!integer.empty() || text[i] != '0') integer += text[i];
  }
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, digits = true) fraction += text[i];
  }
  if (!digits || i != text.size()) return {};
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (integer.empty()) integer = "0";
  std::string canonical = integer + (fraction.empty() ? "" : "." + fraction);
  if (negative && canonical != "0") canonical = "-" + canonical;
  return canonical;
}

// Texts agree byte for byte after right-trimming; numbers as numbers; NULL
// reads back as an empty text, so it agrees with an empty value.
bool Agree(std::string_view written, std::string_view found) {
  written = Trimmed(written);
  found = Trimmed(found);
  if (written == found) return true;
  const std::string a = Canonical_Number(written);
  return !a.empty() && a == Canonical_Number(found);
}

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
      : t_(table), record_(table.fields), fetch_fields_(Fetch_Fields(table)), found_(fetch_fields_) {
    select_ = "SELECT " + db::Column_List(t_.columns);
    if (t_.tenant_columns != nullptr) select_ += std::string(", ") + t_.tenant_columns[0] + ", " + t_.tenant_columns[1];
    select_ += std::string(" FROM ") + t_.name + " WHERE ";
    for (const db::Column& k : t_.key) {
      for (std::size_t i = 0; i < t_.columns.size(); ++i) {
        if (t_.columns[i].field == k.field) key_index_.push_back(i);
      }
    }
    batch_.resize(kBatchRows);
  }

  // False when the check had to stop (a file or a query failed).
  bool Run() {
    if (!Hash_Keys()) return false;
    Mark_Last_Writes();
    const bool walked = Walk([&](std::size_t k, const account::Journal_Entry& entry) {
      log::progress::Step();
      if (superseded_[k]) return true;
      if (used_ == batch_.size() || Params_Used() + Params_Per_Row() + Narrowing_Params(1) > db::Params::kCapacity) {
        if (!Flush()) return false;
      }
      Expect(entry, batch_[used_++]);
      return true;
    });
    return walked && Flush();
  }

 private:
  // Rows read back by one query at most.
  static constexpr std::size_t kBatchRows = 32;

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
    if (!reader.Open(t_.file)) return false;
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
    std::uint64_t hash = 1469598103934665603ULL;
    auto mix = [&](std::string_view text) {
      for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ULL;
      hash = (hash ^ 0xFFU) * 1099511628211ULL;
    };
    for (const db::Column& c : t_.key) mix(Trimmed(record_.View(c.field)));
    if (t_.tenant_in_key) mix(std::to_string(entry.tenant));
    return hash;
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
  std::size_t Params_Used() const { return used_ * Params_Per_Row(); }

  // The distinct first key values of the batch, each bound once; none when
  // a row's first key value is empty (it is found by IS NULL).
  std::vector<std::string_view> First_Key_Values() const {
    std::vector<std::string_view> values;
    if (!t_.narrow_by_first_key) return values;
    for (std::size_t r = 0; r < used_; ++r) {
      const std::string_view value = batch_[r].key[0];
      if (value.empty()) return {};
      if (std::find(values.begin(), values.end(), value) == values.end()) values.push_back(value);
    }
    return values;
  }

  // The parameters the batch's narrowing condition binds once `more` rows
  // have been added (each may bring a new value).
  std::size_t Narrowing_Params(std::size_t more) const {
    return t_.narrow_by_first_key ? First_Key_Values().size() + more : 0;
  }

  // A condition every row of the batch meets, so that the rows found are
  // the same with or without it.
  void Add_Narrowing(std::string& text, db::Params& params) const {
    const std::vector<std::string_view> values = First_Key_Values();
    if (values.empty()) return;
    text += t_.key[0].name;
    text += " IN (";
    for (std::size_t i = 0; i < values.size(); ++i) {
      text += i == 0 ? "?" : ", ?";
      params.Add_Text(values[i]);
    }
    text += ") AND (";
  }

  // The conditions that find one row by its key; an empty key value was
  // written as NULL.
  void Add_Key_Conditions(std::string& text, db::Params& params, const Expected_Row& row) const {
    bool first = true;
    auto condition = [&](const char* column, std::string_view value, bool null_when_empty) {
      text += first ? "" : " AND ";
      first = false;
      text += column;
      if (null_when_empty && value.empty()) {
        text += " IS NULL";
      } else {
        text += " = ?";
        params.Add_Text(value);
      }
    };
    for (std::size_t i = 0; i < t_.key.size(); ++i) condition(t_.key[i].name, row.key[i], true);
    if (t_.tenant_in_key) {
      const account::Tenant_Key& tenant = account::Tenants()[row.entry.tenant];
      condition(t_.tenant_columns[0], tenant.code, false);
      condition(t_.tenant_columns[1], tenant.number, false);
    }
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
    std::string text = select_;
    Add_Narrowing(text, params);
    const bool narrowed = params.Size() > 0;
    for (std::size_t r = 0; r < used_; ++r) {
      text += r == 0 ? "(" : " OR (";
      Add_Key_Conditions(text, params, batch_[r]);
      text += ")";
    }
    if (narrowed) text += ")";
    db::CursorSlot slot;
    if (db::Open_Cursor(slot, "SQL_Check_Rows", text, db::Concurrency::ReadOnly, params,
                        db::ErrorNumber::Native()) != 0) {
      return false;
    }
    int status = 0;
    while ((status = db::Fetch_Cursor(slot, "SQL_Check_Rows", found_, {}, false)) == 0) {
      for (std::size_t r = 0; r < used_; ++r) {
        if (!batch_[r].agrees && Agrees(batch_[r], found_)) batch_[r].agrees = true;
      }
    }
    db::Close_Cursor(slot);
    if (status != db::kNoData) return false;
    for (std::size_t r = 0; r < used_; ++r) {
      account::Checked();
      if (!batch_[r].agrees && !Report(batch_[r])) return false;
    }
    used_ = 0;
    return true;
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

  // A row no row read back agreed with: the first row the target finds under
  // its key shows how it differs, or the row is missing.
  bool Report(const Expected_Row& row) {
    db::Params params;
    std::string text = select_;
    Add_Key_Conditions(text, params, row);
    const int status = db::Query_Row("SQL_Check_Row", text, params, found_);
    if (status == db::kNoData) {
      account::Missing(t_.table, Tenant_Text(row), Key_Text(row));
      return true;
    }
    if (status != 0) return false;
    // The key as the target holds it, when a collation found another spelling.
    for (std::size_t i = 0; i < key_index_.size(); ++i) {
      const int column = static_cast<int>(key_index_[i]);
      if (!Agree(row.values[key_index_[i]], found_.View(column))) {
        account::Differs(t_.table, Tenant_Text(row), Key_Text(row), fetch_fields_[key_index_[i]].name,
                         row.values[key_index_[i]], found_.View(column));
      }
    }
    for (std::size_t i = 0; i < row.values.size(); ++i) {
      const bool key_column = std::find(key_index_.begin(), key_index_.end(), i) != key_index_.end();
      if (!key_column && Differs_From(row, found_, i)) {
        account::Differs(t_.table, Tenant_Text(row), Key_Text(row), fetch_fields_[i].name, row.values[i],
                         found_.View(static_cast<int>(i)));
      }
    }
    return true;
  }

  const Check_Table& t_;
  db::Record record_;
  std::vector<db::FieldSpec> fetch_fields_;
  db::Record found_;
  std::string select_;
  std::vector<std::size_t> key_index_;  // select-list index of each key column
  std::vector<Expected_Row> batch_;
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
  account::Drop_Journal();
}

}  // namespace wendro::app
