#include "transfer/transfer.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>
#include <system_error>

#include "log/account.h"
#include "log/console.h"
#include "log/run_log.h"

namespace wendro::transfer {
namespace {

constexpr std::size_t kReadBlock = 64 * 1024;

bool Ends_Line(char c) { return c == '\0' || c == '\n' || c == '\r'; }

// A line end cannot travel inside a field: the writer puts a blank in its place.
bool Is_Line_End(char c) { return c == '\r' || c == '\n'; }

// A value whose written form contains a comma or begins with a blank or a
// double quote would not split back as written. The written form, not the
// value: a CR or LF at the front goes out as a blank.
bool Needs_Quotes(std::string_view value) {
  if (value.empty()) return false;
  const char first = Is_Line_End(value.front()) ? ' ' : value.front();
  return first == ' ' || first == '"' || value.find(',') != std::string_view::npos;
}

// The usual value: written as it is, without quotes or replacements.
bool Goes_Out_As_Is(std::string_view value) {
  if (!value.empty() && (value.front() == ' ' || value.front() == '"')) return false;
  for (char c : value) {
    if (c == ',' || Is_Line_End(c)) return false;
  }
  return true;
}

// The files (absolute paths) whose writing failed in this run and that have
// not been written anew since.
std::set<std::string>& Cut_Files() {
  static std::set<std::string> files;
  return files;
}

std::string Absolute(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.string();
}

namespace account = log::account;

// The complete lines of a written file, and whether bytes follow its last
// line end: what reached the file, whatever the writes reported.
struct Line_Census {
  long long lines = 0;
  bool partial_last = false;
};

Line_Census Count_Lines(const std::string& path) {
  Line_Census census;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return census;
  std::vector<char> block(kReadBlock);
  char last = '\n';
  for (std::size_t n; (n = std::fread(block.data(), 1, block.size(), file)) > 0;) {
    census.lines += std::count(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n), '\n');
    last = block[n - 1];
  }
  std::fclose(file);
  census.partial_last = last != '\n';
  return census;
}

// A file's modification time, local, "DD.MM.YYYY HH:MM:SS"; empty when unknown.
std::string Modified_Time(const char* path) {
  std::error_code error;
  const auto written = std::filesystem::last_write_time(path, error);
  if (error) return {};
  const auto system = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      written - std::filesystem::file_time_type::clock::now() + std::chrono::system_clock::now());
  return account::Local_Time_Text(std::chrono::system_clock::to_time_t(system));
}

// The end of a cut file: what the failed write left of its last line.
void Name_Cut_Line(const std::string& path, std::string_view line) {
  String_List fields;
  if (!SplitLine(line, fields)) return;  // blanks or a CR: no record begun
  log::Log_Printf("%s: Satz \"%s\" abgeschnitten (Schreibfehler) -> nicht übernehmen.", path.c_str(),
                  fields[0].c_str());
}

}  // namespace

// The fields keep their strings from line to line: a line of the same shape
// as the one before reuses their buffers instead of allocating new ones.
bool SplitLine(std::string_view line, String_List& fields) {
  std::size_t count = 0;
  auto next_field = [&]() -> std::string& {
    if (count == fields.size()) fields.emplace_back();
    std::string& field = fields[count++];
    field.clear();
    return field;
  };
  auto finish = [&]() {
    fields.resize(count);
    return count > 0;
  };
  auto at = [&](std::size_t k) { return k < line.size() ? line[k] : '\0'; };
  // The end of a run of characters up to closing (a comma ends an unquoted
  // field, a quote a run inside a quoted one) or the line end. Scanned by
  // hand: find_first_of would test each character with a call.
  auto run_end = [&](std::size_t from, char closing) {
    while (from < line.size() && line[from] != closing && !Ends_Line(line[from])) ++from;
    return from;
  };
  std::size_t i = 0;
  bool last_was_comma = false;
  for (;;) {
    while (at(i) == ' ') ++i;
    const char c = at(i);
    if (Ends_Line(c)) {
      if (last_was_comma) next_field();
      return finish();
    }
    if (c == ',') {
      ++i;
      next_field();
      last_was_comma = false;
      continue;
    }
    std::string& field = next_field();
    if (c != '"') {
      // Unquoted: up to the next comma or the line end.
      const std::size_t end = run_end(i, ',');
      field.assign(line.substr(i, end - i));
      i = end;
      last_was_comma = at(i) == ',';
      if (last_was_comma) ++i;
      continue;
    }
    // Quoted: runs up to each quote; a doubled quote is one quote, the
    // closing quote ends the field and takes a comma after it along. What
    // follows the closing quote is not remembered as the last character
    // read.
    ++i;
    for (;;) {
      const std::size_t end = run_end(i, '"');
      field.append(line.substr(i, end - i));
      i = end;
      last_was_comma = false;
      if (at(i) != '"') break;  // the line ends inside the quotes
      ++i;
      if (at(i) == '"') {
        field.push_back('"');
        ++i;
        continue;
      }
      if (at(i) == ',') ++i;
      break;
    }
  }
}

