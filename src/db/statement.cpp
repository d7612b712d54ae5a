#include "db/statement.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "db/batch.h"
#include "db/connection.h"
#include "db/census.h"
#include "db/reports.h"
#include "db/session.h"
#include "log/codepage.h"
#include "log/run_log.h"

namespace wendro::db {
namespace {

// What the statement pattern leaves for its callers to read back, per
// session.
struct Pattern_State {
  int last_cursor_status = 0;
  std::string statement_text;
  std::vector<Cut_Value> cuts;
  const char* operation = "";  // the operation of the pattern under way
  bool last_call_timed_out = false;
};
Pattern_State& P();  // of the session in use

const char kEmpty[] = "";

// The call under way, read by the watch on its own thread: the handle and
// the name are stored before the start and the start is cleared first. One
// for the process, as the watch is: the run's thread makes one call at a
// time, on whichever session.
std::atomic<long long> g_call_began{0};
std::atomic<SQLHSTMT> g_call_handle{SQL_NULL_HSTMT};
std::atomic<const char*> g_call_operation{""};
// Set by the watch's thread once the run is being ended for a call that
// waited too long; no session of the process sends a statement after it.
std::atomic<bool> g_refusing{false};

// A statement refused after the timeout fails as one the driver timed out.
bool Refused_After_Timeout() {
  if (!g_refusing.load()) return false;
  Set_Diagnostics("HYT00", "Lauf wegen Zeitüberschreitung beendet");
  return true;
}

// Owns a statement handle of kinds D and E, or one being opened as a cursor.
class Statement_Handle {
 public:
  Statement_Handle() = default;
  Statement_Handle(const Statement_Handle&) = delete;
  Statement_Handle& operator=(const Statement_Handle&) = delete;
  ~Statement_Handle() { Free(); }

  bool Allocate() {
    if (SQLAllocHandle(SQL_HANDLE_STMT, Connection_Handle(), &handle_) == SQL_ERROR) {
      handle_ = SQL_NULL_HSTMT;
      return false;
    }
    Apply_Timeout(handle_);
    return true;
  }
  SQLHSTMT Get() const { return handle_; }
  SQLHSTMT Release() {
    SQLHSTMT h = handle_;
    handle_ = SQL_NULL_HSTMT;
    return h;
  }
  void Free() {
    if (handle_ != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, handle_);
    handle_ = SQL_NULL_HSTMT;
  }

