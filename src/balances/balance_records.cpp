/*
 * Holds the one head record and one position record, each built on first use.
 */
#include "balances/balance_records.h"

namespace wendro::balances {

db::Record& Head_Record() {
  static db::Record record(kHeadFields);
  return record;
}

db::Record& Position_Record() {
  static db::Record record(kPositionFields);
  return record;
}

}  // namespace wendro::balances
