#pragma once
// The three lookups the Uvw rule asks for every balance position, with
// their answers kept for the positions that ask the same again. One
// position import owns one of these.
//
// A table's device type comes from the head rows, which the position
// import never writes: its answer holds for the whole import. The type
// balance table's number for a value, and the highest number in use, are
// what the position rows say, and the import writes those rows itself: each
// write of a position row drops the answers about its table, or keeps the
// highest number up to date where the number written decides it beyond
// doubt. A failed lookup is never kept, so it fails (and logs) each time it
// is asked again. A batch whose rows were rolled back takes every answer
// about position rows with it: they may have counted rows that are gone.
//
// WENDRO_ASK_EVERY_LOOKUP=1 keeps nothing (the tests compare runs both ways).

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "db/record.h"

namespace wendro::balances {

inline constexpr const char* kAskEveryLookupSetting = "WENDRO_ASK_EVERY_LOOKUP";

// Whether the server may take two table names for one, whatever the
// collation of the column that holds them: the same after folding letter
// case and trailing blanks, or either with a byte beyond ASCII.
[[nodiscard]] bool May_Name_Same_Table(std::string_view a, std::string_view b);

class Uvw_Lookups {
 public:
  Uvw_Lookups();
  Uvw_Lookups(const Uvw_Lookups&) = delete;
  Uvw_Lookups& operator=(const Uvw_Lookups&) = delete;

  // As SQL_GetTermTyp, SQL_GetUvw and SQL_GetMaxUvw: the output is written
  // only with 0.
  [[nodiscard]] int Term_Typ(std::string_view table, std::string& device_type);
  [[nodiscard]] int Uvw(std::string_view type_table, std::string_view value, std::string& uvw);
  [[nodiscard]] int Max_Uvw(std::string_view table, std::string_view type_table, std::string& uvw);

  // A statement that wrote (or tried to write) position's row with its
  // MsdSal, MsdWrt and MsdUvw, and the statement's status.
  void Written(const db::Record& position, int status);

  // The position rows written since the batch began are not in the target.
  void Rows_Rolled_Back();

 private:
  struct Answer {
    int status = 0;
    std::string value;
  };
  using Answers = std::map<std::string, Answer, std::less<>>;
  void Drop_Answers_About(const std::string& table);
  // The kept answer under key, or the lookup's, which is kept when it found
  // a row or found none (a failed lookup is asked again).
  template <typename Lookup>
  static int Ask_Once(Answers& kept, std::string_view key, std::string& out, Lookup&& lookup);

  bool keep_ = true;
  Answers device_types_;
  // Type balance table -> value -> its number.
  std::map<std::string, Answers, std::less<>> numbers_;
  // Table -> type balance table -> the highest number of both.
  std::map<std::string, Answers, std::less<>> highest_;
  // The type balance tables of the answers in highest_.
  std::set<std::string, std::less<>> type_tables_;
};

}  // namespace wendro::balances
