/*
 * Moves the process into a fresh temporary directory, so that relative file names used later
 * resolve there. Path arguments are made absolute first, while the starting directory still gives
 * them their meaning. The root's name is kept for repeated calls and for the exit handler that
 * deletes the tree.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace wendro::fuzz {
namespace {

std::string g_root;

void Remove_Scratch_Dir() {
  std::error_code error;
  // Steps out of the tree before it is deleted; the error_code overloads report failures without
  // throwing during exit.
  std::filesystem::current_path(std::filesystem::temp_directory_path(error), error);
  std::filesystem::remove_all(g_root, error);
}

// The argument with a relative path made absolute; the argument itself when
// it holds no path. The copies live as long as the process.
char* Absolute_Argument(char* argument) {
  std::string_view text(argument);
  std::string_view prefix;
  if (text.starts_with('-')) {
    for (std::string_view flag : {"-artifact_prefix=", "-exact_artifact_path=", "-dict="}) {
      // Started in /home/u, "-artifact_prefix=crashes/" becomes
      // "-artifact_prefix=/home/u/crashes/", while "-runs=10" matches no flag and stays as it is.
      if (text.starts_with(flag)) prefix = flag;
    }
    if (prefix.empty()) return argument;
  }
  std::string_view path = text.substr(prefix.size());
  if (path.empty() || path.starts_with('/')) return argument;
  std::error_code error;
  std::string absolute = std::filesystem::absolute(std::filesystem::path(path), error).string();
  // A prefix such as "crashes/" must keep its closing separator.
  if (path.ends_with('/') && !absolute.ends_with('/')) absolute += '/';
  return strdup((std::string(prefix) + absolute).c_str());
}

}  // namespace

const std::string& Enter_Scratch_Dir(int* argc, char*** argv) {
  // A filled root means the move is done; a second rewrite would resolve relative arguments
  // against the scratch directory.
  if (!g_root.empty()) return g_root;
  for (int i = 1; argc != nullptr && argv != nullptr && i < *argc; ++i) {
    (*argv)[i] = Absolute_Argument((*argv)[i]);
  }

  std::error_code error;
  std::string pattern = (std::filesystem::temp_directory_path(error) / "wendro-fuzz.XXXXXX").string();
  // mkdtemp replaces the X characters in place, so pattern then holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("wendro-fuzz: mkdtemp");
    std::abort();
  }
  g_root = pattern;
  // Two levels deep, so even "../../x" stays inside the root.
  const std::filesystem::path work = std::filesystem::path(g_root) / "run" / "work";
  std::filesystem::create_directories(work, error);
  if (!error) std::filesystem::current_path(work, error);
  if (error) {
    std::fprintf(stderr, "wendro-fuzz: %s: %s\n", work.c_str(), error.message().c_str());
    std::abort();
  }
  // Runs on normal exit; abort() skips it and leaves the directory behind.
  std::atexit(Remove_Scratch_Dir);
  return g_root;
}

}  // namespace wendro::fuzz
