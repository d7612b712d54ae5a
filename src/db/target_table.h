#pragma once
// One description per target table, taken by everything that writes, checks
// or reads back its rows: the import's statements and its transfer-file
// lines, the check of the catalog's unique keys before the imports, the
// comparison of a refused insert with the row it met, and the read-back.
//
// A description is written with the field enum of its record: its column
// and field lists are built by Columns_Of<Field> and Field_List_Of<Field>,
// whose entries take a field of that enum only, and Describe<Field> takes
// lists of one enum only and the record's layout from the enum itself
// (Record_Layout, declared beside each enum), so a column list paired with
// another record's fields does not compile. A record handed in with a
// description is checked against the description's layout.

#include <array>
#include <cassert>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/columns.h"
#include "db/record.h"
#include "db/statement.h"
#include "log/account.h"

namespace wendro::db {

inline constexpr int kNoField = -1;

// A column list of the record whose fields are of enum Field.
template <typename Field>
class Target_Columns {
 public:
  constexpr Target_Columns() = default;
  constexpr explicit Target_Columns(std::span<const Column> columns) : columns_(columns) {}
  constexpr std::span<const Column> All() const { return columns_; }
  constexpr std::size_t size() const { return columns_.size(); }
  constexpr Target_Columns First(std::size_t n) const { return Target_Columns(columns_.first(n)); }
  constexpr Target_Columns From(std::size_t n) const { return Target_Columns(columns_.subspan(n)); }
  constexpr operator std::span<const Column>() const { return columns_; }

 private:
  std::span<const Column> columns_;
};

// One entry of a column list: the target column and the record field that
// fills it.
template <typename Field>
struct Field_Column {
  const char* name;
  Field field;
};

template <typename Field, std::size_t N>
struct Column_Array {
  std::array<Column, N> columns;
  constexpr operator Target_Columns<Field>() const { return Target_Columns<Field>(columns); }
  constexpr operator std::span<const Column>() const { return columns; }
  constexpr Target_Columns<Field> First(std::size_t n) const { return Target_Columns<Field>(columns).First(n); }
  constexpr Target_Columns<Field> From(std::size_t n) const { return Target_Columns<Field>(columns).From(n); }
  constexpr auto begin() const { return columns.begin(); }
  constexpr auto end() const { return columns.end(); }
  static constexpr std::size_t size() { return N; }
};

template <typename Field, std::size_t N>
consteval Column_Array<Field, N> Columns_Of(const Field_Column<Field> (&list)[N]) {
  Column_Array<Field, N> array{};
  for (std::size_t k = 0; k < N; ++k) array.columns[k] = Column{list[k].name, list[k].field};
  return array;
}

// A field list of the record whose fields are of enum Field: a transfer
// line's fields in line order, or the fields the import works out.
template <typename Field>
class Field_List {
 public:
  constexpr Field_List() = default;
  constexpr explicit Field_List(std::span<const int> fields) : fields_(fields) {}
  constexpr operator std::span<const int>() const { return fields_; }

