#pragma once
// The run's account: what the run read, wrote, left out and refused, table
// by table. The migrations report each outcome with one call at the place
// where the outcome is decided; the account file is written from these
// counts at the end of the run, and the read-back check works from the
// journal of rows written.

#include <array>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wendro::log::account {

// Source tables of the export, in the order the run reads them.
enum class Source : int { Zcs1140Trm, Zcs114Tsm, Zcs401Zls, O2101SalTab, G2101SalLst, O2100TastTab, O2108Tta };
inline constexpr int kSourceCount = 7;

// Why a source row has no transfer line.
enum class Reason : int {
  No_Communication,  // a terminal without communication parameters
  No_Terminal,       // a table that no terminal uses, or whose lookup failed
  Lookup_Failed,     // a lookup of the row's further values failed
};
inline constexpr int kReasonCount = 3;

// Why a row of a table read per row of another (readers, positions, keys) is
// never read: the rules reach such a row only through its parent row.
enum class Unread : int {
  No_Parent,        // no row of the parent tables names it
  Parent_Left_Out,  // every parent row that names it is left out (no terminal uses it)
};
inline constexpr int kUnreadCount = 2;

// Target tables of the import, in the order the run writes them. The last
// four are written once per tenant.
enum class Target : int { Zcs1140Trm, Zcs401Zls, Zcs119Mst, Zcs119Msd, Zcs110Ttb, Zcs112Tta };
inline constexpr int kTargetCount = 6;

// What became of one transfer line (for a tenant). Already_There: the insert
// was refused on its key, and the target's row under that key holds what
// the insert would have written (an earlier run wrote it).
enum class Outcome : int { Inserted, Updated, Not_Taken, Already_There };

// How a written row is to be read back: which of its columns the statement
// wrote.
enum class Write : std::uint8_t {
  Full,       // every column (insert, or the full update of a terminal)
  Update,     // every column but the terminal's tenant columns
  Tables,     // only the keyboard and balance table of a terminal
};

enum class Grid_Item : int { Terminal, Reader };
enum class Uvw : int { Found, Fresh, Too_Big, From_Line };
inline constexpr int kUvwCount = 4;

struct Source_Counts {
  long long held = -1;  // rows the source held when the export began; -1 not counted
  // The reads the export's cursors are to make: the rows held of a table
  // read whole; of a table read per parent row, each row once for every
  // parent row read that names it. -1 not counted.
  long long due = -1;
  std::array<long long, kUnreadCount> unread{};  // rows held that the rules never read
  long long read = 0;
  long long written = 0;
  std::array<long long, kReasonCount> left_out{};
  long long broken_cursors = 0;  // cursors that broke off: the rows behind them were never read
  long long Left_Out() const;
  // Rows held that were never read: those the rules never read and the
  // reads due that were not made.
  long long Never_Read() const;
  // Reads beyond the first of a row whose parent row the source lists more
  // than once.
  long long Read_Again() const;
};

struct Tenant_Counts {
  std::string tenant;  // "<code>/<number>"; empty for the tables written once
  long long inserted = 0;
  long long updated = 0;
  long long not_taken = 0;
  long long already = 0;      // refused on the key, the row there equal: an earlier run wrote it
  long long not_reached = 0;  // records of the table the tenant walk broke off before
  long long last_line = -1;   // the table's line this tenant got last
};

struct Target_Counts {
  long long lines_read = 0;
  long long skipped = 0;
  // Records that reached no tenant because the tenant walk broke off, or
  // because the target has no tenant.
  long long not_reached = 0;
  long long no_tenant = 0;
  std::vector<Tenant_Counts> tenants;
};

// One value the read-back found other than written.
struct Difference {
  Target table;
  std::string tenant;  // "<code>/<number>"; empty for the tables written once
  std::string key;
  std::string column;
  std::string written;
  std::string found;
  bool extra = false;  // a row beyond those the run wrote under the key
  // A write of another source record that landed on the row of row_of (the
  // server finds both keys there); column then lists the columns it
  // overwrote.
  std::string row_of = {};
};
inline constexpr std::size_t kListedDifferences = 100;

