#pragma once
// The keyboard table export: the source's keyboard tables that a terminal
// uses, with the new system's values of their device type, into TstKopf.dat
// and TstPos.dat.

#include "db/record.h"
#include "db/statement.h"

namespace wendro::keyboards {

// The cursors of the keyboard table export on the source and the scratch
// records their fetches fill; the export owns one for its length. A cursor
// left open at its end goes with the connection.
class Keyboard_Source {
 public:
  Keyboard_Source();
  Keyboard_Source(const Keyboard_Source&) = delete;
  Keyboard_Source& operator=(const Keyboard_Source&) = delete;

  // Header cursor over ZCSYSTEM.O2100TastTab. 0, or -1 (logged).
  [[nodiscard]] int SQL_Open_TstKopfAlt();
  // 0 with the next header in header, 100 after the last, -1 on an error.
  [[nodiscard]] int SQL_Fetch_TstKopfAlt(db::Record& header);
  [[nodiscard]] int SQL_Close_TstKopfAlt();

  // Item cursor over the keys of the header's keyboard table. 0, or -1.
  [[nodiscard]] int SQL_Open_TstPosAlt(const db::Record& header);
  [[nodiscard]] int SQL_Fetch_TstPosAlt(db::Record& item);
  [[nodiscard]] int SQL_Close_TstPosAlt();

 private:
  db::Cursor_Slot header_cursor_;
  db::Cursor_Slot item_cursor_;
  db::Record header_image_;
  db::Record item_image_;
};

// Empties the header and item records that the export leaves to the import
// (tests).
void Reset_Keyboard_State();

}  // namespace wendro::keyboards
