#include "counting/source_rows.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/census.h"
#include "db/connection.h"

namespace wendro::counting {
namespace {

namespace account = log::account;

// A parent table: one per row of which the export reads the rows of
// another that name that row by its key column.
struct Parent {
  const char* table;
  const char* key;
  // The column of the terminal table that must name a parent row for the
  // export to take it (and read its rows); null: every parent row is taken.
  const char* used_by;
};

std::string Named(std::string_view table) {
  return (db::SchemaQualified() ? "ZCSYSTEM." : "") + std::string(table);
}

// One query, one row: the rows held; those a parent row names; those a
// parent row names that the export takes; and the reads the per-parent
// cursors are to make, a row once for each taken parent row that names it.
// The rows and their parents' keys are grouped by key, so that the
// server's own comparison of names decides, as it does for the cursors, and
// no join is needed (a server without an index on the names joins in
// quadratic time).
std::string Census_Query(std::string_view child, std::string_view column, const std::vector<Parent>& parents) {
  // Per name: c rows of the table, a parent rows, m parent rows taken.
  std::string keys = "SELECT " + std::string(column) + " AS k, 1 AS c, 0 AS a, 0 AS m FROM " + Named(child);
  for (const Parent& parent : parents) {
    const std::string head = " UNION ALL SELECT " + std::string(parent.key);
    const std::string from = " FROM " + Named(parent.table);
    if (parent.used_by == nullptr) {
      keys += head + ", 0, 1, 1" + from;
    } else {
      keys += head + ", 0, 1, 0" + from + head + ", 0, 0, 1" + from + " WHERE " + parent.key + " IN (SELECT " +
              parent.used_by + " FROM " + Named("Zcs114Tsm") + ")";
    }
  }
  // A row without a name matches no parent row.
  return "SELECT COALESCE(SUM(c), 0), COALESCE(SUM(CASE WHEN k IS NOT NULL AND a > 0 THEN c ELSE 0 END), 0), "
         "COALESCE(SUM(CASE WHEN k IS NOT NULL AND m > 0 THEN c ELSE 0 END), 0), "
         "COALESCE(SUM(CASE WHEN k IS NOT NULL THEN c * m ELSE 0 END), 0) FROM (SELECT k, SUM(c) AS c, SUM(a) AS a, "
         "SUM(m) AS m FROM (" +
         keys + ") u GROUP BY k) g";
}

}  // namespace

void Count_Held(account::Source table) {
  const std::optional<long long> rows = db::Count_Rows(account::Source_Name(table));
  if (rows) account::Held(table, *rows);
}

void Count_Held_Per_Parent(account::Source table) {
  const char* column = nullptr;
  std::vector<Parent> parents;
  switch (table) {
    case account::Source::Zcs401Zls:
      column = "ZlsTrm";
      parents.push_back({"Zcs1140Trm", "TrmNam", nullptr});
      if (!db::New_System_Source()) parents.push_back({"Zcs114Tsm", "TsmNam", nullptr});
      break;
    case account::Source::G2101SalLst:
      column = "TsaSal";
      parents.push_back({"O2101SalTab", "TslNam", "TsmSal"});
      break;
    case account::Source::O2108Tta:
      column = "TtaNum";
      parents.push_back({"O2100TastTab", "TttNam", "TsmTas"});
      break;
    default:
      return;
  }
  const std::vector<long long> counts = db::Counts(Census_Query(account::Source_Name(table), column, parents));
  if (counts.size() != 4) return;
  std::array<long long, account::kUnreadCount> unread{};
  unread[static_cast<std::size_t>(account::Unread::No_Parent)] = counts[0] - counts[1];
  unread[static_cast<std::size_t>(account::Unread::Parent_Left_Out)] = counts[1] - counts[2];
  account::Held_Per_Parent(table, counts[0], counts[3], unread);
}

}  // namespace wendro::counting
