/*
 * Keeps the counts of a run, from rows read at the source through outcomes per target table and
 * tenant to the findings of the read-back. The free functions work on the State of the account in
 * use. Inserted and updated rows also leave an entry in a journal that moves to a file block by
 * block. Begin_Batch saves the counts; afterwards Batch_Committed drops that copy, Batch_Lost
 * turns the batch's writes into rows not taken, and Batch_Undone puts the copy back so that the
 * same lines can be run and counted again.
 */
#include "log/account.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <type_traits>

#include "log/not_taken_file.h"
#include "log/progress.h"
#include "log/spill_file.h"

namespace wendro::log::account {
namespace {

// The journal holds an entry per row written: it must stay small, and it
// goes to its file as bytes.
static_assert(sizeof(Journal_Entry) <= 20);
static_assert(std::is_trivially_copyable_v<Journal_Entry>);

// Entries held in memory before they go to the file, and read back at once.
constexpr std::size_t kJournalBlock = 4096;

// The journal: entries [0, spilled) in the file, the rest in tail. A batch
// done again cuts it back to a length in either part; entries after the cut
// are written over in the file.
struct Journal_Store {
  std::vector<Journal_Entry> tail;
  // Also the journal index of tail's first entry. After a cut it can be lower than the number of
  // entries the file physically holds.
  long long spilled = 0;
  std::unique_ptr<Spill_File> file;
  // Set by a failed write or read and kept until the store is replaced. Spilled entries are then
  // refused as a whole, while those in tail can still be read.
  bool failed = false;
  std::string path;

  long long Size() const { return spilled + static_cast<long long>(tail.size()); }

  // The first 4095 entries wait in memory; the 4096th sends the block to the file and spilled
  // becomes 4096. The index moves on even when the write fails, so Size still counts those
  // entries.
  void Push(const Journal_Entry& entry) {
    tail.push_back(entry);
    if (tail.size() < kJournalBlock) return;
    if (!file) file = std::make_unique<Spill_File>();
    const auto offset = static_cast<std::uint64_t>(spilled) * sizeof(Journal_Entry);
    if (!file->Write_At(offset, tail.data(), tail.size() * sizeof(Journal_Entry))) failed = true;
    path = file->Path();
    spilled += static_cast<long long>(tail.size());
    tail.clear();
  }

  // With spilled at 4096 and 10 entries in tail, Cut(4100) leaves 4 in tail, while Cut(4000)
  // empties tail and sets spilled to 4000, so the next block is written from entry 4000 on.
  void Cut(long long size) {
    if (size >= Size()) return;
    if (size >= spilled) {
      tail.resize(static_cast<std::size_t>(size - spilled));
    } else {
      tail.clear();
      spilled = size;
    }
  }

