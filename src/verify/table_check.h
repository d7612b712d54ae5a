#pragma once
// The read-back of one target table: the class that holds what the check of
// a table needs, and the list of the rooms its work is done in: the
// constructor, the comparisons and the check of a single row in
// table_check.cpp; the tables under a unique key in unique_check.cpp; the
// insert-only tables in insert_only_check.cpp and one_pass_read.cpp; the
// queries of many keys in read_rows.h; the rows packed by the server in
// packed_rows.cpp; the SQL texts in check_sql.cpp; the walk through the
// journal and the transfer files in journal_walk.h and journal_walk.cpp.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/record.h"
#include "db/statement.h"
#include "log/account.h"
#include "verify/check_records.h"
#include "verify/check_tables.h"
#include "verify/check_values.h"
#include "verify/spill_sort.h"

namespace wendro::verify::read_back {

class Table_Check {
 public:
  explicit Table_Check(const db::Target_Table& table);
  // False when the check had to stop (a file or a query failed).
  bool Run();
  // The temporary file that made the check stop; empty when none did.
  const std::string& Spill_Failed() const { return spill_failed_; }

 private:
  // Writes read back by one query at most.
  static constexpr std::size_t kBatchRows = 32;
  // Rows of a table read once, per query.
  static constexpr std::size_t kSliceRows = 4096;
  // First key values asked for by one query where the table has no index
  // led by the first key column.
  static constexpr std::size_t kHandful = 32;
  static constexpr std::size_t kHandfulRows = 4096;
  // Each value is bound twice on MariaDB: in the joined table and in the list.
  static_assert(2 * kHandful <= db::Params::kCapacity);
  // The packed row's one bound column.
  static constexpr int kPackedValues[] = {0};

  // Tables under a unique key (unique_check.cpp).
  bool Run_Unique();
  bool Flush_Unique(Spill_Sort& by_row);
  bool Conclude_Unique(Spill_Sort& by_row);
  bool Walk_Again(Spill_Sort& by_write);
  void Put_Row(const Expected_Row& row);
  void Get_Row(Bytes_In& in, Expected_Row& row) const;
  bool Stop(const Spill_Sort& sort);
  struct Merged {
    std::uint64_t written;  // the key digest of its last write
    Expected_Row row;
    std::vector<std::uint64_t> records;  // the source records whose writes made it, by Record_Of
    std::string owner;                   // the first of them, as the account names it
  };
  void Merge(const Expected_Row& later, Expected_Row& row, bool other_record) const;
  std::uint64_t Record_Of(const Expected_Row& row) const;
  std::string Record_Text(const Expected_Row& row) const;
  std::string Overwritten(const Expected_Row& later, const Expected_Row& row) const;
  bool Same_Row(const Expected_Row& a, const Expected_Row& b);
  void List_Extra_Rows(const Expected_Row& row);

  // Insert-only tables (insert_only_check.cpp), and read once where the server
  // would read the whole table for each first key value (one_pass_read.cpp).
  bool Run_Insert_Only();
  bool Without_First_Key_Index() const;
  static std::string Folded(std::string_view value);
  bool Without_Blank_Ended_First_Values(bool& plain) const;
  bool Read_Table_Once();
  bool List_First_Values();
  bool Read_Handful(std::size_t from);
  bool Take_Handful_Rows();
  void Take_Stored_Row(const std::string& bytes);
  bool Take_First_Key_Rows();
  bool Find_Split_Value(bool& split);
  // The chunk's writes are its lines, or (after the sort) its rows.
  std::size_t Chunk_Writes() const { return lines_.empty() ? chunk_.size() : lines_.size(); }
  bool Conclude_Chunk();
  bool Read_First_Key();
  bool Read_First_Key_By_Column();
  void Expect_Lines();
  bool Unpack_First_Key_Rows();
  bool Matched_By_Text();
  bool Ask_Server(const std::vector<std::uint32_t>& asked);
  bool Flush_Chunk();
  std::size_t Unused_Row_Like(const db::Record& found) const;
  bool Same_Values(const db::Record& a, const db::Record& b) const;
  void Serve_From_Server(const Expected_Row& write, const std::vector<db::Record>& found);
  void List_Extra_Rows_Of_Chunk(const std::vector<std::pair<std::uint64_t, std::uint32_t>>& by_key);
  std::uint64_t Written_Exact_Key(const Expected_Row& row) const;
  std::uint64_t Found_Exact_Key(const db::Record& found) const { return Found_Digest(found); }

  // Reading back (read_rows.h).
  Expected_Row& Next_Slot() { return batch_[used_++]; }
  template <typename OnRow>
  bool Read_Slots(OnRow&& on_row);
  template <typename OnRow>
  int Read(const char* operation, const std::string& conditions, const db::Params& params, OnRow&& on_row);
  template <typename OnRow>
  int Read_Text(const char* operation, const std::string& text, const std::string& packed_text,
                const db::Params& params, bool with_slot, OnRow&& on_row);

  // Rows packed by the server into one text, and the text a write would
  // make (packed_rows.cpp).
  bool Packed_Text_Of(std::size_t w, std::string_view& text);
  template <typename Value_At>
  std::string_view Packed_Text(std::size_t values, Value_At&& value_at);
  static char* Put_Json_Char(char c, char* out);
  static std::vector<db::Field_Spec> Packed_Fields(const std::vector<db::Field_Spec>& fields);
  static bool Packs_As_Text(short type);
  bool Unpack(std::string_view text, std::string_view slot, db::Record& row);
  bool Read_Json_Value(std::string_view text, std::size_t& at, std::string_view& value);
  static std::size_t Text_End(std::string_view text, std::size_t at);
  static int Hex_Digit(char c);
  bool Read_Escaped(std::string_view text, std::size_t& at);

