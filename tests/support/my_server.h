#pragma once
// A throwaway MariaDB server of one test's own, which the test may kill and
// start again without touching the servers that the other tests share. It
// listens only on a unix socket in a folder of its own, flushes its log at
// every commit (the server's default durability: a commit it acknowledged
// survives a kill), and takes root over the socket (tests run as root).

#include <memory>
#include <string>

#include "support/tool_process.h"

namespace wendro::test {

class My_Server {
 public:
  // Why no server can be made on this machine; empty when one can.
  static std::string Unavailable();

  My_Server();   // a new server with an empty database ZCSYSTEM, started; Error() says what failed
  ~My_Server();  // killed, its folder removed
  My_Server(const My_Server&) = delete;
  My_Server& operator=(const My_Server&) = delete;

  bool Start();
  // The server process is killed (SIGKILL by its pid): open connections break.
  void Kill();
  bool Running() const { return running_; }
  const std::string& Error() const { return error_; }

  // A data-source name of this server's own (the driver manager keeps the
  // entries it has read for a while).
  std::string Dsn(const std::string& base) const { return base + id_; }
  // An odbc.ini section named Dsn(base) for the database ZCSYSTEM, set up as
  // the README's (8-bit texts as latin1, found rows).
  std::string Dsn_Section(const std::string& base) const;

 private:
  std::string id_;
  std::string dir_;
  std::string error_;
  bool running_ = false;
  std::unique_ptr<Background_Program> server_;
};

}  // namespace wendro::test