  // The block of entries from index from on.
  bool Read(long long from, std::vector<Journal_Entry>& block) {
    block.clear();
    // An index past the end gives true with an empty block, which Journal_Reader takes as the end.
    // A read from the file stops at spilled: from 4000 with spilled at 4096 it gives 96 entries,
    // and the next read goes on in tail.
    if (from >= spilled) {
      const auto at = static_cast<std::size_t>(from - spilled);
      if (at < tail.size()) block.assign(tail.begin() + static_cast<std::ptrdiff_t>(at), tail.end());
      return true;
    }
    if (failed || !file) return false;
    block.resize(static_cast<std::size_t>(std::min<long long>(spilled - from, kJournalBlock)));
    if (file->Read_At(static_cast<std::uint64_t>(from) * sizeof(Journal_Entry), block.data(),
                      block.size() * sizeof(Journal_Entry))) {
      return true;
    }
    failed = true;
    // The block was resized before the read, so it is emptied again to keep unfilled entries from
    // the caller.
    block.clear();
    return false;
  }
};

// The counts a batch done again puts back to what its start found.
struct Outcome_Counts {
  std::array<Source_Counts, kSourceCount> sources{};
  std::array<Target_Counts, kTargetCount> targets{};
  std::array<long long, 2> placed{};
  long long grid_full = 0;
  long long grid_failed = 0;
  std::array<long long, kUvwCount> uvw{};
  Present_Counts present;
  std::vector<Failed_Lookup> failed_lookups;
};

}  // namespace

// Deriving from Outcome_Counts lets a batch save and restore that part with one assignment.
// Members declared here keep what an undone attempt added, except for the journal length, the lost
// record's name and the umlaut count, which Batch_Start saves separately.
struct Account::State : Outcome_Counts {
  Check_Counts check;
  std::vector<Missing_Key> missing_keys;
  Run_Info run;
  Journal_Store journal;
  // Journal entries and pending outcomes refer to tenants by their index here, so entries must
  // keep their places, even when a batch is undone.
  std::vector<Tenant_Key> tenants;
  Journal_Entry work;  // the values worked out for the next row imported
  bool journal_on = true;
  std::array<File_Counts, kFileCount> files{};
  std::vector<std::string> repeated_tenants;
  std::vector<Cut_Count> cuts;
  std::string walk_tenant;  // "<code>/<number>" of the tenant walk under way
  // walk_tenant keeps its text after a walk has ended; this flag decides whether it still applies.
  bool walking = false;
  // Names of source keys that held a line end, each once; a journal entry's
  // source is 1 + its index here. Per target table, the lines (by ordinal
  // among the table's lines) of such a key, with that source.
  std::vector<std::string> line_end_names;
  std::string pending_line_end;  // for the line counted next by Written
  bool line_end_pending = false;
  // Lines exported so far per target table, which is also the ordinal of the next line, counted
  // from 0.
  std::array<long long, kTargetCount> exported{};
  std::array<std::vector<std::pair<std::uint32_t, std::uint16_t>>, kTargetCount> line_end_lines;
};

// What a batch's start found, for the batch to be done again.
struct Account::Batch_Start {
  // Outcomes are added to pending just while this is set. Rows imported outside a batch are
  // counted but cannot be taken back.
  bool open = false;
  Outcome_Counts counts;
  std::string lost_from;
  long long journal = 0;
  long long umlauts_written = 0;  // the target's, done again with the batch
  std::vector<Pending_Outcome> pending;
};

namespace {

using State = Account::State;
using Batch_Start = Account::Batch_Start;

State& S() { return Account::In_Use().Counts(); }

Source_Counts& At(Source table) { return S().sources[static_cast<std::size_t>(table)]; }
Target_Counts& At(Target table) { return S().targets[static_cast<std::size_t>(table)]; }

// Finds or creates the counts of a tenant. During a walk the walk's tenant names the row, not the
// code and number passed in, because an insert may have replaced a tenant without a number by the
// scheme tenant. Tables without tenant copies use an empty name and so share one row. The
// reference holds until the next row is added to the same table.
Tenant_Counts& Row_For(Target table, std::string_view code, std::string_view number) {
  std::vector<Tenant_Counts>& rows = At(table).tenants;
  std::string tenant;
  if (Per_Tenant(table)) tenant = S().walking ? S().walk_tenant : std::string(code) + "/" + std::string(number);
  for (Tenant_Counts& row : rows) {
    if (row.tenant == tenant) return row;
  }
  // A tenant first met now did not get the records before it either.
  Tenant_Counts row{tenant};
  row.not_reached = At(table).not_reached + At(table).no_tenant;
  rows.push_back(row);
  return rows.back();
}

// Gives the same index for the same code and number on later calls; a pair not met before is
// appended. The 16-bit index has room for 65536 tenants.
std::uint16_t Tenant_Index(std::string_view code, std::string_view number) {
  std::vector<Tenant_Key>& tenants = S().tenants;
  for (std::size_t i = 0; i < tenants.size(); ++i) {
    if (tenants[i].code == code && tenants[i].number == number) return static_cast<std::uint16_t>(i);
  }
  tenants.push_back(Tenant_Key{std::string(code), std::string(number)});
  return static_cast<std::uint16_t>(tenants.size() - 1);
}

// A worked-out value as the journal keeps it: its bytes.
template <std::size_t N>
Work_Text<N> Work_Text_Of(std::string_view text) {
  // A text longer than N is cut to N bytes, and a shorter one leaves zero bytes behind it. No
  // terminator is added.
  Work_Text<N> kept{};
  std::copy_n(text.begin(), std::min(text.size(), N), kept.begin());
  return kept;
}

}  // namespace

long long Source_Counts::Left_Out() const {
  long long sum = 0;
  for (long long n : left_out) sum += n;
  return sum;
}

namespace {

long long Sum_Unread(const Source_Counts& counts) {
  long long sum = 0;
  for (long long n : counts.unread) sum += n;
  return sum;
}

}  // namespace

// Adds the rows ruled out to the reads that were due but did not happen: 7 unread, 90 due and 85
// read give 12.
long long Source_Counts::Never_Read() const { return Sum_Unread(*this) + due - read; }

// The rows due to be read are those held less those never read by rule.
long long Source_Counts::Read_Again() const { return due - (held - Sum_Unread(*this)); }

void Held(Source table, long long rows) {
  At(table).held = rows;
  At(table).due = rows;
}

void Held_Per_Parent(Source table, long long rows, long long due, const std::array<long long, kUnreadCount>& unread) {
  At(table).held = rows;
  At(table).due = due;
  At(table).unread = unread;
}

void Read(Source table) {
  ++At(table).read;
  progress::Step();
}
namespace {

// The target table a source table's lines go to.
Target Target_Of(Source table) {
  switch (table) {
    // Lines of both tables share one target and therefore one run of ordinals in Written.
    // Device.dat also carries lines of Zcs401Zls, which are numbered apart.
    case Source::Zcs1140Trm:
    case Source::Zcs114Tsm: return Target::Zcs1140Trm;
    case Source::Zcs401Zls: return Target::Zcs401Zls;
    case Source::O2101SalTab: return Target::Zcs119Mst;
    case Source::G2101SalLst: return Target::Zcs119Msd;
    case Source::O2100TastTab: return Target::Zcs110Ttb;
    case Source::O2108Tta: return Target::Zcs112Tta;
  }
  return Target::Zcs1140Trm;
}

// The source of a line: 0 for one whose key the line holds as the source did.
std::uint16_t Source_Of_Line(Target table, std::uint32_t line) {
  const auto& lines = S().line_end_lines[static_cast<std::size_t>(table)];
  if (lines.empty()) return 0;
  // Written appends the pairs in rising line order, which the binary search relies on. Stored
  // sources start at 1, so searching with source 0 lands on the line's own pair if it has one.
  const auto it = std::lower_bound(lines.begin(), lines.end(), std::make_pair(line, std::uint16_t{0}));
  return it != lines.end() && it->first == line ? it->second : std::uint16_t{0};
}

}  // namespace

// Numbers the line within its target table and, if Key_Held_Line_End was called before it, ties
// the source key to that number. Imported later looks the key up under lines_read - 1, so export
// and import have to count the lines in the same order.
void Written(Source table) {
  ++At(table).written;
  const auto target = static_cast<std::size_t>(Target_Of(table));
  const auto line = static_cast<std::uint32_t>(S().exported[target]++);
  if (!S().line_end_pending) return;
  // Cleared before the limit is tested, so a name that gets no number is not carried over to the
  // next line.
  S().line_end_pending = false;
  std::vector<std::string>& names = S().line_end_names;
  auto known = std::find(names.begin(), names.end(), S().pending_line_end);
  if (known == names.end()) {
    // Past the journal's numbers, records are told apart by their lines' keys alone.
    if (names.size() >= 0xFFFF) return;
    names.push_back(S().pending_line_end);
    // Taken anew because the push may have moved the names and made the old iterator invalid.
    known = names.end() - 1;
  }
  // The 1 is added because 0 means a line without such a key. The last index admitted is 0xFFFE,
  // so the highest source is 0xFFFF and still fits 16 bits.
  S().line_end_lines[target].emplace_back(line, static_cast<std::uint16_t>(known - names.begin() + 1));
}

void Key_Held_Line_End(std::string_view name) {
  S().pending_line_end.assign(name);
  S().line_end_pending = true;
}

// Takes back the 1 that Written added; 0 or a number beyond the list gives an empty text. Line
// ends become visible marks, so a name of A, line feed, B is shown as A<LF>B.
std::string Source_Name_Of(std::uint16_t source) {
  const std::vector<std::string>& names = S().line_end_names;
  if (source == 0 || source > names.size()) return {};
  std::string shown;
  for (char c : names[source - 1]) {
    if (c == '\r') {
      shown += "<CR>";
    } else if (c == '\n') {
      shown += "<LF>";
    } else {
      shown += c;
    }
  }
  return shown;
}
void Left_Out(Source table, Reason reason) { ++At(table).left_out[static_cast<std::size_t>(reason)]; }
void Cursor_Broken(Source table) { ++At(table).broken_cursors; }

void Line_Read(Target table) {
  ++At(table).lines_read;
  progress::Step();
  // Drops the values worked out for the line before; otherwise a line that works out none would
  // journal the old ones.
  S().work = Journal_Entry{};
}

void Skipped(Target table) { ++At(table).skipped; }

// The cut line counts as read too, because lines_read supplies the ordinals of the lines after it.
void Line_Cut(Target table) {
  Line_Read(table);
  Skipped(table);
}

// Books the outcome of one row for its tenant. Inserted and updated rows go on to the pending list
// and the journal, while the other two outcomes return at once. Line_Read must have counted the
// line before, since the journal takes lines_read - 1 as its ordinal.
void Imported(Target table, Outcome outcome, std::string_view tenant_code, std::string_view tenant_number,
              Write write) {
  Tenant_Counts& row = Row_For(table, tenant_code, tenant_number);
  // Marks the tenant as reached by this line whatever the outcome, so that Not_Reached passes it
  // over.
  row.last_line = At(table).lines_read;
  switch (outcome) {
    case Outcome::Inserted: ++row.inserted; break;
    case Outcome::Updated: ++row.updated; break;
    case Outcome::Not_Taken: ++row.not_taken; return;
    case Outcome::Already_There: ++row.already; return;
  }
  Account::Batch_Start& batch = Account::In_Use().Batch();
  // Comes before the journal switch is tested: a lost batch has to take its counts back even when
  // no journal is kept.
  if (batch.open) batch.pending.push_back(Pending_Outcome{table, outcome, Tenant_Index(tenant_code, tenant_number)});
  if (!S().journal_on) return;
  Journal_Entry entry = S().work;
  entry.line = static_cast<std::uint32_t>(At(table).lines_read - 1);
  entry.tenant = Tenant_Index(tenant_code, tenant_number);
  entry.table = static_cast<std::uint8_t>(table);
  entry.write = write;
  entry.source = Source_Of_Line(table, entry.line);
  S().journal.Push(entry);
}

std::vector<std::string> Not_Reached(Target table) {
  Target_Counts& counts = At(table);
  // A table whose walks have met no tenant yet (the connection went before
  // its first record) still misses its records for every tenant the run's
  // other tables have met.
  if (counts.tenants.empty()) {
    for (const Target_Counts& other : S().targets) {
      for (const Tenant_Counts& met : other.tenants) {
        if (met.tenant.empty()) continue;
        // When the outer loop comes to this table's own rows, they are known already, so nothing
        // is pushed into the list being walked.
        const bool known = std::any_of(counts.tenants.begin(), counts.tenants.end(),
                                       [&](const Tenant_Counts& row) { return row.tenant == met.tenant; });
        if (known) continue;
        Tenant_Counts row{met.tenant};
        row.not_reached = counts.not_reached + counts.no_tenant;
        counts.tenants.push_back(row);
      }
    }
  }
  std::vector<std::string> missed;
  if (counts.tenants.empty()) {
    // No table has met a tenant, so there is no one to name and the miss stays with the table.
    // Row_For adds it to a tenant first met later.
    ++counts.not_reached;
    return missed;
  }
  for (Tenant_Counts& row : counts.tenants) {
    if (row.last_line == counts.lines_read) continue;
    ++row.not_reached;
    missed.push_back(row.tenant);
  }
  return missed;
}

void Walk_Tenant(std::string_view code, std::string_view number) {
  S().walk_tenant = std::string(code) + "/" + std::string(number);
  S().walking = true;
}

void End_Walk_Tenant() { S().walking = false; }
void No_Tenant(Target table) { ++At(table).no_tenant; }

// Sets the values once per line, after Line_Read has cleared them; Imported copies them into the
// entry of each tenant's row.
void Work_Values(std::string_view page, std::string_view column, std::string_view row) {
  S().work.grid = {Work_Text_Of<kGridChars>(page), Work_Text_Of<kGridChars>(column), Work_Text_Of<kGridChars>(row)};
}

void Work_Uvw(std::string_view uvw) { S().work.uvw = Work_Text_Of<kUvwChars>(uvw); }

// A failed search is kept apart from a full grid. Neither records which kind of item was left
// without a place.
void Grid(Grid_Item item, bool placed, bool search_failed) {
  if (placed) {
    ++S().placed[static_cast<std::size_t>(item)];
  } else if (search_failed) {
    ++S().grid_failed;
  } else {
    ++S().grid_full;
  }
}

long long Grid_Failed() { return S().grid_failed; }

void Numbered(Uvw how) { ++S().uvw[static_cast<std::size_t>(how)]; }

// Keeps one entry per lookup and table: three failures of the same lookup for one table leave a
// single entry with records at 3.
void Lookup_Failed_Went_On(std::string_view lookup, Target table) {
  for (Failed_Lookup& failed : S().failed_lookups) {
    if (failed.lookup == lookup && failed.table == table) {
      ++failed.records;
      return;
    }
  }
  S().failed_lookups.push_back(Failed_Lookup{std::string(lookup), table, 1});
}

const std::vector<Failed_Lookup>& Failed_Lookups() { return S().failed_lookups; }

void Key_Missing(Target table, std::string_view columns, std::string_view consequence) {
  S().missing_keys.push_back(Missing_Key{table, std::string(columns), std::string(consequence)});
}
const std::vector<Missing_Key>& Missing_Keys() { return S().missing_keys; }

// row_first marks the first differing column of a row, so a row that differs in three columns adds
// one to rows and three to the differences. Past kListedDifferences they are counted without their
// texts.
void Present_Differs(Target table, std::string_view tenant, std::string_view key, std::string_view column,
                     std::string_view written, std::string_view found, bool row_first) {
  Present_Counts& present = S().present;
  if (row_first) ++present.rows;
  if (present.listed.size() >= kListedDifferences) {
    ++present.unlisted;
    return;
  }
  present.listed.push_back(Difference{table, std::string(tenant), std::string(key), std::string(column),
                                      std::string(written), std::string(found)});
}
const Present_Counts& Present() { return S().present; }

// The first record named stays; later calls change nothing until Reopen_Lost_From puts the older
// value back.
void Account::Lost_From(std::string_view record) {
  if (state_->run.lost_from.empty()) state_->run.lost_from = record;
}

void Check_Made() { S().check.made = true; }
void Check_Reset() { S().check = Check_Counts{}; }
void Check_Unreachable() {
  S().check = Check_Counts{};
  S().check.unreachable = true;
}
void Checked() { ++S().check.checked; }

namespace {
// Bounds the texts held in memory; findings past the limit still raise unlisted.
void List(Difference difference) {
  Check_Counts& check = S().check;
  if (check.listed.size() < kListedDifferences) {
    check.listed.push_back(std::move(difference));
  } else {
    ++check.unlisted;
  }
}
}  // namespace

namespace {
// The read-back names a key as its values joined by '/'; the not-taken file
// has a field for each.
std::vector<std::string> Key_Fields(std::string_view key) {
  // Empty parts are kept, so A//3 gives three fields, and an empty key gives one empty field.
  std::vector<std::string> fields;
  for (std::size_t at = 0;;) {
    const std::size_t slash = key.find('/', at);
    fields.emplace_back(key.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at));
    if (slash == std::string_view::npos) return fields;
    at = slash + 1;
  }
}
}  // namespace

