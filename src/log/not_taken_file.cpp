#include "log/not_taken_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "log/account.h"
#include "log/codepage.h"

namespace wendro::log {
namespace {

struct File_Closer {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

std::unique_ptr<std::FILE, File_Closer>& File() {
  static std::unique_ptr<std::FILE, File_Closer> file;
  return file;
}

bool g_started = false;  // the run opened the file (or tried to)

// A line that a failed write lost (or that a file never opened cannot
// take), counted in the account with the system's word for the first one.
void Count_Lost(int error) {
  if (!g_started) return;
  account::Run_Info::Lost_Lines& lost = account::Run().names_lost;
  if (lost.lines == 0) lost.why = error != 0 ? std::strerror(error) : "?";
  ++lost.lines;
}

void Append_Value(std::string& line, std::string_view value) {
  for (char c : value) {
    const unsigned char byte = static_cast<unsigned char>(c);
    line += byte < 0x20 || byte == 0x7F ? '?' : c;
  }
}

void Write_Line(const std::string& line) {
  account::Run_Info& run = account::Run();
  std::FILE* file = File().get();
  if (file == nullptr) {
    Count_Lost(0);
    return;
  }
  errno = 0;
  if (std::fwrite(line.data(), 1, line.size(), file) != line.size() || std::fflush(file) != 0) {
    Count_Lost(errno);
    run.names_failed = true;
  }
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
  Write_Line(line);
}

}  // namespace

void Start_Not_Taken_File() {
  Held() = Held_Names{};
  g_started = true;
  errno = 0;
  File().reset(std::fopen(kNotTakenPath, "w"));
  if (File() == nullptr) {
    account::Run().names_failed = true;
    Count_Lost(errno);
    return;
  }
  Write_Line(Own_Text("Tabelle\tMandant\tSchlüssel 1\tSchlüssel 2\tSchlüssel 3\tGrund\n"));
}

void Name_Not_Taken(std::string_view table, std::string_view tenant, std::span<const std::string> key,
                    std::string_view reason) {
  std::string line;
  Append_Value(line, table);
  line += '\t';
  Append_Value(line, tenant.empty() ? std::string_view("-") : tenant);
  for (std::size_t column = 0; column < kNotTakenKeyColumns; ++column) {
    line += '\t';
    if (column >= key.size()) continue;
    Append_Value(line, key[column]);
    // No table's key has more columns; should one, the reason stays last.
    if (column + 1 == kNotTakenKeyColumns) {
      for (std::size_t more = column + 1; more < key.size(); ++more) {
        line += '/';
        Append_Value(line, key[more]);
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

void Drop_Held_Names() { Held().lines.clear(); }

void Close_Not_Taken_File() {
  std::FILE* file = File().release();
  if (file != nullptr && std::fclose(file) != 0) account::Run().names_failed = true;
  g_started = false;
}

}  // namespace wendro::log
