/*
 * Sets up the mapper on the first call to Get and hands the same object to later callers, whose
 * callbacks are ignored. The query log starts first, then the two databases are created and
 * registered, and the models come last.
 */
#include "support/orm_env.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tovrel_tools/orm/orm.h"

namespace testsupport {

OrmEnv* OrmEnv::Get(const std::function<void()>& register_models) {
  static OrmEnv* env = nullptr;
  static bool tried = false;
  // A separate flag remembers a failed attempt too: without a server, later calls return nullptr
  // at once.
  if (tried) return env;
  tried = true;
  if (!TestMariaDb().error.empty()) return nullptr;
  auto* e = new OrmEnv();  // lives until the process ends, as the registries do
  e->dir_ = std::make_unique<TempDir>("orm-env");
  const std::string log = (e->dir_->path() / "binlog" / "binlog.log").string();
  EXPECT_FALSE(tovrel_tools::orm::InitBinLog("{\"filename\":\"" + log + "\",\"maxdays\":365,\"color\":true}"));
  e->default_db_ = std::make_unique<ScratchDatabase>("orm", "default");
  e->edb_db_ = std::make_unique<ScratchDatabase>("orm", "edb");
  EXPECT_FALSE(tovrel_tools::orm::RegisterDataBase("default", "mysql", e->default_db_->ConnectionString()));
  EXPECT_FALSE(tovrel_tools::orm::RegisterDataBase("edb", "mysql", e->edb_db_->ConnectionString()));
  if (register_models) register_models();
  env = e;
  // The object is never deleted, so this handler is what runs the destructors of its databases and
  // folder.
  std::atexit([] {
    env->default_db_.reset();
    env->edb_db_.reset();
    env->dir_.reset();  // the query log's folder; the log itself is never closed, which Linux allows
  });
  return env;
}

std::string OrmEnv::BinLogText() const { return ReadFile(dir_->path() / "binlog" / "binlog.log"); }

}  // namespace testsupport
