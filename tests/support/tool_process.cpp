/*
 * Runs a program in a forked child whose output goes to a file, while the parent polls, signals or
 * kills it. Start sets pid_, which stays positive until the child's wait status has been
 * collected; Running and Kill collect it and pass it to Reap, which fixes the exit code and end
 * time. Run_Bounded chains start, wait and readout into one call, and the permission probe uses
 * that to try a real write under reduced rights.
 */
#include "support/tool_process.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace wendro::test {
namespace {

// In the child, before exec: the process's own rights. Exits with 125 when
// they cannot be set, so that a test never runs with rights it did not ask
// for.
void Apply_Rights(const Run_Options& options) {
  // Without root both options are silently ignored and the program keeps the rights of the test
  // process.
  if (geteuid() != 0) return;
  if (options.keep_file_permissions) {
    // Root's rights after exec come from the bounding set; without these
    // two, permission bits hold for root too.
    if (prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0) _exit(125);
    if (prctl(PR_CAPBSET_DROP, CAP_FOWNER, 0, 0, 0) != 0) _exit(125);
  }
  // Switching user comes after the drops above, because leaving root gives up the capability that
  // PR_CAPBSET_DROP needs.
  if (!options.user.empty()) {
    const passwd* user = getpwnam(options.user.c_str());
    if (user == nullptr) _exit(125);
    // The user ID goes last: once it is no longer root, the process may not change its groups.
    if (setgroups(0, nullptr) != 0 || setgid(user->pw_gid) != 0 || setuid(user->pw_uid) != 0) _exit(125);
  }
}

}  // namespace

void Sleep_For(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

Background_Program::~Background_Program() { Kill(); }

bool Background_Program::Start(const std::string& program, const std::vector<std::string>& args,
                               const std::string& dir, const Run_Options& options) {
  static int counter = 0;
  console_path_ = Test_Dir() + "/console-" + std::to_string(getpid()) + "-" + std::to_string(++counter) + ".txt";
  const int console = open(console_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (console < 0) return false;
  // Everything the child needs is built before fork.
  std::vector<std::string> env = options.extra_env;
  // The pointers borrow from program and args, which outlive the execv call in the child's copy of
  // memory.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  started_ = std::chrono::steady_clock::now();
  exit_code_ = -1;
  pid_ = fork();
  if (pid_ == 0) {
    setpgid(0, 0);  // its own process group, so that a kill reaches its children too
    const int null_in = open("/dev/null", O_RDONLY);
    dup2(null_in, 0);
    dup2(console, 1);
    dup2(console, 2);
    if (chdir(dir.c_str()) != 0) _exit(126);
    // putenv stores the pointer itself, so env must stay alive until execv has copied the strings.
    for (std::string& e : env) putenv(e.data());
    Apply_Rights(options);
    execv(program.c_str(), argv.data());
    // _exit skips the exit handlers and stdio buffers inherited from the test process, which exit
    // would run and flush in the child as well.
    _exit(127);
  }
  close(console);
  if (pid_ < 0) return false;
  // Set on both sides of the fork, so the group exists whichever process runs first.
  setpgid(pid_, pid_);
  return true;
}

void Background_Program::Reap(int status) {
  // A program returning 3 gives 3; one ended by SIGKILL (9) gives 137.
  exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  ended_ = std::chrono::steady_clock::now();
  pid_ = -1;
}

bool Background_Program::Running() {
  if (pid_ <= 0) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    Reap(status);
    return false;
  }
  return true;
}

bool Background_Program::Wait_For(std::chrono::milliseconds timeout) {
  if (Poll_Until([this] { return !Running(); }, timeout)) return true;
  Kill();
  return false;
}

void Background_Program::Signal(int signal) {
  if (pid_ > 0) kill(pid_, signal);
}

void Background_Program::Kill() {
  if (pid_ <= 0) return;
  // The negative number addresses the whole process group.
  kill(-pid_, SIGKILL);
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  Reap(status);
}

std::string Background_Program::Console() const { return File_Exists(console_path_) ? Read_File(console_path_) : ""; }

double Background_Program::Seconds() const {
  const auto end = pid_ > 0 ? std::chrono::steady_clock::now() : ended_;
  return std::chrono::duration<double>(end - started_).count();
}

Bounded_Result Run_Bounded(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                           const Run_Options& options, std::chrono::milliseconds timeout) {
  Bounded_Result result;
  Background_Program run;
  if (!run.Start(program, args, dir, options)) return result;
  // The wait must precede the readouts, since the exit code and end time are set on reaping.
  result.timed_out = !run.Wait_For(timeout);
  result.exit_code = run.Exit_Code();
  result.console = run.Console();
  result.seconds = run.Seconds();
  return result;
}

Bounded_Result Run_Wendro_Bounded(const Tool_Root& root, const std::vector<std::string>& args,
                                  const Run_Options& options, std::chrono::milliseconds timeout) {
  return Run_Bounded(WENDRO_EXE, args, root.Work(), options, timeout);
}

bool File_Permissions_Enforceable(std::string& why) {
  const std::string dir = Test_Dir() + "/permission-probe";
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  Run_Options options;
  options.keep_file_permissions = true;
  const Bounded_Result probe =
      Run_Bounded("/bin/sh", {"-c", ": > probe"}, dir, options, std::chrono::seconds(10));
  const bool written = fs::exists(dir + "/probe");
  // Without the write bit, a user other than root could not delete a file inside.
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(dir, ec);
  // Tested first: with 125 the shell never ran, so a missing file proves nothing.
  if (probe.exit_code == 125) {
    why = "the capability to override file permissions cannot be dropped here";
    return false;
  }
  if (written) {
    why = "this user writes into a folder without write permission";
    return false;
  }
  return true;
}

}  // namespace wendro::test
