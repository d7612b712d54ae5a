#pragma once
// What the database layer tells whoever keeps the run's account. The run
// hands it to every session it makes (Session_Settings); the layer keeps no
// account of its own and reaches into none.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "log/account.h"

namespace wendro::db {

class Run_Reports {
 public:
  virtual ~Run_Reports() = default;

  // A statement or a commit found the connection gone (a connect that fails
  // loses no connection).
  virtual void Connection_Lost() = 0;
  // A write through a character set that does not carry the code page held
  // a byte above 127.
  virtual void Umlaut_Written() = 0;
  // A record that did not arrive once the connection was lost; the first
  // one stays.
  virtual void Lost_From(std::string_view record) = 0;

  // The batch of the imports (batch.h): the outcomes reported since the
  // batch began wait for its commit.
  virtual void Batch_Begun() = 0;
  virtual const std::vector<log::account::Pending_Outcome>& Pending() = 0;
  virtual void Batch_Committed() = 0;
  // The first record lost with the connection back at the batch's start;
  // returns what the batch had set.
  virtual std::string Reopen_Lost_From() = 0;
  virtual void Batch_Lost() = 0;
  virtual void Batch_Undone() = 0;
  // The tenant a pending outcome names.
  virtual const log::account::Tenant_Key& Tenant(std::uint16_t index) = 0;
};

// Reports nobody keeps: for a session of a test that counts nothing.
Run_Reports& No_Reports();

}  // namespace wendro::db