void Check_Broken() { S().check.broken = true; }
void Check_Journal_Lost() {
  S().check.broken = true;
  S().check.journal_lost = true;
}
void Writes_Checked(long long writes) { S().check.writes += writes; }

// The record goes to the not-taken file whether or not the list still has room, so the file can
// name more than the list shows.
void Missing(Target table, std::string_view tenant, std::string_view key) {
  Name_Not_Taken(Target_Name(table), tenant, Key_Fields(key), "beim Rücklesen nicht gefunden");
  ++S().check.missing;
  List(Difference{table, std::string(tenant), std::string(key), "", "", ""});
}

void Differs(Target table, std::string_view tenant, std::string_view key, std::string_view column,
             std::string_view written, std::string_view found) {
  Name_Not_Taken(Target_Name(table), tenant, Key_Fields(key), "beim Rücklesen abweichend: " + std::string(column));
  ++S().check.differing;
  List(Difference{table, std::string(tenant), std::string(key), std::string(column), std::string(written),
                  std::string(found)});
}

// A surplus row is not a record that failed to arrive, so it is counted and listed but not named
// in the not-taken file.
void Extra(Target table, std::string_view tenant, std::string_view key) {
  ++S().check.extra;
  List(Difference{table, std::string(tenant), std::string(key), "", "", "", true});
}

