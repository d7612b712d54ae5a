/*
 * Builds SQL text and parameters from one column list, always in its order, so that names, markers
 * and values line up.
 */
#include "db/columns.h"

namespace wendro::db {

std::string Column_List(std::span<const Column> columns) {
  std::string list;
  for (const Column& c : columns) {
    if (!list.empty()) list += ", ";
    list += c.name;
  }
  return list;
}

std::string Select_Text(std::span<const Column> columns, std::initializer_list<std::size_t> groups,
                        std::string_view tail) {
  std::string text = "SELECT  ";
  const std::size_t* group = groups.begin();
  std::size_t in_group = 0;
  for (std::size_t k = 0; k < columns.size(); ++k) {
    if (k > 0) {
      text += ",";
      // The group is full, so a second blank goes in. With groups {3, 2}, the fourth column starts
      // a new group and the sixth the next, as the last number stays in force. groups must not be
      // empty once there are two columns.
      if (in_group == *group) {
        text += " ";
        in_group = 0;
        if (group + 1 != groups.end()) ++group;
      }
      text += " ";
    }
    text += columns[k].name;
    ++in_group;
  }
  text += tail;
  return text;
}

std::string Markers(std::size_t n) {
  std::string markers;
  for (std::size_t i = 0; i < n; ++i) markers += i == 0 ? "?" : ", ?";
  return markers;
}

std::string Assignments(std::span<const Column> columns) {
  std::string list;
  for (const Column& c : columns) {
    if (!list.empty()) list += ", ";
    list += std::string(c.name) + " = ?";
  }
  return list;
}

std::string Insert_Text(const char* table, std::span<const Column> columns, const char* const (&tenant)[2]) {
  return std::string("INSERT INTO ") + table + " (" + Column_List(columns) + ", " + tenant[0] + ", " + tenant[1] +
         ") VALUES (" + Markers(columns.size() + 2) + ")";
}

void Add_Columns(Params& params, const Record& record, std::span<const Column> columns) {
  // The values go in by list order, so the statement's markers must come from the same columns.
  for (const Column& c : columns) params.Add_Text_Or_Null(record.View(c.field));
}

}  // namespace wendro::db
