#pragma once
// Records sorted on a key of two numbers in bounded memory: what does not
// fit in one run of kRunBytes is sorted run by run into a temporary file,
// and the runs are merged as the records are read back (at most 32 at a
// time; more are merged into longer runs first). Each key is added once.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "log/spill_file.h"

namespace wendro::verify {

struct Sort_Key {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  auto operator<=>(const Sort_Key&) const = default;
};

class Spill_Sort {
 public:
  // A run's records and their bytes in memory.
  static constexpr std::size_t kRunBytes = 512 * 1024;

  // False once the temporary file failed.
  bool Add(Sort_Key key, std::string_view bytes);
  // Ends the adding; Next then gives the records in key order.
  bool Finish();
  // False at the end, or when the file failed (Failed()).
  bool Next(Sort_Key& key, std::string& bytes);
  bool Failed() const { return failed_ || file_.Failed(); }
  const std::string& Path() const { return file_.Path(); }

 private:
  struct Item {
    Sort_Key key;
    std::size_t at;  // in bytes_
    std::uint32_t size;
  };
  // A sorted run in the file, read a buffer at a time.
  struct Run {
    std::uint64_t next = 0;  // file offset of the bytes after the buffer
    std::uint64_t end = 0;
    std::string buffer;
    std::size_t at = 0;
    bool has_head = false;
    Sort_Key head;
    std::string head_bytes;
  };

  bool Spill();
  bool Write_Run(const std::string& run);
  bool Merge_First_Runs();
  bool Load_Head(Run& run);
  bool Fill(Run& run, std::size_t wanted);
  // The record of the lowest key among the heads of runs.
  bool Pop(std::vector<Run>& runs, Sort_Key& key, std::string& bytes);

  std::vector<Item> items_;
  std::string bytes_;
  std::size_t taken_ = 0;  // items given out of memory
  std::vector<Run> runs_;
  std::uint64_t file_end_ = 0;
  std::size_t merging_ = 0;  // runs of the merge under way: they share one run's memory for reading
  log::Spill_File file_;
  bool failed_ = false;  // a run read back short
};

}  // namespace wendro::verify
