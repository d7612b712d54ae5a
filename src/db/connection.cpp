#include "db/connection.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "config/credentials.h"
#include "config/settings.h"
#include "db/census.h"
#include "db/record.h"
#include "db/reports.h"
#include "db/session.h"
#include "db/statement.h"
#include "db/text.h"
#include "log/codepage.h"
#include "log/console.h"
#include "log/progress.h"
#include "log/run_log.h"

namespace wendro::db {
namespace {

}  // namespace

// The connection's handles live from Connect_Odbc to the next Connect_Odbc or
// Disconnect_Odbc, and at the latest until the session ends.
struct Connection_State {
  explicit Connection_State(const Session_Settings& settings)
      : timeout_seconds(settings.timeout_seconds), debug(settings.debug) {}
  Connection_State(const Connection_State&) = delete;
  Connection_State& operator=(const Connection_State&) = delete;
  ~Connection_State() {
    // A handle that is still connected cannot be freed: end the session first.
    if (dbc != SQL_NULL_HDBC) {
      SQLDisconnect(dbc);
      SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }
    if (env != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, env);
  }

  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  Diagnostics diagnostics{};
  bool schema_qualified = true;
  bool new_system_source = false;
  unsigned long timeout_seconds;
  bool debug;
  bool statement_rollback_off = false;
  bool connection_lost = false;
  bool lost_by_timeout = false;  // the link went in a call that had waited the statement timeout out
  bool quiet_connect = false;
  bool connecting = false;  // diagnostics of a connect under way
  std::string db_system;
  Connect_Failure connect_failure;
  std::vector<std::string> credential_findings;
  bool charset_mismatched = false;
};

Connection_State* New_Connection_State(const Session_Settings& settings) { return new Connection_State(settings); }
void Session_Part_Deleter::operator()(Connection_State* part) const { delete part; }

namespace {

Connection_State& C() { return Session::In_Use().Connection(); }

constexpr std::size_t kLoginCapacity = 101;  // longest user name or password: 100

void Wipe(char* buffer, std::size_t size) {
  volatile char* p = buffer;
  for (std::size_t i = 0; i < size; ++i) p[i] = 0;
}

void Release_Handles(bool disconnect) {
  Free_Prepared_Statements();
  C().charset_mismatched = false;
  if (C().dbc != SQL_NULL_HDBC) {
    // A handle that is still connected cannot be freed: end the session first.
    if (disconnect) SQLDisconnect(C().dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, C().dbc);
    C().dbc = SQL_NULL_HDBC;
  }
  if (C().env != SQL_NULL_HENV) {
    SQLFreeHandle(SQL_HANDLE_ENV, C().env);
    C().env = SQL_NULL_HENV;
  }
}

// Replaces every occurrence of secret in text by asterisks, so that a driver
// message that echoes the login never shows the password.
void Mask_Secret(std::string& text, const char* secret) {
  const std::size_t n = std::strlen(secret);
  if (n == 0) return;
  for (std::size_t hit = text.find(secret); hit != std::string::npos; hit = text.find(secret, hit + n)) {
    text.replace(hit, n, n, '*');
  }
}

std::string Info_Text(SQLUSMALLINT info) {
  char buffer[512] = {0};
  SQLSMALLINT length = 0;
  if (SQLGetInfo(C().dbc, info, buffer, sizeof buffer, &length) == SQL_ERROR) return {};
  buffer[sizeof buffer - 1] = '\0';
  return buffer;
}

}  // namespace

Server Connected_Server() {
  const std::string name = Info_Text(SQL_DBMS_NAME);
  if (name == "SQLite") return Server::Sqlite;
  if (name == "PostgreSQL") return Server::Postgres;
  if (name == "MariaDB" || name == "MySQL") return Server::Mariadb;
  return Server::Other;
}

namespace {

// An attached name starts at SQLite's default sync level (FULL: one disk
// flush per statement) whatever the data source set for the main name, and
// every statement of the tool goes through the attached name. It takes the
// main name's level, so that the data source's SyncPragma holds for the run.
void Follow_Main_Sync_Level() {
  static constexpr const char* kSetLevel[] = {
      "PRAGMA ZCSYSTEM.synchronous = OFF", "PRAGMA ZCSYSTEM.synchronous = NORMAL",
      "PRAGMA ZCSYSTEM.synchronous = FULL", "PRAGMA ZCSYSTEM.synchronous = EXTRA"};
  static constexpr Field_Spec kLevelField[] = {{"synchronous", 12}};
  Record level(kLevelField);
  if (Query_Row("Attach_Schema", "PRAGMA main.synchronous", {}, level) != 0) return;
  const long n = Decimal_Value(level.View(0));
  // A level that cannot be set leaves the driver's (logged): slower, not wrong.
  if (n >= 0 && n < static_cast<long>(std::size(kSetLevel))) {
    static_cast<void>(Execute("Attach_Schema", kSetLevel[n], {}));
  }
}

// SQLite has no schemas: the main file is attached once more under the name
// ZCSYSTEM, so that ZCSYSTEM.X, Zcsystem.X and X reach the same table.
// False for a main database without a file (a data source without
// Database=, or a name that fell back to a default section): the driver
// then opens an empty database in memory, which loses everything written to
// it when the run ends.
bool Attach_Sqlite_Schema() {
  if (Connected_Server() != Server::Sqlite) return true;
  static constexpr Field_Spec kFileField[] = {{"file", 4096}};
  Record main_file(kFileField);
  if (Query_Row("Attach_Schema", "SELECT file FROM pragma_database_list WHERE name = 'main'", {}, main_file) != 0) {
    return true;
  }
  if (main_file.Empty(0)) return false;
  static constexpr Field_Spec kNameField[] = {{"name", 256}};
  Record found(kNameField);
  if (Query_Row("Attach_Schema", "SELECT name FROM pragma_database_list WHERE UPPER(name) = 'ZCSYSTEM'", {}, found) == 0) {
    return true;
  }
  Params params;
  params.Add_Text(main_file.View(0));
  if (Execute("Attach_Schema", "ATTACH DATABASE ? AS ZCSYSTEM", params) != 0) return true;
  Follow_Main_Sync_Level();
  return true;
}

// Whether the driver manager lists the data source. unixODBC connects a name
// it does not know through the [Default] section, when there is one: a
// mistyped name then reaches whatever database that section names. False
// only when the list could be read and does not hold the name.
bool Dsn_Set_Up(const char* dsn) {
  SQLCHAR name[SQL_MAX_DSN_LENGTH + 1];
  SQLCHAR description[256];
  SQLSMALLINT name_length = 0;
  SQLSMALLINT description_length = 0;
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  for (;;) {
    const SQLRETURN rc = SQLDataSources(C().env, direction, name, sizeof name, &name_length, description,
                                        sizeof description, &description_length);
    if (rc == SQL_NO_DATA) return false;
    if (!SQL_SUCCEEDED(rc)) return true;
    if (Same_Name(reinterpret_cast<const char*>(name), dsn)) return true;
    direction = SQL_FETCH_NEXT;
  }
}

// A connect that succeeded but reaches no database the operator named ends
// like a failed one, the reason on the console and in the run log.
int Refuse_Connection(const char* dsn, const char* reason) {
  log::Console_Printf(stdout, "Datenquelle %s: %s - abgelehnt\n", dsn, reason);
  log::Log_Printf("Datenquelle %s: %s -> Verbindung abgelehnt.", dsn, reason);
  C().connect_failure.text = log::Own_Text("Datenquelle ") + dsn + log::Own_Text(std::string(": ") + reason);
  C().connect_failure.refused = true;
  Release_Handles(/*disconnect=*/true);
  return kFailed;
}

// A message is read at once into the largest buffer a message length can
// describe: psqlODBC cuts a longer message into records of the size the
// first call offers, and reading it again with a larger buffer does not
// join them.
constexpr SQLSMALLINT kMessageBuffer = 32767;
// Guards against a driver that never answers SQL_NO_DATA.
constexpr SQLSMALLINT kMostRecords = 64;

// One buffer for every read, set up once: a run that meets a failure per
// row reads its diagnostics as often.
char* Message_Buffer() {
  static char buffer[kMessageBuffer];
  buffer[0] = '\0';
  return buffer;
}

bool Take_Message(SQLRETURN rc, char* buffer, std::string& message) {
  if (!SQL_SUCCEEDED(rc)) return false;
  buffer[kMessageBuffer - 1] = '\0';
  message = buffer;
  return true;
}

// Record number's message through SQLGetDiagRec, whole, with its state and
// native code; false when the record cannot be read so.
bool Read_Record(SQLSMALLINT handle_type, SQLHANDLE handle, SQLSMALLINT number, char* sql_state,
                 SQLINTEGER* native, std::string& message) {
  char* buffer = Message_Buffer();
  SQLSMALLINT length = 0;
  const SQLRETURN rc = SQLGetDiagRec(handle_type, handle, number, reinterpret_cast<SQLCHAR*>(sql_state), native,
                                     reinterpret_cast<SQLCHAR*>(buffer), kMessageBuffer, &length);
  return Take_Message(rc, buffer, message);
}

// Record number's message through SQLGetDiagField; false when there is none.
bool Read_Message_Field(SQLSMALLINT handle_type, SQLHANDLE handle, SQLSMALLINT number, std::string& message) {
  char* buffer = Message_Buffer();
  SQLSMALLINT length = 0;
  const SQLRETURN rc =
      SQLGetDiagField(handle_type, handle, number, SQL_DIAG_MESSAGE_TEXT, buffer, kMessageBuffer, &length);
  return Take_Message(rc, buffer, message);
}

// The MariaDB driver answers SQLGetDiagRec with SQL_NO_DATA when the message
// holds bytes it cannot convert (a duplicate key on "TÜR1" over a latin1
// connection), although the failure is described: its fields still give the
// native code, the SQL state and the message one by one.
bool Read_Record_Fields(SQLSMALLINT handle_type, SQLHANDLE handle, SQLSMALLINT number, char* sql_state,
                        SQLINTEGER* native, std::string& message) {
  SQLSMALLINT length = 0;
  SQLGetDiagField(handle_type, handle, number, SQL_DIAG_NATIVE, native, SQL_IS_INTEGER, &length);
  SQLGetDiagField(handle_type, handle, number, SQL_DIAG_SQLSTATE, sql_state, SQL_SQLSTATE_SIZE + 1, &length);
  return Read_Message_Field(handle_type, handle, number, message);
}

void Read_All_Records(SQLSMALLINT handle_type, SQLHANDLE handle) {
  if (!Read_Record(handle_type, handle, 1, C().diagnostics.sql_state, &C().diagnostics.native, C().diagnostics.message)) {
    C().diagnostics = Diagnostics{};
    Read_Record_Fields(handle_type, handle, 1, C().diagnostics.sql_state, &C().diagnostics.native,
                       C().diagnostics.message);
  }
  std::vector<std::string> seen{C().diagnostics.message};
  for (SQLSMALLINT number = 2; number <= kMostRecords; ++number) {
    char sql_state[SQL_SQLSTATE_SIZE + 1] = {0};
    SQLINTEGER native = 0;
    std::string message;
    if (!Read_Record(handle_type, handle, number, sql_state, &native, message) &&
        !Read_Record_Fields(handle_type, handle, number, sql_state, &native, message)) {
      break;
    }
    // Some drivers repeat a record; it is shown once.
    if (message.empty() || std::find(seen.begin(), seen.end(), message) != seen.end()) continue;
    seen.push_back(message);
    C().diagnostics.message += "; ";
    C().diagnostics.message += message;
  }
}

// A value goes into a connect string only when no character of it needs
// quoting there.
bool Plain_Attribute(const char* value) {
  const std::size_t n = std::strlen(value);
  if (n > 0 && (value[0] == ' ' || value[n - 1] == ' ')) return false;
  return std::strpbrk(value, ";{}=") == nullptr;
}

// The diagnostic of a connect that failed, the password masked; with the
// debug flag on, also on the console.
void Connect_Failed(SQLSMALLINT handle_type, SQLHANDLE handle, const char* password) {
  C().connecting = true;
  Read_Diagnostics(handle_type, handle);
  C().connecting = false;
  Mask_Secret(C().diagnostics.message, password);
  if (C().diagnostics.sql_state[0] != '\0' || !C().diagnostics.message.empty()) {
    C().connect_failure.text = log::Own_Text("SQLSTATE ") + C().diagnostics.sql_state + ": " + C().diagnostics.message;
  }
  if (C().debug) {
    log::Console_Printf(stdout, "Connect Error: SQLCode: %ld sqlState: %s Msg: %s\n",
                        static_cast<long>(C().diagnostics.native), C().diagnostics.sql_state, C().diagnostics.message.c_str());
  }
}

// Connects the data source the plain way, its settings as they are.
int Connect_Plain(char* user, char* password, char* dsn) {
  const Call_Stamp stamp(SQL_NULL_HSTMT, "Verbinden");
  const SQLRETURN rc =
      SQLConnect(C().dbc, reinterpret_cast<SQLCHAR*>(dsn), SQL_NTS, reinterpret_cast<SQLCHAR*>(user), SQL_NTS,
                 reinterpret_cast<SQLCHAR*>(password), SQL_NTS);
  if (rc != SQL_ERROR) return 0;
  Connect_Failed(SQL_HANDLE_DBC, C().dbc, password);
  return -1;
}

// The connection made once more through SQLDriverConnect with settings added
// to the data source's, which it keeps otherwise. The tool holds one
// connection at a time: the first one ends before the second is made. Where
// the driver refuses the second, the data source is connected the plain way
// again.
int Connect_Again_With(char* user, char* password, char* dsn, const std::string& settings) {
  if (!Plain_Attribute(user) || !Plain_Attribute(password) || !Plain_Attribute(dsn)) return 0;
  // A login left empty is the data source's own.
  std::string text = std::string("DSN=") + dsn;
  if (*user != '\0') text += std::string(";UID=") + user;
  if (*password != '\0') text += std::string(";PWD=") + password;
  text += settings;
  Free_Prepared_Statements();
  SQLDisconnect(C().dbc);
  SQLCHAR out[1024];
  SQLSMALLINT out_length = 0;
  const Call_Stamp stamp(SQL_NULL_HSTMT, "Verbinden");
  const SQLRETURN rc = SQLDriverConnect(C().dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS, out,
                                        sizeof out, &out_length, SQL_DRIVER_NOPROMPT);
  Wipe(reinterpret_cast<char*>(out), sizeof out);
  Wipe(text.data(), text.size());
  if (SQL_SUCCEEDED(rc)) return 0;
  return Connect_Plain(user, password, dsn);
}

// psqlODBC takes its protocol from the connect string only; connected the
// plain way again, the data source keeps its savepoints.
int Connect_Without_Statement_Rollback(char* user, char* password, char* dsn) {
  if (Connected_Server() != Server::Postgres) return 0;
  return Connect_Again_With(user, password, dsn, ";Protocol=7.4-1");
}

// MariaDB's connector keeps no statement timeout (it answers 01S02), and a
// server that stops answering is waited for without limit. Its own read and
// write timeouts end such a wait after that many seconds as a lost
// connection; the connection is made once more with them, in place of any
// the data source sets.
int Connect_With_Read_Timeout(char* user, char* password, char* dsn) {
  if (C().timeout_seconds == 0 || Connected_Server() != Server::Mariadb) return 0;
  const std::string seconds = std::to_string(C().timeout_seconds);
  return Connect_Again_With(user, password, dsn, ";READ_TIMEOUT=" + seconds + ";WRITE_TIMEOUT=" + seconds);
}

}  // namespace

int Connect_Odbc(const char* user, const char* password, const char* dsn) {
  Release_Handles(/*disconnect=*/true);
  C().connect_failure = Connect_Failure{};

  char user_copy[kLoginCapacity];
  char password_copy[kLoginCapacity];
  char dsn_copy[kMaxDsnLength + 1];
  Copy_Text(user_copy, sizeof user_copy, user);
  Copy_Text(password_copy, sizeof password_copy, password);
  Copy_Text(dsn_copy, sizeof dsn_copy, dsn);

  int result = 0;
  if (SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &C().env) == SQL_ERROR) {
    C().env = SQL_NULL_HENV;
    result = -1;
  } else if (!SQL_SUCCEEDED(SQLSetEnvAttr(C().env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3),
                                          SQL_IS_INTEGER))) {
    // Without ODBC 3 behaviour the states and calls the tool relies on
    // differ: no connect.
    Connect_Failed(SQL_HANDLE_ENV, C().env, "");
    result = -1;
  } else {
    if (SQLAllocHandle(SQL_HANDLE_DBC, C().env, &C().dbc) == SQL_ERROR) {
      C().dbc = SQL_NULL_HDBC;
      result = -1;
    } else {
      // A driver that does not take the attribute waits as it always has.
      SQLSetConnectAttr(C().dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN{C().timeout_seconds}), 0);
      result = Connect_Plain(user_copy, password_copy, dsn_copy);
    }
  }
  if (result == 0 && C().statement_rollback_off) {
    result = Connect_Without_Statement_Rollback(user_copy, password_copy, dsn_copy);
  }
  if (result == 0) result = Connect_With_Read_Timeout(user_copy, password_copy, dsn_copy);
  Wipe(password_copy, sizeof password_copy);
  if (result == 0) C().connection_lost = false;
  if (result == 0 && !Dsn_Set_Up(dsn_copy)) {
    result = Refuse_Connection(dsn_copy, "nicht eingerichtet ([Default] verwendet)");
  }
  if (result == 0 && !Attach_Sqlite_Schema()) {
    result = Refuse_Connection(dsn_copy, "SQLite ohne Datenbankdatei (nur im Arbeitsspeicher)");
  }
  return result;
}

