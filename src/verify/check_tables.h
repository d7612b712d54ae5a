#pragma once
// What the read-back knows of each target table: the transfer file whose
// lines its writes came from, the columns a write sets, the key its rows
// are found by, and whether several rows may share that key.

#include <span>

#include "db/columns.h"
#include "db/record.h"
#include "log/account.h"
#include "transfer/transfer.h"

namespace wendro::verify::read_back {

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
// Constant values are read back into fields this wide.
constexpr int kConstantWidth = 12;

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

// Tenant codes and numbers are read back into fields this wide.
constexpr int kTenantWidth = 41;

// The tables in the order the check reads them back.
std::span<const Check_Table> Check_Tables();

// Whether a line of the table's transfer file is one of its writes' lines.
bool Belongs(Line_Kind kind, const String_List& fields);

}  // namespace wendro::verify::read_back
