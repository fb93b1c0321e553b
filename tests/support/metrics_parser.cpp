/*
 * Hands a metrics page to a Python script through a temporary file and loads the JSON it prints,
 * so that tests can look up single samples.
 */
#include "support/metrics_parser.h"

#include <fstream>
#include <limits>

#include "support/process.h"

namespace testsupport {

double ParsedMetrics::Value(const std::string& family, const std::string& name, const nlohmann::json& labels) const {
  // After a refused page families is null, contains() is false, and the answer is NaN rather than
  // an exception.
  if (!families.contains(family)) return std::numeric_limits<double>::quiet_NaN();
  for (const auto& s : families.at(family).at("samples")) {
    if (s.at("name") == name && s.at("labels") == labels) return s.at("value").get<double>();
  }
  return std::numeric_limits<double>::quiet_NaN();
}

ParsedMetrics ParseMetrics(const std::string& page) {
  TempDir dir("orvane-metrics");
  const auto file = dir.path() / "metrics.txt";
  // The unnamed stream is destroyed at the end of this statement, which flushes the page before
  // the script opens it.
  std::ofstream(file, std::ios::binary) << page;
  const std::string script = std::string(ORVANE_SOURCE_DIR) + "/tests/support/metrics_parser.py";
  const auto r = RunProcess({"/usr/bin/python3", script, file.string()});
  ParsedMetrics parsed;
  parsed.ok = r.exit_status == 0;
  if (!parsed.ok) {
    parsed.error = r.err;
    return parsed;
  }
  parsed.families = nlohmann::json::parse(r.out);
  return parsed;
}

}  // namespace testsupport