struct Check_Counts {
  bool made = false;
  bool broken = false;  // a read-back query failed: the check stopped there
  bool journal_lost = false;  // the journal's temporary file failed: the check could not start or stopped
  long long checked = 0;
  long long missing = 0;
  long long differing = 0;  // values, not rows
  long long extra = 0;      // rows under a written key beyond those the run wrote
  long long merged = 0;     // writes that landed on the row of another source record
  long long writes = 0;     // writes the check accounted for, each in a row checked
  std::vector<Difference> listed;  // the first kListedDifferences, rows missing included
  long long unlisted = 0;
  // The import's connection was lost and the target could not be reached
  // again: nothing was read back.
  bool unreachable = false;
};

// A target table without the unique key that a second run relies on.
struct Missing_Key {
  Target table;
  std::string columns;      // "MsdSal, MsdLfd, MsdLiz, MsdMnd"
  std::string consequence;  // what a second run does to the table
};

// Rows an insert found under its key with other values than it would have
// written: each differing column.
struct Present_Counts {
  long long rows = 0;
  std::vector<Difference> listed;  // the first kListedDifferences columns
  long long unlisted = 0;
};

// What the run learnt of one connection.
struct Connection_Info {
  std::string driver;   // driver name and version
  std::string server;   // database system and version
  std::string warning;  // a character set that does not match the code page; empty when none
  std::string mismatched_charset;  // that character set's name
  long long umlauts_written = 0;   // values with a byte above 127 written through that character set
  bool lost = false;    // a statement found the connection gone
  // What the connect found in the credentials file that a login may fail
  // on, one line each; and why the connect failed, refused: the tool's own
  // refusal, which the run log names too. Code page texts.
  std::vector<std::string> credentials;
  std::string failure;
  bool refused = false;
};

struct Run_Info {
  std::string source;
  std::string target;
  Connection_Info source_connection;
  Connection_Info target_connection;
  std::string started;  // local time, "YYYY-MM-DD HH:MM:SS"
  std::string ended;
  bool new_system_source = false;
  bool source_reached = false;
  bool target_reached = false;
  bool target_unlocked = false;  // the target server has no lock against a second run
  int status = 0;
  int exit_status = 0;  // the status the process ends with (WENDRO_EXIT)
  bool finished = false;     // the run came to its end (or was interrupted and said so)
  bool interrupted = false;  // Ctrl-C: the account holds what was known then
  // Ended for a call to the server that waited longer than the timeout
  // (interrupted too): its seconds and the operation that waited.
  unsigned long timed_out = 0;
  std::string timed_out_at;
  // The first record that did not arrive because the target connection was
  // gone ("<table> <tenant> <key>"); empty while it held.
  std::string lost_from;
  // Lines a file of the run lost to failed writes (a disk that filled up),
  // and the system's word for the first failure.
  struct Lost_Lines {
    long long lines = 0;
    std::string why;
  };
  Lost_Lines log_lost;    // the run log, from the run's start
  Lost_Lines names_lost;  // the not-taken file
  Lost_Lines cuts_lost;   // the cut-values file
  long long names_written = 0;  // lines of the not-taken file
  bool names_failed = false;    // the not-taken file could not be written
  long long cuts_written = 0;   // lines of the cut-values file
  bool cuts_failed = false;     // the cut-values file could not be written
  // The rules' delete of the source's Zcs1140Com (a SQL Server source).
  bool com_asked = false;       // the rules wanted it
  bool com_saved = false;       // its rows went into com_file
  bool com_deleted = false;     // and were deleted
  long long com_rows = 0;       // the rows saved and deleted
  std::string com_file;         // the file of the saved rows, in the log folder
  // Terminals left out for want of parameters that this run deleted.
  long long com_deleted_left_out = 0;
};