 private:
  SQLHSTMT handle_ = SQL_NULL_HSTMT;
};

// A statement that cannot be allocated is a failure: it is named in the run
// log with the connection's diagnostic, never passed off as success.
int Allocation_Failed(const char* operation) {
  Read_Diagnostics(SQL_HANDLE_DBC, Connection_Handle());
  batch::Statement_Failed();
  Log_Statement_Error(operation, kFailed);
  return kFailed;
}

// The status a failed statement returns under its rule. A native code of 0
// (errors raised by the driver manager itself) must not read as success.
long Error_Number(Logged_Number rule) {
  return rule.native ? static_cast<long>(Last_Diagnostics().native) : rule.fixed;
}
int Error_Status(Logged_Number rule) {
  const long number = Error_Number(rule);
  return number == 0 ? kFailed : static_cast<int>(number);
}

int Widen(SQLRETURN rc) { return static_cast<int>(rc); }

// Binds params to statement; false when the driver refused a binding (its
// diagnostic is on the statement). indicators must stay alive until the
// statement has run.
bool Bind_Params(SQLHSTMT statement, const Params& params, SQLLEN* indicators) {
  // From the last marker to the first: psqlODBC grows its parameter arrays
  // to the highest number bound so far, so in ascending order every call
  // would reallocate them; this way the first call sizes them once.
  for (std::size_t i = params.Size(); i-- > 0;) {
    const Param& p = params[i];
    indicators[i] = p.terminated ? SQL_NTS : p.length;
    const SQLULEN column_size = p.length > 0 ? static_cast<SQLULEN>(p.length) : 1;
    const SQLLEN buffer_length = p.length > 0 ? p.length + (p.terminated ? 1 : 0) : 0;
    const SQLRETURN rc = SQLBindParameter(statement, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR,
                                          SQL_VARCHAR, column_size, 0,
                                          const_cast<char*>(p.data != nullptr ? p.data : kEmpty), buffer_length,
                                          &indicators[i]);
    if (!SQL_SUCCEEDED(rc)) return false;
  }
  return true;
}

// A statement whose parameters cannot be bound is not run: it fails as an
// execution would, with the binding's diagnostic.
SQLRETURN Bind_And_Execute(SQLHSTMT statement, std::string_view text, const Params& params) {
  P().statement_text.assign(text.data(), text.size());
  SQLLEN indicators[Params::kCapacity];
  if (!Bind_Params(statement, params, indicators)) return SQL_ERROR;
  const Call_Stamp stamp(statement, P().operation);
  return SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(P().statement_text.data()), SQL_NTS);
}

bool Bind_Column(SQLHSTMT statement, std::size_t position, Record& image, int field, SQLLEN* length) {
  return SQL_SUCCEEDED(SQLBindCol(statement, static_cast<SQLUSMALLINT>(position + 1), SQL_C_CHAR, image.Text(field),
                                  image.Fetch_Width(field), length));
}

std::size_t Bound_Count(const Record& image, Columns columns) {
  return columns.empty() ? image.Field_Count() : columns.size();
}

bool Is_Blank(char c) { return c == ' ' || c == '\t'; }

// Finds the values of the row just fetched into image (not yet terminated
// and trimmed) that their fields cut. A value whose length fits its field
// costs one comparison. What lies beyond the field is judged from the bytes
// the fetch buffer holds: blanks there are a fixed-width column's padding,
// not a value cut; where the driver held back more than the buffer took, its
// length is the value's.
void Note_Cuts(const Record& image, Columns columns, const SQLLEN* lengths) {
  P().cuts.clear();
  const std::size_t count = Bound_Count(image, columns);
  for (std::size_t k = 0; k < count; ++k) {
    const int field = columns.empty() ? static_cast<int>(k) : columns[k];
    const SQLLEN length = lengths[k];
    const std::size_t keep = static_cast<std::size_t>(image.Width(field) - 1);
    if (length == SQL_NULL_DATA || (length >= 0 && static_cast<std::size_t>(length) <= keep)) continue;
    const char* text = image.Text(field);
    const std::size_t buffer = static_cast<std::size_t>(image.Fetch_Width(field) - 1);
    std::size_t seen = 0;
    while (seen < buffer && text[seen] != '\0') ++seen;
    const std::size_t cut = log::Cut_Length(std::string_view(text, seen), keep);
    std::size_t dropped = cut;
    while (dropped < seen && Is_Blank(text[dropped])) ++dropped;
    if (dropped == seen) continue;
    const bool whole_in_buffer = length >= 0 && static_cast<std::size_t>(length) <= seen;
    std::size_t kept = cut;
    while (kept > 0 && Is_Blank(text[kept - 1])) --kept;
    std::size_t whole = seen;
    while (whole > 0 && Is_Blank(text[whole - 1])) --whole;
    const long long before = whole_in_buffer ? static_cast<long long>(whole) : length >= 0 ? length : -1;
    P().cuts.push_back(Cut_Value{field, before, kept});
  }
}

// Binds the select list's columns to image. False, with the diagnostic
// read, when a column cannot be bound, which fails the statement: a column
// left unbound would arrive empty without a word. A column beyond the ones
// the statement delivers counts so on every driver (the MariaDB driver
// refuses its binding, others would take it and leave it empty).
bool Bind_Columns(SQLHSTMT statement, Record& image, Columns columns, SQLLEN* lengths) {
  const std::size_t count = Bound_Count(image, columns);
  if (count > kMaxBoundColumns) {
    Set_Diagnostics("07009", "[Wendro] more columns bound than a fetch takes");
    return false;
  }
  SQLSMALLINT delivered = 0;
  if (count > 0 && SQL_SUCCEEDED(SQLNumResultCols(statement, &delivered)) &&
      count > static_cast<std::size_t>(delivered)) {
    const std::string message = "[Wendro] column " + std::to_string(delivered + 1) + " is bound, the statement delivers " +
                                std::to_string(delivered);
    Set_Diagnostics("07009", message.c_str());
    return false;
  }
  for (std::size_t k = 0; k < count; ++k) {
    const int field = columns.empty() ? static_cast<int>(k) : columns[k];
    if (!Bind_Column(statement, k, image, field, &lengths[k])) {
      Read_Diagnostics(SQL_HANDLE_STMT, statement);
      return false;
    }
  }
  return true;
}

// Binds the columns of an open cursor unless they are bound to this record
// and column list already: the bindings stay on the statement from fetch to
// fetch, so each row needs none.
bool Bind_Cursor_Columns(Cursor_Slot& slot, Record& image, Columns columns) {
  if (slot.bound_layout == image.Layout() && slot.bound_image == image.Image() &&
      slot.bound_columns == columns.data() && slot.bound_count == columns.size()) {
    return true;
  }
  if (!Bind_Columns(slot.handle, image, columns, slot.lengths.data())) return false;
  slot.bound_layout = image.Layout();
  slot.bound_image = image.Image();
  slot.bound_columns = columns.data();
  slot.bound_count = columns.size();
  return true;
}

void Set_Cursor_Attributes(SQLHSTMT statement, Concurrency concurrency) {
  // Results ignored: psqlODBC refuses the scrollability attribute and
  // answers lock concurrency with a changed value; neither is an error.
  SQLSetStmtAttr(statement, SQL_ATTR_CURSOR_SCROLLABLE, reinterpret_cast<SQLPOINTER>(SQL_NONSCROLLABLE),
                 SQL_IS_INTEGER);
  SQLSetStmtAttr(statement, SQL_ATTR_CONCURRENCY,
                 reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(concurrency)), SQL_IS_INTEGER);
}

// Whether an UPDATE or DELETE that succeeded touched no row. Most drivers
// answer that with SQL_NO_DATA; the MariaDB driver returns SQL_SUCCESS and a
// row count of 0, so the count decides on every driver. Other statements
// are left alone: after an ATTACH or a PRAGMA, SQLite's count is that of an
// earlier statement.
bool Changed_Nothing(SQLHSTMT statement, std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return false;
  const std::string_view verb = text.substr(start, 6);
  auto is = [verb](std::string_view word) {
    if (verb.size() != word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
      if (std::toupper(static_cast<unsigned char>(verb[i])) != word[i]) return false;
    }
    return true;
  };
  if (!is("UPDATE") && !is("DELETE")) return false;
  SQLLEN rows = -1;
  return SQLRowCount(statement, &rows) != SQL_ERROR && rows == 0;
}

