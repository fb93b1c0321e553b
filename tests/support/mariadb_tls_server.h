// A throwaway MariaDB server that offers TLS with a certificate of a test CA (test_ca.h), on a
// loopback port of its own. It checks no passwords (any user may connect), since its tests are
// about the channel only. Stopped when the object goes.
#pragma once

#include <memory>
#include <string>

#include "support/child_process.h"
#include "support/process.h"
#include "support/test_ca.h"

namespace testsupport {

class TlsMariaDb {
 public:
  TlsMariaDb();
  ~TlsMariaDb();
  TlsMariaDb(const TlsMariaDb&) = delete;
  TlsMariaDb& operator=(const TlsMariaDb&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  unsigned port() const { return port_; }
  const TestCa& ca() const { return ca_; }

 private:
  TempDir dir_{"orvane-mariadb-tls"};
  TestCa ca_;
  unsigned port_ = 0;
  std::unique_ptr<ChildProcess> server_;
  std::string error_;
};

}  // namespace testsupport
