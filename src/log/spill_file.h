#pragma once
// A temporary file in the system's temporary folder that holds what would
// otherwise grow in memory with the installation: written and read back at
// byte offsets, gone when the object ends (and, where the platform can, as
// soon as the process does, however it ends). Created on the first write.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace wendro::log {

class Spill_File {
 public:
  Spill_File() = default;
  ~Spill_File();
  Spill_File(const Spill_File&) = delete;
  Spill_File& operator=(const Spill_File&) = delete;

  // False once any write or read failed (the file could not be created, the
  // disk is full, a read came up short); every later call fails too.
  bool Write_At(std::uint64_t offset, const void* data, std::size_t size);
  bool Read_At(std::uint64_t offset, void* data, std::size_t size);
  bool Failed() const { return failed_; }
  // The file's path once it was tried, for a message.
  const std::string& Path() const { return path_; }

 private:
  bool Open();
  bool Seek(std::uint64_t offset);

  std::FILE* file_ = nullptr;
  std::string path_;
  bool failed_ = false;
  bool removed_ = false;  // the name is gone already; only the handle holds the file
};

}  // namespace wendro::log
