// Workbooks written through our layer and read back with openpyxl.
#include "platform/xlsx/workbook.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/xlsx_reader.h"

namespace {

namespace fs = std::filesystem;
using platform::xlsx::Cell;
using platform::xlsx::Workbook;
using testsupport::ReadXlsx;
using Rows = std::vector<std::vector<std::string>>;

std::vector<std::string> filesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

size_t openFds() {
  return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

class WorkbookTest : public ::testing::Test {
 protected:
  Workbook create() {
    auto wb = Workbook::Create(dir_.path());
    EXPECT_FALSE(wb.err) << wb.err.text();
    return std::move(wb.value);
  }
  testsupport::TempDir dir_{"orvane-xlsx"};
};

TEST_F(WorkbookTest, SheetsRowsAndCellKindsReadBack) {
  Workbook wb = create();
  auto first = wb.AddSheet("用户访问次数");
  auto second = wb.AddSheet("日度点评阅读统计");
  ASSERT_FALSE(first.err || second.err);
  const std::string name = "张三";
  ASSERT_FALSE(first.value.AppendRow({"用户名称", "公司名称", "历史访问次数", "最近一次访问日期"}));
  ASSERT_FALSE(first.value.AppendRow({name, "", Cell::Number(3), std::string("2021-03-08") + " 09:00:00"}));
  ASSERT_FALSE(first.value.AppendRow({"0012", "=1+1", Cell::Number(2.5), "<&>\""}));
  ASSERT_FALSE(second.value.AppendRow({"只有表头"}));
  EXPECT_EQ(first.value.rows(), 3u);
  // Nothing carries the final name before the save.
  EXPECT_FALSE(fs::exists(dir_.path() / "out.xlsx"));

  auto saved = wb.Save("out.xlsx");
  ASSERT_FALSE(saved.err) << saved.err.text();
  EXPECT_EQ(saved.value, dir_.path() / "out.xlsx");
  EXPECT_EQ(filesIn(dir_.path()), std::vector<std::string>{"out.xlsx"});
  struct stat st {};
  ASSERT_EQ(::stat(saved.value.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  const auto sheets = ReadXlsx(saved.value);
  ASSERT_EQ(testsupport::SheetNames(sheets), (std::vector<std::string>{"用户访问次数", "日度点评阅读统计"}));
  EXPECT_EQ(sheets[0].Values(), (Rows{{"用户名称", "公司名称", "历史访问次数", "最近一次访问日期"},
                                                          {"张三", "", "3", "2021-03-08 09:00:00"},
                                                          {"0012", "=1+1", "2.5", "<&>\""}}));
  // Texts stay texts (no number or formula read into them); an empty text leaves its cell empty.
  EXPECT_EQ(sheets[0].Kinds(), (std::vector<std::string>{"ssss", "s-ns", "ssns"}));
  for (const auto& row : sheets[0].rows) {
    for (const auto& c : row) EXPECT_EQ(c.format, "General");
  }
  EXPECT_EQ(sheets[1].Values(), (Rows{{"只有表头"}}));
}

TEST_F(WorkbookTest, SheetNamesTheFormatRefuses) {
  Workbook wb = create();
  ASSERT_FALSE(wb.AddSheet("Report").err);
  for (const char* bad : {"", "a/b", "[x]", "what?", "'quoted'", "report", "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二"}) {
    SCOPED_TRACE(bad);
    const auto sheet = wb.AddSheet(bad);
    ASSERT_TRUE(sheet.err);
    EXPECT_TRUE(sheet.err.text().starts_with("xlsx: sheet \"")) << sheet.err.text();
  }
  // The workbook itself is still good.
  ASSERT_FALSE(wb.Save("ok.xlsx").err);
  EXPECT_EQ(testsupport::SheetNames(ReadXlsx(dir_.path() / "ok.xlsx")), std::vector<std::string>{"Report"});
}

TEST_F(WorkbookTest, OverlongTextFailsTheRow) {
  Workbook wb = create();
  auto sheet = wb.AddSheet("s");
  ASSERT_FALSE(sheet.err);
  const std::string longest(32767, 'x'), tooLong(32768, 'x');
  EXPECT_FALSE(sheet.value.AppendRow({longest}));
  const auto err = sheet.value.AppendRow({"a", tooLong});
  ASSERT_TRUE(err);
  EXPECT_TRUE(err.text().starts_with("xlsx: row 2: ")) << err.text();
}

TEST_F(WorkbookTest, NothingIsLeftBehindWhenAWorkbookIsNotSaved) {
  const size_t fdsBefore = openFds();
  {
    Workbook wb = create();
    auto sheet = wb.AddSheet("s");
    ASSERT_FALSE(sheet.err);
    for (int i = 0; i < 1000; ++i) ASSERT_FALSE(sheet.value.AppendRow({"row", Cell::Number(i)}));
    EXPECT_EQ(filesIn(dir_.path()).size(), 1u);  // the hidden file the library will write
  }
  EXPECT_TRUE(filesIn(dir_.path()).empty());
  EXPECT_EQ(openFds(), fdsBefore);  // the sheets' temporary files are closed too
  {
    Workbook wb = create();
    ASSERT_FALSE(wb.AddSheet("s").value.AppendRow({"row"}));
    ASSERT_FALSE(wb.Save("kept.xlsx").err);
  }
  EXPECT_EQ(filesIn(dir_.path()), std::vector<std::string>{"kept.xlsx"});
  EXPECT_EQ(openFds(), fdsBefore);
}

TEST_F(WorkbookTest, FailedSavesLeaveNoFile) {
  struct Case {
    const char* name;
    const char* fileName;
    bool removeDirectory;
  };
  const std::vector<Case> cases = {
      {"name with a folder", "sub/out.xlsx", false},
      {"parent name", "..", false},
      {"directory gone before the save", "out.xlsx", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = dir_.path() / "d";
    fs::create_directories(dir / "sub");
    auto wb = Workbook::Create(dir);
    ASSERT_FALSE(wb.err);
    ASSERT_FALSE(wb.value.AddSheet("s").value.AppendRow({"x"}));
    if (c.removeDirectory) fs::remove_all(dir);
    const auto saved = wb.value.Save(c.fileName);
    ASSERT_TRUE(saved.err);
    EXPECT_TRUE(saved.err.text().starts_with("xlsx: save")) << saved.err.text();
    if (!c.removeDirectory) {
      EXPECT_EQ(filesIn(dir), std::vector<std::string>{"sub"});
    }
    EXPECT_TRUE(wb.value.Save("again.xlsx").err);  // the workbook is finished
    fs::remove_all(dir);
  }
}

TEST(WorkbookCreate, MissingDirectoryIsAnError) {
  const auto wb = Workbook::Create("/nonexistent-orvane-dir");
  ASSERT_TRUE(wb.err);
  EXPECT_TRUE(wb.err.text().starts_with("xlsx: create in /nonexistent-orvane-dir: ")) << wb.err.text();
}

}  // namespace