// Prepared handles of the single-row queries and executions, kept by
// statement text for the life of the connection: the server parses and
// plans each text once, while every row still runs as a statement of its own
// (parameters bound, executed, fetched, closed). A handle whose statement
// failed is freed, so that the next row prepares the text afresh. At most
// kCapacity texts are kept; the one used longest ago makes room.
class Prepared_Statements {
 public:
  static constexpr std::size_t kCapacity = 64;

  struct Entry {
    std::string text;
    bool has_attributes = false;  // cursor attributes set before it was prepared
    Concurrency concurrency = Concurrency::Read_Only;
    SQLHSTMT handle = SQL_NULL_HSTMT;
    std::uint64_t last_use = 0;
    // The parameters' length words: they are read when the statement runs.
    std::array<SQLLEN, Params::kCapacity> indicators{};
    // The bound columns' lengths, written by every fetch.
    std::array<SQLLEN, kMaxBoundColumns> column_lengths{};
  };

  // The prepared handle for text, prepared now unless kept; nullptr when no
  // handle can be allocated. prepared is the result of SQLPrepare (success
  // for a kept handle): a driver may report a fault of the text there.
  Entry* Get(std::string_view text, const Concurrency* attributes, SQLRETURN& prepared) {
    Follow_Connection();
    ++clock_;
    for (Entry& entry : entries_) {
      if (entry.handle != SQL_NULL_HSTMT && Same(entry, text, attributes)) {
        entry.last_use = clock_;
        prepared = SQL_SUCCESS;
        return &entry;
      }
    }
    Entry& entry = Free_Slot();
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, owner_, &entry.handle))) {
      entry.handle = SQL_NULL_HSTMT;
      return nullptr;
    }
    Apply_Timeout(entry.handle);
    entry.text.assign(text.data(), text.size());
    entry.has_attributes = attributes != nullptr;
    if (attributes != nullptr) {
      entry.concurrency = *attributes;
      Set_Cursor_Attributes(entry.handle, *attributes);
    }
    entry.last_use = clock_;
    const Call_Stamp stamp(entry.handle, P().operation);
    prepared = SQLPrepare(entry.handle, reinterpret_cast<SQLCHAR*>(entry.text.data()),
                          static_cast<SQLINTEGER>(entry.text.size()));
    return &entry;
  }

  void Drop(Entry& entry) {
    if (entry.handle != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, entry.handle);
    entry.handle = SQL_NULL_HSTMT;
    entry.text.clear();
  }

  // Frees every kept handle; runs before the connection ends.
  void Free_All() {
    for (Entry& entry : entries_) Drop(entry);
    entries_.clear();
    owner_ = SQL_NULL_HDBC;
  }

 private:
  static bool Same(const Entry& entry, std::string_view text, const Concurrency* attributes) {
    if (entry.has_attributes != (attributes != nullptr)) return false;
    if (attributes != nullptr && entry.concurrency != *attributes) return false;
    return entry.text == text;
  }

  // Handles never outlive their connection: Free_All runs before every
  // disconnect. Should the connection have changed all the same, its
  // handles went with it and are only forgotten here.
  void Follow_Connection() {
    if (owner_ == Connection_Handle()) return;
    entries_.clear();
    entries_.reserve(kCapacity);
    owner_ = Connection_Handle();
  }

  Entry& Free_Slot() {
    for (Entry& entry : entries_) {
      if (entry.handle == SQL_NULL_HSTMT) return entry;
    }
    if (entries_.size() < kCapacity) return entries_.emplace_back();
    Entry* oldest = &entries_.front();
    for (Entry& entry : entries_) {
      if (entry.last_use < oldest->last_use) oldest = &entry;
    }
    Drop(*oldest);
    return *oldest;
  }

  std::vector<Entry> entries_;  // reserved up front: entries never move
  SQLHDBC owner_ = SQL_NULL_HDBC;
  std::uint64_t clock_ = 0;
};

Prepared_Statements& Prepared();  // of the session in use

// The values of a write that hold a byte above 127: through a mismatched
// character set each reaches the server as other characters.
void Count_Umlaut(const char* data, SQLLEN length) {
  if (data == nullptr) return;
  for (SQLLEN k = 0; k < length; ++k) {
    if (static_cast<unsigned char>(data[k]) > 127) {
      Session::In_Use().Reports().Umlaut_Written();
      return;
    }
  }
}
void Count_Umlauts(const Params& params) {
  for (std::size_t i = 0; i < params.Size(); ++i) Count_Umlaut(params[i].data, params[i].length);
}

// Binds params and runs the prepared statement of entry; parameters that
// cannot be bound fail it as its execution would.
SQLRETURN Execute_Prepared(Prepared_Statements::Entry& entry, const Params& params) {
  if (!Bind_Params(entry.handle, params, entry.indicators.data())) return SQL_ERROR;
  const Call_Stamp stamp(entry.handle, P().operation);
  return SQLExecute(entry.handle);
}

// Ends one run of a kept statement: its result set is closed and its
// columns unbound (they point into the caller's record), so that the
// handle is ready for the next row. A handle that cannot be made ready
// fails the statement, as a failed fetch does: its diagnostic is read and
// the handle goes.
bool Finish_Prepared(Prepared_Statements::Entry& entry) {
  if (SQL_SUCCEEDED(SQLFreeStmt(entry.handle, SQL_CLOSE)) && SQL_SUCCEEDED(SQLFreeStmt(entry.handle, SQL_UNBIND))) {
    return true;
  }
  Read_Diagnostics(SQL_HANDLE_STMT, entry.handle);
  batch::Statement_Failed();
  Prepared().Drop(entry);
  return false;
}

