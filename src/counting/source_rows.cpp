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

// A table whose rows name the rows of a table read per parent row: its
// name and key column.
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

// The parent rows the export takes, as a list of their keys.
std::string Taken_Keys(const Parent& parent) {
  std::string text = "SELECT " + std::string(parent.key) + " FROM " + Named(parent.table);
  if (parent.used_by != nullptr) {
    text += " WHERE " + std::string(parent.key) + " IN (SELECT " + parent.used_by + " FROM " + Named("Zcs114Tsm") + ")";
  }
  return text;
}

// One query, one row: the rows held; those a parent row names; those a
// taken parent row names; and per parent table the reads its cursors are
// to make, a row once for each taken parent row that names it. A row and
// its parent are matched by the server's own comparison, as the per-parent
// cursors match them.
std::string Census_Query(std::string_view child, std::string_view column, const std::vector<Parent>& parents) {
  const std::string rows = "SELECT COUNT(*) FROM " + Named(child);
  std::string named;
  std::string taken;
  std::string reads;
  for (const Parent& parent : parents) {
    const std::string separator = named.empty() ? " WHERE " : " OR ";
    named += separator + std::string(column) + " IN (SELECT " + parent.key + " FROM " + Named(parent.table) + ")";
    taken += separator + std::string(column) + " IN (" + Taken_Keys(parent) + ")";
    reads += ", (SELECT COUNT(*) FROM " + Named(child) + " c JOIN (" + Taken_Keys(parent) + ") p ON c." +
             std::string(column) + " = p." + parent.key + ")";
  }
  return "SELECT (" + rows + "), (" + rows + named + "), (" + rows + taken + ")" + reads;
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
  if (counts.size() != 3 + parents.size()) return;
  long long due = 0;
  for (std::size_t i = 3; i < counts.size(); ++i) due += counts[i];
  std::array<long long, account::kUnreadCount> unread{};
  unread[static_cast<std::size_t>(account::Unread::No_Parent)] = counts[0] - counts[1];
  unread[static_cast<std::size_t>(account::Unread::Parent_Left_Out)] = counts[1] - counts[2];
  account::Held_Per_Parent(table, counts[0], due, unread);
}

}  // namespace wendro::counting
