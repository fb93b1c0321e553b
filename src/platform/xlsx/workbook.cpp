#include "platform/xlsx/workbook.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/xlsx/cell_text.h"

namespace platform::xlsx {
namespace {

Error libraryError(std::string_view what, lxw_error e) {
  return Error("xlsx: " + std::string(what) + ": " + lxw_strerror(e));
}

Error systemError(std::string_view what, int errnum) {
  return Error("xlsx: " + std::string(what) + ": " + std::strerror(errnum));
}

void removeQuietly(const std::filesystem::path& p) {
  std::error_code ec;
  std::filesystem::remove(p, ec);  // a leftover hidden file is all a failure here can cause
}

// A plain name in the workbook's directory: no separators, not "." or "..".
bool plainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// Gives `from` the name `to` unless `to` exists, in one step. Where the file system cannot rename
// without replacing, a hard link takes the name just as exclusively. The outcome is an errno value.
int claimName(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

}  // namespace

std::string ColumnName(unsigned column) {
  std::string letters;
  for (; column > 0; column = (column - 1) / 26)
    letters.insert(letters.begin(), static_cast<char>('A' + (column - 1) % 26));
  return letters;
}

void Workbook::Closer::operator()(lxw_workbook* w) const {
  // Freeing an unwritten workbook does not close the files its sheets stream their rows to: close
  // them here, or each discarded workbook would keep a descriptor and its rows on disk until exit.
  // No function of the library does it; the field is its own, and the build accepts only the
  // releases this was written for (cmake/xlsxwriter.cmake).
  lxw_worksheet* sheet = nullptr;
  LXW_FOREACH_WORKSHEET(sheet, w) {
    if (sheet->optimize_tmpfile) {
      std::fclose(sheet->optimize_tmpfile);
      sheet->optimize_tmpfile = nullptr;
    }
  }
  lxw_workbook_free(w);
}

Sheet::Sheet(Sheet&& other) noexcept
    : sheet_(std::exchange(other.sheet_, nullptr)),
      next_row_(std::exchange(other.next_row_, 0)),
      name_(std::move(other.name_)),
      on_cut_(std::move(other.on_cut_)) {}

Sheet& Sheet::operator=(Sheet&& other) noexcept {
  sheet_ = std::exchange(other.sheet_, nullptr);
  next_row_ = std::exchange(other.next_row_, 0);
  name_ = std::move(other.name_);
  on_cut_ = std::move(other.on_cut_);
  return *this;
}

Error Sheet::AppendRow(std::span<const Cell> cells) {
  if (!sheet_) return Error("xlsx: row of a sheet that does not exist");
  if (cells.size() > LXW_COL_MAX) return libraryError("row", LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE);
  for (size_t col = 0; col < cells.size(); ++col) {
    const Cell& c = cells[col];
    const auto column = static_cast<lxw_col_t>(col);
    // No format: the general one. The library writes texts inline, as constant-memory mode must,
    // and as they are: only what ForCell gives it keeps the sheet's XML well-formed and within bounds.
    lxw_error e = LXW_NO_ERROR;
    if (c.is_number()) {
      e = worksheet_write_number(sheet_, next_row_, column, c.number(), nullptr);
    } else {
      if (AsIs(c.text())) {
        e = worksheet_write_string(sheet_, next_row_, column, c.text().c_str(), nullptr);
      } else {
        const CellText text = ForCell(c.text());
        e = worksheet_write_string(sheet_, next_row_, column, text.text.c_str(), nullptr);
        if (e == LXW_NO_ERROR && text.cut && on_cut_) {
          on_cut_({.sheet = name_, .row = next_row_ + 1, .column = static_cast<unsigned>(col + 1)});
        }
      }
    }
    if (e != LXW_NO_ERROR) return libraryError("row " + std::to_string(next_row_ + 1), e);
  }
  ++next_row_;
  return {};
}

Result<Workbook> Workbook::Create(const std::filesystem::path& directory, CutReport on_cut) {
  // mkstemp makes the file 0600; the library later truncates and rewrites it, keeping the mode.
  std::string pending = (directory / ".xlsx-XXXXXX").string();
  const int fd = mkostemp(pending.data(), O_CLOEXEC);
  if (fd < 0) {
    return {{}, systemError("create in " + directory.string(), errno)};
  }
  ::close(fd);
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  Workbook wb;
  wb.book_.reset(workbook_new_opt(pending.c_str(), &options));
  if (!wb.book_) {
    removeQuietly(pending);
    return {{}, libraryError("create", LXW_ERROR_MEMORY_MALLOC_FAILED)};
  }
  wb.directory_ = directory;
  wb.pending_ = pending;
  wb.on_cut_ = std::move(on_cut);
  return {std::move(wb), {}};
}

Workbook::Workbook(Workbook&& other) noexcept
    : book_(std::move(other.book_)),
      directory_(std::move(other.directory_)),
      pending_(std::exchange(other.pending_, {})),
      on_cut_(std::move(other.on_cut_)) {}

Workbook& Workbook::operator=(Workbook&& other) noexcept {
  if (this != &other) {
    discard();
    book_ = std::move(other.book_);
    directory_ = std::move(other.directory_);
    pending_ = std::exchange(other.pending_, {});
    on_cut_ = std::move(other.on_cut_);
  }
  return *this;
}

Workbook::~Workbook() { discard(); }

void Workbook::discard() {
  book_.reset();
  if (!pending_.empty()) removeQuietly(std::exchange(pending_, {}));
}

Result<Sheet> Workbook::AddSheet(std::string_view name) {
  if (!book_) {
    return {{}, Error("xlsx: sheet of a finished workbook")};
  }
  const std::string n(name);
  // The library would make up a name for an empty one.
  if (n.empty()) {
    return {{}, Error("xlsx: sheet \"\": a sheet needs a name")};
  }
  if (const lxw_error e = workbook_validate_sheet_name(book_.get(), n.c_str()); e != LXW_NO_ERROR) {
    return {{}, libraryError("sheet \"" + n + "\"", e)};
  }
  lxw_worksheet* sheet = workbook_add_worksheet(book_.get(), n.c_str());
  if (!sheet) {
    return {{}, libraryError("sheet \"" + n + "\"", LXW_ERROR_MEMORY_MALLOC_FAILED)};
  }
  return {Sheet(sheet, n, on_cut_), {}};
}

Result<std::filesystem::path> Workbook::Save(std::string_view fileName) {
  const std::string name(fileName);
  return Save([&](unsigned attempt) { return attempt == 0 ? name : std::string(); });
}

Result<std::filesystem::path> Workbook::Save(const NameFor& nameFor) {
  if (!book_) {
    return {{}, Error("xlsx: save of a finished workbook")};
  }
  const std::filesystem::path pending = std::exchange(pending_, {});
  const std::string firstName = nameFor(0);
  if (!plainFileName(firstName)) {
    book_.reset();
    removeQuietly(pending);
    return {{}, Error("xlsx: save: not a plain file name: " + firstName)};
  }
  // workbook_close frees the workbook whatever its outcome.
  if (const lxw_error e = workbook_close(book_.release()); e != LXW_NO_ERROR) {
    removeQuietly(pending);
    return {{}, libraryError("save " + firstName, e)};
  }
  // The finished file takes its name in one step: nobody sees a half-written workbook under it,
  // and a file already there (a workbook kept from an earlier run) stays as it is.
  std::string name = firstName;
  for (unsigned attempt = 0;;) {
    const std::filesystem::path target = directory_ / name;
    const int errnum = claimName(pending, target);
    if (errnum == 0) return {target, {}};
    ++attempt;
    if (errnum != EEXIST || attempt >= kSaveAttempts || !plainFileName(name = nameFor(attempt))) {
      removeQuietly(pending);
      return {{}, systemError("save " + target.string(), errnum)};
    }
  }
}

}  // namespace platform::xlsx
