#pragma once
// The run's account as the database layer's sessions report to it: what
// their statements and batches come to reaches the account they are handed.

#include "db/reports.h"
#include "log/account.h"

namespace wendro::counting {

class Account_Reports final : public db::Run_Reports {
 public:
  explicit Account_Reports(log::account::Account& account) : account_(account) {}

  void Connection_Lost() override { account_.Connection_Lost(); }
  void Umlaut_Written() override { account_.Umlaut_Written(); }
  void Lost_From(std::string_view record) override { account_.Lost_From(record); }
  void Batch_Begun() override { account_.Begin_Batch(); }
  const std::vector<log::account::Pending_Outcome>& Pending() override { return account_.Pending(); }
  void Batch_Committed() override { account_.Batch_Committed(); }
  std::string Reopen_Lost_From() override { return account_.Reopen_Lost_From(); }
  void Batch_Lost() override { account_.Batch_Lost(); }
  void Batch_Undone() override { account_.Batch_Undone(); }
  const log::account::Tenant_Key& Tenant(std::uint16_t index) override { return account_.Tenant_Keys()[index]; }

 private:
  log::account::Account& account_;
};

}  // namespace wendro::counting
