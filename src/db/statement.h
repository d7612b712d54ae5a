#pragma once
// The statement pattern that every query, insert and update of the tool
// follows. A statement operation hands it its run-log name, its statement
// text, its bound parameters and the record its columns are fetched into.
//
// The kinds A to E name the five ways a statement lives. A cursor (A, B, C)
// stays open across calls on a slot its migration owns, so that it can
// fetch one row, work on it, and come back for the next: A opens it, B
// fetches the next row into a record, C releases it. Kinds A to C set the
// last cursor status that callers read back. A single-row query (D) and an
// execution (E) run, finish and leave nothing open; their handles are kept
// prepared by statement text. Each kind has one fixed way of reporting a
// failure (two run-log lines and a status), so an operation is only its
// name, text, parameters and columns.
//
//   Open_Cursor   (kind A)  cursor open on a slot of its migration
//   Fetch_Cursor  (kind B)  next row of an open cursor into a record
//   Close_Cursor  (kind C)  cursor release
//   Query_Row     (kind D)  single-row query on a statement of its own
//   Execute       (kind E)  insert, update or delete on a statement of its own
//
// Statuses: 0 success (SQL_SUCCESS_WITH_INFO included), 100 no (more) rows,
// otherwise a failure value. Only SQL_ERROR is a failure.

#include <array>
#include <cassert>
#include <cstddef>
#include <functional>
#include <span>
#include <string_view>

#include "db/odbc.h"
#include "db/record.h"

namespace wendro::db {

// The statuses every operation shares. Their values are the ones the run
// log and the exit status show, so they stay as they are.
inline constexpr int kSuccess = 0;
inline constexpr int kNoData = SQL_NO_DATA;  // 100: no (more) rows, or an update that matched none
inline constexpr int kFailed = -1;           // a failure without a number of its own

// A character input parameter. Its text must stay alive until the statement
// has run (it usually points into a record).
struct Param {
  const char* data = nullptr;
  SQLLEN length = 0;  // SQL_NULL_DATA for NULL
  // data[length] is the first NUL: the text is bound as a terminated one
  // (SQL_NTS), which the SQLite driver binds without a copy of its own.
  bool terminated = false;
};

Param Text_Param(std::string_view text);          // always a text, an empty one too
Param Text_Or_Null_Param(std::string_view text);  // NULL when the text is empty
// A record's field, NULL when empty: the field ends in its NUL.
Param Field_Or_Null_Param(const Record& record, int field);

// The bound parameters of one statement, in marker order.
class Params {
 public:
  static constexpr std::size_t kCapacity = 64;
  Params() = default;
  Params(std::initializer_list<Param> items);

  Params& Add(Param param);
  Params& Add_Text(std::string_view text) { return Add(Text_Param(text)); }
  Params& Add_Text_Or_Null(std::string_view text) { return Add(Text_Or_Null_Param(text)); }
  // The given fields of a record in order, each NULL when empty.
  Params& Add_Fields_Or_Null(const Record& record, std::span<const int> fields);

  std::size_t Size() const { return size_; }
  const Param& operator[](std::size_t i) const {
    assert(i < size_);
    return items_[i];
  }

