#include "transfer/transfer.h"

#include <filesystem>
#include <system_error>

#include "log/run_log.h"

namespace wendro::transfer {
namespace {

bool Ends_Line(char c) { return c == '\0' || c == '\n' || c == '\r'; }

// A value that contains a comma or begins with a blank or a double quote
// would not split back as written.
bool Needs_Quotes(std::string_view value) {
  return !value.empty() && (value.front() == ' ' || value.front() == '"' || value.find(',') != std::string_view::npos);
}

}  // namespace

bool SplitLine(std::string_view line, StringList& fields) {
  fields.clear();
  std::size_t i = 0;
  auto at = [&](std::size_t k) { return k < line.size() ? line[k] : '\0'; };
  bool last_was_comma = false;
  std::string field;
  for (;;) {
    field.clear();
    while (at(i) == ' ') ++i;
    char c = at(i);
    if (Ends_Line(c)) {
      if (last_was_comma) fields.emplace_back();
      return !fields.empty();
    }
    char closing = ',';
    if (c == '"') {
      closing = '"';
      ++i;
    } else if (c == ',') {
      ++i;
      fields.emplace_back();
      last_was_comma = false;
      continue;
    } else {
      field.push_back(c);
      ++i;
    }
    for (;;) {
      c = at(i);
      last_was_comma = c == ',';
      if (Ends_Line(c)) {
        fields.push_back(field);
        break;
      }
      if (c != closing) {
        field.push_back(c);
        ++i;
        continue;
      }
      ++i;
      if (closing == ',') {
        fields.push_back(field);
        break;
      }
      // The quote that closes a quoted field; what follows it is not
      // remembered as the last character read.
      last_was_comma = false;
      const char next = at(i);
      if (next == '"') {
        field.push_back('"');
        ++i;
        continue;
      }
      if (next == ',') ++i;
      fields.push_back(field);
      break;
    }
  }
}

void Append_Field(std::string& line, std::string_view value) {
  const bool quoted = Needs_Quotes(value);
  if (quoted) line.push_back('"');
  for (char c : value) {
    if (c == '\r' || c == '\n') {
      line.push_back(' ');  // a line end cannot travel inside a field
    } else {
      if (quoted && c == '"') line.push_back('"');
      line.push_back(c);
    }
  }
  if (quoted) line.push_back('"');
  line.push_back(',');
}

bool Transfer_Writer::Create(const char* path) {
  Close();
  file_ = std::fopen(path, "w");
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
  if (file_ == nullptr) return;
  line_.push_back('\n');
  std::fwrite(line_.data(), 1, line_.size(), file_);
}

void Transfer_Writer::Close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

bool Transfer_Reader::Open(const char* path) {
  Close();
  // A folder in the file's place opens for reading on some systems and then
  // reads as an empty file; it is no transfer file.
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return false;
  file_ = std::fopen(path, "r");
  return file_ != nullptr;
}

bool Transfer_Reader::Read_Line(std::string& line) {
  line.clear();
  if (file_ == nullptr) return false;
  char chunk[4096];
  bool any = false;
  while (std::fgets(chunk, sizeof chunk, file_) != nullptr) {
    any = true;
    line.append(chunk);
    if (!line.empty() && line.back() == '\n') {
      line.pop_back();
      return true;
    }
  }
  return any;
}

void Transfer_Reader::Close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

bool Has_Fields(const StringList& fields, std::size_t needed, const char* file) {
  if (fields.size() >= needed) return true;
  log::Log_Printf("%s: Satz \"%s\" unvollständig (weniger als %u Felder) -> nicht übernehmen.", file,
                  fields.empty() ? "" : fields[0].c_str(), static_cast<unsigned>(needed));
  return false;
}

}  // namespace wendro::transfer
