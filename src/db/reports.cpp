/*
 * Supplies a do-nothing receiver for the database layer's reports, so that a session given none
 * can call it without testing for null.
 */
#include "db/reports.h"

namespace wendro::db {
namespace {

class Dropped_Reports final : public Run_Reports {
 public:
  void Connection_Lost() override {}
  void Umlaut_Written() override {}
  void Lost_From(std::string_view) override {}
  void Batch_Begun() override {}
  const std::vector<log::account::Pending_Outcome>& Pending() override { return none_; }
  void Batch_Committed() override {}
  std::string Reopen_Lost_From() override { return {}; }
  void Batch_Lost() override {}
  void Batch_Undone() override {}
  const log::account::Tenant_Key& Tenant(std::uint16_t) override { return tenant_; }

 private:
  // Pending and Tenant return references, so these empty values must live as long as the object.
  const std::vector<log::account::Pending_Outcome> none_{};
  const log::account::Tenant_Key tenant_{};
};

}  // namespace

Run_Reports& No_Reports() {
  // Keeps nothing, so one serves every session.
  static Dropped_Reports reports;
  return reports;
}

}  // namespace wendro::db
