#include "log/spill_file.h"

#include <atomic>
#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

namespace wendro::log {
namespace {

std::string Temporary_Name() {
  static std::atomic<unsigned> counter{0};
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  // No temporary folder: the file cannot be made, and its users say so.
  if (error) return {};
#if defined(_WIN32)
  const long pid = _getpid();
#else
  const long pid = static_cast<long>(getpid());
#endif
  const std::string name = "wendro-" + std::to_string(pid) + "-" + std::to_string(counter++) + ".tmp";
  return (folder / name).string();
}

}  // namespace

Spill_File::~Spill_File() {
  if (file_ != nullptr) std::fclose(file_);
  if (!removed_ && !path_.empty()) std::remove(path_.c_str());
}

bool Spill_File::Open() {
  if (file_ != nullptr) return true;
  if (failed_) return false;
  path_ = Temporary_Name();
  if (path_.empty()) {
    failed_ = true;
    return false;
  }
#if defined(_WIN32)
  // D: deleted when its last handle closes, so that a run that is killed
  // leaves nothing behind; T: kept in the cache where the system can.
  file_ = std::fopen(path_.c_str(), "w+bTD");
  removed_ = file_ != nullptr;
#else
  file_ = std::fopen(path_.c_str(), "w+b");
  // The open handle keeps the file; its name goes at once.
  removed_ = file_ != nullptr && std::remove(path_.c_str()) == 0;
#endif
  failed_ = file_ == nullptr;
  return !failed_;
}

bool Spill_File::Seek(std::uint64_t offset) {
#if defined(_WIN32)
  return _fseeki64(file_, static_cast<long long>(offset), SEEK_SET) == 0;
#else
  return fseeko(file_, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

bool Spill_File::Write_At(std::uint64_t offset, const void* data, std::size_t size) {
  if (!Open()) return false;
  // Written through at once: a full disk shows here, not at a later read.
  if (!Seek(offset) || std::fwrite(data, 1, size, file_) != size || std::fflush(file_) != 0) failed_ = true;
  return !failed_;
}

bool Spill_File::Read_At(std::uint64_t offset, void* data, std::size_t size) {
  if (failed_ || file_ == nullptr) {
    failed_ = true;
    return false;
  }
  if (!Seek(offset) || std::fread(data, 1, size, file_) != size) failed_ = true;
  return !failed_;
}

}  // namespace wendro::log