void Log_Error_Lines(const char* operation, long number, const char* text) {
  log::Log_Printf("     %s, ERROR: %ld, %s", operation, number, Last_Diagnostics().message.c_str());
  log::Log_Printf("     sqlStmt : %s", text);
}

bool Rows_As_Json();

// The rows of a grouped insert held for one statement of several rows. The
// values are copied: the parameters point into a record that the next line
// fills again.
class Row_Group {
 public:
  // Rows a statement of several rows carries. SQLite parses an insert at
  // every execution, so one parse serves the whole group; the servers take
  // the group in one round trip. SQLite's older builds accept at most 999
  // markers in one statement.
  static constexpr std::size_t kRows = 32;
  static constexpr std::size_t kMarkers = 999;
  // Rows a group sent as one JSON text carries: its statement has one
  // marker, and holding more rows costs only their copies.
  static constexpr std::size_t kJsonRows = 256;

  bool Empty() const { return rows_ == 0; }
  bool Holds(std::string_view text) const { return text_ == text; }
  bool Any_Value(std::size_t marker, const std::function<bool(std::string_view)>& test) const {
    if (columns_ == 0 || marker >= columns_) return true;
    for (std::size_t i = marker; i < values_.size(); i += columns_) {
      if (test(values_[i])) return true;
    }
    return false;
  }
  bool Full() const { return rows_ >= (json_ ? kJsonRows : Values_Capacity()); }

  void Start(const char* operation, std::string_view text, std::size_t columns, const Execute_Options& options) {
    operation_ = operation;
    text_.assign(text.data(), text.size());
    columns_ = columns;
    options_ = options;
    json_ = Rows_As_Json();
  }

  void Add(const Params& params) {
    for (std::size_t i = 0; i < params.Size(); ++i) {
      const Param& p = params[i];
      values_.emplace_back(p.length > 0 && p.data != nullptr ? std::string(p.data, static_cast<std::size_t>(p.length))
                                                              : std::string());
      lengths_.push_back(p.length);
    }
    ++rows_;
  }

  // Runs the rows held; false when the statement failed (judged, logged
  // when the connection went with it). Empty afterwards either way.
  bool Send();

  void Clear() {
    values_.clear();
    lengths_.clear();
    rows_ = 0;
    text_.clear();
  }

 private:
  // The rows of one statement of markers.
  std::size_t Values_Capacity() const {
    const std::size_t by_markers = columns_ == 0 ? kRows : kMarkers / columns_;
    return by_markers < kRows ? (by_markers == 0 ? 1 : by_markers) : kRows;
  }
  // The insert's text with its row of markers repeated rows times.
  std::string Text_Of_Rows(std::size_t rows) const {
    const std::size_t values = text_.rfind(" VALUES ");
    const std::size_t row = values == std::string::npos ? std::string::npos : text_.find('(', values);
    if (row == std::string::npos) return text_;
    std::string text = text_;
    const std::string markers = text_.substr(row);
    for (std::size_t k = 1; k < rows; ++k) text += ", " + markers;
    return text;
  }
  // The rows as one JSON array of row arrays, each value a JSON string or
  // null; false when a value holds a NUL, which such a string would not
  // carry through as it is.
  bool Json_Of_Rows(std::string& json) const;
  // The insert taking its rows from that array: one marker, whatever the
  // number of rows.
  std::string Json_Text() const;
  // Binds the values of rows held rows from first on.
  bool Bind(SQLHSTMT statement, std::size_t first, std::size_t rows, std::vector<SQLLEN>& indicators) const;
  SQLRETURN Run(std::vector<SQLLEN>& indicators);
  SQLRETURN Run_Values(std::size_t first, std::size_t rows, std::vector<SQLLEN>& indicators);
  SQLRETURN Run_Json(std::string& json);

  const char* operation_ = "";
  std::string text_;
  std::size_t columns_ = 0;
  Execute_Options options_;
  std::vector<std::string> values_;
  std::vector<SQLLEN> lengths_;
  std::size_t rows_ = 0;
  bool json_ = false;  // the group goes as one JSON text where its values allow
};

}  // namespace

// The statements kept on the session's connection and the rows held for
// its next grouped insert.
struct Statement_State : Pattern_State {
  Prepared_Statements prepared;
  Row_Group group;
  // Whether the connection rows_as_json_for sends groups as JSON (an SQLite
  // file with a write-ahead log, and the JSON functions); found at its
  // first group.
  SQLHDBC rows_as_json_for = SQL_NULL_HDBC;
  bool rows_as_json = false;
};
Statement_State* New_Statement_State() { return new Statement_State(); }
void Session_Part_Deleter::operator()(Statement_State* part) const { delete part; }

