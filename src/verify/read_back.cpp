#include "verify/read_back.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "balances/balance_import.h"
#include "balances/balance_records.h"
#include "db/census.h"
#include "db/columns.h"
#include "db/catalog.h"
#include "db/connection.h"
#include "db/existing_row.h"
#include "db/record.h"
#include "db/statement.h"
#include "db/text.h"
#include "keyboards/keyboard_import.h"
#include "keyboards/keyboard_records.h"
#include "log/account.h"
#include "log/progress.h"
#include "log/run_log.h"
#include "terminals/terminal_import.h"
#include "terminals/terminal_records.h"
#include "transfer/transfer.h"
#include "verify/spill_sort.h"

namespace wendro::verify {
namespace {

namespace account = log::account;
using account::Target;
using transfer::String_List;

enum class Line_Kind { Any, Terminal, Reader };

// How the rows of one target table are found and compared.
constexpr int kNoField = -1;

// A column that every write of a table sets to one value of the statement's
// own, not of the line.
struct Constant_Column {
  const char* name;
  const char* value;
};
constexpr Constant_Column kReaderConstants[] = {{"ZlsPro", terminals::kReaderProtocol}};
// Constant values are read back into fields this wide.
constexpr int kConstantWidth = 12;

// The journal keeps the import's own values whole.
static_assert(terminals::kTerminalFields[terminals::TrmSei].width - 1 <= account::kGridChars &&
              terminals::kTerminalFields[terminals::TrmSpa].width - 1 <= account::kGridChars &&
              terminals::kTerminalFields[terminals::TrmZei].width - 1 <= account::kGridChars &&
              terminals::kReaderFields[terminals::ZlsSei].width - 1 <= account::kGridChars &&
              terminals::kReaderFields[terminals::ZlsSpa].width - 1 <= account::kGridChars &&
              terminals::kReaderFields[terminals::ZlsZei].width - 1 <= account::kGridChars);
static_assert(balances::kPositionFields[balances::TsaUvw].width - 1 <= account::kUvwChars);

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
  std::span<const Constant_Column> constants = {};  // after the tenant columns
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
     .grid_fields = terminals::kReaderGridFields, .constants = kReaderConstants},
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
  if (text.empty() || (text.back() != ' ' && text.back() != '\t')) return text;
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
  if (written == found) return true;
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

// A write of a table without a unique key as its line gave it, the
// import's own values set: made into an Expected_Row only where its row does
// not come back packed exactly as the write would pack it.
struct Written_Line {
  account::Journal_Entry entry;
  db::Record record;
  std::size_t write = 0;
};

// What the read-back by its key found for one write.
struct Found_For_Write {
  std::uint64_t row = 0;        // the digest of the target row's key as the server gave it
  std::uint64_t written = 0;    // the digest of the key as written
  std::uint32_t rows = 0;       // rows under the key
  bool agrees = false;          // one of them agrees with this write alone
};

// A write that needs a look of its own after the first read-back: the last
// write of its group (the writes that found one row), and why.
struct Look {
  std::uint64_t written = 0;  // the digest of the key as written
  std::uint32_t group = 0;
  bool walk = false;   // its row is built from its writes and checked alone
  bool extra = false;  // it agrees, and its key finds more rows
};

// A list whose elements keep their storage when it is cleared: the rows of a
// table are read back by the hundred for each key value and would otherwise
// be made and freed each time.
template <typename T>
class Reused_List {
 public:
  void push_back(const T& item) {
    if (count_ < items_.size()) {
      items_[count_] = item;
    } else {
      items_.push_back(item);
    }
    ++count_;
  }
  // The next element, counted; made from prototype where the list has no
  // storage for it yet.
  T& Add(const T& prototype) {
    if (count_ == items_.size()) items_.push_back(prototype);
    return items_[count_++];
  }
  void clear() { count_ = 0; }
  void pop_back() { --count_; }
  // Makes element i, beyond the count, the list's only one.
  void Restart_With(std::size_t i) {
    std::swap(items_[0], items_[i]);
    count_ = 1;
  }
  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  T& operator[](std::size_t i) { return items_[i]; }
  const T& operator[](std::size_t i) const { return items_[i]; }
  const T& front() const { return items_.front(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.begin() + static_cast<std::ptrdiff_t>(count_); }

 private:
  std::vector<T> items_;
  std::size_t count_ = 0;
};

// Records go through a Spill_Sort as bytes.
class Bytes_Out {
 public:
  template <typename T>
  Bytes_Out& Put(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
    return *this;
  }
  Bytes_Out& Text(std::string_view text) {
    Put(static_cast<std::uint32_t>(text.size()));
    bytes_.append(text);
    return *this;
  }
  const std::string& Bytes() const { return bytes_; }
  void Clear() { bytes_.clear(); }

