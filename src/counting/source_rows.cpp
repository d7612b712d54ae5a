#include "counting/source_rows.h"

#include <optional>

#include "db/census.h"

namespace wendro::counting {

void Count_Held(log::account::Source table) {
  const std::optional<long long> rows = db::Count_Rows(log::account::Source_Name(table));
  if (rows) log::account::Held(table, *rows);
}

}  // namespace wendro::counting