namespace {

Pattern_State& P() { return Session::In_Use().Statements(); }
Statement_State& St() { return Session::In_Use().Statements(); }
Prepared_Statements& Prepared() { return St().prepared; }
Row_Group& Group() { return St().group; }

bool Row_Group::Bind(SQLHSTMT statement, std::size_t first, std::size_t rows,
                     std::vector<SQLLEN>& indicators) const {
  const std::size_t base = first * columns_;
  const std::size_t count = rows * columns_;
  indicators.assign(lengths_.begin() + static_cast<std::ptrdiff_t>(base),
                    lengths_.begin() + static_cast<std::ptrdiff_t>(base + count));
  // From the last marker to the first, as Bind_Params. The held values are
  // strings, so each ends in a NUL: one without a NUL of its own goes as a
  // terminated text (SQL_NTS). The SQLite driver copies every value bound
  // with a length into a terminated buffer of its own first, a malloc and a
  // free per value; a terminated one it binds as it is.
  for (std::size_t i = count; i-- > 0;) {
    const SQLLEN length = indicators[i];
    const std::string& value = values_[base + i];
    const SQLULEN column_size = length > 0 ? static_cast<SQLULEN>(length) : 1;
    char* data = length > 0 ? const_cast<char*>(value.data()) : const_cast<char*>(kEmpty);
    if (length > 0 && std::memchr(data, '\0', static_cast<std::size_t>(length)) == nullptr) indicators[i] = SQL_NTS;
    const SQLRETURN rc = SQLBindParameter(statement, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR,
                                          SQL_VARCHAR, column_size, 0, data, length > 0 ? length + 1 : 0,
                                          &indicators[i]);
    if (!SQL_SUCCEEDED(rc)) return false;
  }
  return true;
}

// Written through a pointer into room for the longest text the values can
// make (every byte an escape of six): the appends of a string, a check of
// its room each, were most of the cost.
bool Row_Group::Json_Of_Rows(std::string& json) const {
  static constexpr char kHex[] = "0123456789abcdef";
  std::size_t room = 2 + rows_ * 3;
  for (const std::string& value : values_) room += value.size() * 6 + 5;
  json.resize(room);
  char* out = json.data();
  *out++ = '[';
  for (std::size_t i = 0; i < values_.size(); ++i) {
    if (i % columns_ != 0) {
      *out++ = ',';
    } else {
      if (i != 0) {
        *out++ = ']';
        *out++ = ',';
      }
      *out++ = '[';
    }
    if (lengths_[i] == SQL_NULL_DATA) {
      std::memcpy(out, "null", 4);
      out += 4;
      continue;
    }
    *out++ = '"';
    for (const char c : values_[i]) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte >= 0x20 && c != '"' && c != '\\') {
        *out++ = c;  // bytes above 127 too: SQLite's JSON keeps them as they are
      } else if (byte >= 0x20) {
        *out++ = '\\';
        *out++ = c;
      } else if (byte != 0) {
        std::memcpy(out, "\\u00", 4);
        out[4] = kHex[byte >> 4];
        out[5] = kHex[byte & 0xF];
        out += 6;
      } else {
        return false;
      }
    }
    *out++ = '"';
  }
  *out++ = ']';
  *out++ = ']';
  json.resize(static_cast<std::size_t>(out - json.data()));
  return true;
}

// Each row's array is taken out of the whole once, into a table of its
// own: a column taken straight from json_each's value would make SQLite
// write the row's array out again, and parse it, for every column.
std::string Row_Group::Json_Text() const {
  const std::size_t values = text_.rfind(" VALUES ");
  std::string text = text_.substr(0, values) +
                     " WITH held_rows(r) AS MATERIALIZED (SELECT value FROM json_each(?)) SELECT ";
  for (std::size_t k = 0; k < columns_; ++k) {
    if (k > 0) text += ", ";
    text += "json_extract(r, '$[" + std::to_string(k) + "]')";
  }
  text += " FROM held_rows";
  return text;
}

// Whether the open connection takes a group's rows as one JSON text: only
// SQLite, whose driver parses an insert again at every execution, so that
// a statement of markers for every row costs a parse of all of them each
// time. json_each belongs to the main name, so the insert also holds a read
// on the main file until the batch's commit; the schema name is the same
// file attached again, whose commit waits for that read to end unless the
// file keeps a write-ahead log. Asked once per connection: the journal mode
// first, then a query of the insert's own form (a build without the JSON
// functions, or older than 3.35, refuses it).
bool Rows_As_Json() {
  Statement_State& state = St();
  if (state.rows_as_json_for == Connection_Handle()) return state.rows_as_json;
  state.rows_as_json_for = Connection_Handle();
  state.rows_as_json = false;
  if (Connected_Server() != Server::Sqlite) return false;
  std::string mode = Quiet_Text("PRAGMA main.journal_mode").value_or(std::string());
  for (char& c : mode) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (mode != "wal") return false;
  state.rows_as_json = Quiet_Text("WITH held_rows(r) AS MATERIALIZED (SELECT value FROM json_each('[[\"a\"]]')) "
                                  "SELECT json_extract(r, '$[0]') FROM held_rows") == "a";
  return state.rows_as_json;
}

// Runs text on its kept statement once bind has bound its markers; a
// statement that fails goes, its diagnostics read.
template <typename Bind_Markers>
SQLRETURN Run_Kept(std::string_view text, const char* operation, Bind_Markers bind) {
  SQLRETURN rc = SQL_SUCCESS;
  Prepared_Statements::Entry* statement = Prepared().Get(text, nullptr, rc);
  if (statement == nullptr) {
    Read_Diagnostics(SQL_HANDLE_DBC, Connection_Handle());
    return SQL_ERROR;
  }
  if (rc != SQL_ERROR && bind(*statement)) {
    const Call_Stamp stamp(statement->handle, operation);
    rc = SQLExecute(statement->handle);
  } else {
    rc = SQL_ERROR;
  }
  if (rc == SQL_ERROR) {
    Read_Diagnostics(SQL_HANDLE_STMT, statement->handle);
    Prepared().Drop(*statement);
    return rc;
  }
  SQLFreeStmt(statement->handle, SQL_CLOSE);
  SQLFreeStmt(statement->handle, SQL_RESET_PARAMS);
  return rc;
}

