#pragma once
// A program on a pseudo-terminal: its standard input, output and error are
// the terminal, as when an operator runs it at a console. The test reads what
// the terminal shows and types keys.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace wendro::test {

class Terminal_Program {
 public:
  Terminal_Program() = default;
  Terminal_Program(const Terminal_Program&) = delete;
  Terminal_Program& operator=(const Terminal_Program&) = delete;
  ~Terminal_Program();  // a program still running is killed

  // extra_env entries are NAME=VALUE.
  bool Start(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
             const std::vector<std::string>& extra_env = {});
  // Reads until the terminal has shown text (after what earlier waits saw);
  // false after timeout or at the program's end without it.
  bool Wait_For(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(20));
  void Type(const std::string& keys);
  // Reads to the program's end; its exit code (0 to 255, 128 + signal).
  int Finish(std::chrono::milliseconds timeout = std::chrono::seconds(60));

  const std::string& Shown() const { return shown_; }

 private:
  bool Read_Some(std::chrono::milliseconds timeout);
  pid_t pid_ = -1;
  int master_ = -1;
  std::string shown_;
  std::size_t seen_ = 0;
};

}  // namespace wendro::test