void Merged(Target table, std::string_view tenant, std::string_view key, std::string_view row_of,
            std::string_view columns) {
  Name_Not_Taken(Target_Name(table), tenant, Key_Fields(key), "beim Rücklesen in der Zeile von " + std::string(row_of));
  ++S().check.merged;
  List(Difference{table, std::string(tenant), std::string(key), std::string(columns), "", "", false,
                  std::string(row_of)});
}

namespace {
// The position is the File value: File_Of returns it, and At and File_Name index with it.
constexpr const char* kFileNames[] = {"Device.dat", "SldKopf.dat", "SldPos.dat", "TstKopf.dat", "TstPos.dat"};
File_Counts& At(File file) { return S().files[static_cast<std::size_t>(file)]; }
}  // namespace

// Compares the part after the last slash of either kind, with case: out/TstPos.dat gives 4, and a
// name not in the list gives -1.
int File_Of(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  for (int i = 0; i < kFileCount; ++i) {
    if (name == kFileNames[i]) return i;
  }
  return -1;
}

const char* File_Name(File file) { return kFileNames[static_cast<std::size_t>(file)]; }

void File_Created(File file, bool created, std::string why) {
  File_Counts& counts = At(file);
  counts.created = created;
  counts.not_created = !created;
  counts.not_created_why = created ? std::string() : std::move(why);
}

