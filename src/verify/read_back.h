#pragma once
// The read-back check: after the imports, every row the run inserted or
// updated is read back from the target by its key (the rows written once per
// tenant once per tenant) and every column the run wrote is compared with
// what the target holds. Rows missing and values differing go into the
// run's account; the target stays as it is.
//
// The check keeps no record in memory: it reads the transfer files again
// and rebuilds each row from its line and the few values the import worked
// out beside it (grid position, Uvw number, tenant), which the account's
// journal holds.

namespace wendro::verify {

void Check_Written_Rows();

}  // namespace wendro::verify
