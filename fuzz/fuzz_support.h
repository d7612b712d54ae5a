#pragma once
// Shared by the fuzz targets: a scratch folder of the process's own, so that
// nothing a target writes (a credentials file, a run-log line for a short
// transfer line) lands in the folder the fuzzer was started from.

#include <string>

namespace wendro::fuzz {

// Creates <tmp>/wendro-fuzz.XXXXXX/run/work, makes it the working directory
// and removes it again at exit. The run log of the tool sits two levels up in
// Quorvalis_php/log, which does not exist there, so log lines are dropped.
// Called from LLVMFuzzerInitialize, before libFuzzer reads its arguments:
// relative paths among them (corpus folders, inputs, artifact prefix,
// dictionary) are made absolute first, so they still name what the caller
// meant. Returns the scratch root; aborts when the folder cannot be made.
const std::string& Enter_Scratch_Dir(int* argc, char*** argv);

}  // namespace wendro::fuzz
