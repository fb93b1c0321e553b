// Workbooks written through our layer and read back with openpyxl.
#include "platform/xlsx/workbook.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/texts.h"
#include "support/xlsx_reader.h"

namespace {

namespace fs = std::filesystem;
using platform::xlsx::Cell;
using platform::xlsx::Workbook;
using testsupport::ReadXlsx;
using testsupport::Repeat;
using Rows = std::vector<std::vector<std::string>>;

// Directory order is unspecified, so the names are sorted to compare with fixed lists.
// Subdirectories and hidden files are listed too, which the tests for leftovers rely on.
std::vector<std::string> filesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The count includes the descriptor that reading the directory itself opens, so it only means
// something compared with another count taken the same way. /proc makes this Linux only.
size_t openFds() {
  return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// googletest builds a new fixture for each test, so each one starts with a directory of its own.
class WorkbookTest : public ::testing::Test {
 protected:
  // EXPECT is used because ASSERT macros return without a value and do not compile here. A member
  // of a local is not moved by a plain return, hence the std::move.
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
  // An err that converts to true is a failure, so ASSERT_FALSE on it, or on what AppendRow
  // returns, asks for success.
  ASSERT_FALSE(first.err || second.err);
  const std::string name = "张三";
  ASSERT_FALSE(first.value.AppendRow({"用户名称", "公司名称", "历史访问次数", "最近一次访问日期"}));
  ASSERT_FALSE(first.value.AppendRow({name, "", Cell::Number(3), std::string("2021-03-08") + " 09:00:00"}));
  // "0012" would lose its zeros if read as a number, and "=1+1" would turn into a formula; both
  // have to come back as typed.
  ASSERT_FALSE(first.value.AppendRow({"0012", "=1+1", Cell::Number(2.5), "<&>\""}));
  ASSERT_FALSE(second.value.AppendRow({"只有表头"}));
  EXPECT_EQ(first.value.rows(), 3u);
  // Nothing carries the final name before the save.
  EXPECT_FALSE(fs::exists(dir_.path() / "out.xlsx"));

  auto saved = wb.Save("out.xlsx");
  ASSERT_FALSE(saved.err) << saved.err.text();
  EXPECT_EQ(saved.value, dir_.path() / "out.xlsx");
  // The save also has to leave no working file beside the result.
  EXPECT_EQ(filesIn(dir_.path()), std::vector<std::string>{"out.xlsx"});
  struct stat st {};
  ASSERT_EQ(::stat(saved.value.c_str(), &st), 0);
  // The mask 07777 keeps the set-id and sticky bits in the comparison, so exactly read and write
  // for the owner must be set.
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

TEST_F(WorkbookTest, ARowBuiltAheadKeepsTheTextsOfItsTemporaries) {
  // A row gathered cell by cell from texts made on the way, as a report builds one from its records.
  std::vector<Cell> row;
  // 40 characters are more than std::string usually stores inside itself, so each text has heap
  // memory that is freed at the end of the statement. A Cell that only pointed at it would be left
  // dangling.
  for (char c : std::string("abc")) row.push_back(Cell(std::string(40, c)));
  const std::vector<std::string> others(3, std::string(40, 'x'));  // may take the memory those texts had
  Workbook wb = create();
  auto sheet = wb.AddSheet("s");
  ASSERT_FALSE(sheet.err);
  ASSERT_FALSE(sheet.value.AppendRow(row));
  ASSERT_FALSE(wb.Save("out.xlsx").err);
  EXPECT_EQ(ReadXlsx(dir_.path() / "out.xlsx")[0].Values(),
            (Rows{{std::string(40, 'a'), std::string(40, 'b'), std::string(40, 'c')}}));
}

// The XML members of a workbook, member name and bytes, but the one holding the time of writing.
std::string membersOf(const fs::path& file) {
  // Sorting the member names keeps the order inside the archive out of the comparison. Each name
  // is written on a line before its content, so a missing or renamed member shows as well.
  const auto r = testsupport::RunProcess(
      {"/usr/bin/python3", "-c",
       "import sys, zipfile\n"
       "z = zipfile.ZipFile(sys.argv[1])\n"
       "for n in sorted(z.namelist()):\n"
       "    if n != 'docProps/core.xml': sys.stdout.write(n + '\\n' + z.read(n).decode() + '\\n')\n",
       fs::absolute(file).string()});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  return r.out;
}

TEST_F(WorkbookTest, OrdinaryTextsAreWrittenAsTheLibraryAloneWritesThem) {
  // These texts need no rewriting, though some come close: "_x004" has no closing underscore,
  // "_xZZZZ_" has no hex digits, and 32767 characters just fill a cell.
  const Rows rows = {{"用户名称", "公司名称", "最近一次访问日期"},
                     {"张三", "", "2021-03-08 09:00:00"},
                     {"a\tb\nc\rd\x7F", "<&>\"'", "_x004 _xZZZZ_ a_b"},
                     {"\xEF\xBF\xBD\xEF\xB7\x90 \xF0\x9F\x98\x80", std::string(32767, 'x'), "原油日评第12期(0308)"}};
  Workbook wb = create();
  auto sheet = wb.AddSheet("日度点评阅读统计");
  ASSERT_FALSE(sheet.err);
  for (const auto& row : rows) ASSERT_FALSE(sheet.value.AppendRow(std::vector<Cell>(row.begin(), row.end())));
  ASSERT_FALSE(wb.Save("ours.xlsx").err);

  lxw_workbook_options options{};
  // In this mode libxlsxwriter writes strings into the sheet instead of a shared string table, so
  // without it the members would differ. It also needs the cells row by row, as the loops below
  // deliver them.
  options.constant_memory = LXW_TRUE;
  lxw_workbook* bare = workbook_new_opt((dir_.path() / "bare.xlsx").c_str(), &options);
  ASSERT_NE(bare, nullptr);
  lxw_worksheet* ws = workbook_add_worksheet(bare, "日度点评阅读统计");
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c) {
      worksheet_write_string(ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), rows[r][c].c_str(), nullptr);
    }
  }
  ASSERT_EQ(workbook_close(bare), LXW_NO_ERROR);
  const std::string ours = membersOf(dir_.path() / "ours.xlsx");
  // Two runs of the script that printed nothing would compare equal, so the sheet must first be
  // found in one of them.
  EXPECT_NE(ours.find("xl/worksheets/sheet1.xml\n"), std::string::npos);
  // EXPECT_EQ would print both documents on a failure, each with a cell of 32767 characters.
  EXPECT_TRUE(ours == membersOf(dir_.path() / "bare.xlsx"));
}