// The JSON insert's text is the same for every number of rows: one kept
// statement serves full groups and those cut short alike.
SQLRETURN Row_Group::Run_Json(std::string& json) {
  return Run_Kept(Json_Text(), operation_, [&json](Prepared_Statements::Entry& statement) {
    statement.indicators[0] = SQL_NTS;
    return SQL_SUCCEEDED(SQLBindParameter(statement.handle, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR,
                                          json.size(), 0, json.data(), static_cast<SQLLEN>(json.size() + 1),
                                          statement.indicators.data()));
  });
}

SQLRETURN Row_Group::Run(std::vector<SQLLEN>& indicators) {
  if (json_) {
    std::string json;
    if (Json_Of_Rows(json)) return Run_Json(json);
  }
  // A group of JSON's size whose values cannot go so goes as several
  // statements of markers, all in the batch's transaction.
  SQLRETURN rc = SQL_SUCCESS;
  for (std::size_t first = 0; first < rows_ && rc != SQL_ERROR; first += Values_Capacity()) {
    rc = Run_Values(first, std::min(Values_Capacity(), rows_ - first), indicators);
  }
  return rc;
}

// A full group's text is kept prepared like any other. A group cut short
// (by a commit, or by a lookup that its rows bear on) runs once on a
// statement of its own: each number of rows would be a kept text of its
// own, seldom used again, and a driver holds memory for every marker of a
// kept statement for the rest of the phase (MariaDB's some 4 KiB).
SQLRETURN Row_Group::Run_Values(std::size_t first, std::size_t rows, std::vector<SQLLEN>& indicators) {
  std::string text = Text_Of_Rows(rows);
  SQLRETURN rc = SQL_ERROR;
  if (rows < Values_Capacity()) {
    Statement_Handle statement;
    if (!statement.Allocate()) {
      Read_Diagnostics(SQL_HANDLE_DBC, Connection_Handle());
      return SQL_ERROR;
    }
    if (Bind(statement.Get(), first, rows, indicators)) {
      const Call_Stamp stamp(statement.Get(), operation_);
      rc = SQLExecDirect(statement.Get(), reinterpret_cast<SQLCHAR*>(text.data()), static_cast<SQLINTEGER>(text.size()));
    }
    if (rc == SQL_ERROR) Read_Diagnostics(SQL_HANDLE_STMT, statement.Get());
    return rc;
  }
  return Run_Kept(text, operation_, [&](Prepared_Statements::Entry& statement) {
    return Bind(statement.handle, first, rows, indicators);
  });
}

bool Row_Group::Send() {
  if (rows_ == 0) return true;
  std::vector<SQLLEN> indicators;
  P().statement_text = text_;
  if (Run(indicators) != SQL_ERROR) {
    // Counted as a row of its own statement counts them, once written.
    if (Charset_Mismatched()) {
      for (std::size_t i = 0; i < values_.size(); ++i) Count_Umlaut(values_[i].data(), lengths_[i]);
    }
    Clear();
    return true;
  }
  const char* operation = operation_;
  const Logged_Number number = options_.number;
  const bool log = options_.log;
  Clear();
  batch::Group_Failed();
  // Done again row by row, each row logs its own failure; only a lost
  // connection ends the batch here, named by the statement that met it.
  if (!batch::Refused() && log) Log_Statement_Error(operation, Error_Number(number));
  return false;
}

}  // namespace

Param Text_Param(std::string_view text) { return Param{text.data(), static_cast<SQLLEN>(text.size()), false}; }

Param Text_Or_Null_Param(std::string_view text) {
  if (text.empty()) return Param{kEmpty, SQL_NULL_DATA, false};
  return Text_Param(text);
}

Param Field_Or_Null_Param(const Record& record, int field) {
  Param param = Text_Or_Null_Param(record.View(field));
  param.terminated = param.length > 0;
  return param;
}

Params::Params(std::initializer_list<Param> items) {
  for (const Param& p : items) Add(p);
}

Params& Params::Add(Param param) {
  assert(size_ < kCapacity);  // no statement of the tool has more markers
  if (size_ < kCapacity) items_[size_++] = param;
  return *this;
}

Params& Params::Add_Fields_Or_Null(const Record& record, std::span<const int> fields) {
  for (int field : fields) Add(Field_Or_Null_Param(record, field));
  return *this;
}

void Log_Statement_Error(const char* operation, long number) {
  Log_Error_Lines(operation, number, P().statement_text.c_str());
}

void Log_Call_Error(const char* operation, const char* call) {
  Log_Error_Lines(operation, static_cast<long>(Last_Diagnostics().native), call);
}

