#pragma once
// A throwaway PostgreSQL server of one test's own, which the test may stop
// and start again without touching the server that the other tests share.
// It listens only on a unix socket in a folder of its own (no network
// address) and trusts every connection that can reach that folder: the
// folder is open to its owner (the user postgres when root) alone.

#include <string>
#include <vector>

namespace wendro::test {

class Pg_Cluster {
 public:
  // Why no cluster can be made on this machine; empty when one can.
  static std::string Unavailable();

  Pg_Cluster();   // a new cluster, started; Error() says what failed
  ~Pg_Cluster();  // stopped at once, its folder removed
  Pg_Cluster(const Pg_Cluster&) = delete;
  Pg_Cluster& operator=(const Pg_Cluster&) = delete;

  bool Start();
  // The server ends at once, as when it is killed: open connections break.
  bool Stop_Immediately();
  bool Running() const { return running_; }
  const std::string& Error() const { return error_; }

  const std::string& Socket_Dir() const { return dir_; }
  // A data-source name of this cluster's own: the driver manager keeps the
  // entries it has read for a while, so a name must not come back in this
  // process pointing elsewhere.
  std::string Dsn(const std::string& base) const { return base + id_; }
  // An odbc.ini section named Dsn(base) for a database of this cluster, set
  // up as the tests' shared data sources are (schema zcsystem first, 8-bit
  // texts as WIN1252).
  std::string Dsn_Section(const std::string& base, const std::string& database) const;

 private:
  bool Run_Server_Command(const std::vector<std::string>& args, const std::string& what);
  std::string bin_;
  std::string id_;
  std::string dir_;
  std::string error_;
  bool running_ = false;
};

// An odbc.ini of the test's own: the data sources of the test process and
// further sections. While it lives, the test process's own connections read
// it as well; Env() hands it to the tool.
class Scoped_Odbc_Ini {
 public:
  explicit Scoped_Odbc_Ini(const std::string& sections);
  ~Scoped_Odbc_Ini();
  Scoped_Odbc_Ini(const Scoped_Odbc_Ini&) = delete;
  Scoped_Odbc_Ini& operator=(const Scoped_Odbc_Ini&) = delete;
  const std::string& Path() const { return path_; }
  std::string Env() const { return "ODBCINI=" + path_; }

 private:
  std::string path_;
  std::string previous_;
};

}  // namespace wendro::test