TEST_F(WorkbookTest, SheetNamesTheFormatRefuses) {
  Workbook wb = create();
  // This name has to be in place first: "report" in the list below is refused only because it
  // differs from it in nothing but case.
  ASSERT_FALSE(wb.AddSheet("Report").err);
  // The last name has 32 characters, one more than the 31 a sheet name may have.
  for (const char* bad : {"", "a/b", "[x]", "what?", "'quoted'", "report",
                          "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二"}) {
    SCOPED_TRACE(bad);
    const auto sheet = wb.AddSheet(bad);
    ASSERT_TRUE(sheet.err);
    EXPECT_TRUE(sheet.err.text().starts_with("xlsx: sheet \"")) << sheet.err.text();
  }
  // The workbook itself is still good.
  ASSERT_FALSE(wb.Save("ok.xlsx").err);
  EXPECT_EQ(testsupport::SheetNames(ReadXlsx(dir_.path() / "ok.xlsx")), std::vector<std::string>{"Report"});
}

// A cell's text as the file format reads it: "_xHHHH_" stands for the character U+HHHH (openpyxl
// hands the text over as stored; spreadsheet programs apply the rule).
std::string formatReading(const std::string& stored) {
  std::string out;
  for (size_t i = 0; i < stored.size();) {
    // The underscore, the x, four digits and the closing underscore take seven characters.
    // Checking i + 7 against the size first keeps stored[i + 6] and the four digits inside the
    // text.
    if (stored.compare(i, 2, "_x") == 0 && i + 7 <= stored.size() && stored[i + 6] == '_' &&
        stored.substr(i + 2, 4).find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
      const auto cp = static_cast<unsigned>(std::stoul(stored.substr(i + 2, 4), nullptr, 16));
      // Four hex digits reach U+FFFF at most, so three UTF-8 bytes are enough. For example, 00E9
      // goes to the middle branch and gives C3 A9.
      if (cp < 0x80) {
        out += static_cast<char>(cp);
      } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
      } else {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
      }
      // The closing underscore is used up and cannot open another escape: "_x005F_x0041_" gives
      // "_" and then plain "x0041_", which together read "_x0041_" and not "_A".
      i += 7;
    } else {
      out += stored[i++];
    }
  }
  return out;
}

