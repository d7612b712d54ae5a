#pragma once
// The source cursors of the balance table export, over the legacy tables
// ZCSYSTEM.O2101SalTab (heads) and ZCSYSTEM.G2101SalLst (positions).

#include "db/record.h"
#include "db/statement.h"

namespace wendro::balances {

// The two cursors and the scratch records their fetches fill; the export
// owns one for its length. A cursor left open at its end goes with the
// connection.
class Balance_Source {
 public:
  Balance_Source();
  Balance_Source(const Balance_Source&) = delete;
  Balance_Source& operator=(const Balance_Source&) = delete;

  [[nodiscard]] int SQL_Open_SldKopfAlt();
  // Fills head from the next head row: 0, 100 at the end, -1 no cursor or
  // error.
  [[nodiscard]] int SQL_Fetch_SldKopfAlt(db::Record& head);
  [[nodiscard]] int SQL_Close_SldKopfAlt();

  // The positions of the balance table that head names.
  [[nodiscard]] int SQL_Open_SldPosAlt(const db::Record& head);
  [[nodiscard]] int SQL_Fetch_SldPosAlt(db::Record& position);
  [[nodiscard]] int SQL_Close_SldPosAlt();

 private:
  db::Cursor_Slot head_cursor_;
  db::Cursor_Slot position_cursor_;
  db::Record head_image_;
  db::Record position_image_;
};

}  // namespace wendro::balances
