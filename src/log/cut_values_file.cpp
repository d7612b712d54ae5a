#include "log/cut_values_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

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
  account::Run_Info::Lost_Lines& lost = account::Run().cuts_lost;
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
  std::FILE* file = File().get();
  if (file == nullptr) {
    Count_Lost(0);
    return;
  }
  errno = 0;
  if (std::fwrite(line.data(), 1, line.size(), file) != line.size() || std::fflush(file) != 0) {
    Count_Lost(errno);
    account::Run().cuts_failed = true;
  }
}

}  // namespace

void Start_Cut_Values_File() {
  g_started = true;
  errno = 0;
  File().reset(std::fopen(kCutValuesPath, "w"));
  if (File() == nullptr) {
    account::Run().cuts_failed = true;
    Count_Lost(errno);
    return;
  }
  Write_Line(Own_Text("Tabelle\tSchlüssel\tSpalte\tLängeVorher\tLängeNachher\n"));
}

void Name_Cut_Value(std::string_view table, std::string_view key, std::string_view column, long long before,
                    std::size_t after, std::size_t width) {
  account::Value_Cut(table, column, width);
  std::string line;
  Append_Value(line, table);
  line += '\t';
  Append_Value(line, key);
  line += '\t';
  Append_Value(line, column);
  line += '\t';
  line += before < 0 ? std::string("?") : std::to_string(before);
  line += '\t';
  line += std::to_string(after);
  line += '\n';
  ++account::Run().cuts_written;
  Write_Line(line);
}

void Close_Cut_Values_File() {
  std::FILE* file = File().release();
  if (file != nullptr && std::fclose(file) != 0) account::Run().cuts_failed = true;
  g_started = false;
}

}  // namespace wendro::log
