#pragma once
// The ODBC connection of the session in use (session.h), its diagnostics and
// the switches that follow the data source it reaches. The tool holds one
// connection at a time.

#include <string>
#include <vector>

#include "db/odbc.h"

namespace wendro::db {

inline constexpr const char* kNewSystemDsn = "QUORVALIS_ZC";
inline constexpr std::size_t kMaxDsnLength = 40;
inline constexpr std::size_t kMaxDbSystemLength = 40;

// Connects to the data source by name; the name is upper-cased in place.
// 0 connected, -1 failed (console line printed).
[[nodiscard]] int Connect_Dsn(char* dsn);

// 0 connected, -1 failed.
[[nodiscard]] int Connect_Odbc(const char* user, const char* password, const char* dsn);

// Always 0.
[[nodiscard]] int Disconnect_Odbc();

// Why the last connect failed, for the account: the driver's SQL state and
// message (the password masked), or the tool's own reason when it refused a
// connection the driver made (that reason is in the run log as well). Empty
// after a connect that succeeded, and where the driver gave no record.
struct Connect_Failure {
  std::string text;  // in the installation's code page
  bool refused = false;
};
const Connect_Failure& Last_Connect_Failure();

// What the last Connect_Dsn found in the credentials file that a login may
// fail on: the file missing, no LOGIN or PASS record in it, a value that
// deciphers to control bytes. One line each, in the installation's code
// page; none for the new system's data source, which reads no file.
const std::vector<std::string>& Credential_Findings();

// With this on, a connection to PostgreSQL is made again without psqlODBC's
// statement-level rollback (Protocol=7.4-1), which costs a savepoint round
// trip per statement inside a transaction. Batched imports need no
// savepoints: a failed statement makes them write the batch again.
void Set_Statement_Rollback_Off(bool off);

// The diagnostic records of a handle, read into the shared area: the
// first record's state and native code, which classify the failure, and
// every record's message at its full length, the first one's first and
// each further one behind it ("; "), on one line.
struct Diagnostics {
  char sql_state[256];
  SQLINTEGER native;
  std::string message;
};
void Read_Diagnostics(SQLSMALLINT handle_type, SQLHANDLE handle);
const Diagnostics& Last_Diagnostics();
// A failure the tool itself finds in a statement, reported like a driver's.
void Set_Diagnostics(const char* sql_state, const char* message);

// Whether the diagnostics report a connection that is gone.
bool Is_Connection_Lost(const Diagnostics& diagnostics);

// What ODBC tells of the open connection: driver and server with their
// versions, and a warning when the server names a character set for the
// connection that does not carry the installation's code page.
struct Connection_Facts {
  std::string driver;
  std::string server;
  std::string warning;
  std::string mismatched_charset;  // the character set the warning names; empty when none
};
Connection_Facts Describe_Connection();

// Whether the open connection's character set was found not to carry the
// code page (by Describe_Connection): every byte above 127 written through
// it reaches the server as another character.
bool Charset_Mismatched();

// The server behind the open connection, as far as the tool tells servers
// apart (SQL_DBMS_NAME).
enum class Server { Other, Sqlite, Postgres, Mariadb };
Server Connected_Server();

// One import per target at a time: a lock on the target server that ends
// with the connection, so a run that dies leaves none behind. Taken without
// waiting; a lock another session holds is Held. Unsupported: the server has
// no such lock the tool can take.
enum class Target_Lock { Taken, Held, Failed, Unsupported };
Target_Lock Lock_Target();

// Seconds a login and each statement may take on the session's connections
// (0: no limit), from its settings. Drivers that do not honour one of them
// wait as before: README, servers.
unsigned long Timeout();
// Gives a statement handle the statement timeout; called where each one is
// allocated.
void Apply_Timeout(SQLHSTMT statement);
// Whether the diagnostics report a statement that ran out of its time: ODBC's
// timeout states, and PostgreSQL's cancel by statement timeout (psqlODBC
// enforces the attribute there).
bool Is_Timeout(const Diagnostics& diagnostics);

// Whether a statement on the current connection failed because its link was
// gone; cleared by the next connect.
bool Connection_Lost();

// Whether the link went in a call that had waited the statement timeout
// out: MariaDB's connector ends such a call by dropping the connection, so
// every record lost with it is lost to the timeout.
bool Connection_Lost_By_Timeout();

// Connect_Dsn without its console line: for connecting again after a lost
// connection, where a failed try is reported by the caller.
[[nodiscard]] int Reconnect_Dsn(char* dsn);

// Whether the diagnostics just read report a duplicate key, on any of the
// servers the tool meets.
bool Is_Duplicate_Key(const Diagnostics& diagnostics);

// Schema-qualified mode: on except while the new system's own data source is
// the source. Source cursors that follow it use lock concurrency when on and
// read-only when off.
void Set_SchemaQualified(bool on);
bool SchemaQualified();

// Set by Connect_Dsn when the data source is the new system itself.
bool New_System_Source();

// The source's database system, from the credentials file.
const std::string& Db_System();

SQLHDBC Connection_Handle();

// Deletes every row of ZCSYSTEM.Zcs1140Com on the source.
int SQL_Delete_Zcs1140Com();

}  // namespace wendro::db