TEST_F(WorkbookTest, AnyTextReadsBackAsSpreadsheetProgramsShowIt) {
  const std::string fffd = "\xEF\xBF\xBD";
  // Some literals below are split after a hex escape because the next letter is a hex digit
  // itself: in "\xBEb" the b would become part of the escape. In the invalid UTF-8 row each bad
  // byte gets its own U+FFFD, so the three bytes of a surrogate give three.
  struct Case {
    const char* name;
    std::string text, shown;
  } cases[] = {
      {"U+FFFE",
       "a\xEF\xBF\xBE"
       "b",
       "a" + fffd + "b"},
      {"U+FFFF",
       "a\xEF\xBF\xBF"
       "b",
       "a" + fffd + "b"},
      {"control characters",
       "a\x01"
       "b\x1F"
       "c\x0B",
       "a" + fffd + "b" + fffd + "c" + fffd},
      {"invalid UTF-8", "bad \xFF\xC0 bytes \xED\xA0\x80", "bad " + fffd + fffd + " bytes " + fffd + fffd + fffd},
      {"tab and line feed", "one\ttwo\nthree", "one\ttwo\nthree"},
      {"literal escape", "_x0041_", "_x0041_"},
      {"literal escapes", "a_x005F_b_xffff__x12_", "a_x005F_b_xffff__x12_"},
      {"not an escape", "_xZZZZ_ _X0041_ x0041_ _x004", "_xZZZZ_ _X0041_ x0041_ _x004"},
      {"noncharacter XML allows", "\xEF\xB7\x90 \xF0\x9F\x98\x80", "\xEF\xB7\x90 \xF0\x9F\x98\x80"},
  };
  Workbook wb = create();
  auto sheet = wb.AddSheet("s");
  ASSERT_FALSE(sheet.err);
  // The "after" cell and the closing row show that a difficult text damages neither the rest of
  // its row nor the rows behind it.
  for (const auto& c : cases) ASSERT_FALSE(sheet.value.AppendRow({c.name, c.text, "after"}));
  ASSERT_FALSE(sheet.value.AppendRow({"last row"}));
  auto saved = wb.Save("out.xlsx");
  ASSERT_FALSE(saved.err) << saved.err.text();
  const auto sheets = ReadXlsx(saved.value);
  ASSERT_EQ(sheets.size(), 1u);
  const auto rows = sheets[0].Values();
  // The loop below indexes rows by case, so a wrong count has to stop the test here.
  ASSERT_EQ(rows.size(), std::size(cases) + 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    ASSERT_EQ(rows[i].size(), 3u);
    EXPECT_EQ(formatReading(rows[i][1]), cases[i].shown) << rows[i][1];
    EXPECT_EQ(rows[i][2], "after");
  }
  EXPECT_EQ(rows.back()[0], "last row");
}

