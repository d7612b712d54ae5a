#pragma once
// The statements of a SQL script as the schema and sample scripts are
// written: one statement ends with ";" at the end of a line, a line that
// begins with "--" is a comment, and a last statement may go without ";".

#include <istream>
#include <string>

namespace wendro::test {

template <typename OnStatement>
void For_Each_Statement(std::istream& in, OnStatement&& on_statement) {
  std::string line;
  std::string statement;
  while (std::getline(in, line)) {
    if (line.rfind("--", 0) == 0) continue;
    statement += line + "\n";
    const auto end = line.find_last_not_of(" \t\r");
    if (end != std::string::npos && line[end] == ';') {
      statement.erase(statement.find_last_of(';'));
      on_statement(statement);
      statement.clear();
    }
  }
  if (statement.find_first_not_of(" \t\r\n") != std::string::npos) on_statement(statement);
}

}  // namespace wendro::test
