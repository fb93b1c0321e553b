// A MariaDB server of a test's own (scripts/local-db.sh in a temp folder, on its own port), for
// tests that must stop or restart the server under the client. Stopped when the object goes.
#pragma once

#include <string>

#include "support/mariadb_scratch.h"
#include "support/process.h"

namespace testsupport {

class PrivateMariaDb {
 public:
  PrivateMariaDb();  // starts it; ok() tells
  ~PrivateMariaDb();
  PrivateMariaDb(const PrivateMariaDb&) = delete;
  PrivateMariaDb& operator=(const PrivateMariaDb&) = delete;

  bool Start();  // again after Stop: same data folder, same port
  bool Stop();   // returns once the server process has exited
  bool ok() const { return server_.error.empty(); }
  const MariaDbServer& server() const { return server_; }

 private:
  TempDir dir_{"orvane-mariadb"};
  MariaDbServer server_;
};

}  // namespace testsupport
