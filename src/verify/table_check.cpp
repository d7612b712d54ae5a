#include "verify/table_check.h"

// The check of one table: what it is made with, how a row found compares
// with a row expected, and the check of a row by a query of its own.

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
#include "verify/read_rows.h"

namespace wendro::verify::read_back {

Table_Check::Table_Check(const db::Target_Table& table)
    : t_(table), name_(std::string("ZCSYSTEM.") + db::Plain_Name(table)), record_(table.fields), fetch_fields_(Fetch_Fields(table)), found_(fetch_fields_),
      closest_(fetch_fields_), packed_fields_(Packed_Fields(fetch_fields_)), packed_row_(packed_fields_),
      line_prototype_{account::Journal_Entry{}, record_} {
  std::string list = db::Column_List(t_.columns);
  if (t_.tenant_columns != nullptr) list += std::string(", ") + t_.tenant_columns[0] + ", " + t_.tenant_columns[1];
  for (const db::Constant_Column& c : t_.constants) list += std::string(", ") + c.name;
  list_ = list;
  select_ = "SELECT " + list + " FROM " + name_ + " WHERE ";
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
bool Table_Check::Run() {
  const std::vector<short> types = db::Column_Types(select_ + "1 = 0");
  for (short type : types) numeric_.push_back(db::Is_Numeric_Type(type));
  numeric_.resize(fetch_fields_.size(), false);
  const db::Server server = db::Connected_Server();
  joined_ = (server == db::Server::Postgres || server == db::Server::Mariadb) && Without_First_Key_Index();
  listed_ = joined_ && server == db::Server::Mariadb;
  if (joined_) {
    // The batch's first key values bound once more for the list.
    batch_.resize(std::min(kBatchRows, db::Params::kCapacity / (Params_Per_Row() + (listed_ ? 1 : 0))));
    slot_found_.resize(batch_.size());
    slot_text_ = Slot_Text(list_);
  }
  Choose_Packed_Rows(types);
  return t_.unique_key ? Run_Unique() : Run_Insert_Only();
}

// An Expected_Row as bytes and back.
void Table_Check::Put_Row(const Expected_Row& row) {
  bytes_.Put(row.entry).Put(static_cast<std::uint64_t>(row.write));
  for (std::size_t i = 0; i < row.values.size(); ++i) {
    bytes_.Text(row.values[i]).Put(static_cast<std::uint8_t>(row.compared[i] ? 1 : 0));
  }
  for (const std::string& value : row.key) bytes_.Text(value);
}

void Table_Check::Get_Row(Bytes_In& in, Expected_Row& row) const {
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
bool Table_Check::Stop(const Spill_Sort& sort) {
  if (sort.Failed() && spill_failed_.empty()) spill_failed_ = sort.Path().empty() ? "-" : sort.Path();
  return false;
}

// Each column read back one byte wider than the record holds it, so that
// a longer value shows as different; the slot number last.
std::vector<db::Field_Spec> Table_Check::Fetch_Fields(const db::Target_Table& t) {
  std::vector<db::Field_Spec> fields;
  for (const db::Column& c : t.columns) {
    fields.push_back(db::Field_Spec{c.name, t.fields[static_cast<std::size_t>(c.field)].width + 1});
  }
  if (t.tenant_columns != nullptr) {
    for (int k = 0; k < 2; ++k) fields.push_back(db::Field_Spec{t.tenant_columns[k], kTenantWidth});
  }
  for (const db::Constant_Column& c : t.constants) fields.push_back(db::Field_Spec{c.name, kConstantWidth});
  fields.push_back(db::Field_Spec{"slot", 12});
  return fields;
}

bool Table_Check::Has_Empty_Key(const Expected_Row& row) {
  return std::any_of(row.key.begin(), row.key.end(), [](const std::string& value) { return value.empty(); });
}

std::uint64_t Table_Check::Written_Digest(const Expected_Row& row) const {
  Digest digest;
  for (const std::string& value : row.key) digest.Add(value);
  if (t_.tenant_in_key) digest.Add(std::to_string(row.entry.tenant));
  return digest.Value();
}

// The key of a row read back, as the server gave it.
std::uint64_t Table_Check::Found_Digest(const db::Record& found) const {
  Digest digest;
  for (std::size_t column : key_index_) digest.Add(found.View(static_cast<int>(column)));
  if (t_.tenant_in_key) {
    digest.Add(found.View(static_cast<int>(t_.columns.size())));
    digest.Add(found.View(static_cast<int>(t_.columns.size() + 1)));
  }
  return digest.Value();
}

bool Table_Check::Value_Agrees(const Expected_Row& row, const db::Record& found, std::size_t i) const {
  return db::Values_Agree(row.values[i], found.View(static_cast<int>(i)), numeric_[i]);
}

// Whether column i of found differs from row: a key column always counts
// (a collation may have found the key under another spelling).
bool Table_Check::Column_Differs(const Expected_Row& row, const db::Record& found, std::size_t i) const {
  const bool key_column = key_column_[i];
  return (key_column || row.compared[i]) && !Value_Agrees(row, found, i);
}

bool Table_Check::Agrees(const Expected_Row& row, const db::Record& found) const {
  for (std::size_t i = 0; i < row.values.size(); ++i) {
    if (Column_Differs(row, found, i)) return false;
  }
  return true;
}

std::size_t Table_Check::Differing_Columns(const Expected_Row& row, const db::Record& found) const {
  std::size_t count = 0;
  for (std::size_t i = 0; i < row.values.size(); ++i) count += Column_Differs(row, found, i) ? 1 : 0;
  return count;
}

std::string Table_Check::Key_Text(const Expected_Row& row) const {
  std::string key;
  for (const std::string& value : row.key) {
    if (!key.empty()) key += '/';
    key += value;
  }
  return key;
}

std::string Table_Check::Tenant_Text(const Expected_Row& row) const {
  if (!account::Per_Tenant(t_.target)) return {};
  const account::Tenant_Key& tenant = account::Tenants()[row.entry.tenant];
  return tenant.code + "/" + tenant.number;
}

void Table_Check::List_Differences(const Expected_Row& row, const db::Record& found) {
  for (std::size_t i = 0; i < row.values.size(); ++i) {
    if (Column_Differs(row, found, i)) {
      account::Differs(t_.target, Tenant_Text(row), Key_Text(row), fetch_fields_[i].name, row.values[i],
                       found.View(static_cast<int>(i)));
    }
  }
}

// Reads back the rows the target holds under the key of row with a query
// of its own. Unless one agrees, the closest of them (fewest differing
// columns, the first of equals) shows how the row differs, or the row is
// missing; rows beyond the first under a unique key are extra.
bool Table_Check::Check_Alone(const Expected_Row& row) {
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
  for (std::size_t r = 1; r < rows; ++r) account::Extra(t_.target, Tenant_Text(row), Key_Text(row));
  if (agrees) return true;
  if (rows == 0) {
    account::Missing(t_.target, Tenant_Text(row), Key_Text(row));
    return true;
  }
  List_Differences(row, closest_);
  return true;
}

}  // namespace wendro::verify::read_back
