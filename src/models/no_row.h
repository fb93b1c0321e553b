// The mapper's no-row error ("<QuerySeter> no row found"), told apart from other errors by its text,
// for the callers of the data access that treat a missing row as an answer.
#pragma once

#include "platform/error.h"
#include "tovrel_tools/orm/raw_set.h"

namespace models {

inline bool IsNoRow(const platform::Error& err) { return err && err.text() == tovrel_tools::orm::kNoRowText; }

}  // namespace models