// The values of one source column that their field's width cut.
struct Cut_Count {
  std::string table;
  std::string column;
  std::size_t width = 0;  // the characters the field holds
  long long values = 0;
};

// The bytes a grid field and a Uvw field hold at most: the journal keeps
// them as the statement wrote them, whatever they are.
inline constexpr std::size_t kGridChars = 2;
inline constexpr std::size_t kUvwChars = 3;
template <std::size_t N>
using Work_Text = std::array<char, N>;  // NUL-padded; all NUL: empty
template <std::size_t N>
std::string_view View(const Work_Text<N>& text) {
  std::size_t size = 0;
  while (size < N && text[size] != '\0') ++size;
  return std::string_view(text.data(), size);
}

// One row the import wrote, as the read-back needs it: the transfer line it
// came from (by its ordinal among the table's lines), the tenant, the values
// the import worked out beside the line (grid position, Uvw), and which
// source record the line stands for where its key alone does not tell.
struct Journal_Entry {
  std::uint32_t line = 0;
  std::uint16_t tenant = 0;  // index into Tenants()
  std::uint8_t table = 0;    // a Target
  Write write = Write::Full;
  std::array<Work_Text<kGridChars>, 3> grid{};
  Work_Text<kUvwChars> uvw{};
  // 0: the line's key is the source record's as it stands; otherwise the
  // number of the source's key (Source_Name_Of), which held a line end that
  // the line holds as a blank (two such records may give one line's key).
  std::uint16_t source = 0;
};

// Transfer files of the run, in the order of kFileNames.
enum class File : int { Device, SldKopf, SldPos, TstKopf, TstPos };
inline constexpr int kFileCount = 5;

// What became of one transfer file: written by this run's export, found in
// it once closed, read by the import.
struct File_Counts {
  bool created = false;       // this run's export created it
  bool not_created = false;   // this run's export tried and failed
  bool write_failed = false;  // a write or the close failed
  long long in_file = 0;      // complete lines found in it once closed
  bool partial_last = false;  // bytes after its last line end
  bool opened = false;        // the import read it
  bool refused = false;       // the import left an earlier run's file alone: this run failed to create it
  std::string not_created_why;  // the file's full path and the system's reason (code page)
  long long read = 0;         // lines the import read
  long long cut = 0;          // the cut last line the import left out
  std::string earlier;        // the time of an earlier run's file the import read; empty: none
};

// The file of a transfer file's path (its last part); -1 for any other.
int File_Of(std::string_view path);
const char* File_Name(File file);
// why: for a file that could not be created, its full path and the
// system's reason.
void File_Created(File file, bool created, std::string why = {});
// Once the export closed the file: whether every write got through, and the
// complete lines and any bytes after the last line end that the file holds.
void File_Closed(File file, bool written, long long lines, bool partial_last);
// Whether the import may read the file: not when this run's export failed to
// create it (what lies there is an earlier run's). Counted as refused when
// such a file lies there.
bool File_May_Be_Read(File file, bool present);
// earlier: the modification time of a file this run did not write.
void File_Opened(File file, std::string earlier);
void File_Line_Read(File file);
void File_Line_Cut(File file);
const File_Counts& Of(File file);
// The lines this run's export counted as written into the file.
long long Lines_Exported(File file);
// The reads due of the counted tables whose lines go into the file; -1 when
// none was counted.
long long Reads_Due(File file);


// The rules' delete of the source's Zcs1140Com: its rows saved in file and
// deleted; or kept (saved tells whether the file holds them all).
void Communication_Cleared(long long rows, std::string_view file);
void Communication_Kept(std::string_view file, bool saved);
// A terminal left out without parameters whose parameters this run deleted.
void Communication_Deleted_Left_Out();

// A value of a source column that the export read cut to its field's width.
void Value_Cut(std::string_view table, std::string_view column, std::size_t width);
const std::vector<Cut_Count>& Cuts();


// A tenant row that the tenant table lists more than once; its records are
// written for it once.
void Tenant_Repeated(std::string_view code, std::string_view number);
const std::vector<std::string>& Repeated_Tenants();

