#include "verify/table_check.h"

// The rows of the journal's writes rebuilt from their lines and the values
// the import worked out beside them.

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

namespace wendro::verify::read_back {

// The import's own values beside the line, as the statement wrote them.
void Table_Check::Set_Work_Values(db::Record& record, const account::Journal_Entry& entry) const {
  if (entry.write == account::Write::Tables) return;
  for (std::size_t g = 0; g < t_.grid_fields.size(); ++g) record.Set(t_.grid_fields[g], account::View(entry.grid[g]));
  if (t_.uvw_field != db::kNoField) record.Set(t_.uvw_field, account::View(entry.uvw));
}

// Select-list value i of a write as it is compared: its line's field, its
// tenant's code and number, or a value every write of the table sets,
// right-trimmed.
std::string_view Table_Check::Written_Value(const db::Record& record, const account::Journal_Entry& entry,
                               std::size_t i) const {
  const std::size_t n = t_.columns.size();
  if (i < n) return Trimmed(record.View(t_.columns[i].field));
  const std::size_t tenants = Tenant_Values();
  if (i >= n + tenants) return t_.constants[i - n - tenants].value;
  const account::Tenant_Key& tenant = account::Tenants()[entry.tenant];
  return Trimmed(i == n ? tenant.code : tenant.number);
}

// The expected row of a write whose line gave record.
void Table_Check::Expect(db::Record& record, const account::Journal_Entry& entry, Expected_Row& row) {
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

}  // namespace wendro::verify::read_back
