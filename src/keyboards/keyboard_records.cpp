/*
 * Holds the two module-level records, each built on first use and handed out by reference.
 */
#include "keyboards/keyboard_records.h"

namespace wendro::keyboards {

db::Record& Header_Record() {
  static db::Record record(kKeyboardHeaderFields);
  return record;
}

db::Record& Item_Record() {
  static db::Record record(kKeyboardItemFields);
  return record;
}

}  // namespace wendro::keyboards
