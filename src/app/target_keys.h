#pragma once
// The unique keys a second run relies on. Before the imports the run asks
// the target's catalog for each target table's unique keys: a table without
// the key its rows have takes every row of a second run once more (a
// repeated insert does not fail), so each such table is named in the run
// log and the account, with what a second run would do to it. The facts
// found also tell the comparison of refused inserts which columns are
// numeric.

namespace wendro::app {

void Check_Target_Keys();

}  // namespace wendro::app
