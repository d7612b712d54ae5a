/*
 * Drives a child program through a pseudo-terminal. Start forks it; Wait_For and Finish pull its
 * output through Read_Some into shown_, where seen_ marks how far earlier waits have matched.
 * Output is collected only during those two calls, so Shown() is no newer than the last of them.
 * Finish reaps the child and resets pid_, after which the destructor has only the terminal to
 * close.
 */
#include "support/terminal.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace wendro::test {

Terminal_Program::~Terminal_Program() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

bool Terminal_Program::Start(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                             const std::vector<std::string>& extra_env) {
  // The child gets the terminal's other end as its standard input, output and error; master_ is
  // the end the test reads and writes.
  pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    // putenv keeps the pointer itself. The strings live in the child's copy of the caller's
    // memory, which lasts until execv.
    for (const std::string& e : extra_env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only when execv failed. _exit leaves out the exit handlers and buffered output
    // copied from the test process.
    _exit(127);
  }
  return true;
}

// False at the program's end (the terminal's reads fail once it is closed)
// or when nothing came within timeout.
bool Terminal_Program::Read_Some(std::chrono::milliseconds timeout) {
  pollfd ready{master_, POLLIN, 0};
  if (poll(&ready, 1, static_cast<int>(timeout.count())) <= 0) return false;
  char buf[4096];
  const ssize_t n = read(master_, buf, sizeof buf);
  if (n <= 0) return false;
  shown_.append(buf, static_cast<std::size_t>(n));
  return true;
}

bool Terminal_Program::Wait_For(const std::string& text, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Searches all text from seen_ again, so a text that arrives split over two reads is still
    // found. A match of 4 characters at position 10 moves seen_ to 14, and the same output cannot
    // satisfy the next wait.
    const std::size_t at = shown_.find(text, seen_);
    if (at != std::string::npos) {
      seen_ = at + text.size();
      return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !Read_Some(left)) return false;
  }
}

// Nothing is added to keys, so an Enter must be part of them.
void Terminal_Program::Type(const std::string& keys) {
  const ssize_t written = write(master_, keys.data(), keys.size());
  (void)written;
}

int Terminal_Program::Finish(std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !Read_Some(left)) break;
  }
  const bool timed_out = std::chrono::steady_clock::now() >= end;
  if (pid_ <= 0) return -1;
  int status = 0;
  if (timed_out) kill(pid_, SIGKILL);
  waitpid(pid_, &status, 0);
  pid_ = -1;
  // An exit with 3 gives 3; an end by signal 9 gives 128 + 9 = 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace wendro::test
