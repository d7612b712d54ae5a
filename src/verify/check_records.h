#pragma once
// The records the read-back carries: a row as its writes meant it, a write
// as its line gave it, what a read-back found for a write, and the lists and
// byte forms they live in on their way through memory and the sorts.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "db/record.h"
#include "log/account.h"

namespace wendro::verify::read_back {

namespace account = log::account;

// One row as a write meant it, or as the writes that landed on one target
// row meant it together: the value of each select-list column, right-trimmed,
// whether a write set it, and the key it is found by (the bytes of the last
// write, as written).
struct Expected_Row {
  account::Journal_Entry entry;
  std::vector<std::string> values;
  std::vector<bool> compared;
  std::vector<std::string> key;
  std::size_t write = 0;  // the write's place among the table's writes
};

// A write of a table without a unique key as its line gave it, the
// import's own values set: made into an Expected_Row only where its row does
// not come back packed exactly as the write would pack it.
struct Written_Line {
  account::Journal_Entry entry;
  db::Record record;
  std::size_t write = 0;
};

// What the read-back by its key found for one write.
struct Found_For_Write {
  std::uint64_t row = 0;        // the digest of the target row's key as the server gave it
  std::uint64_t written = 0;    // the digest of the key as written
  std::uint32_t rows = 0;       // rows under the key
  bool agrees = false;          // one of them agrees with this write alone
};

// A write that needs a look of its own after the first read-back: the last
// write of its group (the writes that found one row), and why.
struct Look {
  std::uint64_t written = 0;  // the digest of the key as written
  std::uint32_t group = 0;
  bool walk = false;   // its row is built from its writes and checked alone
  bool extra = false;  // it agrees, and its key finds more rows
};

// A list whose elements keep their storage when it is cleared: the rows of a
// table are read back by the hundred for each key value and would otherwise
// be made and freed each time.
template <typename T>
class Reused_List {
 public:
  void push_back(const T& item) {
    if (count_ < items_.size()) {
      items_[count_] = item;
    } else {
      items_.push_back(item);
    }
    ++count_;
  }
  // The next element, counted; made from prototype where the list has no
  // storage for it yet.
  T& Add(const T& prototype) {
    if (count_ == items_.size()) items_.push_back(prototype);
    return items_[count_++];
  }
  void clear() { count_ = 0; }
  void pop_back() { --count_; }
  // Makes element i, beyond the count, the list's only one.
  void Restart_With(std::size_t i) {
    std::swap(items_[0], items_[i]);
    count_ = 1;
  }
  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  T& operator[](std::size_t i) { return items_[i]; }
  const T& operator[](std::size_t i) const { return items_[i]; }
  const T& front() const { return items_.front(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.begin() + static_cast<std::ptrdiff_t>(count_); }

 private:
  std::vector<T> items_;
  std::size_t count_ = 0;
};

// Records go through a Spill_Sort as bytes.
class Bytes_Out {
 public:
  template <typename T>
  Bytes_Out& Put(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
    return *this;
  }
  Bytes_Out& Text(std::string_view text) {
    Put(static_cast<std::uint32_t>(text.size()));
    bytes_.append(text);
    return *this;
  }
  const std::string& Bytes() const { return bytes_; }
  void Clear() { bytes_.clear(); }

 private:
  std::string bytes_;
};

class Bytes_In {
 public:
  explicit Bytes_In(std::string_view bytes) : bytes_(bytes) {}
  template <typename T>
  Bytes_In& Get(T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    std::memcpy(&value, bytes_.data() + at_, sizeof value);
    at_ += sizeof value;
    return *this;
  }
  Bytes_In& Text(std::string& text) {
    std::uint32_t size = 0;
    Get(size);
    text.assign(bytes_.substr(at_, size));
    at_ += size;
    return *this;
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

}  // namespace wendro::verify::read_back