int Open_Cursor(Cursor_Slot& slot, const char* operation, std::string_view text, Concurrency concurrency,
                const Params& params, Logged_Number number) {
  slot = Cursor_Slot{};
  Send_Grouped_Rows();
  P().operation = operation;
  if (batch::Refused() || Refused_After_Timeout()) {
    P().last_cursor_status = -1;
    return P().last_cursor_status;
  }
  Statement_Handle statement;
  if (!statement.Allocate()) {
    P().statement_text.assign(text.data(), text.size());
    P().last_cursor_status = Allocation_Failed(operation);
    return P().last_cursor_status;
  }
  Set_Cursor_Attributes(statement.Get(), concurrency);
  const SQLRETURN rc = Bind_And_Execute(statement.Get(), text, params);
  if (rc == SQL_ERROR) {
    Read_Diagnostics(SQL_HANDLE_STMT, statement.Get());
    batch::Statement_Failed();
    statement.Free();
    Log_Statement_Error(operation, Error_Number(number));
    P().last_cursor_status = Error_Status(number);
    return P().last_cursor_status;
  }
  slot.handle = statement.Release();
  P().last_cursor_status = rc == SQL_SUCCESS_WITH_INFO ? kSuccess : Widen(rc);
  return P().last_cursor_status;
}

namespace {

// A cursor whose fetch failed is released; its error is logged with -1.
void Cursor_Failed(Cursor_Slot& slot, const char* operation) {
  SQLFreeHandle(SQL_HANDLE_STMT, slot.handle);
  slot = Cursor_Slot{};
  Log_Statement_Error(operation, kFailed);
}

}  // namespace

int Fetch_Cursor(Cursor_Slot& slot, const char* operation, Record& image, Columns columns, bool record_status) {
  if (record_status) P().last_cursor_status = kFailed;
  P().cuts.clear();
  if (!slot.Open()) return kFailed;
  image.Clear();
  if (!Bind_Cursor_Columns(slot, image, columns)) {
    Cursor_Failed(slot, operation);
    return kFailed;
  }
  if (Refused_After_Timeout()) {
    Cursor_Failed(slot, operation);
    return kFailed;
  }
  SQLRETURN rc = SQL_ERROR;
  {
    const Call_Stamp stamp(slot.handle, operation);
    rc = SQLFetch(slot.handle);
  }
  const int status = rc == SQL_SUCCESS_WITH_INFO ? kSuccess : Widen(rc);
  if (record_status) P().last_cursor_status = status;
  if (status == kSuccess) {
    Note_Cuts(image, columns, slot.lengths.data());
    image.Terminate_And_Trim();
    return kSuccess;
  }
  if (rc == SQL_ERROR) {
    Read_Diagnostics(SQL_HANDLE_STMT, slot.handle);
    batch::Statement_Failed();
    Cursor_Failed(slot, operation);
    return kFailed;
  }
  return status;
}

int Close_Cursor(Cursor_Slot& slot) {
  if (!slot.Open()) return P().last_cursor_status;
  P().last_cursor_status = Widen(SQLFreeHandle(SQL_HANDLE_STMT, slot.handle));
  slot = Cursor_Slot{};
  return P().last_cursor_status;
}

namespace {

// Runs a query on its kept statement with image's columns bound; nullptr
// after a failure (logged). shown: the text the run log names.
Prepared_Statements::Entry* Start_Kept_Query(const char* operation, std::string_view text, std::string_view shown,
                                            const Params& params, Record& image, Columns columns,
                                            const Concurrency* attributes, Logged_Number number,
                                            bool past_held_rows = false) {
  if (!past_held_rows) Send_Grouped_Rows();
  P().statement_text.assign(shown.data(), shown.size());
  P().operation = operation;
  if (batch::Refused() || Refused_After_Timeout()) return nullptr;
  SQLRETURN rc = SQL_SUCCESS;
  Prepared_Statements::Entry* statement = Prepared().Get(text, attributes, rc);
  if (statement == nullptr) {
    Allocation_Failed(operation);
    return nullptr;
  }
  if (rc != SQL_ERROR) rc = Execute_Prepared(*statement, params);
  if (rc == SQL_ERROR) {
    Read_Diagnostics(SQL_HANDLE_STMT, statement->handle);
    batch::Statement_Failed();
    Prepared().Drop(*statement);
    Log_Statement_Error(operation, Error_Number(number));
    return nullptr;
  }
  image.Clear();
  if (!Bind_Columns(statement->handle, image, columns, statement->column_lengths.data())) {
    Prepared().Drop(*statement);
    Log_Statement_Error(operation, Error_Number(number));
    return nullptr;
  }
  return statement;
}

// A failed fetch leaves the kept statement in no known state: it goes.
void Fetch_Failed(Prepared_Statements::Entry& statement, const char* operation, bool log) {
  Read_Diagnostics(SQL_HANDLE_STMT, statement.handle);
  batch::Statement_Failed();
  Prepared().Drop(statement);
  if (log) Log_Statement_Error(operation, -1);
}

}  // namespace

int Query_Row(const char* operation, std::string_view text, const Params& params, Record& image, Columns columns,
              const Query_Options& options) {
  const std::string_view shown = options.shown_text.empty() ? text : options.shown_text;
  P().cuts.clear();
  Prepared_Statements::Entry* statement =
      Start_Kept_Query(operation, text, shown, params, image, columns, options.cursor_attributes, options.number,
                       options.past_held_rows);
  if (statement == nullptr) return kFailed;
  SQLRETURN rc = SQL_ERROR;
  {
    const Call_Stamp stamp(statement->handle, operation);
    rc = SQLFetch(statement->handle);
  }
  if (rc == SQL_ERROR) {
    Fetch_Failed(*statement, operation, options.log_fetch_error);
    return kFailed;
  }
  if (!Finish_Prepared(*statement)) {
    if (options.log_fetch_error) Log_Statement_Error(operation, kFailed);
    return kFailed;
  }
  if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
    Note_Cuts(image, columns, statement->column_lengths.data());
    image.Terminate_And_Trim();
    return kSuccess;
  }
  return Widen(rc);
}

