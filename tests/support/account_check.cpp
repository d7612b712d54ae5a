#include "support/account_check.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <vector>

namespace wendro::test {
namespace {

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

long long Number(const std::string& word) { return std::stoll(word); }

// The rows of a section: the lines after its title and column header, up to
// the next empty line.
std::vector<std::vector<std::string>> Section_Rows(const std::string& account, const std::string& title) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(account);
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (!inside) {
      inside = line == title;
      if (inside) std::getline(in, line);  // the column header
      continue;
    }
    if (line.empty()) break;
    rows.push_back(Words(line));
  }
  return rows;
}

// Whether a line of the transfer file is of one of kinds (every line is when
// kinds is empty). The writer ends every line, so a last line without its
// line end is what a failed write left of it: its kind may be cut too, and
// what is left of it tells the kind.
bool Of_Kind(const std::string& line, bool cut, const std::vector<std::string>& kinds) {
  if (kinds.empty()) return true;
  const std::string first = line.substr(0, line.find(','));
  for (const std::string& kind : kinds) {
    if (line.rfind(kind + ",", 0) == 0 || (cut && !first.empty() && kind.rfind(first, 0) == 0)) return true;
  }
  return false;
}

// Lines of the transfer file of one of kinds: whole lines, and a cut last
// line, which the import counts as read and skipped.
long long File_Lines(const Tool_Root& root, const std::string& file, const std::vector<std::string>& kinds) {
  if (!File_Exists(root.Work_File(file))) return 0;
  std::istringstream in(Read_File(root.Work_File(file)));
  long long n = 0;
  for (std::string line; std::getline(in, line);) {
    const bool cut = in.eof();  // no line end after it
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(' ') == std::string::npos) continue;
    if (Of_Kind(line, cut, kinds)) ++n;
  }
  return n;
}

}  // namespace

std::string Account_Path(const Tool_Root& root) { return root.Root() + "/Quorvalis_php/log/WendroRun#Bilanz.txt"; }

std::string Account(const Tool_Root& root) {
  return File_Exists(Account_Path(root)) ? Read_File(Account_Path(root)) : std::string();
}

void Expect_Account_Reconciles(const Tool_Root& root) {
  const std::string account = Account(root);
  ASSERT_FALSE(account.empty()) << "no account file";
  const auto exports = Section_Rows(account, "EXPORT");
  ASSERT_EQ(exports.size(), 7u) << account;
  for (const auto& row : exports) {
    ASSERT_EQ(row.size(), 11u) << account;
    EXPECT_EQ(Number(row[2]), Number(row[3]) + Number(row[4])) << row[0] << "\n" << account;
    EXPECT_EQ(Number(row[4]), Number(row[5]) + Number(row[6]) + Number(row[7])) << row[0] << "\n" << account;
  }

  // File and line kinds of each target table's lines.
  const std::map<std::string, std::pair<std::string, std::vector<std::string>>> sources = {
      {"Zcs1140Trm", {"Device.dat", {"TRM"}}}, {"Zcs401Zls", {"Device.dat", {"LESINT", "LESEXT"}}},
      {"Zcs119Mst", {"SldKopf.dat", {}}},      {"Zcs119Msd", {"SldPos.dat", {}}},
      {"Zcs110Ttb", {"TstKopf.dat", {}}},      {"Zcs112Tta", {"TstPos.dat", {}}}};
  const auto imports = Section_Rows(account, "IMPORT");
  ASSERT_GE(imports.size(), 6u) << account;
  for (const auto& row : imports) {
    // Notes under a table's rows (a broken-off tenant walk, no tenant) are no counts.
    if (row.size() != 8u || row[2].find_first_not_of("0123456789") != std::string::npos) continue;
    EXPECT_EQ(Number(row[2]), Number(row[3]) + Number(row[4]) + Number(row[5]) + Number(row[6]) + Number(row[7]))
        << row[0] << " " << row[1] << "\n" << account;
    if (account.find("Ziel nicht erreicht") != std::string::npos) continue;
    if (account.find("Quelle nicht erreicht") != std::string::npos) continue;
    const auto& [file, kinds] = sources.at(row[0]);
    EXPECT_EQ(Number(row[2]), File_Lines(root, file, kinds)) << row[0] << " " << file << "\n" << account;
  }
  EXPECT_NE(account.find("\nERGEBNIS: "), std::string::npos) << account;
}

std::vector<std::string> Account_Row(const Tool_Root& root, const std::string& section, const std::string& table,
                                     const std::string& tenant) {
  for (const auto& row : Section_Rows(Account(root), section)) {
    if (row.size() >= 2 && row[0] == table && (tenant.empty() || row[1] == tenant)) return row;
  }
  return {};
}

long long Account_Number(const Tool_Root& root, const std::string& label) {
  std::istringstream in(Account(root));
  for (std::string line; std::getline(in, line);) {
    const std::size_t colon = line.find(": ");
    if (line.rfind(label + " ", 0) == 0 && colon != std::string::npos) return std::stoll(line.substr(colon + 2));
  }
  return -1;
}

std::string Masked_Account(const Tool_Root& root) {
  std::istringstream in(Account(root));
  std::string masked;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Warnung: ", 0) == 0) continue;
    for (const char* label : {"Quelle (ODBC)", "Ziel (ODBC)", "Beginn", "Ende", "Quelle Treiber", "Quelle Server",
                              "Ziel Treiber", "Ziel Server"}) {
      if (line.rfind(label, 0) == 0) line = line.substr(0, line.find(": ") + 2) + "*";
    }
    // Paths of the run's own files (the credentials file) under the root.
    for (std::size_t at = line.find(root.Root()); at != std::string::npos; at = line.find(root.Root(), at)) {
      line.replace(at, root.Root().size(), "{root}");
    }
    masked += line + "\n";
  }
  return masked;
}

void Expect_In_Order(const std::string& text, const std::vector<std::string>& parts, const std::string& what) {
  std::size_t at = 0;
  for (const std::string& part : parts) {
    const std::size_t found = text.find(part, at);
    EXPECT_NE(found, std::string::npos) << what << (what.empty() ? "" : ": ") << part << "\n" << text;
    if (found != std::string::npos) at = found + part.size();
  }
}

}  // namespace wendro::test
