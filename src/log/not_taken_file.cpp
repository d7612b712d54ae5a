/*
 * Records that did not arrive are listed in a tab-separated file held open between calls.
 * Start_Not_Taken_File opens it and writes the header, Name_Not_Taken adds lines, and
 * Close_Not_Taken_File releases it. Failures to open or write only set names_failed in the
 * account's run info.
 */
#include "log/not_taken_file.h"

#include <cstdio>
#include <memory>

#include "log/account.h"
#include "log/codepage.h"

namespace wendro::log {
namespace {

struct File_Closer {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Null before the start, after the close and when opening failed; Write_Line then does nothing.
std::unique_ptr<std::FILE, File_Closer>& File() {
  static std::unique_ptr<std::FILE, File_Closer> file;
  return file;
}

void Append_Value(std::string& line, std::string_view value) {
  for (char c : value) {
    const unsigned char byte = static_cast<unsigned char>(c);
    // A tab or line end inside a value would otherwise split the field or the line. Bytes from
    // 0x80 up pass unchanged.
    line += byte < 0x20 || byte == 0x7F ? '?' : c;
  }
}

void Write_Line(const std::string& line) {
  account::Run_Info& run = account::Run();
  std::FILE* file = File().get();
  if (file == nullptr) return;
  if (std::fwrite(line.data(), 1, line.size(), file) != line.size() || std::fflush(file) != 0) {
    run.names_failed = true;
  }
}

}  // namespace

void Start_Not_Taken_File() {
  File().reset(std::fopen(kNotTakenPath, "w"));
  if (File() == nullptr) {
    account::Run().names_failed = true;
    return;
  }
  Write_Line(Own_Text("Tabelle\tMandant\tSchlüssel\tGrund\n"));
}

void Name_Not_Taken(std::string_view table, std::string_view tenant, std::span<const std::string> key,
                    std::string_view reason) {
  std::string line;
  Append_Value(line, table);
  line += '\t';
  Append_Value(line, tenant.empty() ? std::string_view("-") : tenant);
  for (const std::string& value : key) {
    line += '\t';
    Append_Value(line, value);
  }
  line += '\t';
  // The reason is the tool's own UTF-8 text, so it is converted, while the values before it are
  // already in the code page.
  line += Own_Text(reason);
  line += '\n';
  ++account::Run().names_written;
  Write_Line(line);
}

void Close_Not_Taken_File() { File().reset(); }

}  // namespace wendro::log
