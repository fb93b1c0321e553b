// The handle every data-access call on the indicator database (the provider sync tables) starts from.
#pragma once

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