 private:
  std::array<Param, kCapacity> items_{};
  std::size_t size_ = 0;
};

// The number a failed statement writes into its run-log line: the native
// error code of the first diagnostic record, or a fixed number.
struct Logged_Number {
  bool native = true;
  long fixed = 0;
  static constexpr Logged_Number Native() { return {true, 0}; }
  static constexpr Logged_Number Fixed(long n) { return {false, n}; }
};

enum class Concurrency { Read_Only = SQL_CONCUR_READ_ONLY, Lock = SQL_CONCUR_LOCK };

// The columns a fetch binds at most.
inline constexpr std::size_t kMaxBoundColumns = 128;

// A cursor's statement handle, kept by the migration that walks it; none
// while the cursor is closed.
// The fetch binds the columns once per open cursor: the slot remembers the
// record and column list they are bound to.
struct Cursor_Slot {
  SQLHSTMT handle = SQL_NULL_HSTMT;
  const Field_Spec* bound_layout = nullptr;
  const char* bound_image = nullptr;
  const int* bound_columns = nullptr;
  std::size_t bound_count = 0;
  // The length the driver gives for each bound column at every fetch: the
  // value's whole length, also when its field holds less.
  std::array<SQLLEN, kMaxBoundColumns> lengths{};
  bool Open() const { return handle != SQL_NULL_HSTMT; }
};

// Columns of a fetch: column k+1 of the select list goes to record field
// columns[k]. An empty list binds every field in record order.
using Columns = std::span<const int>;

// Kind A. Opens a cursor on slot. On SQL_ERROR the two error lines are logged
// with the number of the rule and that number is returned (-1 when the
// driver's native code is 0, which must never read as success).
[[nodiscard]] int Open_Cursor(Cursor_Slot& slot, const char* operation, std::string_view text, Concurrency concurrency,
                const Params& params, Logged_Number number);

// Kind B. Fetches the next row into image (zeroed first, terminated and
// trimmed after). A failed fetch releases the cursor and logs with -1.
// record_status=false leaves the last cursor status alone (tenant cursor).
[[nodiscard]] int Fetch_Cursor(Cursor_Slot& slot, const char* operation, Record& image, Columns columns = {},
                 bool record_status = true);

// Kind C.
[[nodiscard]] int Close_Cursor(Cursor_Slot& slot);

struct Query_Options {
  Logged_Number number = Logged_Number::Native();  // logged on a failed execution
  bool log_fetch_error = false;                // also log a failed fetch (with -1)
  const Concurrency* cursor_attributes = nullptr;  // set the cursor attributes first
  // The text the run log and Statement_Text show, when it is not text itself
  // (the values of the markers written in); empty: text.
  std::string_view shown_text = {};
  // The caller knows that no row held for a grouped insert can change the
  // answer (see Held_Rows_May_Concern): the query runs without sending them
  // first, so that the group goes on filling.
  bool past_held_rows = false;
};

// Kinds D and E keep their statements prepared, one handle per distinct text
// on the connection; Free_Prepared_Statements frees them all (before every
// disconnect).
void Free_Prepared_Statements();

// Kind D. Runs text, fetches one row into image and releases the statement.
// Returns 0 with image filled (zeroed, terminated, trimmed), the fetch result
// otherwise (100 no row), -1 on a failed execution.
[[nodiscard]] int Query_Row(const char* operation, std::string_view text, const Params& params, Record& image,
              Columns columns = {}, const Query_Options& options = {});

// Kind D for a query of several rows: runs text on its kept statement and
// hands each row, fetched into image, to on_row. Returns 0 once every row has
// been read (also when there was none), -1 on a failed execution or fetch
// (both logged).
[[nodiscard]] int Query_Rows(const char* operation, std::string_view text, const Params& params, Record& image,
               const std::function<void(const Record&)>& on_row, Columns columns = {});

struct Execute_Options {
  Logged_Number number = Logged_Number::Native();
  bool log = true;                      // false: a failure returns its number silently
  bool quiet_on_duplicate_key = false;  // no log lines for a duplicate key
  // An insert whose rows may go out together with the next ones of the same
  // text, while the target's rows are batched (Send_Grouped_Rows).
  bool grouped = false;
};

// Kind E. Returns 0, the execution result (100 when an update matched no
// row), or the error number of the rule.
//
// A grouped insert inside a batch is held, its values copied, and returns 0:
// its rows go out as one statement of several rows once the group is full,
// and before any other statement of the connection and the batch's commit,
// so that every statement sees the rows written before it. Whether such a
// row arrived is only known once its group has run; a group that fails
// loses the batch's transaction (the batch is done again row by row, each
// row then its own statement), or the connection.
[[nodiscard]] int Execute(const char* operation, std::string_view text, const Params& params, const Execute_Options& options = {});

// A value that the last fetch cut to its field's width: more than blanks
// did not fit. Lengths in bytes.
struct Cut_Value {
  int field;
  long long before;   // the value's length in the database; -1 where the driver did not tell
  std::size_t after;  // what the field kept, trimmed
};
// The values the last fetch (kinds B and D) cut, in column order; found from
// the lengths the driver returns with the row, without asking again.
std::span<const Cut_Value> Last_Fetch_Cuts();

// Sends the rows held for a grouped insert; true when there were none or the
// group ran. A failed group is judged by the batch and logged only when the
// connection is gone: done again row by row, each row logs its own outcome.
// Callers may leave the result unread: the batch has taken the failure in.
bool Send_Grouped_Rows();
// Forgets the rows held (the batch is done again, or lost).
void Drop_Grouped_Rows();
// Whether the rows held for a grouped insert may bear on a query: true when
// rows of another insert text than text are held, or when concerns holds
// for the value that marker (0 the first of a row) has in one of the rows
// held (a NULL reads as an empty value). False when nothing is held.
bool Held_Rows_May_Concern(std::string_view text, std::size_t marker,
                           const std::function<bool(std::string_view)>& concerns);

// The result of the last cursor operation (kinds A to C).
int Last_Cursor_Status();
void Set_Last_Cursor_Status(int status);

// The statement text built last by any operation; the error lines show it.
std::string_view Statement_Text();

// Writes the two run-log lines of a failed statement: the operation's line
// with number and the diagnostic message, then the statement text.
void Log_Statement_Error(const char* operation, long number);
// The same two lines for a failed call that runs no statement text (a
// commit, a rollback, a connection attribute): the diagnostic's native code,
// and the call where the statement text would stand.
void Log_Call_Error(const char* operation, const char* call);

// The driver call the run's thread waits in, for a watch on another thread:
// every call that may wait on the server (prepare, execute, fetch, commit,
// connect) is stamped with its start while it runs. began is a steady-clock
// count in milliseconds, 0 while no call waits; handle is the statement's
// (SQL_NULL_HSTMT for a commit or a connect); operation the run-log name.
struct Waiting_Call {
  long long began = 0;
  SQLHSTMT handle = SQL_NULL_HSTMT;
  const char* operation = "";
};
Waiting_Call Call_Under_Way();
long long Steady_Milliseconds();

// Stamps one driver call for as long as it lives (the run's thread only).
class Call_Stamp {
 public:
  Call_Stamp(SQLHSTMT handle, const char* operation);
  Call_Stamp(const Call_Stamp&) = delete;
  Call_Stamp& operator=(const Call_Stamp&) = delete;
  ~Call_Stamp();
};

// Whether the last stamped call that returned had waited the statement
// timeout out: a driver that enforces it by dropping the connection
// (MariaDB's READ_TIMEOUT) reports a lost link, not a timeout. Read with the
// diagnostics of the call, before the next one.
bool Last_Call_Timed_Out();

// Once the run is being ended for a call that waited too long, statements
// of the pattern fail at once with a timeout state instead of waiting on the
// same server again.
void Refuse_After_Timeout();
bool Refusing_After_Timeout();

}  // namespace wendro::db
