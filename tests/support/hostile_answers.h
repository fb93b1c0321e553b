// Answers a misbehaving peer could send, for the HTTP stand-ins to serve: nested past any bound,
// larger than any log line should hold, paging without end, echoing what was asked.
#pragma once

#include <cstddef>
#include <string>

namespace testsupport {

// A WeChat token answer whose token key is written with an escape ("access\u005ftoken", which the
// text filter does not see) and whose member "x" is `depth` arrays deep: about 2 bytes a level.
std::string DeepTokenAnswer(std::size_t depth);

// `depth` levels of arrays, then "1" and the closing brackets: the bare nesting.
std::string DeepArrays(std::size_t depth);

// A successful indicator data answer (`page` as given) whose one value carries `n` filler bytes
// in its unit_name (a text that is not stored), so the whole answer is a little over `n` bytes.
std::string HugeDetailAnswer(std::size_t n, long page = 1, long unitId = 101, const std::string& proCnName = "聚丙烯");

// A successful indicator data answer with no values that always announces `page` pages: one that
// announces the current page plus one on every page never ends.
std::string EndlessDetailAnswer(long page = 1000000);

// A provider memo that repeats form pairs back, secret-looking keys included.
inline constexpr const char* kEchoingMemo = "see token=abc&x=1 password=zz";

}  // namespace testsupport
