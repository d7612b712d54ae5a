/*
 * Builds each record on first call, then returns that same object, earlier field values included.
 */
#include "terminals/terminal_records.h"

namespace wendro::terminals {

db::Record& Terminal_Record() {
  static db::Record record(kTerminalFields);
  return record;
}

db::Record& Reader_Record() {
  static db::Record record(kReaderFields);
  return record;
}

}  // namespace wendro::terminals