// The export. A table read whole holds rows, all of them due to be read.
void Held(Source table, long long rows);
// A table read per parent row: the rows it holds, the reads due and the rows
// never read by rule, per Unread.
void Held_Per_Parent(Source table, long long rows, long long due, const std::array<long long, kUnreadCount>& unread);
void Read(Source table);
void Written(Source table);
// The key of the line written last held a line end, which the line holds as
// a blank: the key's name as the source held it, for the lines of the source
// row counted next by Written. The journal then tells the records apart.
void Key_Held_Line_End(std::string_view name);
// The name as the source held it, line ends shown as <CR> and <LF>, of a
// journal entry's source (not 0).
std::string Source_Name_Of(std::uint16_t source);
void Left_Out(Source table, Reason reason);
void Cursor_Broken(Source table);

// The import. A line is counted read when its kind is known; every read line
// is then skipped (too short) or has an outcome (per tenant).
void Line_Read(Target table);
void Skipped(Target table);
// The cut last line of a file whose writing failed: read and skipped.
void Line_Cut(Target table);
// tenant: "<code>/<number>" for the tables written once per tenant. A
// written row goes into the journal with tenant_code and tenant_number.
void Imported(Target table, Outcome outcome, std::string_view tenant_code = {}, std::string_view tenant_number = {},
              Write write = Write::Full);
// A record the tenant walk broke off before: counted for each tenant the
// table has met so far that did not get it, or, where the table has met
// none, each tenant the run's other tables have met; once for the table when
// the run knows no tenant. Returns the tenants ("<code>/<number>") it was
// counted for, none when counted once for the table.
std::vector<std::string> Not_Reached(Target table);
void No_Tenant(Target table);
// The tenant of the walk under way, as the tenant table gave it: each copy
// counts for it, whatever tenant the statement then wrote.
void Walk_Tenant(std::string_view code, std::string_view number);
void End_Walk_Tenant();
// The values worked out for the row imported last (grid position texts,
// Uvw text); called before Imported. Longer texts than the journal keeps
// are cut (the record's fields are no wider).
void Work_Values(std::string_view page, std::string_view column, std::string_view row);
void Work_Uvw(std::string_view uvw);

// search_failed: the grid's free-position queries failed, so an item without
// a place is not known to have met a full grid.
void Grid(Grid_Item item, bool placed, bool search_failed = false);
long long Grid_Failed();
void Numbered(Uvw how);

// A lookup that failed where the rules take the failure for "no row" and go
// on with the record (a fresh grid place, a fresh Uvw number): the record
// arrived, but not as it would have with the lookup's answer. Counted per
// lookup and table, once per record.
struct Failed_Lookup {
  std::string lookup;  // the operation, as the run log names it
  Target table;
  long long records = 0;
};
void Lookup_Failed_Went_On(std::string_view lookup, Target table);
const std::vector<Failed_Lookup>& Failed_Lookups();

// A target table that lacks its unique key.
void Key_Missing(Target table, std::string_view columns, std::string_view consequence);
const std::vector<Missing_Key>& Missing_Keys();

// A column of a row found under its key with another value than the insert
// would have written; row_first: the row's first differing column.
void Present_Differs(Target table, std::string_view tenant, std::string_view key, std::string_view column,
                     std::string_view written, std::string_view found, bool row_first);
const Present_Counts& Present();


// The read-back check.
void Check_Made();
// Back to no check made, for reading everything back once more.
void Check_Reset();
void Check_Unreachable();
void Checked();
void Check_Broken();
// Broken because the journal could not be kept or read back.
void Check_Journal_Lost();
void Missing(Target table, std::string_view tenant, std::string_view key);
void Differs(Target table, std::string_view tenant, std::string_view key, std::string_view column,
             std::string_view written, std::string_view found);
void Extra(Target table, std::string_view tenant, std::string_view key);
// A write of the record under key that landed on the row of the record
// under row_of; columns: those it overwrote, joined by ", ".
void Merged(Target table, std::string_view tenant, std::string_view key, std::string_view row_of,
            std::string_view columns);