void Append_Field(std::string& line, std::string_view value) {
  if (Goes_Out_As_Is(value)) {
    line.append(value);
    line.push_back(',');
    return;
  }
  const bool quoted = Needs_Quotes(value);
  if (quoted) line.push_back('"');
  for (char c : value) {
    if (Is_Line_End(c)) {
      line.push_back(' ');
    } else {
      if (quoted && c == '"') line.push_back('"');
      line.push_back(c);
    }
  }
  if (quoted) line.push_back('"');
  line.push_back(',');
}

void Name_Changed_Key(const char* label, std::string_view key, const char* separator, std::string_view number) {
  if (std::find_if(key.begin(), key.end(), Is_Line_End) == key.end()) return;
  account::Key_Held_Line_End(key);
  std::string written(key);
  std::replace_if(written.begin(), written.end(), Is_Line_End, ' ');
  written.append(separator).append(number);
  log::Log_Printf("%s %s : Zeilenende im Namen als Leerzeichen geschrieben.", label, written.c_str());
}

void Write_Exported(Transfer_Writer& file, const db::Target_Table& table, db::Record& record,
                    log::account::Source source, const char* kind, const char* origin) {
  assert(db::Laid_Out_As(table, record));
  record.Set(table.origin_field, origin);
  file.Write_Record(record, table.line_fields, kind);
  const db::Record_Naming& naming = table.naming;
  if (naming.number == db::kNoField) {
    Name_Changed_Key(naming.label, record.View(naming.key));
  } else {
    Name_Changed_Key(naming.label, record.View(naming.key), naming.separator, record.View(naming.number));
  }
  account::Written(source);
}

bool Transfer_Writer::Create(const char* path) {
  Close();
  errno = 0;
  file_ = std::fopen(path, "w");
  const int error = errno;
  path_ = path;
  failed_ = false;
  if (file_ != nullptr) Cut_Files().erase(Absolute(path_));
  const int counted = account::File_Of(path_);
  if (counted >= 0) {
    std::string why;
    if (file_ == nullptr) why = log::Full_Path(path) + ": " + (error != 0 ? std::strerror(error) : "?");
    account::File_Created(static_cast<account::File>(counted), file_ != nullptr, std::move(why));
  }
  return file_ != nullptr;
}

void Transfer_Writer::Write_Record(const db::Record& record, std::span<const int> fields, const char* kind) {
  line_.clear();
  if (kind != nullptr) Append_Field(line_, kind);
  for (int field : fields) Append_Field(line_, record.View(field));
  Flush_Line();
}

void Transfer_Writer::Write_Fields(std::span<const std::string_view> values) {
  line_.clear();
  for (std::string_view value : values) Append_Field(line_, value);
  Flush_Line();
}

void Transfer_Writer::Flush_Line() {
  // After a failed write the file ends there: a later line that got through
  // would stand behind a gap.
  if (file_ == nullptr || failed_) return;
  line_.push_back('\n');
  if (std::fwrite(line_.data(), 1, line_.size(), file_) != line_.size() || std::ferror(file_) != 0) failed_ = true;
}

