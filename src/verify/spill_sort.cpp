#include "verify/spill_sort.h"

#include <algorithm>
#include <cstring>

namespace wendro::verify {
namespace {

// A record in a run: its key, the size of its bytes, the bytes.
constexpr std::size_t kHeadBytes = 2 * sizeof(std::uint64_t) + sizeof(std::uint32_t);

// The merge reads each run in buffers that together stay near one run.
constexpr std::size_t kMinReadBytes = 4096;

}  // namespace

bool Spill_Sort::Add(Sort_Key key, std::string_view bytes) {
  items_.push_back(Item{key, bytes_.size(), static_cast<std::uint32_t>(bytes.size())});
  bytes_.append(bytes);
  if (bytes_.size() + items_.size() * sizeof(Item) < kRunBytes) return true;
  return Spill();
}

bool Spill_Sort::Spill() {
  std::sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) { return a.key < b.key; });
  std::string run;
  run.reserve(bytes_.size() + items_.size() * kHeadBytes);
  for (const Item& item : items_) {
    char head[kHeadBytes];
    std::memcpy(head, &item.key.major, sizeof item.key.major);
    std::memcpy(head + 8, &item.key.minor, sizeof item.key.minor);
    std::memcpy(head + 16, &item.size, sizeof item.size);
    run.append(head, kHeadBytes);
    run.append(bytes_, item.at, item.size);
  }
  items_.clear();
  bytes_.clear();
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
  std::vector<Item>().swap(items_);
  std::string().swap(bytes_);
  for (Run& run : runs_) {
    if (!Load_Head(run)) return false;
  }
  return true;
}

bool Spill_Sort::Fill(Run& run, std::size_t wanted) {
  if (run.buffer.size() - run.at >= wanted) return true;
  const std::size_t chunk = std::max(kMinReadBytes, kRunBytes / runs_.size());
  const std::size_t more =
      static_cast<std::size_t>(std::min<std::uint64_t>(std::max(chunk, wanted), run.end - run.next));
  run.buffer.erase(0, run.at);
  run.at = 0;
  const std::size_t had = run.buffer.size();
  run.buffer.resize(had + more);
  if (more > 0 && !file_.Read_At(run.next, run.buffer.data() + had, more)) return false;
  run.next += more;
  if (run.buffer.size() < wanted) failed_ = true;
  return !failed_;
}

bool Spill_Sort::Load_Head(Run& run) {
  run.has_head = false;
  if (run.at == run.buffer.size() && run.next == run.end) return true;
  if (!Fill(run, kHeadBytes)) return false;
  std::uint32_t size = 0;
  std::memcpy(&run.head.major, run.buffer.data() + run.at, 8);
  std::memcpy(&run.head.minor, run.buffer.data() + run.at + 8, 8);
  std::memcpy(&size, run.buffer.data() + run.at + 16, sizeof size);
  if (!Fill(run, kHeadBytes + size)) return false;
  run.head_bytes.assign(run.buffer, run.at + kHeadBytes, size);
  run.at += kHeadBytes + size;
  run.has_head = true;
  return true;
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
  Run* first = nullptr;
  for (Run& run : runs_) {
    if (run.has_head && (first == nullptr || run.head < first->head)) first = &run;
  }
  if (first == nullptr) return false;
  key = first->head;
  bytes.swap(first->head_bytes);
  return Load_Head(*first);
}

}  // namespace wendro::verify
