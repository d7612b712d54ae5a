#pragma once
// Checks on the account file of a whole run, usable on every backend.

#include <string>
#include <vector>

#include "support/test_env.h"

namespace wendro::test {

std::string Account_Path(const Tool_Root& root);
std::string Account(const Tool_Root& root);  // empty when missing

// Every count of the account reconciles: per source table, rows read =
// lines written + rows left out (and the reasons add up to the rows left
// out); per target table and tenant, lines read = skipped + inserted +
// updated + not taken; and the lines read per target table are the lines of
// their kind in the transfer file of the working directory, a last line cut
// by a failed write included.
void Expect_Account_Reconciles(const Tool_Root& root);

// The words of the account's row in section ("EXPORT", "IMPORT") whose
// first words are table (and tenant); empty when there is none.
std::vector<std::string> Account_Row(const Tool_Root& root, const std::string& section, const std::string& table,
                                     const std::string& tenant = "");

// The count on the account's line that starts with label; -1 when none.
long long Account_Number(const Tool_Root& root, const std::string& label);

// The account with the times, the data-source names and what the drivers
// tell of themselves masked ("*"), the test root in paths as "{root}", and
// without its warning lines (the connection character sets of the backends
// differ).
std::string Masked_Account(const Tool_Root& root);

// Each of parts stands in text, each after the one before it; what names
// the text in a failure.
void Expect_In_Order(const std::string& text, const std::vector<std::string>& parts, const std::string& what = "");

}  // namespace wendro::test
