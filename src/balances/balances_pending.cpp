// Placeholder phases until the balance table migration lands.
#include "balances/balances.h"

namespace wendro::balances {
int Export_Saldo() { return 0; }
int Import_Saldo() { return 0; }
}  // namespace wendro::balances