void Writes_Checked(long long writes);

// The run.
Run_Info& Run();
// A time as the account shows it: local, "DD.MM.YYYY HH:MM:SS".
std::string Local_Time_Text(std::time_t time);

const Source_Counts& Of(Source table);
const Target_Counts& Of(Target table);
long long Grid_Placed(Grid_Item item);
long long Grid_Full();
long long Uvw_Count(Uvw how);
const Check_Counts& Check();
// The journal of rows written: its last block in memory, the blocks before
// it in a temporary file, so that the check costs the same memory at any
// size of the installation.
long long Journal_Size();
// An entry that could not be kept (its block's write to the temporary file
// failed): the journal cannot be relied on, and the check says so.
bool Journal_Failed();
// The temporary file, for that message.
std::string Journal_File();
// The journal's entries in order, read a block at a time.
class Journal_Reader {
 public:
  // False at the end, or when a block could not be read (Journal_Failed()).
  bool Next(Journal_Entry& entry);

 private:
  std::vector<Journal_Entry> block_;
  std::size_t at_ = 0;
  long long next_ = 0;  // the journal's index of the entry after the block
};
// Tenants of the journal: code and number.
struct Tenant_Key {
  std::string code;
  std::string number;
};
const std::vector<Tenant_Key>& Tenants();
// Whether written rows go into the journal (on after a reset); off when no
// check will read it.
void Keep_Journal(bool on);
// Frees the journal once the check has used it.
void Drop_Journal();

// Records that did not arrive: rows left out, lines skipped, rows not taken.
long long Not_Arrived();

const char* Source_Name(Source table);
const char* Source_File(Source table);
const char* Target_Name(Target table);
bool Per_Tenant(Target table);

// A target that commits in batches. From Begin_Batch on, every row
// reported inserted or updated waits for the commit that holds it:
//   Batch_Committed  the rows have arrived;
//   Batch_Lost       each turns into a record not taken (its row leaves
//                    the journal);
//   Batch_Undone     the account is again as Begin_Batch found it, for the
//                    batch's lines to be done once more.
struct Pending_Outcome {
  Target table;
  Outcome outcome;
  std::uint16_t tenant = 0;  // index into Tenants()
};

// The run's account as one object: the run holds it from its start to its
// end. The functions of this header report to the account in use, the one
// made last of those alive (the one before it is in use again once it
// ends); what the database layer reports reaches the account through the
// object it is handed.
class Account {
 public:
  Account();
  ~Account();
  Account(const Account&) = delete;
  Account& operator=(const Account&) = delete;

  static Account& In_Use() { return *in_use_; }

  // A connection that a statement found gone: the target's once the run
  // has reached it, the source's before.
  void Connection_Lost();
  // A value with a byte above 127 that a write sent through a connection
  // whose character set does not carry the code page.
  void Umlaut_Written();
  // The first record lost with the connection; later calls change nothing.
  void Lost_From(std::string_view record);
  const std::vector<Tenant_Key>& Tenant_Keys() const;

  void Begin_Batch();
  const std::vector<Pending_Outcome>& Pending() const;
  void Batch_Committed();
  // Sets the first record lost with the connection back to what it was at
  // the batch's start, and returns what the batch had set: the batch's
  // earliest record lost comes before the one that met the lost connection.
  std::string Reopen_Lost_From();
  void Batch_Lost();
  void Batch_Undone();

  struct State;
  struct Batch_Start;
  State& Counts() { return *state_; }
  Batch_Start& Batch() { return *batch_; }

 private:
  // Read by every report of the run's thread, and by the finish of a run
  // that the watch or a second Ctrl-C ends on another thread.
  static inline Account* in_use_ = nullptr;

  Account* previous_;
  std::unique_ptr<State> state_;
  std::unique_ptr<Batch_Start> batch_;
};

}  // namespace wendro::log::account
