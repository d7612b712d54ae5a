/*
 * Keeps one stream open from Start to Close and notes trouble in the account instead of telling
 * the caller. The two member pointers are applied to account::Run() at each use, so no account
 * object is held here.
 */
#include "log/line_file.h"

#include <cerrno>
#include <cstring>

namespace wendro::log {

Line_File::~Line_File() {
  if (file_ != nullptr) std::fclose(file_);
}

void Line_File::Start(const char* path, const std::string& header) {
  if (file_ != nullptr) std::fclose(file_);  // an earlier run's, in the tests
  started_ = true;
  errno = 0;
  file_ = std::fopen(path, "w");
  if (file_ == nullptr) {
    account::Run().*failed_ = true;
    Count_Lost(errno);
    return;
  }
  Write(header);
}

void Line_File::Write(const std::string& line) {
  if (file_ == nullptr) {
    // After a failed Start the header was already counted with the reason, so this 0 does not
    // replace it.
    Count_Lost(0);
    return;
  }
  errno = 0;
  if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fflush(file_) != 0) {
    Count_Lost(errno);
    account::Run().*failed_ = true;
  }
}

void Line_File::Close() {
  std::FILE* file = file_;
  file_ = nullptr;
  if (file != nullptr && std::fclose(file) != 0) account::Run().*failed_ = true;
  started_ = false;
}

void Line_File::Count_Lost(int error) {
  // Lines written before Start or after Close are not counted as lost.
  if (!started_) return;
  account::Run_Info::Lost_Lines& lost = account::Run().*lost_;
  if (lost.lines == 0) lost.why = error != 0 ? std::strerror(error) : "?";
  ++lost.lines;
}

void Append_Clean(std::string& line, std::string_view value) {
  for (char c : value) {
    // Where char is signed, bytes from 0x80 up would be negative and compare below 0x20, turning
    // umlauts into '?'.
    const unsigned char byte = static_cast<unsigned char>(c);
    line += byte < 0x20 || byte == 0x7F ? '?' : c;
  }
}

}  // namespace wendro::log