namespace {

// One finding in the tool's words with its values (code page) put in.
void Add_Finding(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
void Add_Finding(const char* format, ...) {
  char line[2048];
  va_list args;
  va_start(args, format);
  log::Format_Own_Text(line, sizeof line, format, args);
  va_end(args);
  C().credential_findings.emplace_back(line);
}

// A key or name from the file as a value of a finding: control bytes as '?'.
std::string Shown_Field(const char* field) {
  std::string shown(field);
  for (char& c : shown) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return shown;
}

// After each lookup of Connect_Dsn: what the file gave for key. The file's
// absence is said once per connect; a missing DB_SYSTEM is no finding, as
// most sources have none.
void Note_Lookup(const config::Credential_Lookup& lookup, const char* key, const std::string& path) {
  const config::Lookup_Facts& facts = lookup.Facts();
  if (!facts.file_opened) {
    if (C().credential_findings.empty()) {
      Add_Finding("Zugangsdatei %s nicht geöffnet: %s", path.c_str(),
                  facts.open_error != 0 ? std::strerror(facts.open_error) : "?");
    }
    return;
  }
  const bool login = std::strcmp(key, "DB_SYSTEM") != 0;
  if (!facts.selected) {
    if (login) Add_Finding("Zugangsdatei %s: kein Satz %s", path.c_str(), key);
    return;
  }
  if (!facts.key_matched) {
    // A record whose number reads as 0 (or whose name is empty) is selected
    // by every lookup: typically one line too many above it.
    const config::Credential& found = lookup.Record();
    if (login) {
      Add_Finding("Zugangsdatei %s: kein Satz %s, gelesen Zeilen %d-%d mit Schlüssel \"%s\" und Nummer %d "
                  "(Zeile zu viel oder zu wenig?)",
                  path.c_str(), key, facts.first_line, facts.first_line + 1, Shown_Field(found.key).c_str(),
                  found.number);
    }
    return;
  }
  if (facts.no_cipher_key) {
    Add_Finding("Wert %s in %s nicht entschlüsselt: Einstellung %s fehlt", key, path.c_str(), config::kCipherKeySetting);
    return;
  }
  if (facts.unreadable) {
    Add_Finding("Wert %s in %s entschlüsselt nicht zu lesbarem Text: Schlüssel oder Datei prüfen", key, path.c_str());
  }
}

// On an interactive console a failed connect says below its fixed line what
// the account says of it: the findings first, then the driver's message.
void Show_Connect_Failure() {
  if (!log::progress::Interactive()) return;
  for (const std::string& finding : C().credential_findings) log::Console_Printf(stdout, "%s\n", finding.c_str());
  if (!C().connect_failure.text.empty() && !C().connect_failure.refused) {
    log::Console_Printf(stdout, "%s\n", C().connect_failure.text.c_str());
  }
}

}  // namespace

const Connect_Failure& Last_Connect_Failure() { return C().connect_failure; }
const std::vector<std::string>& Credential_Findings() { return C().credential_findings; }

int Connect_Dsn(char* dsn) {
  C().new_system_source = false;
  C().credential_findings.clear();
  char user[kLoginCapacity] = {0};
  char password[kLoginCapacity] = {0};
  char dsn_copy[kMaxDsnLength + 1] = {0};
  C().db_system.clear();

  Upper_Case(dsn);
  if (std::strcmp(dsn, kNewSystemDsn) == 0) {
    C().new_system_source = true;
    Set_SchemaQualified(false);
  }
  if (std::strlen(dsn) > kMaxDsnLength) {
    log::Console_Printf(stdout, "Odbc-Name zu lang!");
  } else {
    Copy_Text(dsn_copy, sizeof dsn_copy, dsn);
  }

  if (C().new_system_source) {
    Copy_Text(user, sizeof user, config::Setting(config::kNewSystemUserSetting));
    std::string secret = config::Setting(config::kNewSystemPasswordSetting);
    Copy_Text(password, sizeof password, secret);
    Wipe(secret.data(), secret.size());
  } else {
    const std::string path = config::Credentials_Full_Path(config::kCredentialsPath);
    {
      const config::Credential_Lookup login("", "LOGIN", 0, config::kCredentialsPath);
      Copy_Text(user, sizeof user, login.Record().value);
      Note_Lookup(login, "LOGIN", path);
    }
    {
      const config::Credential_Lookup pass("", "PASS", 0, config::kCredentialsPath);
      Copy_Text(password, sizeof password, pass.Record().value);
      Note_Lookup(pass, "PASS", path);
    }
    const config::Credential_Lookup system("", "DB_SYSTEM", 0, config::kCredentialsPath);
    Note_Lookup(system, "DB_SYSTEM", path);
    char db_system[kMaxDbSystemLength + 1];
    Copy_Text(db_system, sizeof db_system, system.Record().value);
    C().db_system = db_system;
  }

  const int result = Connect_Odbc(user, password, dsn_copy);
  Wipe(password, sizeof password);
  if (result != 0) {
    if (!C().quiet_connect) {
      log::Console_Printf(stdout, "Datenbankverbindung fehlgeschlagen, Fehler: %d\n", result);
      Show_Connect_Failure();
    }
    return result;
  }
  return 0;
}

int Disconnect_Odbc() {
  // Between the source's session and the target's there is no connection.
  if (Session::Any_In_Use()) Release_Handles(/*disconnect=*/true);
  return 0;
}

void Read_Diagnostics(SQLSMALLINT handle_type, SQLHANDLE handle) {
  C().diagnostics = Diagnostics{};
  if (handle == SQL_NULL_HANDLE) return;
  Read_All_Records(handle_type, handle);
  C().diagnostics.sql_state[sizeof C().diagnostics.sql_state - 1] = '\0';
  // psqlODBC's messages carry line breaks; one failure stays one log line.
  for (char& c : C().diagnostics.message) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  // A connect that fails is no connection lost.
  if (!C().connecting && Is_Connection_Lost(C().diagnostics)) Session::In_Use().Reports().Connection_Lost();
  // A commit that fails on a gone link is a loss as a statement's is.
  const bool of_the_connection = handle_type == SQL_HANDLE_STMT || (handle_type == SQL_HANDLE_DBC && !C().connecting);
  if (of_the_connection && Is_Connection_Lost(C().diagnostics)) {
    if (!C().connection_lost) C().lost_by_timeout = Last_Call_Timed_Out();
    C().connection_lost = true;
  }
}

bool Connection_Lost() { return C().connection_lost; }

bool Connection_Lost_By_Timeout() { return C().connection_lost && C().lost_by_timeout; }

int Reconnect_Dsn(char* dsn) {
  C().quiet_connect = true;
  const int result = Connect_Dsn(dsn);
  C().quiet_connect = false;
  return result;
}

const Diagnostics& Last_Diagnostics() { return C().diagnostics; }

void Set_Diagnostics(const char* sql_state, const char* message) {
  C().diagnostics = Diagnostics{};
  std::snprintf(C().diagnostics.sql_state, sizeof C().diagnostics.sql_state, "%s", sql_state);
  C().diagnostics.message = message;
}

unsigned long Timeout() { return C().timeout_seconds; }

void Apply_Timeout(SQLHSTMT statement) {
  if (statement == SQL_NULL_HSTMT || C().timeout_seconds == 0) return;
  // MariaDB's connector answers 01S02 and keeps no limit.
  SQLSetStmtAttr(statement, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN{C().timeout_seconds}), 0);
}

