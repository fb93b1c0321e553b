/*
 * Checks that a file is read back byte for byte, and that an empty file stays distinct from one
 * that cannot be read.
 */
#include "platform/files/read_file.h"

#include <gtest/gtest.h>

#include <string>

#include "support/process.h"

namespace platform {
namespace {

TEST(ReadFileTest, GivesEveryByteUnchanged) {
  testsupport::TempDir dir;
  const char raw[] = "line\r\nwith a \0 inside\n\xEF\xBB\xBF";
  // The explicit length keeps the NUL in the middle, where a plain C string would end, and the
  // minus one drops the closing NUL.
  const std::string bytes(raw, sizeof raw - 1);
  testsupport::WriteFile(dir.path() / "f", bytes);
  const auto read = ReadWholeFile(dir.path() / "f");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, bytes);
}

TEST(ReadFileTest, EmptyFileIsEmptyText) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir.path() / "empty", "");
  EXPECT_EQ(ReadWholeFile(dir.path() / "empty"), std::string());
}

TEST(ReadFileTest, MissingFileAndFolderAreNothing) {
  testsupport::TempDir dir;
  EXPECT_FALSE(ReadWholeFile(dir.path() / "missing").has_value());
  // On Linux a folder can be opened for reading and fails only at the read, so it must not come
  // back as empty text.
  EXPECT_FALSE(ReadWholeFile(dir.path()).has_value());
}

TEST(ReadFileTest, AFileLongerThanOneReadComesWhole) {
  testsupport::TempDir dir;
  std::string bytes;
  for (int i = 0; bytes.size() < 200 * 1024; ++i) bytes += std::to_string(i) + '\n';
  testsupport::WriteFile(dir.path() / "long", bytes);
  EXPECT_EQ(ReadWholeFile(dir.path() / "long"), bytes);
}

}  // namespace
}  // namespace platform
