// XLSX workbooks over libxlsxwriter in its constant-memory mode: each sheet streams its rows to a
// temporary file as they are appended, so a sheet of a million rows costs no more memory than one
// of ten. Rows go in order, top to bottom; a cell is text or a number in the general format. Texts
// pass ForCell (cell_text.h) on their way in, so any text gives a workbook that opens.
//
// A Workbook and its Sheets belong to one thread. Sheets are handles into their workbook and are
// valid while it lives and until it is saved.
#pragma once

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/error.h"

struct lxw_workbook;
struct lxw_worksheet;

namespace platform::xlsx {

// One cell of a row: a text it holds a copy of, or a number. Texts convert implicitly so that a row
// reads as the list of its values; a row may be gathered ahead from texts made on the way.
class Cell {
 public:
  Cell(std::string text) : text_(std::move(text)) {}
  Cell(const char* text) : text_(text ? text : "") {}
  static Cell Number(double value) { return Cell(value); }

  bool is_number() const { return is_number_; }
  const std::string& text() const { return text_; }
  double number() const { return number_; }

 private:
  explicit Cell(double value) : number_(value), is_number_(true) {}
  std::string text_;
  double number_ = 0;
  bool is_number_ = false;
};

// A text cell cut to the most a cell holds (the rest of its row is written as usual).
struct CutCell {
  std::string sheet;
  unsigned row = 0;     // counted from 1, as spreadsheet programs show it
  unsigned column = 0;  // counted from 1; ColumnName gives its letters
};
using CutReport = std::function<void(const CutCell&)>;

// The letters spreadsheet programs give a column counted from 1: A, ..., Z, AA, ...
std::string ColumnName(unsigned column);

class Sheet {
 public:
  Sheet() = default;
  Sheet(Sheet&& other) noexcept;
  Sheet& operator=(Sheet&& other) noexcept;
  Sheet(const Sheet&) = delete;
  Sheet& operator=(const Sheet&) = delete;

  // Writes the next row, its cells from the first column on. An empty text leaves its cell empty;
  // a text longer than a cell holds is cut to it and reported. Fails past the format's last row.
  Error AppendRow(std::span<const Cell> cells);
  Error AppendRow(std::initializer_list<Cell> cells) { return AppendRow(std::span(cells.begin(), cells.size())); }

  // Rows appended so far.
  unsigned rows() const { return next_row_; }

 private:
  friend class Workbook;
  Sheet(lxw_worksheet* sheet, std::string name, CutReport on_cut)
      : sheet_(sheet), name_(std::move(name)), on_cut_(std::move(on_cut)) {}
  lxw_worksheet* sheet_ = nullptr;  // owned by the workbook
  unsigned next_row_ = 0;
  std::string name_;
  CutReport on_cut_;
};

class Workbook {
 public:
  // Starts a workbook that Save will put into `directory`. Until then its bytes live in a hidden
  // file of that directory, created readable and writable by the owner only (0600), and in
  // temporary files of the system's temp directory. `on_cut` hears of every text cut to fit a cell,
  // on the thread that appends the row.
  static Result<Workbook> Create(const std::filesystem::path& directory, CutReport on_cut = {});

  Workbook() = default;  // an empty workbook: no sheets can be added, Save fails
  Workbook(Workbook&&) noexcept;
  Workbook& operator=(Workbook&&) noexcept;
  ~Workbook();  // an unsaved workbook leaves nothing behind

  // Adds a sheet after the others. Fails for a name the format refuses (empty, longer than 31
  // characters, one of []:*?/\, already used).
  Result<Sheet> AddSheet(std::string_view name);

  // The file names to try, in turn, for attempts 0, 1, 2, ...
  using NameFor = std::function<std::string(unsigned attempt)>;
  static constexpr unsigned kSaveAttempts = 1000;

  // Writes the workbook and gives it the first name of `nameFor` that is free in its directory
  // (of at most kSaveAttempts), still mode 0600, and returns the file's path. A file is never
  // replaced: a name is taken in one step that fails when it exists, so two savers, in one process
  // or two, never end up with the same one. The workbook is finished afterwards, saved or not;
  // after a failure nothing of it is left on disk.
  Result<std::filesystem::path> Save(const NameFor& nameFor);
  // The same with one name only: fails when it is taken.
  Result<std::filesystem::path> Save(std::string_view fileName);

 private:
  void discard();  // frees the workbook unwritten and removes its hidden file

  struct Closer {
    void operator()(lxw_workbook* w) const;
  };
  std::unique_ptr<lxw_workbook, Closer> book_;
  std::filesystem::path directory_;
  std::filesystem::path pending_;  // the hidden file the library writes
  CutReport on_cut_;
};

}  // namespace platform::xlsx
