#pragma once
// A record is a list of fixed-width text fields. Each record kind is described
// once, as a field list (name, width with the terminator), usually through an
// X-macro list:
//
//   #define WENDRO_EXAMPLE_FIELDS(X) X(ExaNam, 11) X(ExaTxt, 31)
//   enum Example_Field : int { WENDRO_EXAMPLE_FIELDS(WENDRO_FIELD_ENUM) };
//   inline constexpr Field_Spec kExampleFields[] = {WENDRO_EXAMPLE_FIELDS(WENDRO_FIELD_SPEC)};
//
// Column bindings, transfer-file lines and insert parameters are then lists of
// field indexes into that one description.

#include <cassert>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#define WENDRO_FIELD_ENUM(name, width) name,
#define WENDRO_FIELD_SPEC(name, width) ::wendro::db::Field_Spec{#name, width},

namespace wendro::db {

struct Field_Spec {
  const char* name;
  int width;  // bytes, terminator included: the field holds width - 1 characters
};

// The memory image of one record: every field a NUL-terminated text in a
// buffer of its width, all in one block.
class Record {
 public:
  explicit Record(std::span<const Field_Spec> fields);

  Record(const Record&) = default;
  Record& operator=(const Record& other);

  std::size_t Field_Count() const { return fields_.size(); }
  // The description and the buffer of the image; together they tell whether
  // column bindings made for a record still fit it.
  const Field_Spec* Layout() const { return fields_.data(); }
  const char* Image() const { return image_.data(); }
  const Field_Spec& Field(int field) const { return fields_[Index(field)]; }
  int Width(int field) const { return Field(field).width; }
  // The buffer a fetch fills: the field's width and room for the rest of a
  // character that the field's end would cut, so that the cut can go back to
  // the last whole character (Terminate_And_Trim).
  static constexpr int kFetchSlack = 3;
  int Fetch_Width(int field) const { return Width(field) + kFetchSlack; }

  char* Text(int field) { return image_.data() + offsets_[Index(field)]; }
  const char* Text(int field) const { return image_.data() + offsets_[Index(field)]; }
  std::string_view View(int field) const { return Text(field); }
  bool Empty(int field) const { return Text(field)[0] == '\0'; }

  // Stores value, cut to at most width - 1 bytes without ending inside a
  // character (Copy_Text).
  void Set(int field, std::string_view value);

  // Every field empty (the whole image zeroed).
  void Clear();

  // Every field as fetched cut to its width like Set (drivers that fill a
  // buffer without a terminator included) and right-trimmed of blanks and
  // tabs.
  void Terminate_And_Trim();

  // Fills fields[k] from values[first + k]; values beyond the list leave their
  // field empty. Used to read a transfer line back into a record.
  void Fill(std::span<const int> fields, const std::vector<std::string>& values, std::size_t first);

 private:
  // A field index is one of the record's own: column lists and records are
  // paired by hand.
  std::size_t Index(int field) const {
    assert(field >= 0 && static_cast<std::size_t>(field) < fields_.size());
    return static_cast<std::size_t>(field);
  }

  std::span<const Field_Spec> fields_;
  std::vector<std::size_t> offsets_;
  std::vector<char> image_;
};

}  // namespace wendro::db
