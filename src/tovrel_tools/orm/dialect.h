// SQL dialects, one per driver kind. Insert and raw SQL use only the quote, the placeholder rewrite,
// the returning-id test and setval; the rest belongs to the query builder and schema tools.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "tovrel_tools/orm/field_kind.h"

namespace tovrel_tools::orm {

class dbBaser {
 public:
  virtual ~dbBaser() = default;
  virtual std::string_view TableQuote() const { return "`"; }
  virtual void ReplaceMarks(std::string& /*query*/) const {}
  // Whether ReplaceMarks changes anything: where it does not, a statement's text is sent as it is,
  // without the copy a rewrite needs.
  virtual bool RewritesMarks() const { return false; }
  virtual bool HasReturningID() const { return false; }
  virtual platform::Error setval() const { return {}; }
  virtual uint64_t MaxLimit() const { return 18446744073709551615ULL; }
  virtual bool SupportUpdateJoin() const { return true; }
};

class dbBaseMysql final : public dbBaser {};

// The dialect of a driver kind (the base one for kinds this system does not use).
const dbBaser* dbBasers(DriverType kind);

}  // namespace tovrel_tools::orm
