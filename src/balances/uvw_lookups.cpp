#include "balances/uvw_lookups.h"

#include <cstdlib>
#include <iterator>
#include <string_view>

#include "balances/balance_import.h"
#include "balances/balance_records.h"
#include "db/connection.h"
#include "db/statement.h"

namespace wendro::balances {
namespace {

// The server compares table names by the column's collation, which may
// ignore letter case and trailing blanks (MariaDB pads), or tell accented
// letters from plain ones or not: a written row concerns every kept answer
// whose table name is the same after folding case and trailing blanks, and
// a name with a byte beyond ASCII concerns every name with one, as well as
// being concerned by every write.
const std::string kBeyondAscii = "\x80";

std::string Fold(std::string_view name) {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  std::string folded;
  folded.reserve(name.size());
  for (char c : name) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) return kBeyondAscii;
    folded.push_back(byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : c);
  }
  return folded;
}

bool Concerns(const std::string& kept, const std::string& written) {
  return kept == written || kept == kBeyondAscii || written == kBeyondAscii;
}

std::string Pair_Key(std::string_view first, std::string_view second) {
  std::string key(first);
  key.push_back('\0');
  key.append(second);
  return key;
}

// A number as the column holds it after the tool wrote it: digits, no
// leading zero, short enough for any integer column.
bool Plain_Number(std::string_view text) {
  if (text.empty() || text.size() > 9 || (text.size() > 1 && text[0] == '0')) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The highest number in use once number is written beside highest: false
// when that depends on whether the column compares numbers or texts (9 and
// 10), so the server is to be asked again.
bool Raise(std::string& highest, std::string_view number) {
  if (!Plain_Number(number)) return false;
  if (highest.empty()) {
    highest.assign(number);
    return true;
  }
  if (!Plain_Number(highest)) return false;
  const bool by_number = number.size() != highest.size() ? number.size() > highest.size() : number > highest;
  const bool by_text = number > highest;
  if (by_number != by_text) return false;
  if (by_number) highest.assign(number);
  return true;
}

}  // namespace

bool May_Name_Same_Table(std::string_view a, std::string_view b) { return Concerns(Fold(a), Fold(b)); }

Uvw_Lookups::Uvw_Lookups() {
  const char* ask_every = std::getenv(kAskEveryLookupSetting);
  keep_ = ask_every == nullptr || std::string_view(ask_every) != "1";
}

template <typename Lookup>
int Uvw_Lookups::Ask_Once(Answers& kept, std::string_view key, std::string& out, Lookup&& lookup) {
  if (const auto found = kept.find(key); found != kept.end()) {
    if (found->second.status == db::kSuccess) out = found->second.value;
    return found->second.status;
  }
  Answer answer;
  answer.status = lookup(answer.value);
  if (answer.status == db::kSuccess) out = answer.value;
  if (answer.status == db::kSuccess || answer.status == db::kNoData) kept.emplace(key, answer);
  return answer.status;
}

int Uvw_Lookups::Term_Typ(std::string_view table, std::string& device_type) {
  if (!keep_) return SQL_GetTermTyp(table, device_type);
  return Ask_Once(device_types_, table, device_type,
                  [&](std::string& answer) { return SQL_GetTermTyp(table, answer); });
}

int Uvw_Lookups::Uvw(std::string_view type_table, std::string_view value, std::string& uvw) {
  if (!keep_) return SQL_GetUvw(type_table, value, uvw);
  return Ask_Once(numbers_[Fold(type_table)], Pair_Key(type_table, value), uvw,
                  [&](std::string& answer) { return SQL_GetUvw(type_table, value, answer); });
}

int Uvw_Lookups::Max_Uvw(std::string_view table, std::string_view type_table, std::string& uvw) {
  if (!keep_) return SQL_GetMaxUvw(table, type_table, uvw);
  auto& kept_of_table = highest_[Fold(table)];
  const std::string key = Pair_Key(table, type_table);
  if (const auto kept = kept_of_table.find(key); kept != kept_of_table.end()) {
    uvw = kept->second.value;
    return db::kSuccess;
  }
  Answer answer;
  answer.status = SQL_GetMaxUvw(table, type_table, answer.value);
  if (answer.status != db::kSuccess) return answer.status;
  uvw = answer.value;
  kept_of_table.emplace(key, answer);
  type_tables_.insert(Fold(type_table));
  return answer.status;
}

void Uvw_Lookups::Written(const db::Record& position, int status) {
  if (!keep_) return;
  const std::string table = Fold(position.View(TsaSal));
  // The kept answers of the tables the write concerns: all of them for a
  // name beyond ASCII, else those of its name and those beyond ASCII.
  const auto for_each_concerned = [&](auto& kept, auto&& act) {
    if (table == kBeyondAscii) {
      for (auto it = kept.begin(); it != kept.end(); ++it) act(it->second);
      return;
    }
    for (const std::string& name : {table, kBeyondAscii}) {
      if (const auto it = kept.find(name); it != kept.end()) act(it->second);
    }
  };
  // Which value a written row holds is not known for an update (it names
  // the row by its key): every number of the table goes.
  for_each_concerned(numbers_, [](auto& answers) { answers.clear(); });
  // A refused statement wrote nothing, unless the connection went with it
  // and the server may have kept what it was sent.
  if (status == db::kNoData || (status != db::kSuccess && !db::Connection_Lost())) return;
  const std::string_view number = position.View(TsaUvw);
  if (status == db::kSuccess && number.empty()) return;  // a NULL raises no highest number
  const auto settle = [&](std::map<std::string, Answer, std::less<>>& answers, auto&& concerned) {
    for (auto it = answers.begin(); it != answers.end();) {
      const bool keep = !concerned(it->first) || (status == db::kSuccess && Raise(it->second.value, number));
      it = keep ? std::next(it) : answers.erase(it);
    }
  };
  // The answers where this table's own positions are counted.
  for_each_concerned(highest_, [&](auto& answers) { settle(answers, [](const std::string&) { return true; }); });
  // And where it is the type balance table of others (the positions of a
  // type balance table itself: rare).
  bool a_type_table = false;
  for (const std::string& type_table : type_tables_) a_type_table = a_type_table || Concerns(type_table, table);
  if (!a_type_table) return;
  for (auto& [kept_table, answers] : highest_) {
    if (Concerns(kept_table, table)) continue;  // settled above
    settle(answers, [&](const std::string& key) {
      const std::string_view type_table = std::string_view(key).substr(key.find('\0') + 1);
      return Concerns(Fold(type_table), table);
    });
  }
}

void Uvw_Lookups::Rows_Rolled_Back() {
  numbers_.clear();
  highest_.clear();
  type_tables_.clear();
}

}  // namespace wendro::balances
