/*
 * Turns a record's table, tenant, key and reason into one line, which goes to the file at once or
 * waits in memory while names are held. Both ways end in Write_Name, so names_written leaves out
 * lines that are still held or were dropped.
 */
#include "log/not_taken_file.h"

#include <string>
#include <vector>

#include "log/account.h"
#include "log/codepage.h"
#include "log/line_file.h"

namespace wendro::log {
namespace {

Line_File& File() {
  static Line_File file(&account::Run_Info::names_lost, &account::Run_Info::names_failed);
  return file;
}

struct Held_Names {
  bool holding = false;
  std::vector<std::string> lines;
};

Held_Names& Held() {
  static Held_Names held;
  return held;
}

// A line of a record's name; counted in the account once it is written.
void Write_Name(const std::string& line) {
  ++account::Run().names_written;
  File().Write(line);
}

}  // namespace

void Start_Not_Taken_File() {
  // Lines held by an earlier run are forgotten and holding is off again.
  Held() = Held_Names{};
  File().Start(kNotTakenPath, Own_Text("Tabelle\tMandant\tSchlüssel 1\tSchlüssel 2\tSchlüssel 3\tGrund\n"));
}

void Name_Not_Taken(std::string_view table, std::string_view tenant, std::span<const std::string> key,
                    std::string_view reason) {
  std::string line;
  Append_Clean(line, table);
  line += '\t';
  Append_Clean(line, tenant.empty() ? std::string_view("-") : tenant);
  for (std::size_t column = 0; column < kNotTakenKeyColumns; ++column) {
    line += '\t';
    // The tab is already written, so a key of one column still fills three fields, the last two
    // empty.
    if (column >= key.size()) continue;
    Append_Clean(line, key[column]);
    // No table's key has more columns; should one, the reason stays last.
    if (column + 1 == kNotTakenKeyColumns) {
      // A key of a, b, c and d gives the fields a, b and c/d.
      for (std::size_t more = column + 1; more < key.size(); ++more) {
        line += '/';
        Append_Clean(line, key[more]);
      }
    }
  }
  line += '\t';
  line += Own_Text(reason);
  line += '\n';
  if (Held().holding) {
    Held().lines.push_back(std::move(line));
    return;
  }
  Write_Name(line);
}

void Hold_Names() { Held().holding = true; }

void Write_Held_Names() {
  Held_Names& held = Held();
  held.holding = false;
  for (const std::string& line : held.lines) Write_Name(line);
  held.lines.clear();
}

// Holding stays on, so names that follow are still kept back until Write_Held_Names.
void Drop_Held_Names() { Held().lines.clear(); }

void Close_Not_Taken_File() { File().Close(); }

}  // namespace wendro::log
