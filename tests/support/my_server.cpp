/*
 * Runs a private MariaDB server in a temporary folder. The constructor makes the folder, hands it
 * to mysql, initializes the data, calls Start and creates the database; the first step that fails
 * fills error_ and ends the setup. Kill leaves the folder alone, so a later Start finds the
 * committed data again.
 */
#include "support/my_server.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "support/test_env.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace wendro::test {
namespace {

std::string Program(const std::string& name) {
  for (const char* dir : {"/usr/sbin/", "/usr/bin/"}) {
    if (fs::exists(std::string(dir) + name)) return std::string(dir) + name;
  }
  return "";
}

// mariadb-install-db and mariadbd get the same list, so the data folder is initialized under the
// settings the server runs with. --no-defaults must stay first: the MariaDB programs accept it
// only there.
std::vector<std::string> Server_Options(const std::string& dir) {
  return {"--no-defaults", "--datadir=" + dir + "/data", "--socket=" + dir + "/socket",
          "--pid-file=" + dir + "/server.pid", "--log-error=" + dir + "/server.log", "--tmpdir=" + dir,
          "--skip-networking", "--lower-case-table-names=1",
          "--sql-mode=STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_AUTO_CREATE_USER,NO_ENGINE_SUBSTITUTION",
          "--character-set-server=utf8mb4", "--collation-server=utf8mb4_bin", "--skip-log-bin",
          "--innodb-flush-log-at-trx-commit=1", "--innodb-buffer-pool-size=64M", "--skip-name-resolve"};
}

}  // namespace

std::string My_Server::Unavailable() {
  if (Program("mariadbd").empty() || Program("mariadb-install-db").empty()) return "no MariaDB server (mariadbd)";
  if (geteuid() != 0) return "not root: the test's own MariaDB server takes root over its socket";
  if (getpwnam("mysql") == nullptr) return "no user mysql to run the server";
  return "";
}

My_Server::My_Server() {
  static int servers = 0;
  // Not "_" + std::to_string(...): gcc 12 warns falsely (-Wrestrict) on a
  // literal joined to a temporary string.
  const std::string number = std::to_string(++servers);
  // Set before the first early return, so Dsn has its suffix even then: for the first server of
  // the process, Dsn("x") is "x_1".
  id_ = "_" + number;
  error_ = Unavailable();
  if (!error_.empty()) return;
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/wendro-myfault-XXXXXX";
  // mkdtemp writes the real name over the X characters in pattern. Until that has worked dir_
  // stays empty, which tells the destructor that there is no folder to remove.
  if (mkdtemp(pattern.data()) == nullptr) {
    error_ = "no folder for the server";
    return;
  }
  dir_ = pattern;
  const passwd* owner = getpwnam("mysql");
  // root made the folder, but the server runs as mysql and must write in it.
  if (chown(dir_.c_str(), owner->pw_uid, owner->pw_gid) != 0) {
    error_ = "cannot hand " + dir_ + " to mysql";
    return;
  }
  fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::replace);
  Run_Options options;
  options.user = "mysql";
  std::vector<std::string> args = Server_Options(dir_);
  // root logs in by its system user, so the mariadb calls here need no password.
  args.push_back("--auth-root-authentication-method=socket");
  args.push_back("--skip-test-db");
  const Bounded_Result made = Run_Bounded(Program("mariadb-install-db"), args, dir_, options, 120s);
  if (made.exit_code != 0 || made.timed_out) {
    error_ = "mariadb-install-db failed: " + made.console;
    return;
  }
  if (!Start()) return;
  const Bounded_Result created =
      Run_Bounded("/usr/bin/mariadb",
                  {"--no-defaults", "--socket=" + dir_ + "/socket", "-u", "root", "-e",
                   "CREATE DATABASE ZCSYSTEM CHARACTER SET utf8mb4 COLLATE utf8mb4_bin"},
                  dir_, {}, 60s);
  if (created.exit_code != 0) error_ = "no database ZCSYSTEM: " + created.console;
}

// The server must be gone before its folder is removed. With ec, a failed removal does not throw
// out of the destructor.
My_Server::~My_Server() {
  Kill();
  std::error_code ec;
  if (!dir_.empty()) fs::remove_all(dir_, ec);
}

bool My_Server::Start() {
  server_ = std::make_unique<Background_Program>();
  Run_Options options;
  options.user = "mysql";
  if (!server_->Start(Program("mariadbd"), Server_Options(dir_), dir_, options)) {
    error_ = "mariadbd did not start";
    return false;
  }
  // The wait ends when a query succeeds or the process is gone, so a server that dies on startup
  // does not use up the 60 seconds. The second Running() tells the two apart: a dead server leaves
  // running_ false.
  running_ = Poll_Until(
      [&] {
        return Run_Bounded("/usr/bin/mariadb", {"--no-defaults", "--socket=" + dir_ + "/socket", "-u", "root", "-e",
                                                "SELECT 1"},
                           dir_, {}, 10s)
                       .exit_code == 0 ||
               !server_->Running();
      },
      60s) &&
             server_->Running();
  if (!running_) error_ = "mariadbd did not answer: " + Read_File(dir_ + "/server.log");
  return running_;
}

void My_Server::Kill() {
  if (server_) server_->Kill();
  running_ = false;
}

std::string My_Server::Dsn_Section(const std::string& base) const {
  // In steps: gcc 12 warns falsely (-Wrestrict) on a literal plus a
  // temporary string.
  std::string section = "[";
  section += Dsn(base);
  return section + "]\nDriver=MariaDB Unicode\nSOCKET=" + dir_ +
         "/socket\nUID=root\nDATABASE=ZCSYSTEM\nCHARSET=latin1\nOPTION=2\n\n";
}

}  // namespace wendro::test
