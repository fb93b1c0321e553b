// Runs the database set-up with the three connection strings of argv[1..3] in the working folder, then
// one statement through an Ormer, and prints the pool limits of each alias. argv[4], when given, is the
// default connect limit in seconds, so a test of a silent database need not wait the service's 10.
#include <cstdio>
#include <cstdlib>

#include "models/db/db.h"
#include "platform/mysql/time_limits.h"
#include "tovrel_tools/orm/orm.h"

int main(int argc, char** argv) {
  namespace orm = tovrel_tools::orm;
  if (argc < 4) return 64;
  if (argc > 4) {
    platform::mysql::TimeLimits limits;
    limits.connect = std::chrono::seconds(std::atoi(argv[4]));
    platform::mysql::SetDefaultTimeLimits(limits);
  }
  (void)orm::InitBinLog();
  models::db::InitWith(argv[1], argv[2], argv[3]);
  int64_t one = 0;
  auto o = orm::NewOrm();
  if (auto err = o.Raw("SELECT ?", 1).QueryRow(one)) {
    std::printf("query failed: %s\n", err.text().c_str());
    return 1;
  }
  for (const char* name : {"default", "rddp", "edb"}) {
    const orm::alias* al = orm::findAlias(name);
    std::printf("%s idle=%d open=%d pool_open=%d\n", name, al->MaxIdleConns, al->MaxOpenConns,
                al->DB->pool()->Stats().max_open);
  }
  std::printf("started\n");
  return 0;
}
