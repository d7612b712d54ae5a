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
     balances::kPositionTenantColumns, true, false, {}, {}, balances::TsaUvw},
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

// One row as the run meant it: the value of each select-list column (in
// the rebuilt record or the journal's tenants), and whether the last write
// set it.
struct Expected_Row {
  std::vector<std::string_view> values;
  std::vector<bool> compared;
};

class Table_Check {
 public:
  explicit Table_Check(const Check_Table& table)
      : t_(table), record_(table.fields), fetch_fields_(Fetch_Fields(table)), found_(fetch_fields_),
        other_(fetch_fields_) {
    select_ = "SELECT " + db::Column_List(t_.columns);
    if (t_.tenant_columns != nullptr) select_ += std::string(", ") + t_.tenant_columns[0] + ", " + t_.tenant_columns[1];
    select_ += std::string(" FROM ") + t_.name + " WHERE ";
  }

  // False when the check had to stop (a file or a query failed).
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

  bool Run() {
    if (!Hash_Keys()) return false;
    Mark_Last_Writes();
    return Walk([&](std::size_t k, const account::Journal_Entry& entry) {
      log::progress::Step();
      if (superseded_[k]) return true;
      return Check_Row(entry);
    });
  }

 private:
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
    row.values.clear();
    row.compared.clear();
    for (const db::Column& c : t_.columns) {
      row.values.push_back(record_.View(c.field));
      bool compared = std::find(unknown.begin(), unknown.end(), c.field) == unknown.end();
      if (entry.write == account::Write::Tables) compared = in(t_.partial, c.field) || in(t_.key, c.field);
      row.compared.push_back(compared);
    }
    if (t_.tenant_columns != nullptr) {
      const account::Tenant_Key& tenant = account::Tenants()[entry.tenant];
      const bool compared = entry.write == account::Write::Full;
      row.values.push_back(tenant.code);
      row.values.push_back(tenant.number);
      row.compared.push_back(compared);
      row.compared.push_back(compared);
    }
  }

  // The query by key; an empty key value was written as NULL.
  std::string Query_Text(db::Params& params, const account::Journal_Entry& entry) const {
    std::string text = select_;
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
    for (const db::Column& c : t_.key) condition(c.name, record_.View(c.field), true);
    if (t_.tenant_in_key) {
      const account::Tenant_Key& tenant = account::Tenants()[entry.tenant];
      condition(t_.tenant_columns[0], tenant.code, false);
      condition(t_.tenant_columns[1], tenant.number, false);
    }
    return text;
  }

  std::vector<std::size_t> Differing(const Expected_Row& row, const db::Record& found) const {
    std::vector<std::size_t> columns;
    for (std::size_t i = 0; i < row.values.size(); ++i) {
      if (row.compared[i] && !Agree(row.values[i], found.View(static_cast<int>(i)))) columns.push_back(i);
    }
    return columns;
  }

  // Whether any further row under a key that is not unique holds what was
  // written. False with broken set when the cursor failed.
  bool Another_Row_Agrees(const std::string& text, const db::Params& params, const Expected_Row& row,
                          bool& broken) {
    db::CursorSlot slot;
    if (db::Open_Cursor(slot, "SQL_Check_Row", text, db::Concurrency::ReadOnly, params,
                        db::ErrorNumber::Native()) != 0) {
      broken = true;
      return false;
    }
    bool agrees = false;
    int status = 0;
    while (!agrees && (status = db::Fetch_Cursor(slot, "SQL_Check_Row", other_, {}, false)) == 0) {
      agrees = Differing(row, other_).empty();
    }
    db::Close_Cursor(slot);
    broken = !agrees && status != db::kNoData;
    return agrees;
  }

  std::string Key_Text() const {
    std::string key;
    for (const db::Column& c : t_.key) {
      if (!key.empty()) key += '/';
      key += record_.View(c.field);
    }
    return key;
  }

  std::string Tenant_Text(const account::Journal_Entry& entry) const {
    if (!account::Per_Tenant(t_.table)) return {};
    const account::Tenant_Key& tenant = account::Tenants()[entry.tenant];
    return tenant.code + "/" + tenant.number;
  }

  bool Check_Row(const account::Journal_Entry& entry) {
    Expected_Row& row = expected_;
    Expect(entry, row);
    db::Params params;
    const std::string text = Query_Text(params, entry);
    db::Record& found = found_;
    const int status = db::Query_Row("SQL_Check_Row", text, params, found);
    account::Checked();
    if (status == db::kNoData) {
      account::Missing(t_.table, Tenant_Text(entry), Key_Text());
      return true;
    }
    if (status != 0) return false;
    const std::vector<std::size_t> differing = Differing(row, found);
    if (differing.empty()) return true;
    if (!t_.unique_key) {
      bool broken = false;
      if (Another_Row_Agrees(text, params, row, broken)) return true;
      if (broken) return false;
    }
    for (std::size_t i : differing) {
      account::Differs(t_.table, Tenant_Text(entry), Key_Text(), fetch_fields_[i].name, Trimmed(row.values[i]),
                       found.View(static_cast<int>(i)));
    }
    return true;
  }

  const Check_Table& t_;
  db::Record record_;
  std::vector<db::FieldSpec> fetch_fields_;
  db::Record found_;
  db::Record other_;
  Expected_Row expected_;
  std::string select_;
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
