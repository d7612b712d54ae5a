#pragma once
// Questions the run asks of a connection beside the migration's own
// statements: how many rows a source table holds, what the server says of
// the connection, which result columns are numeric. They run on statements
// of their own and never write to the run log: an answer that cannot be had
// is simply not known.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wendro::db {

// The rows of table (a name without schema; the schema follows the source
// as the export's statements do); none when the count failed.
std::optional<long long> Count_Rows(std::string_view table);

// The columns of the first row of query as numbers; empty when the query
// failed, gave no row, or a column holds no whole number.
std::vector<long long> Counts(std::string_view query);

// The first column of the first row of query as text; none when the query
// failed or gave no row.
std::optional<std::string> Quiet_Text(std::string_view query);

// For each result column of query, whether the driver describes it as a
// number; empty when the query could not be run. The query is run: it should
// find no row ("... WHERE 1 = 0").
std::vector<bool> Numeric_Columns(std::string_view query);

// Whether an SQL type (SQL_INTEGER, ...) is a number.
bool Is_Numeric_Type(long type);

// For each result column of query, the SQL type the driver describes it by
// (SQL_UNKNOWN_TYPE where it cannot tell); empty when the query could not be
// run. Like Numeric_Columns, the query is run.
std::vector<short> Column_Types(std::string_view query);

}  // namespace wendro::db
