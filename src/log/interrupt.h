#pragma once
// Ctrl-C (SIGINT or SIGTERM; on Windows the console's Ctrl-C and Ctrl-Break):
// the signal only sets a flag, and the run looks at it between two records,
// where no statement is under way, to finish its account with what it knows
// and end. A second Ctrl-C, for a run that hangs in a statement and never
// comes to a poll, does not wait for one: the run's files are finished with
// what is known at that moment and the process ends with the first one's
// status.

namespace wendro::log {

// Installs the handler; finish is called at the next poll after a Ctrl-C
// and does not return. hurry is called on a second Ctrl-C, on a thread of
// its own while the run's thread may be inside a statement, and does not
// return either; without one a second Ctrl-C ends the process as the
// system ends it.
void Catch_Interrupt(void (*finish)(), void (*hurry)() = nullptr);

// Between two records: runs finish once a Ctrl-C has come.
void Poll_Interrupt();

// Whether a Ctrl-C has come (tests).
bool Interrupt_Pending();

// The run's files are finished once: by the run's own end, by finish or by
// hurry, whichever comes first. True for the first caller (and that caller
// again); a caller on any other thread is kept waiting here, as the first
// one ends the process.
bool Take_The_End();

// As a first Ctrl-C, from any thread: the next poll runs finish (the watch
// of a call that waits too long ends the run this way).
void Request_End();

// Take_The_End without waiting: false at once when another thread has it.
bool Try_Take_The_End();

// After the run's own end has taken it and written the files: no second
// Ctrl-C is waited for any more, and the thread that waited for one (on
// Linux) has ended before the process does.
void Release_Interrupt();

}  // namespace wendro::log
