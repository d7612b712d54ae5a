// One line of a transfer file as the importers meet it: SplitLine, then each
// importer's line reader (terminal, reader, balance head and position,
// keyboard header and key) on the fields.
//
// Beyond the sanitizers' own checks it stops on:
//  - a split that keeps a line end or a NUL inside a field, reports a line
//    without fields as one with fields (or the reverse), or reads past the
//    first line end;
//  - fields that the writer's quoting does not bring back through the
//    splitter unchanged (the export half and the import half must agree);
//  - values of any bytes (the input cut at its NUL bytes: a record's value
//    ends at its first NUL) that the writer's line does not bring back as
//    its rule says, every CR and LF a blank, or a written line that holds a
//    line end;
//  - a reader that takes a line shorter than its record needs, refuses one
//    that is long enough, touches its record when it refuses, or leaves a
//    slot other than the start of its field (cut to the slot, after a whole
//    character) terminated within its width, with every other slot empty.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "balances/balance_records.h"
#include "db/record.h"
#include "fuzz_support.h"
#include "keyboards/keyboard_records.h"
#include "log/codepage.h"
#include "terminals/terminal_records.h"
#include "transfer/transfer.h"

namespace {

using wendro::db::Field_Spec;
using wendro::db::Record;
using wendro::transfer::String_List;

[[noreturn]] void Fail(const char* what, const char* reader = "") {
  std::fprintf(stderr, "transfer_line: %s %s\n", reader, what);
  std::abort();
}

// How a file's line maps onto its record, as the fuzzer expects it beside
// the table's description: element first + k goes to slot line_fields[k],
// except the element at skipped (a slot that stays empty).
struct Line_Reader {
  const char* name;
  const wendro::db::Target_Table& table;
  std::size_t first;
  int skipped;
};

const Line_Reader kReaders[] = {
    {"Device.dat TRM", wendro::terminals::kTerminalTable, 1, -1},
    {"Device.dat LESINT/LESEXT", wendro::terminals::kReaderTable, 1, -1},
    {"SldKopf.dat", wendro::balances::kHeadTable, 0, -1},
    {"SldPos.dat", wendro::balances::kPositionTable, 0, -1},
    {"TstKopf.dat", wendro::keyboards::kHeaderTable, 0, -1},
    // A key's date stays behind.
    {"TstPos.dat", wendro::keyboards::kItemTable, 0, 9},
};

bool Ends_Line(char c) { return c == '\0' || c == '\r' || c == '\n'; }

void Check_Split(std::string_view line, bool split, const String_List& fields) {
  if (split == fields.empty()) Fail("result and fields disagree");
  for (const std::string& field : fields) {
    for (char c : field) {
      if (Ends_Line(c)) Fail("line end or NUL inside a field");
    }
  }

  // Whatever follows the first line end is not part of the line.
  std::size_t end = 0;
  while (end < line.size() && !Ends_Line(line[end])) ++end;
  if (end < line.size()) {
    String_List head;
    const bool head_split = wendro::transfer::SplitLine(line.substr(0, end), head);
    if (head_split != split || head != fields) Fail("text after the line end changes the split");
  }
}

// Whether the split of a written line gives back fields; a non-empty last
// field written plainly is followed by its comma, which adds one empty
// element.
bool Reads_Back(const String_List& fields, const String_List& read) {
  if (read == fields) return true;
  return !fields.empty() && !fields.back().empty() && read.size() == fields.size() + 1 && read.back().empty() &&
         std::equal(fields.begin(), fields.end(), read.begin());
}

// The writer's line of these fields splits back to them.
void Check_Round_Trip(const String_List& fields) {
  std::string written;
  for (const std::string& field : fields) wendro::transfer::Append_Field(written, field);
  String_List read;
  wendro::transfer::SplitLine(written, read);
  if (!Reads_Back(fields, read)) Fail("written fields do not split back as they were");
}

// The input as values of a record, each up to a NUL byte, written into one
// line: it holds no line end, and splits back into the values with their
// CR and LF as blanks.
void Check_Written_Values(std::string_view data) {
  String_List values;
  for (std::size_t at = 0; at <= data.size();) {
    std::size_t end = data.find('\0', at);
    if (end == std::string_view::npos) end = data.size();
    values.emplace_back(data.substr(at, end - at));
    at = end + 1;
  }
  std::string written;
  for (const std::string& value : values) wendro::transfer::Append_Field(written, value);
  for (char c : written) {
    if (Ends_Line(c)) Fail("line end or NUL in a written line");
  }
  for (std::string& value : values) std::replace_if(value.begin(), value.end(), Ends_Line, ' ');
  String_List read;
  wendro::transfer::SplitLine(written, read);
  if (!Reads_Back(values, read)) Fail("written values do not read back with line ends as blanks");
}

// Every byte of the record image set, so that a slot the reader neither
// clears nor fills shows.
void Scribble(Record& record) {
  for (std::size_t f = 0; f < record.Field_Count(); ++f) {
    const int field = static_cast<int>(f);
    std::memset(record.Text(field), '#', static_cast<std::size_t>(record.Width(field)));
  }
}

bool Scribbled(const Record& record) {
  static const std::string scribble(1024, '#');
  for (std::size_t f = 0; f < record.Field_Count(); ++f) {
    const int field = static_cast<int>(f);
    const std::string_view text(record.Text(field), static_cast<std::size_t>(record.Width(field)));
    if (text.size() > scribble.size() || text != std::string_view(scribble).substr(0, text.size())) return false;
  }
  return true;
}

void Check_Reader(const Line_Reader& reader, const String_List& fields) {
  static std::vector<Record> records;
  if (records.empty()) {
    for (const Line_Reader& r : kReaders) records.emplace_back(r.table.fields);
  }
  Record& record = records[static_cast<std::size_t>(&reader - kReaders)];

  Scribble(record);
  const std::size_t needed = reader.first + reader.table.line_fields.size();
  const bool taken = wendro::transfer::Read_Line(reader.table, fields, record);
  if (taken != (fields.size() >= needed)) Fail(taken ? "took a short line" : "refused a whole line", reader.name);
  if (!taken) {
    if (!Scribbled(record)) Fail("changed its record on a refused line", reader.name);
    return;
  }

  std::vector<bool> on_line(record.Field_Count(), false);
  for (std::size_t k = 0; k < reader.table.line_fields.size(); ++k) {
    const int field = reader.table.line_fields[k];
    on_line[static_cast<std::size_t>(field)] = true;
    const std::size_t width = static_cast<std::size_t>(record.Width(field));
    if (std::memchr(record.Text(field), '\0', width) == nullptr) Fail("slot not terminated", reader.name);
    std::string_view expected;
    if (static_cast<int>(k) != reader.skipped) {
      expected = fields[reader.first + k];
      // Cut after the last whole character: never more than three bytes
      // short of the slot.
      const std::size_t cut = wendro::log::Cut_Length(expected, width - 1);
      if (expected.size() > width - 1 && cut + 3 < width - 1) Fail("cut too short", reader.name);
      expected = expected.substr(0, cut);
    }
    if (record.View(field) != expected) Fail("slot does not hold its field", reader.name);
  }
  for (std::size_t f = 0; f < record.Field_Count(); ++f) {
    if (!on_line[f] && !record.Empty(static_cast<int>(f))) Fail("slot off the line not empty", reader.name);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  wendro::fuzz::Enter_Scratch_Dir(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  String_List fields;
  const bool split = wendro::transfer::SplitLine(line, fields);
  Check_Split(line, split, fields);
  Check_Round_Trip(fields);
  Check_Written_Values(line);
  for (const Line_Reader& reader : kReaders) Check_Reader(reader, fields);
  return 0;
}