bool Is_Timeout(const Diagnostics& d) {
  return std::strcmp(d.sql_state, "HYT00") == 0 || std::strcmp(d.sql_state, "HYT01") == 0 ||
         std::strcmp(d.sql_state, "57014") == 0;
}

bool Is_Connection_Lost(const Diagnostics& d) {
  if (std::strncmp(d.sql_state, "08", 2) == 0) return true;      // connection exception, any server
  if (std::strcmp(d.sql_state, "57P01") == 0) return true;        // PostgreSQL: the server shut down
  return d.native == 2006 || d.native == 2013;                     // MariaDB: server gone, connection lost
}

namespace {

// The server's names of the character sets that carry the installation's
// code page unchanged: PostgreSQL's client_encoding, then MariaDB's.
struct Charset_Names {
  unsigned code_page;
  const char* names[4];
};
constexpr Charset_Names kCharsets[] = {
    {log::kUtf8CodePage, {"UTF8", "utf8", "utf8mb3", "utf8mb4"}},
    {1250, {"WIN1250", "cp1250"}},
    {1251, {"WIN1251", "cp1251"}},
    {1252, {"WIN1252", "latin1"}},
    {1253, {"WIN1253"}},
    {1254, {"WIN1254"}},
    {1257, {"WIN1257", "cp1257"}},
    {850, {"cp850"}},
    {852, {"cp852"}},
    {28591, {"LATIN1", "latin1"}},
    {28605, {"LATIN9"}},
};

bool Carries_Code_Page(std::string_view charset) {
  for (const Charset_Names& entry : kCharsets) {
    if (entry.code_page != log::Code_Page_Number()) continue;
    for (const char* name : entry.names) {
      if (name != nullptr && charset == name) return true;
    }
  }
  return false;
}

// The connection's character set where the server tells it; empty where not.
std::string Connection_Charset(const std::string& dbms) {
  const char* query = nullptr;
  if (dbms == "PostgreSQL") query = "SHOW client_encoding";
  if (dbms == "MySQL" || dbms == "MariaDB") query = "SELECT @@character_set_client";
  if (query == nullptr) return {};
  return Quiet_Text(query).value_or(std::string());
}

}  // namespace

