/*
 * Checks the path helpers against std::filesystem and against the real file system. The first test
 * is string work over two tables of names, with the library's answer as the expected one. The
 * other two build folders, files and links in a temporary folder of their own and look at kinds,
 * error texts and resolved paths.
 */
#include "platform/files/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/process.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// The names start-up builds: the C++ library's path type gives the same answers for them.
TEST(PathsTest, JoinAndParentAgreeWithTheLibraryPaths) {
  // The edge cases are a trailing slash ("a/" has the parent "a"), the root, which is its own
  // parent, and the empty name, whose parent is empty.
  for (const char* name : {"a", "a/b", "/a", "/a/b", "a/", "/a/b/", "./conf/app.conf", "tovrellog/orvane_task.log", "/",
                           "", "binlog/binlog.log", "a//b", "/proc/self/exe"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ParentPath(name), fs::path(name).parent_path().string());
  }
  struct Join {
    const char* dir;
    const char* name;
  };
  // An absolute name replaces the folder: "/srv" and "/etc/app.conf" give "/etc/app.conf". An
  // empty folder adds no slash, and "/srv/" gets no second one.
  for (const Join& j : {Join{"/srv", "conf"}, Join{"/srv/", "conf"}, Join{"", "conf"}, Join{"/srv", "/etc/app.conf"},
                        Join{"a/b", "app.conf"}, Join{"/", "conf"}}) {
    SCOPED_TRACE(std::string(j.dir) + " + " + j.name);
    EXPECT_EQ(JoinPath(j.dir, j.name), (fs::path(j.dir) / j.name).string());
  }
}

TEST(PathsTest, CreateDirectoriesMakesEveryMissingFolderAndSaysWhyNot) {
  testsupport::TempDir dir("orvane-paths");
  const std::string deep = (dir.path() / "a" / "b" / "c").string();
  // An Error tests true when it holds a failure, so EXPECT_FALSE means the call succeeded.
  EXPECT_FALSE(CreateDirectories(deep));
  EXPECT_EQ(KindOf(deep), FileKind::Directory);
  EXPECT_FALSE(CreateDirectories(deep + "/"));  // there already, named with a trailing slash
  EXPECT_FALSE(CreateDirectories(deep));

  testsupport::WriteFile(dir.path() / "file", "x");
  EXPECT_EQ(KindOf((dir.path() / "file").string()), FileKind::Regular);
  const Error in_the_way = CreateDirectories((dir.path() / "file" / "below").string());
  EXPECT_EQ(in_the_way.text(), "Not a directory");
  // Here the path itself exists as a regular file. That must fail as well, with the same text as a
  // file further up the path, and not pass as "there already".
  EXPECT_EQ(CreateDirectories((dir.path() / "file").string()).text(), "Not a directory");

  int err = 0;
  EXPECT_EQ(KindOf((dir.path() / "missing").string(), &err), FileKind::Missing);
  EXPECT_EQ(err, ENOENT);
}

TEST(PathsTest, LinksAndTheWorkingDirectoryResolve) {
  testsupport::TempDir dir("orvane-paths");
  fs::create_directories(dir.path() / "real" / "inner");
  fs::create_directory_symlink(dir.path() / "real", dir.path() / "link");
  EXPECT_EQ(ReadSymlink((dir.path() / "link").c_str()), (dir.path() / "real").string());
  EXPECT_FALSE(ReadSymlink((dir.path() / "real").c_str()).has_value());
  // The link is followed before ".." is applied. The expected side goes through canonical()
  // because the temporary folder may itself lie behind a link.
  EXPECT_EQ(RealPath((dir.path() / "link" / "inner" / "..").string()), fs::canonical(dir.path() / "real").string());
  EXPECT_FALSE(RealPath((dir.path() / "link" / "missing").string()).has_value());
  EXPECT_EQ(CurrentDir(), fs::current_path().string());
}

}  // namespace
}  // namespace platform
