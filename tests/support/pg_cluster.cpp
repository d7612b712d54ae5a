/*
 * Runs a private PostgreSQL server in a temporary folder and points ODBC at it. The constructor
 * finds the server programs, makes the folder, runs initdb and calls Start; these and the stop go
 * through Run_Server_Command, which fills error_ on failure. Dsn_Section describes the cluster as
 * ini text, which Scoped_Odbc_Ini can put into a file that ODBCINI names for as long as the object
 * lives.
 */
#include "support/pg_cluster.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

#include "support/test_env.h"
#include "support/tool_process.h"

namespace fs = std::filesystem;

namespace wendro::test {
namespace {

constexpr int kPort = 5432;  // names the socket file only: the folder is the cluster's own

// The newest server installed, as Debian lays it out.
std::string Server_Bin() {
  std::vector<fs::path> found;
  std::error_code ec;
  // With ec, a missing folder gives an empty loop instead of an exception, and the result is then
  // the empty string.
  for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec)) {
    const fs::path bin = entry.path() / "bin";
    if (fs::exists(bin / "initdb") && fs::exists(bin / "pg_ctl")) found.push_back(bin);
  }
  if (found.empty()) return "";
  // Compares the version folders as numbers: 9.6 counts as 9 and sorts before 15, while as text it
  // would come last and be taken for the newest.
  std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
    return std::atoi(a.parent_path().filename().c_str()) < std::atoi(b.parent_path().filename().c_str());
  });
  return found.back().string();
}

// The server refuses to run as root.
std::string Owner() { return geteuid() == 0 ? "postgres" : ""; }

}  // namespace

std::string Pg_Cluster::Unavailable() {
  if (Server_Bin().empty()) return "no PostgreSQL server under /usr/lib/postgresql";
  if (geteuid() == 0 && getpwnam("postgres") == nullptr) return "no user postgres to run the server";
  return "";
}

Pg_Cluster::Pg_Cluster() : bin_(Server_Bin()) {
  static int clusters = 0;
  // Not "_" + std::to_string(...): gcc 12 warns falsely (-Wrestrict) on a
  // literal joined to a temporary string.
  const std::string number = std::to_string(++clusters);
  id_ = "_" + number;
  const std::string why = Unavailable();
  if (!why.empty()) {
    error_ = why;
    return;
  }
  // Not below the test folder: the server's owner must reach its folder,
  // and the test folder is open to root alone.
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/wendro-pgfault-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    error_ = "no folder for the cluster";
    return;
  }
  dir_ = pattern;
  // Only root has to give the folder away; for another user the server runs as that user, who owns
  // it already. Unavailable has made sure that postgres exists.
  if (const passwd* owner = geteuid() == 0 ? getpwnam("postgres") : nullptr) {
    if (chown(dir_.c_str(), owner->pw_uid, owner->pw_gid) != 0) {
      error_ = "cannot hand " + dir_ + " to postgres";
      return;
    }
  }
  fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::replace);
  // -U names the database superuser whatever system user runs initdb, so the Username=postgres of
  // Dsn_Section fits in both cases.
  if (!Run_Server_Command({bin_ + "/initdb", "-D", dir_ + "/data", "-U", "postgres", "--auth=trust", "-E", "UTF8",
                           "--locale=C.UTF-8", "--no-sync"},
                          "initdb")) {
    return;
  }
  Start();
}

Pg_Cluster::~Pg_Cluster() {
  if (running_) Stop_Immediately();
  std::error_code ec;
  if (!dir_.empty()) fs::remove_all(dir_, ec);
}

// args[0] is the program, so args must not be empty. On failure error_ takes the exit code, the
// output and, once a start has written one, the server log; on success error_ is left as it was.
bool Pg_Cluster::Run_Server_Command(const std::vector<std::string>& args, const std::string& what) {
  Run_Options options;
  options.user = Owner();
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  const Bounded_Result result = Run_Bounded(args[0], rest, dir_, options, std::chrono::seconds(60));
  if (result.exit_code == 0 && !result.timed_out) return true;
  error_ = what + " failed (" + std::to_string(result.exit_code) + "): " + result.console;
  if (File_Exists(dir_ + "/server.log")) error_ += "\nserver log:\n" + Read_File(dir_ + "/server.log");
  return false;
}

bool Pg_Cluster::Start() {
  // Durability does not matter here, but a commit the tool was told about
  // must survive an immediate stop: synchronous commit stays on.
  const std::string server_options = "-c listen_addresses='' -k " + dir_ + " -p " + std::to_string(kPort) +
                                     " -c fsync=off -c full_page_writes=off";
  running_ = Run_Server_Command(
      {bin_ + "/pg_ctl", "-D", dir_ + "/data", "-l", dir_ + "/server.log", "-o", server_options, "-w", "-t", "60",
       "start"},
      "pg_ctl start");
  return running_;
}

// An immediate stop skips the shutdown checkpoint, so the next Start recovers from the write-ahead
// log. If the stop fails, running_ stays true and the destructor tries again.
bool Pg_Cluster::Stop_Immediately() {
  const bool stopped =
      Run_Server_Command({bin_ + "/pg_ctl", "-D", dir_ + "/data", "-m", "immediate", "-w", "-t", "60", "stop"},
                         "pg_ctl stop");
  if (stopped) running_ = false;
  return stopped;
}

std::string Pg_Cluster::Dsn_Section(const std::string& base, const std::string& database) const {
  std::ostringstream out;
  out << "[" << Dsn(base) << "]\n"
      << "Driver=PostgreSQL ANSI\n"
      << "Servername=" << dir_ << "\n"
      << "Port=" << kPort << "\n"
      << "Database=" << database << "\n"
      << "Username=postgres\n"
      << "ConnSettings=SET search_path TO zcsystem, public; SET client_encoding TO 'WIN1252'\n"
      << "CommLog=0\nDebug=0\n\n";
  return out.str();
}

Scoped_Odbc_Ini::Scoped_Odbc_Ini(const std::string& sections) {
  static int counter = 0;
  const std::string own = Test_Dir() + "/odbc.ini";
  path_ = Test_Dir() + "/odbc-own-" + std::to_string(++counter) + ".ini";
  // Builds on the test folder's odbc.ini, not on the file ODBCINI names now: a nested object does
  // not take over the sections of the outer one.
  Write_File(path_, Read_File(own) + "\n" + sections);
  const char* current = std::getenv("ODBCINI");
  // When ODBCINI was not set, the destructor sets it to the test folder's odbc.ini instead of
  // unsetting it. Nested objects must end in reverse order to restore the right value.
  previous_ = current != nullptr ? current : own;
  setenv("ODBCINI", path_.c_str(), 1);
}

Scoped_Odbc_Ini::~Scoped_Odbc_Ini() { setenv("ODBCINI", previous_.c_str(), 1); }

}  // namespace wendro::test