namespace {

// The server's own version text: the drivers give SQL_DBMS_VER padded to
// their "NN.NN.NNNN" form ("15.0.18", "10.11.000019"), which names no
// release the operator knows; that form only where the server tells nothing.
std::string Server_Version(const std::string& dbms) {
  const char* query = nullptr;
  if (dbms == "PostgreSQL") query = "SHOW server_version";
  if (dbms == "MySQL" || dbms == "MariaDB") query = "SELECT VERSION()";
  if (dbms == "SQLite") query = "SELECT sqlite_version()";
  const std::string version = query != nullptr ? Quiet_Text(query).value_or(std::string()) : std::string();
  return version.empty() ? Info_Text(SQL_DBMS_VER) : version;
}

}  // namespace

Connection_Facts Describe_Connection() {
  Connection_Facts facts;
  facts.driver = Info_Text(SQL_DRIVER_NAME) + " " + Info_Text(SQL_DRIVER_VER);
  const std::string dbms = Info_Text(SQL_DBMS_NAME);
  facts.server = dbms + " " + Server_Version(dbms);
  const std::string charset = Connection_Charset(dbms);
  if (!charset.empty() && !Carries_Code_Page(charset)) {
    facts.warning = "Zeichensatz der Verbindung " + charset + " passt nicht zur Codepage " +
                    std::to_string(log::Code_Page_Number()) + ", Umlaute werden verfälscht";
    facts.mismatched_charset = charset;
    C().charset_mismatched = true;
  }
  return facts;
}

