/*
 * Builds one tab-separated line for each cut value and hands it to a single Line_File, created at
 * first use, whose losses and failure go to cuts_lost and cuts_failed in the account.
 */
#include "log/cut_values_file.h"

#include <string>

#include "log/account.h"
#include "log/codepage.h"
#include "log/line_file.h"

namespace wendro::log {
namespace {

Line_File& File() {
  static Line_File file(&account::Run_Info::cuts_lost, &account::Run_Info::cuts_failed);
  return file;
}

}  // namespace

void Start_Cut_Values_File() {
  File().Start(kCutValuesPath, Own_Text("Tabelle\tSchlüssel\tSpalte\tLängeVorher\tLängeNachher\n"));
}

void Name_Cut_Value(std::string_view table, std::string_view key, std::string_view column, long long before,
                    std::size_t after, std::size_t width) {
  account::Value_Cut(table, column, width);
  std::string line;
  Append_Clean(line, table);
  line += '\t';
  Append_Clean(line, key);
  line += '\t';
  Append_Clean(line, column);
  line += '\t';
  line += before < 0 ? std::string("?") : std::to_string(before);
  line += '\t';
  line += std::to_string(after);
  line += '\n';
  // Counts lines handed over, so one the file cannot take is included here as well.
  ++account::Run().cuts_written;
  File().Write(line);
}

void Close_Cut_Values_File() { File().Close(); }

}  // namespace wendro::log
