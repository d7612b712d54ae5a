// Built only by a test: a column list of the balance heads that names a
// field of the positions, which must not build.
#include "balances/balance_records.h"

namespace wendro::balances {

constexpr auto kWrongColumns = db::Columns_Of<Head_Field>({{"MstNam", TslNam}, {"MsdSal", TsaSal}});

}  // namespace wendro::balances
