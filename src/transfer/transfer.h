#pragma once
// The transfer files between the export half and the import half: one record
// per line, every field followed by a comma. A field that would not read back
// as written is quoted, inner double quotes doubled.

#include <cstddef>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/record.h"
#include "db/target_table.h"

namespace wendro::transfer {

// Status of a migration phase whose transfer file cannot be created or
// opened; the run log and the exit status show it.
inline constexpr int kFileFailed = 90;

// What every exported record carries in its Erf column: the target tells
// the rows that came over from the ones its own users made.
inline constexpr const char* kOriginMarker = "ZCImport";

// The fields of one line, element 0 being the line's first field.
using String_List = std::vector<std::string>;

// Splits a line (its line end included or not) into fields. Returns false
// when the line holds no field (empty, or blanks only); fields is then empty.
bool SplitLine(std::string_view line, String_List& fields);

// Appends value to line as one field followed by its comma.
void Append_Field(std::string& line, std::string_view value);

// A CR or LF cannot travel inside a field and is written as a blank. A key
// value (a terminal or table name) changed so may now equal the key of
// another record, which it would then overwrite in the target: when key holds
// a line end, the record is named in the run log by label, the key as
// written, and, when given, separator and number (a reader "/" 2, a position
// " Pos. " 1). Called after the record's line is written and before the
// export counts it: the account keeps the key as the source held it, so that
// the read-back tells two such records apart.
void Name_Changed_Key(const char* label, std::string_view key, const char* separator = "",
                      std::string_view number = {});

// Creates a transfer file and writes it one line at a time (text mode, so
// Windows writes CR LF).
class Transfer_Writer {
 public:
  Transfer_Writer() = default;
  Transfer_Writer(const Transfer_Writer&) = delete;
  Transfer_Writer& operator=(const Transfer_Writer&) = delete;
  ~Transfer_Writer() { Close(); }

  bool Create(const char* path);
  // One line: kind (when not null) then the given fields of record.
  void Write_Record(const db::Record& record, std::span<const int> fields, const char* kind = nullptr);
  void Write_Fields(std::span<const std::string_view> values);
  // A file that could not be written whole (a full disk) is reported on the
  // console and in the run log; false then. Nothing is written after the
  // first failed write, so the file holds the lines before it, perhaps the
  // last of them cut, and the reader of this run leaves that line out.
  bool Close();

 private:
  void Flush_Line();
  std::FILE* file_ = nullptr;
  std::string path_;
  bool failed_ = false;
  std::string line_;
};

// One exported record of the table: marked with origin (the run's own
// marker unless the record came another way), its line written (after kind,
// where the table's lines carry one), a key changed by a line end named, and
// the record counted as written from its source table.
void Write_Exported(Transfer_Writer& file, const db::Target_Table& table, db::Record& record,
                    log::account::Source source, const char* kind = nullptr, const char* origin = kOriginMarker);

// Reads a transfer file line by line, each line whole whatever its length.
class Transfer_Reader {
 public:
  Transfer_Reader() = default;
  Transfer_Reader(const Transfer_Reader&) = delete;
  Transfer_Reader& operator=(const Transfer_Reader&) = delete;
  ~Transfer_Reader() { Close(); }

  // For the import: a file this run's export failed to create is not
  // opened; the lines read and a cut last line are counted in the run's
  // account, and the cut line is named in the run log.
  bool Open(const char* path);
  // For reading a file once more (the read-back check): nothing counted or
  // named; a cut last line is left out all the same.
  bool Open_Again(const char* path);
  // The next line without its line end; false at the end of the file. A read
  // error ends the file too, and is named in the run log. In a file whose
  // writing failed in this run, a last line without its line end is cut: it
  // is named in the run log and not handed out as a line; Cut_Line holds it.
  bool Read_Line(std::string& line);
  // The cut last line of the file, once Read_Line has reached its end; empty
  // when there is none.
  const std::string& Cut_Line() const { return cut_line_; }
  void Close();

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
  std::vector<char> buffer_;
  std::size_t position_ = 0;
  std::size_t end_ = 0;
  bool cut_ = false;
  std::string cut_line_;
  int counted_ = -1;  // the account's file the lines count for; -1 none
  void Count_Line() const;
};

// True when the line holds at least needed fields; otherwise the line is
// named in the run log (file and first field) and must be skipped.
bool Has_Fields(const String_List& fields, std::size_t needed, const char* file);

// One split line of the table's transfer file into the record, which is
// cleared first (the table's unread slot stays empty). False, with the line
// named in the run log and the record left alone, for a line too short.
[[nodiscard]] bool Read_Line(const db::Target_Table& table, const String_List& fields, db::Record& record);

// Reads every line of an open reader, splits it and hands the fields of each
// line that holds any to on_fields.
template <typename OnFields>
void For_Each_Line(Transfer_Reader& reader, OnFields&& on_fields) {
  std::string line;
  String_List fields;
  while (reader.Read_Line(line)) {
    if (SplitLine(line, fields)) on_fields(fields);
  }
}

// The same, and then the fields of the cut last line, when the file has one
// that holds any, to on_cut: the caller counts the record that did not
// arrive.
template <typename OnFields, typename OnCut>
void For_Each_Line(Transfer_Reader& reader, OnFields&& on_fields, OnCut&& on_cut) {
  For_Each_Line(reader, on_fields);
  String_List fields;
  if (SplitLine(reader.Cut_Line(), fields)) on_cut(fields);
}

}  // namespace wendro::transfer
