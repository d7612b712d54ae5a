#pragma once
// The terminal export: terminals and their card readers from the source into
// Device.dat. The first pass reads Zcs1140Trm with the communication
// parameters of Zcs1140Com; the second, for an older source only, reads the
// terminal table Zcs114Tsm. Both take the readers of each terminal from
// Zcs401Zls.

#include <span>
#include <string_view>

#include "db/record.h"
#include "db/statement.h"
#include "terminals/terminals.h"

namespace wendro::terminals {

// The communication parameters of the terminal named by terminal's TrmNam,
// with the joined number. 0 filled; 100 no row (terminal unchanged); -1 failed.
[[nodiscard]] int SQL_GetComParm(db::Record& terminal);

// The fields of a saved Zcs1140Com row, in the table's column order; the
// first is ComNam.
std::span<const int> Saved_Communication_Fields();

// The cursors of the terminal export on the source and the records their
// fetches fill: each export (and the save of the communication rows) owns
// one for its length. A cursor left open at its end goes with the
// connection, which frees every handle of its statements.
class Terminal_Source {
 public:
  Terminal_Source();
  Terminal_Source(const Terminal_Source&) = delete;
  Terminal_Source& operator=(const Terminal_Source&) = delete;

  // Terminal cursor over Zcs1140Trm. A fetched legacy type number is turned
  // into its device type code.
  [[nodiscard]] int SQL_Open_TermAlt();
  [[nodiscard]] int SQL_Fetch_TermAlt(db::Record& terminal);
  [[nodiscard]] int SQL_Close_TermAlt();

  // Cursor over every row of the source's Zcs1140Com (always
  // schema-qualified, as its delete), each fetched whole into the saved
  // record: whole is false when a value was longer than its field.
  int SQL_Open_ComSave();
  int SQL_Fetch_ComSave(db::Record& row, bool& whole);
  int SQL_Close_ComSave();
  db::Record& Saved_Communication_Record() { return saved_communication_; }

  // Reader cursor over the readers of one terminal.
  [[nodiscard]] int SQL_OpenReader(std::string_view terminal_name);
  [[nodiscard]] int SQL_FetchReader(db::Record& reader);
  [[nodiscard]] int SQL_CloseReader();

  // Terminal-type cursor over Zcs114Tsm (always schema-qualified), filling
  // the terminal record.
  int SQL_Open_Zcs114Tsm();
  int SQL_Fetch_Zcs114Tsm(db::Record& terminal);
  int SQL_Close_Zcs114Tsm();

 private:
  db::Cursor_Slot terminal_cursor_;
  db::Cursor_Slot reader_cursor_;
  db::Cursor_Slot terminal_type_cursor_;
  db::Cursor_Slot saved_communication_cursor_;
  // Each fetch fills a fresh record of its own and hands it over whole.
  db::Record terminal_image_;
  db::Record reader_image_;
  db::Record saved_communication_;
};

}  // namespace wendro::terminals
