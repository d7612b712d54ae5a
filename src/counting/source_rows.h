#pragma once
// The rows a source table holds, counted into the run's account before the
// export reads it: the first link of the account's chain of counts; and the
// rows its cursor reads, counted as they come.

#include "db/statement.h"
#include "log/account.h"

namespace wendro::counting {

// A failed count leaves the table uncounted in the account.
void Count_Held(log::account::Source table);

// A table the export reads per parent row (readers, positions, keys): the
// rows it holds, the reads its cursors are to make, and the rows they never
// reach by rule, in one count query taken before the parent rows are read.
// A failed count leaves the table uncounted.
void Count_Held_Per_Parent(log::account::Source table);

// Fetches the rows of a cursor one by one, each counted as read and handed
// to each; a cursor that ends on a failure instead of its last row is
// counted as broken. The status of the last fetch.
template <typename Fetch, typename Each>
int Read_Rows(log::account::Source table, Fetch&& fetch, Each&& each) {
  int status = db::kSuccess;
  while ((status = fetch()) == db::kSuccess) {
    log::account::Read(table);
    each();
  }
  if (status != db::kNoData) log::account::Cursor_Broken(table);
  return status;
}

}  // namespace wendro::counting
