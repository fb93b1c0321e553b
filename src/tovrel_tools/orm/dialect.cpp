#include "tovrel_tools/orm/dialect.h"

namespace tovrel_tools::orm {

const dbBaser* dbBasers(DriverType kind) {
  static const dbBaseMysql mysql;
  static const dbBaser other;
  return kind == DRMySQL ? static_cast<const dbBaser*>(&mysql) : &other;
}

}  // namespace tovrel_tools::orm
