#pragma once
// The terminal migration: terminals with their card readers.

namespace wendro::terminals {

// Writes Device.dat from the source. 0, or 90 when the file cannot be created.
[[nodiscard]] int Export_Trm();

class Grid_Search;

// Brings Device.dat into the target, the items without a page placed by the
// run's grid search. 0, or 90 when the file cannot be opened.
[[nodiscard]] int Import_Trm(Grid_Search& grid);

// Empties the source's Zcs1140Com, as the rules want for a SQL Server
// source, without losing it: every row first goes into a file of its own in
// the log folder, one transfer line per row, and the delete runs only once
// every row is in that file whole. 0 when the rows were saved and deleted;
// otherwise the delete's error number, or -1 when the rows could not be
// saved (nothing deleted then).
int Clear_Source_Communication();

}  // namespace wendro::terminals
