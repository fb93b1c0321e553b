// What the data access of the provider sync tables (alias edb) shares: the handle every call starts
// from, and (from no_row.h) the test that tells a lookup's no-row error from a failure.
#pragma once

#include "models/no_row.h"
#include "tovrel_tools/orm/ormer.h"

namespace models {

// A fresh Ormer switched to the alias "edb". The alias is registered at start-up, so the switch
// cannot fail once the process runs; a missing alias is the mapper's own fatal misuse on first use.
inline tovrel_tools::orm::Ormer EdbOrm() {
  auto o = tovrel_tools::orm::NewOrm();
  (void)o.Using("edb");  // registered at start-up (see above)
  return o;
}

}  // namespace models
