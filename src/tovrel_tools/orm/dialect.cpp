/*
 * Maps a driver kind to one of two shared dialect objects, built on first call; callers get a
 * borrowed pointer.
 */
#include "tovrel_tools/orm/dialect.h"

#include "platform/base/no_destructor.h"
namespace tovrel_tools::orm {

const dbBaser* dbBasers(DriverType kind) {
  static platform::NoDestructor<const dbBaseMysql> mysql;
  static platform::NoDestructor<const dbBaser> other;
  return kind == DRMySQL ? static_cast<const dbBaser*>(&*mysql) : &*other;
}

}  // namespace tovrel_tools::orm
