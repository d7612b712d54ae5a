#pragma once
// Target columns of a record: each names its column in the target table and
// the record field that fills it. One list per table drives the insert, the
// update and the read-back of its rows.

#include <cstddef>
#include <span>
#include <string>

#include "db/record.h"
#include "db/statement.h"

namespace wendro::db {

struct Column {
  const char* name;
  int field;
};

// "A, B, C"
std::string Column_List(std::span<const Column> columns);
// "?, ?, ?"
std::string Markers(std::size_t n);
// "A = ?, B = ?"
std::string Assignments(std::span<const Column> columns);
// "INSERT INTO <table> (<columns>, <tenant columns>) VALUES (?, ...)": the
// columns' values, then the tenant code and number.
std::string Insert_Text(const char* table, std::span<const Column> columns, const char* const (&tenant)[2]);
// The columns' fields of record, each NULL when empty.
void Add_Columns(Params& params, const Record& record, std::span<const Column> columns);

}  // namespace wendro::db