bool Charset_Mismatched() { return C().charset_mismatched; }

bool Is_Duplicate_Key(const Diagnostics& d) {
  if (d.native == 2627) return true;                       // SQL Server
  if (std::strcmp(d.sql_state, "23505") == 0) return true;  // PostgreSQL (native code always 1)
  if (std::strcmp(d.sql_state, "23000") == 0 && d.native == 1062) return true;  // MariaDB / MySQL
  // SQLite reports every error as HY000; the constraint error has native 19.
  // Its message comes behind the driver's "[SQLite]" tag.
  const char* message = d.message.c_str();
  while (*message == '[') {
    const char* close = std::strchr(message, ']');
    if (close == nullptr) break;
    message = close + 1;
  }
  return std::strcmp(d.sql_state, "HY000") == 0 && d.native == 19 &&
         std::strncmp(message, "UNIQUE constraint failed", 24) == 0;
}

void Set_SchemaQualified(bool on) { C().schema_qualified = on; }
bool SchemaQualified() { return C().schema_qualified; }
bool New_System_Source() { return C().new_system_source; }
const std::string& Db_System() { return C().db_system; }
void Set_Statement_Rollback_Off(bool off) { C().statement_rollback_off = off; }
SQLHDBC Connection_Handle() { return C().dbc; }

