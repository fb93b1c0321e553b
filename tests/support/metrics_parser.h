// Metrics pages read back by an independent reader: tests/support/metrics_parser.py, the parser of
// python3-prometheus-client under /usr/bin/python3, with the checks a scraper relies on beside it.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace testsupport {

struct ParsedMetrics {
  bool ok = false;
  std::string error;  // why the page was refused
  // {"family": {"type", "help", "samples": [{"name", "labels", "value"}]}}
  nlohmann::json families;
  // The value of the sample `name` with exactly `labels`; NaN when there is none.
  double Value(const std::string& family, const std::string& name, const nlohmann::json& labels) const;
};

ParsedMetrics ParseMetrics(const std::string& page);

}  // namespace testsupport
