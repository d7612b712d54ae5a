/*
 * Records gather in one byte string with an item list beside it; sorting moves only the items,
 * whose offsets find the bytes. When the two reach the run limit, Spill writes them in key order
 * to the end of the file as a run. Finish settles where Next reads: from memory if nothing was
 * spilled, otherwise from a merge in which a run holds its lowest unread record as head and Pop
 * takes the lowest head. The calls go Add, Finish once, then Next until it returns false; Failed()
 * tells a failure from the end.
 */
#include "verify/spill_sort.h"

#include <algorithm>
#include <cstring>

namespace wendro::verify {
namespace {

// A record in a run: its key, the size of its bytes, the bytes.
constexpr std::size_t kHeadBytes = 2 * sizeof(std::uint64_t) + sizeof(std::uint32_t);

// Runs merged at once: more are first merged into longer runs, so that the
// read buffers of a merge stay within one run's memory however much was
// added.
constexpr std::size_t kMergeWidth = 32;

void Append_Record(std::string& out, const Sort_Key& key, std::string_view bytes) {
  // The 20 bytes hold major at 0, minor at 8 and size at 16. Load_Head reads the same offsets, so
  // both change together.
  char head[kHeadBytes];
  const auto size = static_cast<std::uint32_t>(bytes.size());
  std::memcpy(head, &key.major, sizeof key.major);
  std::memcpy(head + 8, &key.minor, sizeof key.minor);
  std::memcpy(head + 16, &size, sizeof size);
  out.append(head, kHeadBytes);
  out.append(bytes);
}

}  // namespace

bool Spill_Sort::Add(Sort_Key key, std::string_view bytes) {
  items_.push_back(Item{key, bytes_.size(), static_cast<std::uint32_t>(bytes.size())});
  bytes_.append(bytes);
  // Tested after the append, so a record stays whole and the last one may take the run past
  // kRunBytes.
  if (bytes_.size() + items_.size() * sizeof(Item) < kRunBytes) return true;
  return Spill();
}

bool Spill_Sort::Spill() {
  std::sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) { return a.key < b.key; });
  std::string run;
  run.reserve(bytes_.size() + items_.size() * kHeadBytes);
  for (const Item& item : items_) Append_Record(run, item.key, std::string_view(bytes_).substr(item.at, item.size));
  items_.clear();
  bytes_.clear();
  return Write_Run(run);
}

bool Spill_Sort::Write_Run(const std::string& run) {
  if (!file_.Write_At(file_end_, run.data(), run.size())) return false;
  Run& added = runs_.emplace_back();
  added.next = file_end_;
  added.end = file_end_ + run.size();
  file_end_ += run.size();
  return true;
}

bool Spill_Sort::Finish() {
  if (Failed()) return false;
  if (runs_.empty()) {
    // Everything fitted in memory: no file.
    std::sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) { return a.key < b.key; });
    taken_ = 0;
    return true;
  }
  if (!items_.empty() && !Spill()) return false;
  // Swapping frees the memory, which clear() would keep, before the merge buffers are filled.
  std::vector<Item>().swap(items_);
  std::string().swap(bytes_);
  // Each pass turns 32 runs into one: 100 runs become 69, then 38, then 7.
  while (runs_.size() > kMergeWidth) {
    if (!Merge_First_Runs()) return false;
  }
  merging_ = runs_.size();
  for (Run& run : runs_) {
    if (!Load_Head(run)) return false;
  }
  return true;
}

// The first kMergeWidth runs become one at the file's end, written a part at
// a time.
bool Spill_Sort::Merge_First_Runs() {
  std::vector<Run> runs(std::make_move_iterator(runs_.begin()),
                        std::make_move_iterator(runs_.begin() + static_cast<std::ptrdiff_t>(kMergeWidth)));
  runs_.erase(runs_.begin(), runs_.begin() + static_cast<std::ptrdiff_t>(kMergeWidth));
  merging_ = runs.size();
  for (Run& run : runs) {
    if (!Load_Head(run)) return false;
  }
  const std::uint64_t start = file_end_;
  std::string out;
  Sort_Key key;
  std::string bytes;
  while (Pop(runs, key, bytes)) {
    Append_Record(out, key, bytes);
    if (out.size() < kRunBytes / 2) continue;
    if (!file_.Write_At(file_end_, out.data(), out.size())) return false;
    file_end_ += out.size();
    out.clear();
  }
  // Pop returns false at the end and on a failure alike; without this check a merge cut short
  // would pass as a complete run.
  if (Failed()) return false;
  if (!out.empty() && !file_.Write_At(file_end_, out.data(), out.size())) return false;
  file_end_ += out.size();
  Run merged;
  merged.next = start;
  merged.end = file_end_;
  runs_.push_back(std::move(merged));
  return true;
}

bool Spill_Sort::Fill(Run& run, std::size_t wanted) {
  if (run.buffer.size() - run.at >= wanted) return true;
  const std::size_t chunk = kRunBytes / std::max<std::size_t>(merging_, 1);
  // Reads the run's share (16384 bytes with 32 runs), or more if a record needs it, but not past
  // the run's end, where another run may begin.
  const std::size_t more =
      static_cast<std::size_t>(std::min<std::uint64_t>(std::max(chunk, wanted), run.end - run.next));
  run.buffer.erase(0, run.at);
  run.at = 0;
  const std::size_t had = run.buffer.size();
  run.buffer.resize(had + more);
  if (more > 0 && !file_.Read_At(run.next, run.buffer.data() + had, more)) return false;
  run.next += more;
  // Fewer bytes than wanted means that the run ends inside a record.
  if (run.buffer.size() < wanted) failed_ = true;
  return !failed_;
}

bool Spill_Sort::Load_Head(Run& run) {
  run.has_head = false;
  if (run.at == run.buffer.size() && run.next == run.end) {
    std::string().swap(run.buffer);
    return true;
  }
  if (!Fill(run, kHeadBytes)) return false;
  std::uint32_t size = 0;
  std::memcpy(&run.head.major, run.buffer.data() + run.at, 8);
  std::memcpy(&run.head.minor, run.buffer.data() + run.at + 8, 8);
  std::memcpy(&size, run.buffer.data() + run.at + 16, sizeof size);
  // This call may shift the buffer and reset run.at, so size is copied out before it and positions
  // are taken from run.at again after it.
  if (!Fill(run, kHeadBytes + size)) return false;
  run.head_bytes.assign(run.buffer, run.at + kHeadBytes, size);
  run.at += kHeadBytes + size;
  run.has_head = true;
  return true;
}

bool Spill_Sort::Pop(std::vector<Run>& runs, Sort_Key& key, std::string& bytes) {
  if (Failed()) return false;
  Run* first = nullptr;
  for (Run& run : runs) {
    if (run.has_head && (first == nullptr || run.head < first->head)) first = &run;
  }
  if (first == nullptr) return false;
  key = first->head;
  bytes.swap(first->head_bytes);
  // A run that is used up still gives true here, so its last record is delivered; it then has no
  // head and later calls pass over it.
  return Load_Head(*first);
}

bool Spill_Sort::Next(Sort_Key& key, std::string& bytes) {
  if (Failed()) return false;
  if (runs_.empty()) {
    if (taken_ == items_.size()) return false;
    const Item& item = items_[taken_++];
    key = item.key;
    bytes.assign(bytes_, item.at, item.size);
    return true;
  }
  return Pop(runs_, key, bytes);
}

}  // namespace wendro::verify