 private:
  std::span<const int> fields_;
};

template <typename Field, std::size_t N>
struct Field_Array {
  std::array<int, N> fields;
  constexpr operator Field_List<Field>() const { return Field_List<Field>(fields); }
  constexpr operator std::span<const int>() const { return fields; }
  constexpr operator std::span<const int, N>() const { return fields; }
  constexpr auto begin() const { return fields.begin(); }
  constexpr auto end() const { return fields.end(); }
  static constexpr std::size_t size() { return N; }
};

template <typename Field, std::size_t N>
consteval Field_Array<Field, N> Field_List_Of(const Field (&list)[N]) {
  Field_Array<Field, N> array{};
  for (std::size_t k = 0; k < N; ++k) array.fields[k] = list[k];
  return array;
}

// A column that every write of a table sets to one value of the statement's
// own, not of the line.
struct Constant_Column {
  const char* name;
  const char* value;
};

// How the run log names a record: "Saldotab. S1 Pos. 2" is the label, the
// key field, and where the record has one, the separator and the number
// field.
struct Record_Naming {
  const char* label;
  int key;
  const char* separator;
  int number;
};

struct Target_Table {
  log::account::Target target;  // its name: log::account::Target_Name
  Record_Naming naming;
  // The record, and its line in the transfer file: the fields in line order,
  // after the line's kind where lines of several tables share the file (the
  // kinds of this table's lines; none: every line of the file is one).
  std::span<const Field_Spec> fields;
  const char* file;
  std::span<const char* const> line_kinds;
  std::span<const int> line_fields;
  int unread_field;  // a slot of the line the import leaves empty (kNoField: none)
  int origin_field;  // where the export marks the record as one of its own
  // The rows: every column an insert writes before the tenant columns, the
  // columns of its unique key (before the tenant columns), the tenant
  // columns (none: nullptr), and whether they belong to the key.
  std::span<const Column> columns;
  std::span<const Column> key;
  const char* const* tenant_columns;
  bool tenant_in_key;
  // Whether one row at most stands under a key; otherwise several may.
  bool unique_key;
  // What a second run does to the table when the catalog shows no key on
  // the key columns.
  const char* second_run;
  // The columns a Write::Tables update sets, the fields the import works out
  // (grid place, Uvw number), and the columns set to constants after the
  // tenant columns.
  std::span<const Column> partial;
  std::span<const int> grid_fields;
  int uvw_field;
  std::span<const Constant_Column> constants;
};

// The parts of a description, each of the record's own field enum.
template <typename Field>
struct Table_Parts {
  log::account::Target target;
  const char* label;
  Field name_field;
  const char* number_separator = "";
  int number_field = kNoField;
  const char* file;
  std::span<const char* const> line_kinds = {};
  Field_List<Field> line_fields;
  int unread_field = kNoField;
  Field origin_field;
  Target_Columns<Field> columns;
  Target_Columns<Field> key;
  const char* const* tenant_columns = nullptr;
  bool tenant_in_key = false;
  bool unique_key = false;
  const char* second_run = "";
  Target_Columns<Field> partial = {};
  Field_List<Field> grid_fields = {};
  int uvw_field = kNoField;
  std::span<const Constant_Column> constants = {};
};

template <typename Field>
constexpr Target_Table Describe(const Table_Parts<Field>& parts) {
  return Target_Table{
      .target = parts.target,
      .naming = {parts.label, parts.name_field, parts.number_separator, parts.number_field},
      .fields = Record_Layout(Field{}),
      .file = parts.file,
      .line_kinds = parts.line_kinds,
      .line_fields = parts.line_fields,
      .unread_field = parts.unread_field,
      .origin_field = parts.origin_field,
      .columns = parts.columns,
      .key = parts.key,
      .tenant_columns = parts.tenant_columns,
      .tenant_in_key = parts.tenant_in_key,
      .unique_key = parts.unique_key,
      .second_run = parts.second_run,
      .partial = parts.partial,
      .grid_fields = parts.grid_fields,
      .uvw_field = parts.uvw_field,
      .constants = parts.constants,
  };
}

// Whether record is one of the table's records: every function below that
// takes both asserts it.
inline bool Laid_Out_As(const Target_Table& table, const Record& record) {
  return record.Layout() == table.fields.data() && record.Field_Count() == table.fields.size();
}

// "Zcsystem.Zcs119Msd": the table as the import's statements name it.
std::string Import_Name(const Target_Table& table);
// The table without schema, as the catalog and the account name it.
const char* Plain_Name(const Target_Table& table);

// "Saldotab. S1 Pos. 2": the record as the run log names it.
std::string Record_Name(const Target_Table& table, const Record& record);

// Whether a line of the table's file is one of its lines, and where its
// fields begin.
bool Belongs(const Target_Table& table, const std::vector<std::string>& fields);
inline std::size_t First_Line_Field(const Target_Table& table) { return table.line_kinds.empty() ? 0 : 1; }

// "INSERT INTO Zcsystem.<table> (<columns>, <tenant columns>, <constant
// columns>) VALUES (?, ..., <constants>)": the columns' values, then the
// tenant code and number.
std::string Insert_Text(const Target_Table& table);
// Executes the table's insert text with the record's values (each NULL when
// empty) and the current tenant: Execute's status.
int Insert_Row(const char* operation, const std::string& text, const Target_Table& table, const Record& record,
               const Execute_Options& options = {});

// The values of the record's key columns, in key order.
std::vector<std::string> Key_Values(const Target_Table& table, const Record& record);

}  // namespace wendro::db