int Query_Rows(const char* operation, std::string_view text, const Params& params, Record& image,
               const std::function<void(const Record&)>& on_row, Columns columns) {
  Prepared_Statements::Entry* statement =
      Start_Kept_Query(operation, text, text, params, image, columns, nullptr, Logged_Number::Native());
  if (statement == nullptr) return kFailed;
  for (;;) {
    SQLRETURN rc = SQL_ERROR;
    {
      const Call_Stamp stamp(statement->handle, operation);
      rc = SQLFetch(statement->handle);
    }
    if (rc == SQL_ERROR) {
      Fetch_Failed(*statement, operation, true);
      return kFailed;
    }
    if (!SQL_SUCCEEDED(rc)) break;
    Note_Cuts(image, columns, statement->column_lengths.data());
    image.Terminate_And_Trim();
    on_row(image);
    image.Clear();
  }
  if (!Finish_Prepared(*statement)) {
    Log_Statement_Error(operation, kFailed);
    return kFailed;
  }
  return kSuccess;
}

int Execute(const char* operation, std::string_view text, const Params& params, const Execute_Options& options) {
  if (!Group().Empty() && !(options.grouped && Group().Holds(text))) Send_Grouped_Rows();
  P().statement_text.assign(text.data(), text.size());
  P().operation = operation;
  if (batch::Refused() || Refused_After_Timeout()) return -1;
  if (options.grouped && batch::Grouping()) {
    if (Group().Empty()) Group().Start(operation, text, params.Size(), options);
    Group().Add(params);
    batch::Row_Written();
    if (Group().Full()) Send_Grouped_Rows();
    return kSuccess;
  }
  SQLRETURN rc = SQL_SUCCESS;
  Prepared_Statements::Entry* statement = Prepared().Get(text, nullptr, rc);
  if (statement == nullptr) {
    if (!options.log) return kFailed;
    return Allocation_Failed(operation);
  }
  if (rc != SQL_ERROR) rc = Execute_Prepared(*statement, params);
  if (rc == SQL_ERROR) {
    Read_Diagnostics(SQL_HANDLE_STMT, statement->handle);
    batch::Statement_Failed();
    Prepared().Drop(*statement);
    const bool silent = !options.log || (options.quiet_on_duplicate_key && Is_Duplicate_Key(Last_Diagnostics()));
    if (!silent) Log_Statement_Error(operation, Error_Number(options.number));
    return Error_Status(options.number);
  }
  // The row count belongs to the execution just made: read before the
  // handle is made ready for the next row.
  const bool changed_nothing = SQL_SUCCEEDED(rc) && Changed_Nothing(statement->handle, text);
  if (!Finish_Prepared(*statement)) {
    if (options.log) Log_Statement_Error(operation, Error_Number(options.number));
    return Error_Status(options.number);
  }
  if (changed_nothing) return kNoData;
  batch::Row_Written();
  if (Charset_Mismatched()) Count_Umlauts(params);
  if (rc == SQL_SUCCESS_WITH_INFO) return kSuccess;
  return Widen(rc);
}

bool Send_Grouped_Rows() {
  if (Group().Empty()) return true;
  if (!batch::Grouping()) {
    Group().Clear();
    return false;
  }
  return Group().Send();
}

void Drop_Grouped_Rows() { Group().Clear(); }

bool Held_Rows_May_Concern(std::string_view text, std::size_t marker,
                           const std::function<bool(std::string_view)>& concerns) {
  if (Group().Empty()) return false;
  if (!Group().Holds(text)) return true;
  return Group().Any_Value(marker, concerns);
}

void Free_Prepared_Statements() {
  Group().Clear();
  St().rows_as_json_for = SQL_NULL_HDBC;
  Prepared().Free_All();
}

std::span<const Cut_Value> Last_Fetch_Cuts() { return P().cuts; }

int Last_Cursor_Status() { return P().last_cursor_status; }
void Set_Last_Cursor_Status(int status) { P().last_cursor_status = status; }
std::string_view Statement_Text() { return P().statement_text; }

long long Steady_Milliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

Waiting_Call Call_Under_Way() {
  Waiting_Call call;
  call.began = g_call_began.load();
  call.handle = g_call_handle.load();
  call.operation = g_call_operation.load();
  return call;
}

Call_Stamp::Call_Stamp(SQLHSTMT handle, const char* operation) {
  g_call_handle.store(handle);
  g_call_operation.store(operation != nullptr ? operation : "");
  // Never 0, which reads as no call.
  g_call_began.store(Steady_Milliseconds() | 1);
}

Call_Stamp::~Call_Stamp() {
  const long long began = g_call_began.exchange(0);
  g_call_handle.store(SQL_NULL_HSTMT);
  const unsigned long limit = Timeout();
  P().last_call_timed_out = limit > 0 && Steady_Milliseconds() - began >= static_cast<long long>(limit) * 1000;
}

bool Last_Call_Timed_Out() { return P().last_call_timed_out; }

void Refuse_After_Timeout() { g_refusing.store(true); }
bool Refusing_After_Timeout() { return g_refusing.load(); }

}  // namespace wendro::db
