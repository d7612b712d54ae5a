#pragma once
// Ctrl-C (SIGINT or SIGTERM; on Windows the console's Ctrl-C and Ctrl-Break):
// the signal only sets a flag, and the run looks at it between two records,
// where no statement is under way, to finish its account with what it knows
// and end. A second Ctrl-C ends the process at once, for a run that hangs in
// a statement.

namespace wendro::log {

// Installs the handler; finish is called at the next poll after a Ctrl-C
// and does not return.
void Catch_Interrupt(void (*finish)());

// Between two records: runs finish once a Ctrl-C has come.
void Poll_Interrupt();

// Whether a Ctrl-C has come (tests).
bool Interrupt_Pending();

}  // namespace wendro::log