TEST_F(WorkbookTest, OverlongTextIsCutToTheCellAndReported) {
  // The kept lengths follow from 32767 UTF-16 units. Emoji take two each, so 16383 fit and one
  // unit stays unused. "_x0041_" is stored as "_x005F_x0041_", 13 characters: 2520 of them take
  // 32760, and the 7 left hold one more escaped "_".
  struct Case {
    const char* name;
    std::string text, kept;
  } cases[] = {
      {"ascii", std::string(40000, 'x'), std::string(32767, 'x')},
      {"exactly full", std::string(32767, 'y'), std::string(32767, 'y')},
      {"chinese", Repeat("中", 40000), Repeat("中", 32767)},
      // Two UTF-16 units each, as spreadsheet programs count.
      {"past U+FFFF", Repeat("\xF0\x9F\x98\x80", 20000), Repeat("\xF0\x9F\x98\x80", 16383)},
      // Each escaped "_" is seven characters as written; the cut never splits one.
      {"escapes", Repeat("_x0041_", 5000), Repeat("_x0041_", 2520) + "_"},
  };
  // Declared before the workbook, since the callback keeps a reference to it and must not outlive
  // it.
  std::vector<platform::xlsx::CutCell> cuts;
  auto wb = Workbook::Create(dir_.path(), [&](const platform::xlsx::CutCell& c) { cuts.push_back(c); });
  ASSERT_FALSE(wb.err);
  // With an empty sheet in front, the reports have to name the sheet that was really cut, not just
  // the first one.
  ASSERT_FALSE(wb.value.AddSheet("first").err);
  auto sheet = wb.value.AddSheet("长文本");
  ASSERT_FALSE(sheet.err);
  for (const auto& c : cases) ASSERT_FALSE(sheet.value.AppendRow({c.name, c.text, "rest"}));
  auto saved = wb.value.Save("out.xlsx");
  ASSERT_FALSE(saved.err) << saved.err.text();
  const auto sheets = ReadXlsx(saved.value);
  ASSERT_EQ(sheets.size(), 2u);
  const auto rows = sheets[1].Values();
  ASSERT_EQ(rows.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    ASSERT_EQ(rows[i].size(), 3u);
    EXPECT_TRUE(formatReading(rows[i][1]) == cases[i].kept) << formatReading(rows[i][1]).size();
    EXPECT_EQ(rows[i][2], "rest");
  }
  // Five rows but four reports: the text that exactly fills its cell is not cut.
  ASSERT_EQ(cuts.size(), 4u);
  for (size_t i = 0; i < cuts.size(); ++i) {
    EXPECT_EQ(cuts[i].sheet, "长文本");
    // Rows count from 1 and row 2 is the exactly full one, so the reports name rows 1, 3, 4 and 5.
    EXPECT_EQ(cuts[i].row, i == 0 ? 1u : i + 2);
    EXPECT_EQ(cuts[i].column, 2u);
  }
  EXPECT_EQ(platform::xlsx::ColumnName(2), "B");
  EXPECT_EQ(platform::xlsx::ColumnName(26), "Z");
  EXPECT_EQ(platform::xlsx::ColumnName(27), "AA");
  EXPECT_EQ(platform::xlsx::ColumnName(16384), "XFD");
}