bool Transfer_Writer::Close() {
  if (file_ == nullptr) return !failed_;
  // A flush that failed earlier (any fflush of all streams) leaves only the
  // stream's error flag behind.
  if (std::ferror(file_) != 0) failed_ = true;
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  if (failed_) {
    Cut_Files().insert(Absolute(path_));
    log::Console_Printf(stdout, "Schreiben der Temporärdatei (%s) fehlgeschlagen\n", path_.c_str());
    log::Log_Printf("%s: Schreibfehler -> Datei unvollständig.", path_.c_str());
  }
  const int counted = account::File_Of(path_);
  if (counted >= 0) {
    const Line_Census census = Count_Lines(path_);
    account::File_Closed(static_cast<account::File>(counted), !failed_, census.lines, census.partial_last);
  }
  return !failed_;
}

bool Transfer_Reader::Open(const char* path) {
  const int counted = account::File_Of(path);
  std::error_code present_error;
  const bool present = std::filesystem::is_regular_file(path, present_error);
  if (counted >= 0 && !account::File_May_Be_Read(static_cast<account::File>(counted), present)) {
    // What lies there is an earlier run's file, perhaps cut by a write that
    // failed then: this run's records are not in it. The account names it.
    Close();
    return false;
  }
  if (!Open_Again(path)) return false;
  counted_ = counted;
  if (counted_ >= 0) {
    const auto file = static_cast<account::File>(counted_);
    account::File_Opened(file, account::Of(file).created ? std::string() : Modified_Time(path));
  }
  return true;
}

bool Transfer_Reader::Open_Again(const char* path) {
  Close();
  counted_ = -1;
  // A folder in the file's place opens for reading on some systems and then
  // reads as an empty file; it is no transfer file.
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return false;
  // Binary: a text-mode read on Windows ends the file at a byte 0x1A, which
  // a value may hold. The CR of a CR LF line end stays and ends the line in
  // the splitter.
  file_ = std::fopen(path, "rb");
  path_ = path;
  cut_ = Cut_Files().count(Absolute(path_)) != 0;
  cut_line_.clear();
  buffer_.resize(kReadBlock);
  position_ = end_ = 0;
  return file_ != nullptr;
}

bool Transfer_Reader::Read_Line(std::string& line) {
  line.clear();
  if (file_ == nullptr) return false;
  // Blocks are searched for the line end, so a NUL inside a line stays in it
  // (the splitter then ends the line there, and the short line is named).
  for (;;) {
    if (position_ == end_) {
      position_ = 0;
      end_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
      if (end_ == 0) {
        if (std::ferror(file_)) {
          log::Log_Printf("%s: Lesefehler -> Rest der Datei nicht übernommen.", path_.c_str());
          Close();
        } else if (cut_ && !line.empty()) {
          if (counted_ >= 0) {
            Name_Cut_Line(path_, line);
            account::File_Line_Cut(static_cast<account::File>(counted_));
          }
          cut_line_.swap(line);
          line.clear();
        }
        if (!line.empty()) Count_Line();
        return !line.empty();
      }
    }
    const char* start = buffer_.data() + position_;
    const std::size_t available = end_ - position_;
    const void* line_end = std::memchr(start, '\n', available);
    if (line_end != nullptr) {
      const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(line_end) - start);
      line.append(start, length);
      position_ += length + 1;
      Count_Line();
      return true;
    }
    line.append(start, available);
    position_ = end_;
  }
}

void Transfer_Reader::Count_Line() const {
  if (counted_ >= 0) account::File_Line_Read(static_cast<account::File>(counted_));
}

void Transfer_Reader::Close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  position_ = end_ = 0;
}

bool Has_Fields(const String_List& fields, std::size_t needed, const char* file) {
  if (fields.size() >= needed) return true;
  log::Log_Printf("%s: Satz \"%s\" unvollständig (weniger als %u Felder) -> nicht übernehmen.", file,
                  fields.empty() ? "" : fields[0].c_str(), static_cast<unsigned>(needed));
  return false;
}

bool Read_Line(const db::Target_Table& table, const String_List& fields, db::Record& record) {
  assert(db::Laid_Out_As(table, record));
  const std::size_t first = db::First_Line_Field(table);
  if (!Has_Fields(fields, first + table.line_fields.size(), table.file)) return false;
  record.Clear();
  for (std::size_t k = 0; k < table.line_fields.size(); ++k) {
    if (table.line_fields[k] != table.unread_field) record.Set(table.line_fields[k], fields[first + k]);
  }
  return true;
}

}  // namespace wendro::transfer