  // The SQL texts and their parameters (check_sql.cpp).
  std::string First_Key_Conditions(db::Params& params) const;
  std::string Slot_Text(const std::string& list) const;
  std::string Slice_Text(const std::string& list, bool after) const;
  std::string Joined_Text(const std::string& list, std::size_t rows, const std::vector<const char*>& columns) const;
  std::string First_Values_Filter(std::size_t values) const;
  static std::string Values_Table(std::size_t rows, std::size_t values);
  void Choose_Packed_Rows(const std::vector<short>& types);
  std::string Packed_List(bool sqlite) const;

  // The journal walk and the rows it rebuilds (journal_walk.h, journal_walk.cpp).
  template <typename OnEntry>
  bool Walk(OnEntry&& on_entry);
  void Set_Work_Values(db::Record& record, const account::Journal_Entry& entry) const;
  std::string_view Written_Value(const db::Record& record, const account::Journal_Entry& entry,
                                 std::size_t i) const;
  std::size_t Tenant_Values() const { return t_.tenant_columns != nullptr ? 2 : 0; }
  std::size_t Select_Values() const { return t_.columns.size() + Tenant_Values() + t_.constants.size(); }
  void Expect(db::Record& record, const account::Journal_Entry& entry, Expected_Row& row);

  // Keys and comparisons (table_check.cpp).
  static std::vector<db::Field_Spec> Fetch_Fields(const db::Target_Table& t);
  std::size_t Params_Per_Row() const { return t_.key.size() + (t_.tenant_in_key ? 2 : 0); }
  static bool Has_Empty_Key(const Expected_Row& row);
  std::string Key_Conditions(const Expected_Row* row) const;
  void Bind_Key(db::Params& params, const Expected_Row& row) const;
  std::uint64_t Written_Digest(const Expected_Row& row) const;
  std::uint64_t Found_Digest(const db::Record& found) const;
  bool Value_Agrees(const Expected_Row& row, const db::Record& found, std::size_t i) const;
  bool Column_Differs(const Expected_Row& row, const db::Record& found, std::size_t i) const;
  bool Agrees(const Expected_Row& row, const db::Record& found) const;
  std::size_t Differing_Columns(const Expected_Row& row, const db::Record& found) const;
  std::string Key_Text(const Expected_Row& row) const;
  std::string Tenant_Text(const Expected_Row& row) const;
  void List_Differences(const Expected_Row& row, const db::Record& found);
  bool Check_Alone(const Expected_Row& row);

  const db::Target_Table& t_;
  std::string name_;  // schema-qualified, as the read-back's statements name it
  db::Record record_;
  std::vector<db::Field_Spec> fetch_fields_;
  db::Record found_;
  db::Record closest_;  // of the rows found under one key
  std::string list_;  // the select list
  std::string select_;
  std::string slot_text_;
  // The table has no index led by its first key column, on a server that
  // joins it with the keys asked for (Slot_Text).
  bool joined_ = false;
  bool listed_ = false;  // the joined rows sifted by a list of the first key values as well
  // Where the server packs each row into one text: the same queries with the
  // packed list, the row as fetched and the rows of one query taken apart.
  bool packed_ = false;
  std::string packed_list_;
  std::string packed_select_;
  std::string packed_slot_text_;
  std::vector<db::Field_Spec> packed_fields_;
  db::Record packed_row_;
  Reused_List<db::Record> held_;
  std::string separator_;  // between the values of a packed row
  std::string value_;  // one value on its way out of a packed row
  std::vector<std::size_t> key_index_;  // select-list index of each key column
  std::vector<bool> key_column_;        // per select-list column: one of the key's
  std::vector<bool> numeric_;           // per select-list column: numeric in the target
  std::vector<int> row_columns_;        // the fields a query of one key fills: all but the slot
  std::vector<Expected_Row> batch_;
  std::size_t used_ = 0;
  Expected_Row next_;
  // Unique tables: what the read-back found for each write of the batch.
  std::vector<Found_For_Write> slot_found_;
  Bytes_Out bytes_;          // a record on its way into a sort
  std::string spill_failed_;  // the temporary file that failed; empty while none did
  // Insert-only tables: the writes of one first key value, the table's rows
  // under it and which of them a write took, and the rows the server found
  // under the keys of the writes it was asked about.
  Reused_List<Expected_Row> chunk_;
  Reused_List<Written_Line> lines_;  // or the chunk's writes as their lines gave them
  Written_Line line_prototype_;
  Reused_List<db::Record> table_rows_;
  Reused_List<std::string> packed_texts_;  // the same rows as the server packed them
  std::vector<bool> row_used_;
  std::vector<bool> write_matched_;  // by its packed text
  std::vector<std::pair<std::size_t, std::uint32_t>> text_index_;  // packed rows by the hash of their text
  std::string expected_text_;
  std::vector<std::vector<db::Record>> chunk_rows_;
  // The table read once, by the first write of each row's value; the row
  // taken out last, while it belongs to a later chunk.
  std::unique_ptr<Spill_Sort> table_sort_;
  bool table_row_ready_ = false;
  Sort_Key table_key_;
  std::string table_bytes_;
  // Or read by a handful of first key values per query: the values in the
  // order of the chunks and their writes, the next chunk's value, the
  // handful's first value and the one after its last, its rows and their
  // slots (each row's value within the handful, then its place).
  std::vector<std::string> first_values_;
  std::vector<std::uint32_t> value_writes_;
  std::size_t chunk_value_ = 0;
  std::size_t handful_from_ = 0;
  std::size_t next_value_ = 0;
  std::string handful_text_;
  Reused_List<std::string> handful_rows_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> handful_slots_;
};

}  // namespace wendro::verify::read_back