TEST_F(WorkbookTest, SaveNeverReplacesAFile) {
  testsupport::WriteFile(dir_.path() / "book0.xlsx", "kept from before");
  testsupport::WriteFile(dir_.path() / "book1.xlsx", "kept too");
  // The callback turns an attempt number into a name, so a save that meets a taken name can go on
  // to another one.
  const Workbook::NameFor names = [](unsigned attempt) { return "book" + std::to_string(attempt) + ".xlsx"; };
  // Savers on several threads at once each take a name of their own.
  std::vector<fs::path> paths(4);
  std::vector<std::thread> savers;
  for (size_t i = 0; i < paths.size(); ++i) {
    // i is copied because the loop changes it while the threads run. Each thread writes only its
    // own element of paths, which keeps its size, so no lock is needed.
    savers.emplace_back([&, i] {
      auto wb = Workbook::Create(dir_.path());
      ASSERT_FALSE(wb.err);
      ASSERT_FALSE(wb.value.AddSheet("s").value.AppendRow({"saver " + std::to_string(i)}));
      auto saved = wb.value.Save(names);
      ASSERT_FALSE(saved.err) << saved.err.text();
      paths[i] = saved.value;
    });
  }
  for (auto& t : savers) t.join();
  EXPECT_EQ(testsupport::ReadFile(dir_.path() / "book0.xlsx"), "kept from before");
  EXPECT_EQ(testsupport::ReadFile(dir_.path() / "book1.xlsx"), "kept too");
  // With 0 and 1 taken, the four savers fill 2 to 5 without a gap, and no working file remains.
  EXPECT_EQ(filesIn(dir_.path()), (std::vector<std::string>{"book0.xlsx", "book1.xlsx", "book2.xlsx", "book3.xlsx",
                                                            "book4.xlsx", "book5.xlsx"}));
  // Each saver wrote its own number, so four different texts prove that no file was overwritten by
  // another saver.
  std::set<std::string> savers_found;
  for (const auto& p : paths) {
    // A failed ASSERT inside a thread only leaves that lambda, so an empty path is what shows here
    // that a saver gave up.
    ASSERT_FALSE(p.empty());
    const auto sheets = ReadXlsx(p);
    ASSERT_EQ(sheets.size(), 1u);
    savers_found.insert(sheets[0].Values()[0][0]);
  }
  EXPECT_EQ(savers_found.size(), paths.size());

  // One name only: a taken one fails the save and leaves both files as they were.
  auto wb = Workbook::Create(dir_.path());
  ASSERT_FALSE(wb.value.AddSheet("s").value.AppendRow({"x"}));
  const auto saved = wb.value.Save("book0.xlsx");
  ASSERT_TRUE(saved.err);
  EXPECT_TRUE(saved.err.text().starts_with("xlsx: save ")) << saved.err.text();
  EXPECT_EQ(testsupport::ReadFile(dir_.path() / "book0.xlsx"), "kept from before");
  EXPECT_EQ(filesIn(dir_.path()).size(), 6u);
}

TEST_F(WorkbookTest, NothingIsLeftBehindWhenAWorkbookIsNotSaved) {
  // Taken before the first workbook exists, as the base for both later comparisons.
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
    // The same check after a successful save: the saved file is all that may remain, and the
    // descriptor count must be back at its base.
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
    // "sub" exists, so "sub/out.xlsx" is refused for its form and not for a missing folder.
    fs::create_directories(dir / "sub");
    auto wb = Workbook::Create(dir);
    ASSERT_FALSE(wb.err);
    ASSERT_FALSE(wb.value.AddSheet("s").value.AppendRow({"x"}));
    if (c.removeDirectory) fs::remove_all(dir);
    const auto saved = wb.value.Save(c.fileName);
    ASSERT_TRUE(saved.err);
    EXPECT_TRUE(saved.err.text().starts_with("xlsx: save")) << saved.err.text();
    // Listing a directory that is gone would throw, so only the other cases look for leftovers.
    if (!c.removeDirectory) {
      EXPECT_EQ(filesIn(dir), std::vector<std::string>{"sub"});
    }
    // Where the directory is still there, this name would be free and valid, so the error can only
    // come from the earlier failure: a failed save cannot be repeated on the same workbook.
    EXPECT_TRUE(wb.value.Save("again.xlsx").err);  // the workbook is finished
    fs::remove_all(dir);
  }
}

// A missing directory is reported by Create already, before any sheet or row is written, and the
// message names the path.
TEST(WorkbookCreate, MissingDirectoryIsAnError) {
  const auto wb = Workbook::Create("/nonexistent-orvane-dir");
  ASSERT_TRUE(wb.err);
  EXPECT_TRUE(wb.err.text().starts_with("xlsx: create in /nonexistent-orvane-dir: ")) << wb.err.text();
}

}  // namespace