namespace {

// SQLite has no lock that outlives a statement and leaves the connection free
// to write, so the lock is a file of its own beside the database, attached
// and written once in exclusive locking mode: the connection then holds the
// file's write lock until it closes. A second run's attach or write finds
// it busy (SQLite's code 5; every SQLite error is HY000) once the data
// source's busy timeout has passed.
Target_Lock Lock_Sqlite_Target() {
  static constexpr Field_Spec kFileField[] = {{"file", 4096}};
  Record main_file(kFileField);
  if (Query_Row("SQL_Lock_Target", "SELECT file FROM pragma_database_list WHERE name = 'main'", {}, main_file) !=
          kSuccess ||
      main_file.Empty(0)) {
    return Target_Lock::Failed;
  }
  const std::string lock_file = std::string(main_file.View(0)) + "-wendro-lock";
  Params params;
  params.Add_Text(lock_file);
  Execute_Options quiet;
  quiet.log = false;
  for (const char* text : {"ATTACH DATABASE ? AS WENDRO_LOCK", "PRAGMA WENDRO_LOCK.journal_mode = MEMORY",
                           "PRAGMA WENDRO_LOCK.locking_mode = EXCLUSIVE", "PRAGMA WENDRO_LOCK.user_version = 1"}) {
    const bool attach = text[0] == 'A';
    if (Execute("SQL_Lock_Target", text, attach ? params : Params{}, quiet) == kSuccess) continue;
    const Diagnostics& d = Last_Diagnostics();
    if (std::strcmp(d.sql_state, "HY000") == 0 && d.native == 5) return Target_Lock::Held;
    Log_Statement_Error("SQL_Lock_Target", d.native);
    return Target_Lock::Failed;
  }
  return Target_Lock::Taken;
}

}  // namespace

