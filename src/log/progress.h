#pragma once
// The progress line: while standard error is an interactive console, one
// line that rewrites itself with the run's phase and the records done (of
// the total, where it is known), a few times a second at most. Never shown
// when standard error goes to a file or a pipe.

#include <mutex>
#include <string>

namespace wendro::log::progress {

// Shows the line from now on when on and standard error is a console.
void Start(bool on);
bool Showing();

// Whether standard error is an interactive console, the progress line shown
// or not: there a refusal says more than its fixed line.
bool Interactive();

// A new phase; total < 0 when unknown.
void Phase(const char* name, long long total = -1);
// One more record done in the phase.
void Step();
// Records to be done again (a batch of target rows rolled back).
void Steps_Undone(long long steps);

// Blanks the line, so that a console message can follow on a line of its
// own; the next record done draws it again.
void Clear();

// A phase over with no other following yet (a connect): the line goes and
// stays away until the next phase, so that a message in between is not
// followed by the last phase's count again.
void End_Phase();

// Around every console message: Make_Room blanks the line and tells whether
// it was on the console; Resume draws it again below the message.
bool Make_Room();
void Resume();

// Replaces the line with the account's verdict line and where the account
// file is; account_path nullptr for an account file that was not written.
void Finish(const std::string& verdict_line, const char* account_path);

// Seconds the run has been waiting on one call to the server, from the
// watch on its own thread; 0 once the call returned. The line says so
// behind its count.
void Waiting(long long seconds);

// Held around every write to the console: the watch redraws the line from
// its own thread, and a message with the line blanked before it and drawn
// after it is one write to the others.
std::unique_lock<std::recursive_mutex> Hold_Console();

// Off again (tests).
void Reset_Progress();

}  // namespace wendro::log::progress
