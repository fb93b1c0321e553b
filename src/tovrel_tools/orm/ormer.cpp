/*
 * Binds an Ormer to an alias and turns a registered record into one INSERT. insertRecord walks the
 * stored fields in order, gets a value for each from collectValue, picks the statement text whose
 * columns match those values, runs it through db() and writes the new id back into an auto key.
 * Using must have succeeded before an insert, because alias_ starts as null; NewOrm sees to that
 * with "default".
 */
#include "tovrel_tools/orm/ormer.h"

#include "platform/text/text.h"
#include "tovrel_tools/orm/insert_sql.h"
#include "tovrel_tools/orm/model_info.h"

namespace tovrel_tools::orm {
namespace {

using platform::Error;
using platform::Result;

// Reads the key out of the record that the field refers to. No reference, an unregistered related
// model and a key that KeyExists rejects all end alike: NULL where the field allows it, otherwise
// an error that stops the insert before any SQL is sent.
Result<Value> relatedKey(const fieldInfo& fi, const void* field) {
  const void* related = fi.sf->ops->referenced(field);
  if (related && fi.sf->ops->nested) {
    const modelInfo* rmi = modelByFullName(SplitTypeName(fi.sf->ops->nested()->type_name).fullName);
    if (rmi && rmi->fields.pk) {
      Value key = rmi->fields.pk->sf->ops->get(rmi->fields.pk->Address(related));
      if (KeyExists(key)) return {key, {}};
    }
  }
  if (!fi.null) return {Null{}, Error(platform::Sprintf("field `%s` cannot be NULL", fi.fullName))};
  return {Null{}, {}};
}

// The value sent for one stored field (collectFieldValue with the descriptor's rules).
Result<Value> collectValue(const fieldInfo& fi, void* record, bool insert) {
  void* field = fi.Address(record);
  const FieldOps& ops = *fi.sf->ops;
  if (!fi.pk && (fi.fieldType & (RelForeignKey | RelOneToOne))) return relatedKey(fi, field);
  if ((fi.fieldType & kTimeKinds) && (fi.autoNow || (fi.autoNowAdd && insert))) {
    Value held = ops.get(field);
    // On insert a time already held by the record wins over the clock. Otherwise the current time
    // is also stored in the record, so that it agrees with the value sent.
    if (insert && !IsNull(held)) return {held, {}};
    const Time now = platform::Now();
    ops.set(field, Value(now));
    return {Value(now), {}};
  }
  Value v = ops.get(field);
  if (fi.fieldType & (TypeJSONField | TypeJsonbField)) {
    auto s = std::get_if<std::string>(&v);
    // An empty text is not valid JSON, so the field's initial value is sent instead, or NULL if it
    // has none.
    if (IsNull(v) || (s && s->empty())) return {fi.initial ? Value(*fi.initial) : Value(Null{}), {}};
  }
  return {std::move(v), {}};
}

}  // namespace

Error Ormer::Using(std::string_view name) {
  alias* al = findAlias(name);
  if (!al) return Error(platform::Sprintf("<Ormer.Using> unknown db alias name `%s`", name));
  alias_ = al;
  // The switch is read once per binding: a later change of BinLog reaches this Ormer only at its
  // next Using.
  logged_ = BinLog.load(std::memory_order_relaxed);
  log_ = dbQueryLog(al, al->DB.get());
  return {};
}

Ormer NewOrm() {
  BootStrap();
  Ormer o;
  if (Error e = o.Using("default")) Fatal(e.text());
  return o;
}

Result<int64_t> Ormer::insertRecord(const modelInfo& mi, void* record) {
  std::vector<Value> values;
  values.reserve(mi.fields.fieldsDB.size());
  bool auto_set = false;
  bool auto_left_out = false;
  for (const fieldInfo* fi : mi.fields.fieldsDB) {
    auto [v, err] = collectValue(*fi, record, true);
    if (err) return {0, err};
    if (fi->auto_) {
      const auto* i = std::get_if<int64_t>(&v);
      const auto* u = std::get_if<uint64_t>(&v);
      // A key of 0 counts as not set, so its value is left out and the database assigns one; a key
      // of 7 is sent like any other value.
      if (!((i && *i != 0) || (u && *u != 0))) {
        auto_left_out = true;  // a model has at most one auto field, its key
        continue;
      }
      auto_set = true;
    }
    values.push_back(std::move(v));
  }
  const dbBaser& dialect = *alias_->DbBaser;
  // The text of a model is the same on every call: MySQL's comes ready from registration and is
  // sent as it is, without a copy per insert.
  const std::string& registered = auto_left_out ? mi.insertNoAuto : mi.insertAll;
  const bool backquoted = dialect.TableQuote() == "`";
  const bool as_registered = backquoted && !dialect.RewritesMarks();
  std::string built;
  if (!as_registered) {
    // The auto key must be in or out here exactly as it was in the loop above, or columns and
    // values would no longer pair up.
    built = backquoted ? registered : insertSQL(dialect.TableQuote(), mi.table, insertColumns(mi, !auto_left_out));
    dialect.ReplaceMarks(built);
  }
  const std::string& sql = as_registered ? registered : built;
  auto [res, err] = db()->Exec(sql, values);
  if (err) return {0, err};
  const int64_t id = res.last_insert_id;
  Error setval_err;
  if (auto_set) setval_err = dialect.setval();
  if (const fieldInfo* pk = mi.fields.pk; pk && pk->auto_) {
    void* field = pk->Address(record);
    // The variant handed to the setter has to match the key's signedness.
    if (pk->fieldType & IsPositiveIntegerField)
      pk->sf->ops->set(field, Value(static_cast<uint64_t>(id)));
    else
      pk->sf->ops->set(field, Value(id));
  }
  // The INSERT has succeeded by now, so a setval error is returned together with the id.
  return {id, setval_err};
}

}  // namespace tovrel_tools::orm
