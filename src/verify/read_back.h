#pragma once
// The read-back check: after the imports, every row the run inserted or
// updated is read back from the target by its key's bytes as written, and
// the server's own comparison says which rows that key finds. The writes that
// land on one row of a table under a unique key make its expected state
// together, in order; in the tables without one, one row satisfies one write.
// Rows missing, values differing and rows beyond the run's go into the run's
// account; the target stays as it is.
//
// The check keeps no record in memory beyond the writes of one balance or
// keyboard table: it reads the transfer files again and rebuilds each row
// from its line and the few values the import worked out beside it (grid
// position, Uvw number, tenant), which the account's journal holds. What it
// gathers over a whole table (which writes landed on one row) goes through
// sorts in a temporary file, so that its memory does not grow with the
// installation; a temporary file that fails stops the check, which says so.

namespace wendro::verify {

void Check_Written_Rows();

}  // namespace wendro::verify
