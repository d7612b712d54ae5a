/*
 * Lays out a record's fields one after another in a single block and copies, cuts and trims text
 * inside it. After a fetch, Terminate_And_Trim has to run before the fields are read, since until
 * then a text may run past its width.
 */
#include "db/record.h"

#include <algorithm>
#include <cstring>

#include "db/text.h"
#include "log/codepage.h"

namespace wendro::db {

Record::Record(std::span<const Field_Spec> fields) : fields_(fields) {
  offsets_.reserve(fields.size());
  std::size_t size = 0;
  for (const Field_Spec& field : fields) {
    offsets_.push_back(size);
    // Widths 11 and 31 put the second field at offset 14 and make an image of 48 bytes.
    size += static_cast<std::size_t>(field.width + kFetchSlack);
  }
  image_.assign(size, '\0');
}

Record& Record::operator=(const Record& other) {
  if (this != &other) {
    if (fields_.data() == other.fields_.data() && image_.size() == other.image_.size()) {
      // Copying in place keeps the buffer's address, so column bindings that point into it stay
      // valid.
      std::memcpy(image_.data(), other.image_.data(), image_.size());
    } else {
      fields_ = other.fields_;
      offsets_ = other.offsets_;
      image_ = other.image_;
    }
  }
  return *this;
}

void Record::Set(int field, std::string_view value) {
  Copy_Text(Text(field), static_cast<std::size_t>(Width(field)), value);
}

void Record::Clear() { std::fill(image_.begin(), image_.end(), '\0'); }

void Record::Terminate_And_Trim() {
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    char* text = image_.data() + offsets_[i];
    // For width 11 the search covers 13 bytes and the cut leaves at most 10, also when no
    // terminator was found.
    const std::size_t fetched = static_cast<std::size_t>(fields_[i].width + kFetchSlack - 1);
    const std::string_view value(text, static_cast<std::size_t>(std::find(text, text + fetched, '\0') - text));
    text[log::Cut_Length(value, static_cast<std::size_t>(fields_[i].width - 1))] = '\0';
    Trim_Right(text);
  }
}

void Record::Fill(std::span<const int> fields, const std::vector<std::string>& values, std::size_t first) {
  for (std::size_t k = 0; k < fields.size(); ++k) {
    const std::size_t index = first + k;
    if (index < values.size()) Set(fields[k], values[index]);
  }
}

}  // namespace wendro::db