void File_Closed(File file, bool written, long long lines, bool partial_last) {
  File_Counts& counts = At(file);
  counts.write_failed = !written;
  counts.in_file = lines;
  counts.partial_last = partial_last;
}

// A file that this run failed to create must not be read, even if one of that name is present;
// refused records that such a file was found and passed over.
bool File_May_Be_Read(File file, bool present) {
  File_Counts& counts = At(file);
  if (counts.not_created && present) counts.refused = true;
  return !counts.not_created;
}

void File_Opened(File file, std::string earlier) {
  File_Counts& counts = At(file);
  counts.opened = true;
  counts.earlier = std::move(earlier);
}

void File_Line_Read(File file) { ++At(file).read; }
void File_Line_Cut(File file) { ++At(file).cut; }
const File_Counts& Of(File file) { return At(file); }

long long Lines_Exported(File file) {
  // Several source tables can share a file, as three do with Device.dat, so their written rows are
  // added up.
  long long lines = 0;
  for (int i = 0; i < kSourceCount; ++i) {
    const auto table = static_cast<Source>(i);
    if (File_Of(Source_File(table)) == static_cast<int>(file)) lines += Of(table).written;
  }
  return lines;
}

// Gives -1 when no table of the file has a known number of reads. The first known one lifts the
// sum to 0 before it is added, so a due of 5 beside an unknown one gives 5, not 4.
long long Reads_Due(File file) {
  long long rows = -1;
  for (int i = 0; i < kSourceCount; ++i) {
    const auto table = static_cast<Source>(i);
    if (File_Of(Source_File(table)) != static_cast<int>(file) || Of(table).due < 0) continue;
    rows = std::max(rows, 0LL) + Of(table).due;
  }
  return rows;
}

