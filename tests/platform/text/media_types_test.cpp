/*
 * Runs a table of file names through MediaTypeOf, with the use deciding which type is expected. A
 * name appears under both uses where the answers differ: a.json has a charset only when served,
 * and a .css file has a type of its own only there.
 */
#include "platform/text/media_types.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform {
namespace {

// Attachments keep the types mail has always given them; served files keep theirs, where the two
// differ and where only one of them knows the extension.
TEST(MediaTypesTest, EachUseGetsItsOwnTypes) {
  struct Case {
    const char* name;
    MediaUse use;
    const char* type;
  };
  // REPORT.XLSX shows that the case of an extension does not matter, and bundle.js.map that the
  // last extension counts: it gets the JSON type, not the one of .js. An unknown extension or none
  // gives application/octet-stream.
  const std::vector<Case> cases = {
      {"report.xlsx", MediaUse::kAttachment, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"REPORT.XLSX", MediaUse::kServedFile, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"a.json", MediaUse::kAttachment, "application/json"},
      {"a.json", MediaUse::kServedFile, "application/json; charset=utf-8"},
      {"a.xml", MediaUse::kAttachment, "text/xml; charset=utf-8"},
      {"a.xml", MediaUse::kServedFile, "application/xml; charset=utf-8"},
      {"a.html", MediaUse::kAttachment, "text/html; charset=utf-8"},
      {"a.html", MediaUse::kServedFile, "text/html; charset=utf-8"},
      {"swagger-ui.css", MediaUse::kAttachment, "application/octet-stream"},
      {"swagger-ui.css", MediaUse::kServedFile, "text/css; charset=utf-8"},
      {"bundle.js", MediaUse::kServedFile, "application/javascript; charset=utf-8"},
      {"bundle.js.map", MediaUse::kServedFile, "application/json; charset=utf-8"},
      {"api.yaml", MediaUse::kServedFile, "application/yaml; charset=utf-8"},
      {"favicon.ico", MediaUse::kServedFile, "image/x-icon"},
      {"font.woff2", MediaUse::kServedFile, "font/woff2"},
      {"noextension", MediaUse::kServedFile, "application/octet-stream"},
      {"a.weird", MediaUse::kAttachment, "application/octet-stream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MediaTypeOf(c.name, c.use), c.type);
  }
}

}  // namespace
}  // namespace platform