 private:
  std::string bytes_;
};

class Bytes_In {
 public:
  explicit Bytes_In(std::string_view bytes) : bytes_(bytes) {}
  template <typename T>
  Bytes_In& Get(T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    std::memcpy(&value, bytes_.data() + at_, sizeof value);
    at_ += sizeof value;
    return *this;
  }
  Bytes_In& Text(std::string& text) {
    std::uint32_t size = 0;
    Get(size);
    text.assign(bytes_.substr(at_, size));
    at_ += size;
    return *this;
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

class Table_Check {
 public:
  explicit Table_Check(const Check_Table& table)
      : t_(table), record_(table.fields), fetch_fields_(Fetch_Fields(table)), found_(fetch_fields_),
        closest_(fetch_fields_), packed_fields_(Packed_Fields(fetch_fields_)), packed_row_(packed_fields_),
        line_prototype_{account::Journal_Entry{}, record_} {
    std::string list = db::Column_List(t_.columns);
    if (t_.tenant_columns != nullptr) list += std::string(", ") + t_.tenant_columns[0] + ", " + t_.tenant_columns[1];
    for (const Constant_Column& c : t_.constants) list += std::string(", ") + c.name;
    list_ = list;
    select_ = "SELECT " + list + " FROM " + t_.name + " WHERE ";
    for (const db::Column& k : t_.key) {
      for (std::size_t i = 0; i < t_.columns.size(); ++i) {
        if (t_.columns[i].field == k.field) key_index_.push_back(i);
      }
    }
    batch_.resize(std::min(kBatchRows, db::Params::kCapacity / Params_Per_Row()));
    slot_found_.resize(batch_.size());
    slot_text_ = Slot_Text(list);
    for (std::size_t i = 0; i + 1 < fetch_fields_.size(); ++i) row_columns_.push_back(static_cast<int>(i));
    key_column_.assign(fetch_fields_.size(), false);
    for (std::size_t i : key_index_) key_column_[i] = true;
  }

  // False when the check had to stop (a file or a query failed).
  bool Run() {
    const std::vector<short> types = db::Column_Types(select_ + "1 = 0");
    for (short type : types) numeric_.push_back(db::Is_Numeric_Type(type));
    numeric_.resize(fetch_fields_.size(), false);
    Choose_Packed_Rows(types);
    return t_.unique_key ? Run_Unique() : Run_Insert_Only();
  }

  // The temporary file that made the check stop; empty when none did.
  const std::string& Spill_Failed() const { return spill_failed_; }

 private:
  // Writes read back by one query at most.
  static constexpr std::size_t kBatchRows = 32;
  // Rows of a table read once, per query.
  static constexpr std::size_t kSliceRows = 4096;
  // The packed row's one bound column.
  static constexpr int kPackedValues[] = {0};

  // ---- Tables under a unique key: the writes that land on one target row
  // (the server says which) make its expected state together, in order.

  // The table's writes go through three sorts in a temporary file, so that
  // the memory stays the same however many there are: by the row each
  // found (which writes landed on one row), back by write (to build the
  // rows that need a look of their own from their lines), and by the last
  // write of each group (each row's writes together, in order).
  bool Run_Unique() {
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

  bool Flush_Unique(Spill_Sort& by_row) {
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
  bool Conclude_Unique(Spill_Sort& by_row) {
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
  bool Walk_Again(Spill_Sort& by_write) {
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
          account::Merged(t_.table, Tenant_Text(next_), Record_Text(next_), merged->owner,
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

  // An Expected_Row as bytes and back.
  void Put_Row(const Expected_Row& row) {
    bytes_.Put(row.entry).Put(static_cast<std::uint64_t>(row.write));
    for (std::size_t i = 0; i < row.values.size(); ++i) {
      bytes_.Text(row.values[i]).Put(static_cast<std::uint8_t>(row.compared[i] ? 1 : 0));
    }
    for (const std::string& value : row.key) bytes_.Text(value);
  }

  void Get_Row(Bytes_In& in, Expected_Row& row) const {
    std::uint64_t write = 0;
    in.Get(row.entry).Get(write);
    row.write = static_cast<std::size_t>(write);
    row.values.resize(Select_Values());
    row.compared.resize(row.values.size());
    for (std::size_t i = 0; i < row.values.size(); ++i) {
      std::uint8_t compared = 0;
      in.Text(row.values[i]).Get(compared);
      row.compared[i] = compared != 0;
    }
    row.key.resize(t_.key.size());
    for (std::string& value : row.key) in.Text(value);
  }

  // A temporary file failed: the check cannot finish.
  bool Stop(const Spill_Sort& sort) {
    if (sort.Failed() && spill_failed_.empty()) spill_failed_ = sort.Path().empty() ? "-" : sort.Path();
    return false;
  }

  struct Merged {
    std::uint64_t written;  // the key digest of its last write
    Expected_Row row;
    std::vector<std::uint64_t> records;  // the source records whose writes made it, by Record_Of
    std::string owner;                   // the first of them, as the account names it
  };

  // A later write sets the columns it wrote; the key is the later write's.
  // The row keeps the key values it was made with when the later write is
  // another record's (the server found it under another spelling).
  void Merge(const Expected_Row& later, Expected_Row& row, bool other_record) const {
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
  std::uint64_t Record_Of(const Expected_Row& row) const {
    Digest digest;
    for (const std::string& value : row.key) digest.Add(value);
    if (t_.tenant_in_key) digest.Add(std::to_string(row.entry.tenant));
    digest.Add(std::to_string(row.entry.source));
    return digest.Value();
  }

  // The record's key as the account names it: a name as the source held it.
  std::string Record_Text(const Expected_Row& row) const {
    std::string key = Key_Text(row);
    if (row.entry.source == 0 || row.key.empty()) return key;
    return account::Source_Name_Of(row.entry.source) + key.substr(row.key[0].size());
  }

  // The columns a later write set to other values than row held from the
  // writes before it; the key's own aside.
  std::string Overwritten(const Expected_Row& later, const Expected_Row& row) const {
    std::string columns;
    for (std::size_t i = 0; i < row.values.size(); ++i) {
      if (!later.compared[i] || !row.compared[i] || key_column_[i]) continue;
      if (Agree(row.values[i], later.values[i], numeric_[i])) continue;
      if (!columns.empty()) columns += ", ";
      columns += fetch_fields_[i].name;
    }
    return columns;
  }

  // Whether the server finds one of its rows under the keys of both rows as
  // written: then both writes landed on it.
  bool Same_Row(const Expected_Row& a, const Expected_Row& b) {
    if (Has_Empty_Key(a) || Has_Empty_Key(b)) return false;
    db::Params params;
    Bind_Key(params, a);
    Bind_Key(params, b);
    bool same = false;
    const std::string conditions = Key_Conditions(&a) + " AND " + Key_Conditions(&b);
    if (Read("SQL_Check_Row", conditions, params, [&](const db::Record&) { same = true; }) != db::kSuccess) return false;
    return same;
  }

  void List_Extra_Rows(const Expected_Row& row) {
    std::size_t rows = 0;
    db::Params params;
    Bind_Key(params, row);
    Read("SQL_Check_Row", Key_Conditions(&row), params, [&](const db::Record&) { ++rows; });
    for (std::size_t r = 1; r < rows; ++r) account::Extra(t_.table, Tenant_Text(row), Key_Text(row));
  }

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
  bool Run_Insert_Only() {
    bool split = false;
    if (!Find_Split_Value(split)) return false;
    if (Without_First_Key_Index() && !Read_Table_Once()) return false;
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
  // one slice. Where the catalog tells nothing, the check asks the server,
  // as it does on a target with the index.
  bool Without_First_Key_Index() const {
    if (db::Connected_Server() != db::Server::Sqlite) return false;
    const db::Table_Facts* facts = db::Known_Target_Table(account::Target_Name(t_.table));
    return facts != nullptr && facts->found && facts->unique_keys.empty() &&
           !db::Has_Index_Led_By(*facts, t_.key[0].name);
  }

  // The bytes of a value as a collation that ignores letter case or
  // trailing blanks would compare them.
  static std::string Folded(std::string_view value) {
    std::string folded(Trimmed(value));
    for (char& c : folded) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
  }

  // Whether no row's first key value ends in a blank, which the value loses
  // as it is read back (into plain); false when the query failed.
  bool Without_Blank_Ended_First_Values(bool& plain) const {
    static constexpr db::Field_Spec kCount[] = {{"count", 21}};
    db::Record count(kCount);
    db::Params params;
    params.Add_Text("% ").Add_Text("%\t");
    const std::string first = t_.key[0].name;
    const std::string text =
        std::string("SELECT COUNT(*) FROM ") + t_.name + " WHERE " + first + " LIKE ? OR " + first + " LIKE ?";
    if (db::Query_Row("SQL_Check_Blanks", text, params, count) != db::kSuccess) return false;
    plain = db::Decimal_Value(count.View(0)) == 0;
    return true;
  }

  // Reads the table once into table_sort_. A value that a row's bytes
  // cannot tell apart from another (NULL, trailing blanks, a value that
  // differs from another one only in letter case), or a row the packed
  // text cannot hold whole, leaves table_sort_ empty: then the chunks ask
  // the server. False when the check had to stop.
  bool Read_Table_Once() {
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

  // The rows read once under the chunk's first key value, as the query by
  // that value would give them: packed into packed_texts_, or else column
  // by column into table_rows_.
  bool Take_First_Key_Rows() {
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
      if (packed_) {
        packed_texts_.Add({}).assign(table_bytes_);
        continue;
      }
      Bytes_In in(table_bytes_);
      for (std::size_t i = 0; i + 1 < fetch_fields_.size(); ++i) {
        in.Text(value_);
        found_.Set(static_cast<int>(i), value_);
      }
      table_rows_.push_back(found_);
    }
    return table_sort_->Failed() ? Stop(*table_sort_) : true;
  }

  // Whether a first key value's writes stand in more than one piece: a value
  // comes back after another one.
  bool Find_Split_Value(bool& split) {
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

  // The chunk's writes are its lines, or (after the sort) its rows.
  std::size_t Chunk_Writes() const { return lines_.empty() ? chunk_.size() : lines_.size(); }

  bool Conclude_Chunk() {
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
  bool Read_First_Key() {
    if (table_sort_ != nullptr) return Take_First_Key_Rows();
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

  bool Read_First_Key_By_Column() {
    table_rows_.clear();
    packed_texts_.clear();
    db::Params params;
    const std::string conditions = First_Key_Conditions(params);
    return db::Query_Rows("SQL_Check_Rows", select_ + conditions, params, found_,
                          [&](const db::Record& found) { table_rows_.push_back(found); },
                          db::Columns(row_columns_)) == db::kSuccess;
  }

  // The chunk's lines made into its rows, in order.
  void Expect_Lines() {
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

  std::string First_Key_Conditions(db::Params& params) const {
    const std::string_view first =
        lines_.empty() ? std::string_view(chunk_.front().key[0]) : lines_.front().record.View(t_.key[0].field);
    if (first.empty()) return std::string(t_.key[0].name) + " IS NULL";
    params.Add_Text(first);
    return std::string(t_.key[0].name) + " = ?";
  }

  // The packed rows taken apart; a row that is not whole makes the rows be
  // read again column by column, and the matches by text start afresh.
  bool Unpack_First_Key_Rows() {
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
  bool Matched_By_Text() {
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

  // Write w of the chunk as the server packs its row when the row holds the
  // write's values byte for byte (an empty value as NULL); false when the
  // write leaves a column uncompared.
  bool Packed_Text_Of(std::size_t w, std::string_view& text) {
    if (lines_.empty()) {
      const Expected_Row& row = chunk_[w];
      if (std::find(row.compared.begin(), row.compared.end(), false) != row.compared.end()) return false;
      text = Packed_Text(row.values.size(), [&](std::size_t i) { return std::string_view(row.values[i]); });
      return true;
    }
    // A full write compares every column.
    const Written_Line& line = lines_[w];
    if (line.entry.write != account::Write::Full) return false;
    text = Packed_Text(Select_Values(), [&](std::size_t i) { return Written_Value(line.record, line.entry, i); });
    return true;
  }

  // The values as one JSON array, written into expected_text_.
  template <typename Value_At>
  std::string_view Packed_Text(std::size_t values, Value_At&& value_at) {
    std::size_t at = 0;
    // Room for what comes next: a separator, a value with every byte
    // escaped, its quotes and the closing bracket.
    auto room = [&](std::size_t value) {
      const std::size_t needed = at + separator_.size() + 6 * value + 3;
      if (expected_text_.size() < needed) expected_text_.resize(2 * needed);
      return expected_text_.data() + at;
    };
    char* out = room(0);
    *out++ = '[';
    for (std::size_t i = 0; i < values; ++i) {
      const std::string_view value = value_at(i);
      at = static_cast<std::size_t>(out - expected_text_.data());
      out = room(value.size());
      if (i > 0) out = std::copy(separator_.begin(), separator_.end(), out);
      if (value.empty()) {
        out = std::copy_n("null", 4, out);
        continue;
      }
      *out++ = '"';
      for (const char c : value) out = Put_Json_Char(c, out);
      *out++ = '"';
    }
    *out++ = ']';
    return std::string_view(expected_text_.data(), static_cast<std::size_t>(out - expected_text_.data()));
  }

  // One byte of a JSON string: quotes and backslashes behind a backslash,
  // control characters by name or as \u00XX; at most six bytes out.
  static char* Put_Json_Char(char c, char* out) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && c != '"' && c != '\\') {
      *out++ = c;
      return out;
    }
    *out++ = '\\';
    switch (c) {
      case '"': case '\\': *out++ = c; break;
      case '\b': *out++ = 'b'; break;
      case '\f': *out++ = 'f'; break;
      case '\n': *out++ = 'n'; break;
      case '\r': *out++ = 'r'; break;
      case '\t': *out++ = 't'; break;
      default: {
        static constexpr char kHex[] = "0123456789abcdef";
        out = std::copy_n("u00", 3, out);
        *out++ = kHex[byte >> 4];
        *out++ = kHex[byte & 15];
      }
    }
    return out;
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
  int Read(const char* operation, const std::string& conditions, const db::Params& params, OnRow&& on_row) {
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
  int Read_Text(const char* operation, const std::string& text, const std::string& packed_text,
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

  // A packed row holds the values as a JSON array: null, a number, or a text
  // in double quotes with a backslash before each quote and backslash within
  // and control characters escaped. The closing bracket ends the row; a row
  // cut short, or one with an escape that stands for no single ASCII byte,
  // is not whole.
  bool Unpack(std::string_view text, std::string_view slot, db::Record& row) {
    const std::size_t values = fetch_fields_.size() - 1;
    if (text.empty() || text[0] != '[') return false;
    std::size_t at = 1;
    for (std::size_t field = 0; field < values; ++field) {
      if (field > 0 && (at == text.size() || text[at++] != ',')) return false;
      while (at < text.size() && text[at] == ' ') ++at;
      std::string_view value;
      if (!Read_Json_Value(text, at, value)) return false;
      // Trimmed like a fetched value: after the cut to the field's width.
      const int at_field = static_cast<int>(field);
      row.Set(at_field, Trimmed(value));
      if (value.size() >= static_cast<std::size_t>(row.Width(at_field) - 1)) db::Trim_Right(row.Text(at_field));
    }
    if (at + 1 != text.size() || text[at] != ']') return false;
    row.Set(static_cast<int>(values), slot);
    return true;
  }

  // Reads the value at text[at] into value (a part of text, or value_ where
  // the text holds escapes; null is empty); at moves past it.
  bool Read_Json_Value(std::string_view text, std::size_t& at, std::string_view& value) {
    if (at == text.size()) return false;
    const std::size_t from = at;
    if (text[at] != '"') {
      while (at < text.size() && text[at] != ',' && text[at] != ']') ++at;
      value = text.substr(from, at - from);
      if (value == "null") value = {};
      return at < text.size();
    }
    at = Text_End(text, from + 1);
    if (at == text.size()) return false;
    if (text[at] == '"') {
      value = text.substr(from + 1, at - from - 1);
      ++at;
      return true;
    }
    value_.clear();
    at = from + 1;
    if (!Read_Escaped(text, at)) return false;
    value = value_;
    return true;
  }

  // Where the text part from at ends: at its closing quote or its next
  // backslash (text.size() when neither follows).
  static std::size_t Text_End(std::string_view text, std::size_t at) {
    while (at < text.size() && text[at] != '"' && text[at] != '\\') ++at;
    return at;
  }

  static int Hex_Digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // The rest of a text from its first backslash on, into value_.
  bool Read_Escaped(std::string_view text, std::size_t& at) {
    for (;;) {
      const std::size_t end = Text_End(text, at);
      if (end == text.size()) return false;
      value_.append(text.substr(at, end - at));
      at = end + 1;
      if (text[end] == '"') return true;
      if (at == text.size()) return false;
      const char escaped = text[at++];
      switch (escaped) {
        case '"': case '\\': case '/': value_ += escaped; break;
        case 'b': value_ += '\b'; break;
        case 'f': value_ += '\f'; break;
        case 'n': value_ += '\n'; break;
        case 'r': value_ += '\r'; break;
        case 't': value_ += '\t'; break;
        case 'u': {
          // Control characters come as \u00XX; any other code point would
          // need the server's encoding to be turned back into bytes.
          unsigned code = 0;
          if (text.size() - at < 4) return false;
          for (int i = 0; i < 4; ++i) {
            const int digit = Hex_Digit(text[at++]);
            if (digit < 0) return false;
            code = code * 16 + static_cast<unsigned>(digit);
          }
          if (code >= 0x80) return false;
          value_ += static_cast<char>(code);
          break;
        }
        default: return false;
      }
    }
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

  // A slice of the table in the order of its rowid, each row's rowid in the
  // slot column: the first, or the one after the rowid bound.
  std::string Slice_Text(const std::string& list, bool after) const {
    return "SELECT " + list + ", rowid FROM " + t_.name + (after ? " WHERE rowid > ?" : "") + " ORDER BY rowid LIMIT " +
           std::to_string(kSliceRows);
  }

  // Rows come packed from SQLite and PostgreSQL where every column is a text
  // or an exact number. PostgreSQL's json_build_array takes at most 100
  // arguments; a server without the function refuses the packed query,
  // tried once here.
  void Choose_Packed_Rows(const std::vector<short>& types) {
    const db::Server server = db::Connected_Server();
    if (server != db::Server::Sqlite && server != db::Server::Postgres) return;
    if (types.size() + 1 != fetch_fields_.size() || types.size() >= 100) return;
    if (!std::all_of(types.begin(), types.end(), Packs_As_Text)) return;
    const bool sqlite = server == db::Server::Sqlite;
    const std::string list = Packed_List(sqlite);
    separator_ = sqlite ? "," : ", ";
    packed_list_ = list;
    packed_select_ = "SELECT " + list + " FROM " + t_.name + " WHERE ";
    packed_ = db::Column_Types(packed_select_ + "1 = 0").size() == 1;
    if (packed_) packed_slot_text_ = Slot_Text(list);
  }

  // The values of the select list as one JSON array of texts, which the
  // server writes in one go; each value goes in as the text the driver would
  // give (an integer or a real as its digits, a text that holds bytes as
  // those bytes).
  std::string Packed_List(bool sqlite) const {
    std::string arguments;
    for (std::size_t i = 0; i + 1 < fetch_fields_.size(); ++i) {
      if (i > 0) arguments += ", ";
      arguments += std::string("CAST(") + fetch_fields_[i].name + " AS TEXT)";
    }
    return std::string(sqlite ? "json_array(" : "json_build_array(") + arguments + ")";
  }

  // The packed row: room for every value with each byte escaped, and the
  // slot number.
  static std::vector<db::Field_Spec> Packed_Fields(const std::vector<db::Field_Spec>& fields) {
    int width = 2;
    for (std::size_t i = 0; i + 1 < fields.size(); ++i) width += 2 * (fields[i].width + db::Record::kFetchSlack) + 4;
    return {db::Field_Spec{"packed", width}, fields.back()};
  }

  // Texts and exact numbers arrive as text alike; other types keep the
  // driver's own conversion.
  static bool Packs_As_Text(short type) {
    switch (type) {
      case SQL_CHAR: case SQL_VARCHAR: case SQL_LONGVARCHAR: case SQL_WCHAR: case SQL_WVARCHAR:
      case SQL_WLONGVARCHAR: case SQL_INTEGER: case SQL_SMALLINT: case SQL_BIGINT: case SQL_TINYINT:
      case SQL_NUMERIC: case SQL_DECIMAL:
        return true;
      default:
        return false;
    }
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
    for (const Constant_Column& c : t.constants) fields.push_back(db::Field_Spec{c.name, kConstantWidth});
    fields.push_back(db::Field_Spec{"slot", 12});
    return fields;
  }

  // Calls on_entry(k, entry) for the k-th journal entry of the table, with
  // record_ rebuilt from its line.
  template <typename OnEntry>
  bool Walk(OnEntry&& on_entry) {
    account::Journal_Reader journal;
    account::Journal_Entry entry;
    auto next = [&] {
      while (journal.Next(entry)) {
        if (entry.table == static_cast<std::uint8_t>(t_.table)) return true;
      }
      return false;
    };
    bool have = next();
    if (!have) return !account::Journal_Failed();
    transfer::Transfer_Reader reader;
    if (!reader.Open_Again(t_.file)) return false;
    std::uint32_t ordinal = 0;
    std::size_t k = 0;
    bool going = true;
    transfer::For_Each_Line(reader, [&](const String_List& fields) {
      if (!going || !have || !Belongs(t_.kind, fields)) return;
      const std::uint32_t line = ordinal++;
      if (entry.line != line) return;
      const bool read = t_.read_line(fields, record_);
      for (; have && entry.line == line; have = next(), ++k) {
        if (read && going) going = on_entry(k, entry);
      }
    });
    return going && !account::Journal_Failed();
  }

  // The import's own values beside the line, as the statement wrote them.
  void Set_Work_Values(db::Record& record, const account::Journal_Entry& entry) const {
    if (entry.write == account::Write::Tables) return;
    for (std::size_t g = 0; g < t_.grid_fields.size(); ++g) record.Set(t_.grid_fields[g], account::View(entry.grid[g]));
    if (t_.uvw_field != kNoField) record.Set(t_.uvw_field, account::View(entry.uvw));
  }

  // Select-list value i of a write as it is compared: its line's field, its
  // tenant's code and number, or a value every write of the table sets,
  // right-trimmed.
  std::string_view Written_Value(const db::Record& record, const account::Journal_Entry& entry,
                                 std::size_t i) const {
    const std::size_t n = t_.columns.size();
    if (i < n) return Trimmed(record.View(t_.columns[i].field));
    const std::size_t tenants = Tenant_Values();
    if (i >= n + tenants) return t_.constants[i - n - tenants].value;
    const account::Tenant_Key& tenant = account::Tenants()[entry.tenant];
    return Trimmed(i == n ? tenant.code : tenant.number);
  }

  std::size_t Tenant_Values() const { return t_.tenant_columns != nullptr ? 2 : 0; }
  std::size_t Select_Values() const { return t_.columns.size() + Tenant_Values() + t_.constants.size(); }

  // The expected row of a write whose line gave record.
  void Expect(db::Record& record, const account::Journal_Entry& entry, Expected_Row& row) {
    Set_Work_Values(record, entry);
    auto in = [](std::span<const db::Column> columns, int field) {
      return std::any_of(columns.begin(), columns.end(), [&](const db::Column& c) { return c.field == field; });
    };
    const std::size_t n = t_.columns.size();
    row.entry = entry;
    row.values.resize(Select_Values());
    row.compared.resize(row.values.size());
    for (std::size_t i = 0; i < row.values.size(); ++i) row.values[i].assign(Written_Value(record, entry, i));
    for (std::size_t i = 0; i < n; ++i) {
      const db::Column& c = t_.columns[i];
      row.compared[i] = entry.write != account::Write::Tables || in(t_.partial, c.field) || in(t_.key, c.field);
    }
    if (t_.tenant_columns != nullptr) row.compared[n] = row.compared[n + 1] = entry.write == account::Write::Full;
    for (std::size_t c = 0; c < t_.constants.size(); ++c) {
      row.compared[n + Tenant_Values() + c] = entry.write != account::Write::Tables;
    }
    row.key.resize(t_.key.size());
    for (std::size_t i = 0; i < t_.key.size(); ++i) row.key[i].assign(record.View(t_.key[i].field));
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
    const bool key_column = key_column_[i];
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
    const int status = Read("SQL_Check_Row", Key_Conditions(&row), params,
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
                                      });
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
  std::string list_;  // the select list
  std::string select_;
  std::string slot_text_;
  // Where the server packs each row into one text: the same queries with the
  // packed list, the row as fetched and the rows of one query taken apart.
  bool packed_ = false;
  std::string packed_list_;
  std::string packed_select_;
  std::string packed_slot_text_;
  std::vector<db::Field_Spec> packed_fields_;
  db::Record packed_row_;
  Reused_List<db::Record> held_;
  std::string separator_;  // between the values of a packed row
  std::string value_;  // one value on its way out of a packed row
  std::vector<std::size_t> key_index_;  // select-list index of each key column
  std::vector<bool> key_column_;        // per select-list column: one of the key's
  std::vector<bool> numeric_;           // per select-list column: numeric in the target
  std::vector<int> row_columns_;        // the fields a query of one key fills: all but the slot
  std::vector<Expected_Row> batch_;
  std::size_t used_ = 0;
  Expected_Row next_;
  // Unique tables: what the read-back found for each write of the batch.
  std::vector<Found_For_Write> slot_found_;
  Bytes_Out bytes_;          // a record on its way into a sort
  std::string spill_failed_;  // the temporary file that failed; empty while none did
  // Insert-only tables: the writes of one first key value, the table's rows
  // under it and which of them a write took, and the rows the server found
  // under the keys of the writes it was asked about.
  Reused_List<Expected_Row> chunk_;
  Reused_List<Written_Line> lines_;  // or the chunk's writes as their lines gave them
  Written_Line line_prototype_;
  Reused_List<db::Record> table_rows_;
  Reused_List<std::string> packed_texts_;  // the same rows as the server packed them
  std::vector<bool> row_used_;
  std::vector<bool> write_matched_;  // by its packed text
  std::vector<std::pair<std::size_t, std::uint32_t>> text_index_;  // packed rows by the hash of their text
  std::string expected_text_;
  std::vector<std::vector<db::Record>> chunk_rows_;
  // The table read once, by the first write of each row's value; the row
  // taken out last, while it belongs to a later chunk.
  std::unique_ptr<Spill_Sort> table_sort_;
  bool table_row_ready_ = false;
  Sort_Key table_key_;
  std::string table_bytes_;
};

// The check cannot finish without the file that holds what memory does not.
void Temporary_File_Failed(const std::string& path) {
  log::Log_Printf("Zwischendatei %s nicht geschrieben oder gelesen: Rücklesen abgebrochen.",
                  path.empty() ? "-" : path.c_str());
  account::Check_Journal_Lost();
}

}  // namespace

void Check_Written_Rows() {
  account::Check_Made();
  log::progress::Phase("Zurücklesen und prüfen", account::Journal_Size());
  for (const Check_Table& table : kTables) {
    if (account::Journal_Failed()) {
      Temporary_File_Failed(account::Journal_File());
      break;
    }
    Table_Check check(table);
    if (check.Run()) continue;
    if (account::Journal_Failed()) {
      Temporary_File_Failed(account::Journal_File());
    } else if (!check.Spill_Failed().empty()) {
      Temporary_File_Failed(check.Spill_Failed());
    } else {
      account::Check_Broken();
    }
    break;
  }
  // After a lost connection the run reads everything back once more on a
  // new one, from the same journal.
  if (!db::Connection_Lost()) account::Drop_Journal();
}

}  // namespace wendro::verify