Target_Lock Lock_Target() {
  // Both locks need no rights beyond a login's, and neither waits. The
  // PostgreSQL key is "WENDRO" in ASCII; its locks are per database, as is
  // the target. A MariaDB lock name holds for the whole server, whose
  // ZCSYSTEM database is the target.
  const char* text = nullptr;
  switch (Connected_Server()) {
    case Server::Postgres:
      text = "SELECT CASE WHEN pg_try_advisory_lock(95955177460303) THEN 1 ELSE 0 END";
      break;
    case Server::Mariadb: text = "SELECT GET_LOCK('Wendro.Zcsystem', 0)"; break;
    case Server::Sqlite: return Lock_Sqlite_Target();
    default: return Target_Lock::Unsupported;
  }
  static constexpr Field_Spec kTakenField[] = {{"taken", 12}};
  Record taken(kTakenField);
  if (Query_Row("SQL_Lock_Target", text, {}, taken) != kSuccess) return Target_Lock::Failed;
  // MariaDB answers NULL when the lock could not be asked for at all.
  if (taken.View(0) == "1") return Target_Lock::Taken;
  return taken.View(0) == "0" ? Target_Lock::Held : Target_Lock::Failed;
}

int SQL_Delete_Zcs1140Com() {
  Execute_Options options;
  options.number = Logged_Number::Fixed(kFailed);
  options.log = false;
  return Execute("SQL_Delete_Zcs1140Com", "DELETE FROM ZCSYSTEM.Zcs1140Com", {}, options);
}

}  // namespace wendro::db
