#include "tovrel_tools/orm/raw_set.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "platform/base/no_destructor.h"
#include "tovrel_tools/orm/naming.h"
#include "tovrel_tools/orm/struct_tag.h"

namespace tovrel_tools::orm {
namespace detail {
namespace {

// Column name -> index of its last occurrence.
std::map<std::string_view, size_t, std::less<>> lastIndex(const std::vector<std::string>& columns) {
  std::map<std::string_view, size_t, std::less<>> last;
  for (size_t i = 0; i < columns.size(); ++i) last[columns[i]] = i;
  return last;
}

void mapDecl(const ModelDecl& decl, const std::map<std::string_view, size_t, std::less<>>& last, bool nested,
             const std::vector<void* (*)(void*)>& prefix, std::vector<ColumnTarget>& out) {
  for (const FieldDecl& field : decl.fields) {
    std::vector<void* (*)(void*)> path = prefix;
    path.push_back(field.address);
    if (nested && field.ops->nested && !field.ops->is_optional) mapDecl(*field.ops->nested(), last, nested, path, out);
    const StructTag tags = parseStructTag(field.tag);
    std::string column = tags.Value("column");
    if (column.empty()) column = snakeString(field.name);
    auto it = last.find(column);
    if (it != last.end()) out.push_back(ColumnTarget{it->second, nullptr, std::move(path), field.ops});
  }
}

// Marks the last target of each column, which may take its value instead of copying it.
std::vector<ColumnTarget> markLastUses(std::vector<ColumnTarget> targets) {
  std::set<size_t> seen;
  for (auto it = targets.rbegin(); it != targets.rend(); ++it) it->last_use = seen.insert(it->column).second;
  return targets;
}

// Whether a later column has the same name (the last one counts). A linear look: result sets are a
// few dozen columns wide, and this runs for every statement, where a map per statement cost more.
bool namedAgainLater(const std::vector<std::string>& columns, size_t i) {
  return std::find(columns.begin() + static_cast<std::ptrdiff_t>(i) + 1, columns.end(), columns[i]) != columns.end();
}

// The column maps of registered records for the result sets seen last. A statement's result has the
// same columns every time it runs, and matching them anew cost more per statement than reading the
// row; a handful of entries covers the statements a task runs over and over.
class RegisteredMaps {
 public:
  ColumnTargets get(const modelInfo& mi, const std::vector<std::string>& columns) {
    {
      std::lock_guard lock(mu_);
      for (const Entry& e : entries_)
        if (e.mi == &mi && e.columns == columns) return e.map;
    }
    auto map = std::make_shared<const std::vector<ColumnTarget>>(mapRegistered(mi, columns));
    std::lock_guard lock(mu_);
    if (entries_.size() < kEntries) {
      entries_.push_back(Entry{&mi, columns, map});
    } else {
      entries_[next_] = Entry{&mi, columns, map};
      next_ = (next_ + 1) % kEntries;
    }
    return map;
  }

 private:
  static constexpr size_t kEntries = 32;
  struct Entry {
    const modelInfo* mi;  // models live as long as the process
    std::vector<std::string> columns;
    ColumnTargets map;
  };
  std::mutex mu_;
  std::vector<Entry> entries_;
  size_t next_ = 0;  // the entry replaced next once all are taken
};

}  // namespace

ColumnTargets cachedRegisteredMap(const modelInfo& mi, const std::vector<std::string>& columns) {
  static platform::NoDestructor<RegisteredMaps> maps;  // task threads may still read rows at exit
  return maps->get(mi, columns);
}

std::vector<ColumnTarget> mapRegistered(const modelInfo& mi, const std::vector<std::string>& columns) {
  std::vector<ColumnTarget> out;
  out.reserve(columns.size());
  for (size_t i = 0; i < columns.size(); ++i) {
    if (namedAgainLater(columns, i)) continue;
    // Each column is read by one field at most, so every value may be moved from.
    if (const fieldInfo* fi = mi.fields.GetByColumn(columns[i]))
      out.push_back(ColumnTarget{i, &fi->path, {}, fi->sf->ops, true});
  }
  return out;
}

std::vector<ColumnTarget> mapUnregistered(const ModelDecl& decl, const std::vector<std::string>& columns, bool nested) {
  std::vector<ColumnTarget> out;
  mapDecl(decl, lastIndex(columns), nested, {}, out);
  return markLastUses(std::move(out));
}

void fillRecord(void* record, const std::vector<ColumnTarget>& targets, std::span<Value> row) {
  for (const ColumnTarget& t : targets) {
    void* field = record;
    for (auto step : (t.path ? *t.path : t.own_path)) field = step(field);
    if (t.last_use)
      t.ops->take(field, std::move(row[t.column]));
    else
      t.ops->set(field, row[t.column]);
  }
}

void badArg(std::string_view full_name) {
  Fatal(platform::Sprintf("need a valid args value, unknown table or value `%s`", full_name));
}

void oneStructOnly() { Fatal("<RawSeter.QueryRow> now support one struct only. see #384"); }

platform::Error columnCountError(size_t targets, size_t columns) {
  return platform::Error(platform::Sprintf("expected %d destination arguments in Scan, not %d", columns, targets));
}

}  // namespace detail

platform::Result<ExecResult> RawSet::Exec() {
  const dbBaser& dialect = *orm_->Alias()->DbBaser;
  if (!dialect.RewritesMarks()) return orm_->db()->Exec(query_, args_);
  std::string query = query_;
  dialect.ReplaceMarks(query);
  return orm_->db()->Exec(query, args_);
}

platform::Error RawSet::query(RowSink& sink) {
  const dbBaser& dialect = *orm_->Alias()->DbBaser;
  if (!dialect.RewritesMarks()) return orm_->db()->Query(query_, args_, sink);
  std::string query = query_;
  dialect.ReplaceMarks(query);
  return orm_->db()->Query(query, args_, sink);
}

}  // namespace tovrel_tools::orm
