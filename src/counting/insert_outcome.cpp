#include "counting/insert_outcome.h"

#include <string>
#include <vector>

#include "db/connection.h"
#include "db/not_taken.h"
#include "db/statement.h"

namespace wendro::counting {
namespace {

namespace account = log::account;

// "<code>/<number>" for a per-tenant table, empty for the others.
std::string Tenant_Text(account::Target table, std::string_view code, std::string_view number) {
  if (!account::Per_Tenant(table)) return {};
  return std::string(code) + "/" + std::string(number);
}

bool Blank(std::string_view text) { return text.find_first_not_of(" \t") == std::string_view::npos; }

// Takes the worked-out column out of the differing columns where the row
// may keep its own value, or where it lacks one and only that column
// differs; true for the latter, whose value is then to be filled in.
bool Settle_Worked_Out(const db::Target_Table& shape, const Worked_Out_Column& worked_out,
                       std::vector<db::Differing>& differing) {
  const char* name = nullptr;
  for (const db::Column& column : shape.columns) {
    if (column.field == worked_out.field) name = column.name;
  }
  if (name == nullptr) return false;
  for (auto it = differing.begin(); it != differing.end(); ++it) {
    if (it->column != name || Blank(it->written)) continue;
    if (!Blank(it->found)) {
      if (worked_out.fresh) differing.erase(it);
      return false;
    }
    if (differing.size() != 1) return false;
    differing.erase(it);
    return true;
  }
  return false;
}

}  // namespace

account::Outcome Insert_Outcome(int status, const db::Target_Table& shape, const db::Record& record,
                                const Worked_Out_Column* worked_out, std::string_view code,
                                std::string_view number) {
  const account::Target table = shape.target;
  if (status == db::kSuccess) return account::Outcome::Inserted;
  // The reason belongs to the insert: read before the comparison runs.
  std::string reason = db::Failure_Reason();
  const std::string tenant = Tenant_Text(table, code, number);
  const std::vector<std::string> key = db::Key_Values(shape, record);
  if (db::Is_Duplicate_Key(db::Last_Diagnostics())) {
    std::vector<db::Differing> differing;
    if (db::Compare_With_Target(shape, record, code, number, {}, differing) == db::kSuccess) {
      const bool fill = worked_out != nullptr && Settle_Worked_Out(shape, *worked_out, differing);
      if (fill) {
        const int filled = worked_out->fill();
        if (filled == db::kSuccess) return account::Outcome::Updated;
        reason = filled == db::kNoData ? "Ergänzung fand die Zeile nicht mehr" : db::Failure_Reason();
      } else if (differing.empty()) {
        return account::Outcome::Already_There;
      } else {
        reason = "abweichend vorhanden: " + db::Column_Names(differing);
        std::string key_text;
        for (const std::string& value : key) key_text += (key_text.empty() ? "" : " ") + value;
        for (std::size_t i = 0; i < differing.size(); ++i) {
          account::Present_Differs(table, tenant, key_text, differing[i].column, differing[i].written,
                                   differing[i].found, i == 0);
        }
      }
    }
  }
  db::Record_Not_Taken(table, tenant, key, reason);
  return account::Outcome::Not_Taken;
}

}  // namespace wendro::counting
