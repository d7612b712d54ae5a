/*
 * Builds the column parts of SQL statements from Column lists, and fetches source rows while
 * recording which texts were cut. The text builders and Add_Columns walk a list in its own order,
 * so with the same list the n-th marker meets the n-th parameter. Fetch_Row drives the rest: it
 * fetches into image, moves buffered texts into the fields that keep them, has Name_Cut_Values
 * compare both, and copies the finished image to record.
 */
#include "db/columns.h"

#include <cstring>

#include "db/text.h"
#include "log/cut_values_file.h"

namespace wendro::db {

std::string Column_List(std::span<const Column> columns) {
  std::string list;
  for (const Column& c : columns) {
    if (!list.empty()) list += ", ";
    list += c.name;
  }
  return list;
}

std::string Select_Text(std::span<const Column> columns, std::initializer_list<std::size_t> groups,
                        std::string_view tail) {
  std::string text = "SELECT  ";
  const std::size_t* group = groups.begin();
  std::size_t in_group = 0;
  for (std::size_t k = 0; k < columns.size(); ++k) {
    if (k > 0) {
      text += ",";
      // With groups {3, 2} the extra blank comes before the fourth and the sixth column; the last
      // number then stays in force, so the next one comes before the eighth. groups needs at least
      // one number once there are two columns.
      if (in_group == *group) {
        text += " ";
        in_group = 0;
        if (group + 1 != groups.end()) ++group;
      }
      text += " ";
    }
    text += columns[k].name;
    ++in_group;
  }
  text += tail;
  return text;
}

std::string Markers(std::size_t n) {
  std::string markers;
  for (std::size_t i = 0; i < n; ++i) markers += i == 0 ? "?" : ", ?";
  return markers;
}

std::string Assignments(std::span<const Column> columns) {
  std::string list;
  for (const Column& c : columns) {
    if (!list.empty()) list += ", ";
    list += std::string(c.name) + " = ?";
  }
  return list;
}

void Add_Columns(Params& params, const Record& record, std::span<const Column> columns) {
  for (const Column& c : columns) params.Add(Field_Or_Null_Param(record, c.field));
}

namespace {

const char* Column_Name(std::span<const Column> columns, const Record& image, int field) {
  for (const Column& c : columns) {
    if (c.field == field) return c.name;
  }
  return image.Field(field).name;
}

const Moved_Text* Moved_From(std::span<const Moved_Text> moved, int buffer) {
  for (const Moved_Text& m : moved) {
    if (m.buffer == buffer) return &m;
  }
  return nullptr;
}

}  // namespace

void Name_Cut_Values(std::string_view table, std::span<const Column> columns, const Record& image,
                     std::string_view key, std::span<const Moved_Text> moved) {
  const auto width = [&image](int field) { return static_cast<std::size_t>(image.Width(field) - 1); };
  const std::span<const Cut_Value> cuts = Last_Fetch_Cuts();
  for (const Cut_Value& cut : cuts) {
    const Moved_Text* m = Moved_From(moved, cut.field);
    const char* name = Column_Name(columns, image, cut.field);
    if (m == nullptr) {
      log::Name_Cut_Value(table, key, name, cut.before, cut.after, width(cut.field));
    } else {
      // The fetch cut this text and the move may have cut it again: the length before comes from
      // the fetch, the length after from the field that keeps the text.
      log::Name_Cut_Value(table, key, name, cut.before, std::strlen(image.Text(m->text)), width(m->text));
    }
  }
  for (const Moved_Text& m : moved) {
    bool fetch_cut = false;
    for (const Cut_Value& cut : cuts) fetch_cut = fetch_cut || cut.field == m.buffer;
    const std::size_t whole = std::strlen(image.Text(m.buffer));
    const std::size_t kept = std::strlen(image.Text(m.text));
    // A text cut at the fetch was named above and must not be named twice. Otherwise 40 characters
    // in the buffer with 30 kept are reported as such; equal lengths mean that nothing was lost.
    if (fetch_cut || whole <= kept) continue;
    log::Name_Cut_Value(table, key, Column_Name(columns, image, m.buffer), static_cast<long long>(whole), kept,
                        width(m.text));
  }
}

int Fetch_Row(Cursor_Slot& slot, const char* operation, Record& image, const Fetched_Row& row, Record& record,
              void (*complete)(Record&)) {
  const int status = Fetch_Cursor(slot, operation, image, row.fetch_fields);
  if (status != kSuccess) return status;
  std::string key;
  for (int field : row.key) key.append(key.empty() ? "" : "/").append(image.View(field));
  for (const Moved_Text& m : row.moved) {
    image.Set(m.text, image.View(m.buffer));
    Trim_Right(image.Text(m.text));
  }
  Name_Cut_Values(row.table, row.select, image, key, row.moved);
  // Emptied only now, since Name_Cut_Values measures the buffers; complete and record then see
  // them empty.
  for (const Moved_Text& m : row.moved) image.Set(m.buffer, "");
  if (complete != nullptr) complete(image);
  record = image;
  return kSuccess;
}

}  // namespace wendro::db