// The loss is booked to the target's connection once the target has been reached, and to the
// source's before that. Umlaut_Written chooses in the same way.
void Account::Connection_Lost() {
  Run_Info& run = state_->run;
  Connection_Info& connection = run.target_reached ? run.target_connection : run.source_connection;
  connection.lost = true;
}

void Communication_Cleared(long long rows, std::string_view file) {
  Run_Info& run = S().run;
  run.com_asked = run.com_saved = run.com_deleted = true;
  run.com_rows = rows;
  run.com_file = file;
}

void Communication_Kept(std::string_view file, bool saved) {
  Run_Info& run = S().run;
  run.com_asked = true;
  run.com_saved = saved;
  run.com_deleted = false;
  run.com_file = file;
}

void Communication_Deleted_Left_Out() { ++S().run.com_deleted_left_out; }

// The width is part of the match, so a column cut to two different widths gets two entries.
void Value_Cut(std::string_view table, std::string_view column, std::size_t width) {
  for (Cut_Count& c : S().cuts) {
    if (c.table == table && c.column == column && c.width == width) {
      ++c.values;
      return;
    }
  }
  S().cuts.push_back(Cut_Count{std::string(table), std::string(column), width, 1});
}

const std::vector<Cut_Count>& Cuts() { return S().cuts; }

