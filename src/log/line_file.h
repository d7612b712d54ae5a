#pragma once
// A file of the log folder that the run writes line by line, flushed after
// each line, as the names file and the cut-values file are: what reached the
// disk stays when the run is killed. A line the file cannot take (it was not
// created, or a write failed) is counted in the account's lost lines of that
// file, with the system's word for the first.

#include <cstdio>
#include <string>
#include <string_view>

#include "log/account.h"

namespace wendro::log {

class Line_File {
 public:
  // lost and failed: the account's record of this file.
  Line_File(account::Run_Info::Lost_Lines account::Run_Info::*lost, bool account::Run_Info::*failed)
      : lost_(lost), failed_(failed) {}
  Line_File(const Line_File&) = delete;
  Line_File& operator=(const Line_File&) = delete;
  ~Line_File();

  // Replaces the file at path by one holding header.
  void Start(const char* path, const std::string& header);
  void Write(const std::string& line);
  void Close();

 private:
  void Count_Lost(int error);

  account::Run_Info::Lost_Lines account::Run_Info::*lost_;
  bool account::Run_Info::*failed_;
  std::FILE* file_ = nullptr;
  bool started_ = false;  // the run opened the file (or tried to)
};

// Appends value with its control bytes as '?', so that no value breaks a line
// or a field.
void Append_Clean(std::string& line, std::string_view value);

}  // namespace wendro::log
