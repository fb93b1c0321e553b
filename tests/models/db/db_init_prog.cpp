// Runs the database set-up with the three connection strings of argv[1..3] in the working folder, then
// one statement through an Ormer, and prints the pool limits of each alias.
#include <cstdio>

#include "models/db/db.h"
#include "tovrel_tools/orm/orm.h"

int main(int argc, char** argv) {
  namespace orm = tovrel_tools::orm;
  if (argc < 4) return 64;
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