void Account::Umlaut_Written() {
  Run_Info& run = state_->run;
  Connection_Info& connection = run.target_reached ? run.target_connection : run.source_connection;
  ++connection.umlauts_written;
}

void Tenant_Repeated(std::string_view code, std::string_view number) {
  const std::string tenant = std::string(code) + "/" + std::string(number);
  std::vector<std::string>& repeated = S().repeated_tenants;
  if (std::find(repeated.begin(), repeated.end(), tenant) == repeated.end()) repeated.push_back(tenant);
}

const std::vector<std::string>& Repeated_Tenants() { return S().repeated_tenants; }

Run_Info& Run() { return S().run; }

std::string Local_Time_Text(std::time_t time) {
  std::tm local{};
#if defined(_WIN32)
  // This variant takes the result first and the time second, the reverse of localtime_r.
  localtime_s(&local, &time);
#else
  localtime_r(&time, &local);
#endif
  char text[32];
  std::strftime(text, sizeof text, "%d.%m.%Y %H:%M:%S", &local);
  return text;
}

const Source_Counts& Of(Source table) { return At(table); }
const Target_Counts& Of(Target table) { return At(table); }
long long Grid_Placed(Grid_Item item) { return S().placed[static_cast<std::size_t>(item)]; }
long long Grid_Full() { return S().grid_full; }
long long Uvw_Count(Uvw how) { return S().uvw[static_cast<std::size_t>(how)]; }
const Check_Counts& Check() { return S().check; }
long long Journal_Size() { return S().journal.Size(); }
bool Journal_Failed() { return S().journal.failed; }
std::string Journal_File() { return S().journal.path; }

// Loads the next block when the current one is used up. False means the end or a failed read, and
// Journal_Failed tells which. next_ moves by the length actually read, because a block is shorter
// where the file part ends.
bool Journal_Reader::Next(Journal_Entry& entry) {
  if (at_ == block_.size()) {
    if (!S().journal.Read(next_, block_)) return false;
    at_ = 0;
    next_ += static_cast<long long>(block_.size());
    if (block_.empty()) return false;
  }
  entry = block_[at_++];
  return true;
}
const std::vector<Tenant_Key>& Tenants() { return S().tenants; }
const std::vector<Tenant_Key>& Account::Tenant_Keys() const { return state_->tenants; }

// Switching off stops new entries; those already kept remain until Drop_Journal.
void Keep_Journal(bool on) { S().journal_on = on; }

// The fresh store also clears the failed mark and the path and gives up the spill file. The tenant
// list stays, as pending outcomes may refer to it.
void Drop_Journal() { S().journal = Journal_Store{}; }

// Adds up the losses of export and import. A record not taken for three tenants counts three
// times, while a row that was already there does not count.
long long Not_Arrived() {
  long long sum = 0;
  for (const Source_Counts& source : S().sources) sum += source.Left_Out();
  for (const Target_Counts& target : S().targets) {
    sum += target.skipped + target.not_reached + target.no_tenant;
    for (const Tenant_Counts& row : target.tenants) sum += row.not_taken + row.not_reached;
  }
  return sum;
}

