// A mapper set-up for one test program: the aliases default (customer schema) and edb (indicator
// schema) on scratch databases, and the query log in a temporary folder. Made once per process.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "support/mariadb_scratch.h"
#include "support/process.h"

namespace testsupport {

class OrmEnv {
 public:
  // Registers the record types with `register_models` and the aliases; nullptr without a test server.
  static OrmEnv* Get(const std::function<void()>& register_models = {});

  const ScratchDatabase& default_db() const { return *default_db_; }
  const ScratchDatabase& edb_db() const { return *edb_db_; }
  // The query log's text so far.
  std::string BinLogText() const;
  // The query log lines written since `mark` (a length of BinLogText() taken earlier).
  std::string BinLogSince(size_t mark) const { return BinLogText().substr(mark); }

 private:
  OrmEnv() = default;
  std::unique_ptr<TempDir> dir_;
  std::unique_ptr<ScratchDatabase> default_db_;
  std::unique_ptr<ScratchDatabase> edb_db_;
};

}  // namespace testsupport
