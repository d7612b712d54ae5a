#pragma once
// Programs run with a time bound, in the background or to their end: the
// tests that stop a server under a running tool, or that must not hang.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/test_env.h"

namespace wendro::test {

struct Run_Options {
  std::vector<std::string> extra_env;  // NAME=VALUE
  // As root: the program runs without the capability that overrides file
  // permissions (CAP_DAC_OVERRIDE), so a folder without write permission
  // really cannot be written; reading and searching stay allowed.
  bool keep_file_permissions = false;
  // As root: the program runs as this user (the server's own commands).
  std::string user;
};

// Whether keep_file_permissions makes a folder without write permission
// unwritable here; false names the reason in why.
bool File_Permissions_Enforceable(std::string& why);

// A program running in the background; its console (standard output and
// standard error together) goes to a file.
class Background_Program {
 public:
  Background_Program() = default;
  Background_Program(const Background_Program&) = delete;
  Background_Program& operator=(const Background_Program&) = delete;
  ~Background_Program();  // a program still running is killed

  bool Start(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
             const Run_Options& options = {});
  bool Running();
  // Waits for the end; after timeout the program (and every process it
  // started) is killed and false returned.
  bool Wait_For(std::chrono::milliseconds timeout);
  void Kill();
  // Sends signal to the program alone (a Ctrl-C is SIGINT).
  void Signal(int signal);

  int Exit_Code() const { return exit_code_; }  // 0 to 255, 128 + signal number
  std::string Console() const;
  double Seconds() const;  // from the start to the end (or now)

 private:
  void Reap(int status);
  pid_t pid_ = -1;
  int exit_code_ = -1;
  std::string console_path_;
  std::chrono::steady_clock::time_point started_{};
  std::chrono::steady_clock::time_point ended_{};
};

struct Bounded_Result {
  int exit_code = -1;
  std::string console;
  bool timed_out = false;
  double seconds = 0;
};

Bounded_Result Run_Bounded(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                           const Run_Options& options, std::chrono::milliseconds timeout);
Bounded_Result Run_Wendro_Bounded(const Tool_Root& root, const std::vector<std::string>& args,
                                  const Run_Options& options = {},
                                  std::chrono::milliseconds timeout = std::chrono::seconds(60));

void Sleep_For(std::chrono::milliseconds duration);

// Whether condition holds within timeout, tried every few milliseconds.
template <typename Condition>
bool Poll_Until(Condition&& condition, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    Sleep_For(std::chrono::milliseconds(5));
  }
}

}  // namespace wendro::test