const char* Source_Name(Source table) {
  // Indexed by the Source value, like the list in Source_File, so a new source table needs an
  // entry at the same place in both.
  static constexpr const char* kNames[] = {"Zcs1140Trm",  "Zcs114Tsm",    "Zcs401Zls", "O2101SalTab",
                                           "G2101SalLst", "O2100TastTab", "O2108Tta"};
  return kNames[static_cast<std::size_t>(table)];
}

const char* Source_File(Source table) {
  static constexpr const char* kFiles[] = {"Device.dat", "Device.dat",  "Device.dat", "SldKopf.dat",
                                           "SldPos.dat", "TstKopf.dat", "TstPos.dat"};
  return kFiles[static_cast<std::size_t>(table)];
}

const char* Target_Name(Target table) {
  static constexpr const char* kNames[] = {"Zcs1140Trm", "Zcs401Zls", "Zcs119Mst",
                                           "Zcs119Msd",  "Zcs110Ttb", "Zcs112Tta"};
  return kNames[static_cast<std::size_t>(table)];
}

// The two tables named here have no copies per tenant, so Row_For books them under one nameless
// row.
bool Per_Tenant(Target table) { return table != Target::Zcs1140Trm && table != Target::Zcs401Zls; }

// Copies the counts but notes just the length of the journal, which is enough because Cut can go
// back into the part already in the file.
void Account::Begin_Batch() {
  Batch_Start& batch = *batch_;
  const State& state = *state_;
  batch.open = true;
  batch.counts = static_cast<const Outcome_Counts&>(state);
  batch.lost_from = state.run.lost_from;
  batch.journal = state.journal.Size();
  batch.umlauts_written = state.run.target_connection.umlauts_written;
  batch.pending.clear();
}

const std::vector<Pending_Outcome>& Account::Pending() const { return batch_->pending; }

// Imported has counted the rows already, so a commit has nothing to add and drops the saved start.
void Account::Batch_Committed() { *batch_ = Batch_Start{}; }

// Lets Lost_From name a record again and returns the name that stood until now. It has to run
// while the batch is open, since ending the batch clears the saved value.
std::string Account::Reopen_Lost_From() {
  std::string found = state_->run.lost_from;
  state_->run.lost_from = batch_->lost_from;
  return found;
}

// Moves the batch's writes to not_taken: three inserts and one update take 3 off inserted and 1
// off updated and add 4 there. Their journal entries go too, so the read-back does not look for
// rows the target never kept.
void Account::Batch_Lost() {
  for (const Pending_Outcome& lost : batch_->pending) {
    const Tenant_Key& tenant = state_->tenants[lost.tenant];
    Tenant_Counts& row = Row_For(lost.table, tenant.code, tenant.number);
    --(lost.outcome == Outcome::Inserted ? row.inserted : row.updated);
    ++row.not_taken;
  }
  state_->journal.Cut(batch_->journal);
  *batch_ = Batch_Start{};
}

void Account::Batch_Undone() {
  Batch_Start& batch = *batch_;
  State& state = *state_;
  long long lines_again = 0;
  for (std::size_t t = 0; t < state.targets.size(); ++t) {
    // Worked out before the counts are restored, because the difference is gone afterwards. With
    // 120 lines read now and 100 at the start, 20 progress steps are taken back, and reading the
    // lines again makes them anew.
    lines_again += state.targets[t].lines_read - batch.counts.targets[t].lines_read;
  }
  progress::Steps_Undone(lines_again);
  static_cast<Outcome_Counts&>(state) = batch.counts;
  state.journal.Cut(batch.journal);
  state.run.target_connection.umlauts_written = batch.umlauts_written;
  batch = Batch_Start{};
}

// Accounts nest: a new one becomes the one in use and its destructor brings the previous one back,
// so they must end in the reverse order of their creation.
Account::Account() : previous_(in_use_), state_(std::make_unique<State>()), batch_(std::make_unique<Batch_Start>()) {
  in_use_ = this;
}

Account::~Account() { in_use_ = previous_; }

}  // namespace wendro::log::account
