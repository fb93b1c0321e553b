// The mapper in one include: aliases, record declarations and registration, Ormer, raw SQL, query log.
//   auto o = NewOrm(); o.Using("rddp");
//   auto [id, err] = o.Insert(record);
//   auto err = o.Raw("SELECT ... WHERE id=?", id).QueryRow(record);
//   auto [n, err] = o.Raw("SELECT ...").QueryRows(list);
#pragma once

#include "tovrel_tools/orm/db_alias.h"
#include "tovrel_tools/orm/debug_log.h"
#include "tovrel_tools/orm/model_decl.h"
#include "tovrel_tools/orm/model_info.h"
#include "tovrel_tools/orm/ormer.h"
#include "tovrel_tools/orm/query_log.h"
#include "tovrel_tools/orm/raw_set.h"
#include "tovrel_tools/orm/value.h"
