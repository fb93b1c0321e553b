/*
 * Turns record declarations into a registry of models, looked up by table or by full name.
 * registerModel walks the declared fields, newFieldInfo turns each annotation into a checked
 * descriptor, fieldSet indexes it, and the INSERT texts are built last. A declaration error prints
 * one line and ends the process. BootStrap then sets the done flag, after which
 * checkNotBootstrapped refuses its callers. Registration and lookups take no lock, so registration
 * must be finished before other threads read the maps.
 */
#include "tovrel_tools/orm/model_info.h"

#include <mutex>

#include "platform/base/no_destructor.h"
#include "platform/text/text.h"
#include "tovrel_tools/orm/db_alias.h"
#include "tovrel_tools/orm/debug_log.h"
#include "tovrel_tools/orm/insert_sql.h"
#include "tovrel_tools/orm/naming.h"

namespace tovrel_tools::orm {
namespace {

// `cache` owns the models and `cacheByFullName` borrows pointers to them, so an entry must not
// leave the first map while the second still names it. `done` is atomic because it is read without
// `mux`.
struct ModelCache {
  std::shared_mutex mux;
  std::map<std::string, std::unique_ptr<modelInfo>, std::less<>> cache;  // by table
  std::map<std::string, modelInfo*, std::less<>> cacheByFullName;
  std::atomic<bool> done{false};
};

ModelCache& modelCache() {
  static platform::NoDestructor<ModelCache> c;  // task threads may still read it while the process ends
  return *c;
}

using platform::Error;
using platform::Sprintf;

Error wrongTag(std::string_view tag, std::string_view value, std::string_view why) {
  return Error(Sprintf("wrong tag format: `%s:\"%s\"`, %s", tag, value, why));
}

// The kind from the annotations that override the value type, or the value type's own kind.
platform::Result<int> getFieldType(const FieldDecl& field, const StructTag& tags) {
  // Relation annotations are tested before the value type, so a field whose own kind is 0 is still
  // accepted with one. An empty value falls through to the next test.
  if (tags.HasValue("rel")) {
    const std::string v = tags.Value("rel");
    if (v == "fk") return {RelForeignKey, {}};
    if (v == "one") return {RelOneToOne, {}};
    if (v == "m2m") return {RelManyToMany, {}};
    if (!v.empty()) return {0, wrongTag("rel", v, "rel only allow these value: fk, one, m2m")};
  }
  if (tags.HasValue("reverse")) {
    const std::string v = tags.Value("reverse");
    if (v == "one") return {RelReverseOne, {}};
    if (v == "many") return {RelReverseMany, {}};
    if (!v.empty()) return {0, wrongTag("reverse", v, "reverse only allow these value: one, many")};
  }
  int kind = field.ops->kind;
  if (kind == 0) {
    return {0, Error(Sprintf("unsupport field type %s, may be miss setting tag", field.ops->type_name))};
  }
  const std::string type = tags.Value("type");
  // An annotation refines the kind only within its own family: "text" changes a string field but
  // does nothing to an integer. An unknown word leaves the kind as it was.
  if (kind == TypeVarCharField) {
    if (type == "char")
      kind = TypeCharField;
    else if (type == "text")
      kind = TypeTextField;
    else if (type == "json")
      kind = TypeJSONField;
    else if (type == "jsonb")
      kind = TypeJsonbField;
  } else if (kind == TypeFloatField) {
    // Either annotation alone makes the field a decimal; fillDecimal then parses both.
    if (tags.HasValue("digits") || tags.HasValue("decimals")) kind = TypeDecimalField;
  } else if (kind == TypeDateTimeField) {
    if (type == "date") kind = TypeDateField;
  }
  return {kind, {}};
}

// The parsed values are thrown away and only the error counts. The bit width follows the kind:
// "200" does not fit TypeBitField with 8 signed bits but fits TypePositiveBitField. Kinds without
// a case accept any default.
Error checkDefault(int kind, const std::string& v) {
  bool b;
  int64_t i;
  uint64_t u;
  double d;
  switch (kind) {
    case TypeBooleanField:
      return ParseBoolStrict(v, &b);
    case TypeFloatField:
    case TypeDecimalField:
      return ParseFloatStrict(v, &d);
    case TypeBitField:
      return ParseIntStrict(v, 8, &i);
    case TypeSmallIntegerField:
      return ParseIntStrict(v, 16, &i);
    case TypeIntegerField:
      return ParseIntStrict(v, 32, &i);
    case TypeBigIntegerField:
      return ParseIntStrict(v, 64, &i);
    case TypePositiveBitField:
      return ParseUintStrict(v, 8, &u);
    case TypePositiveSmallIntegerField:
      return ParseUintStrict(v, 16, &u);
    case TypePositiveIntegerField:
      return ParseUintStrict(v, 32, &u);
    case TypePositiveBigIntegerField:
      return ParseUintStrict(v, 64, &u);
    default:
      return {};
  }
}

// TypeTextField is left out on purpose of fillByKind: it takes no size, and its index and unique
// flags are cleared there.
constexpr int kTextKinds = TypeVarCharField | TypeCharField | TypeJSONField | TypeJsonbField;
constexpr int kNoColumnKinds = RelManyToMany | RelReverseOne | RelReverseMany;

std::string getColumnName(int kind, const std::string& name, const StructTag& tags) {
  if (kind & kNoColumnKinds) return name;
  std::string column = tags.HasValue("column") ? tags.Value("column") : std::string();
  // A column given in the annotation is used as it stands. Only a derived name gets the suffix, so
  // a foreign key named Company becomes "company_id".
  if (column.empty()) {
    column = snakeString(name);
    if (kind & (RelForeignKey | RelOneToOne)) column += "_id";
  }
  return column;
}

// The flags every kind reads from its annotations; the kinds without a column keep none of them.
void readFlags(fieldInfo& fi, const StructTag& tags) {
  fi.null = tags.Has("null");
  fi.index = tags.Has("index");
  fi.unique = tags.Has("unique");
  fi.auto_ = tags.Has("auto");
  fi.pk = tags.Has("pk");
  fi.description = tags.Value("description");
  fi.reverseField = tags.Value("reverse");
  fi.relTable = tags.Value("rel_table");
  fi.relThrough = tags.Value("rel_through");
  fi.colDefault = tags.HasValue("default");
  // An empty default sets `colDefault` but leaves `initial` without a value, so settle has nothing
  // to check.
  if (fi.colDefault && !tags.Value("default").empty()) fi.initial = tags.Value("default");
  if (fi.fieldType & kNoColumnKinds) {
    fi.auto_ = fi.pk = fi.null = fi.index = fi.unique = false;
  } else {
    // Add puts only fields with `dbcol` into fieldsDB, the list from which the INSERT columns are
    // taken.
    fi.dbcol = true;
  }
}

// Must run after readFlags, which would otherwise overwrite the `unique` that a one-to-one
// relation forces here. Only foreign keys and one-to-one relations go on to the on_delete rule,
// with "cascade" when none is given.
Error fillRelation(fieldInfo& fi, const StructTag& tags) {
  const int kind = fi.fieldType;
  if (kind & (RelForeignKey | RelOneToOne | RelManyToMany)) fi.rel = true;
  if (kind & RelOneToOne) fi.unique = true;
  if (kind & (RelReverseOne | RelReverseMany)) fi.reverse = true;
  if ((kind & (RelForeignKey | RelOneToOne)) == 0) return {};
  fi.onDelete = tags.HasValue("on_delete") ? tags.Value("on_delete") : "cascade";
  for (std::string_view allowed : {"cascade", "set_null", "set_default", "do_nothing"})
    if (fi.onDelete == allowed) return {};
  return Error(Sprintf("on_delete value expected choice in `cascade,set_null,set_default,do_nothing`, unknown `%s`",
                       fi.onDelete));
}

Error fillText(fieldInfo& fi, const StructTag& tags) {
  if (!tags.HasValue("size")) {
    fi.size = 255;
    fi.toText = true;
    return {};
  }
  int64_t size = 0;
  // The 32-bit limit on the parse keeps the cast to int below from losing bits.
  if (ParseIntStrict(tags.Value("size"), 32, &size)) return Error(Sprintf("wrong size value `%s`", tags.Value("size")));
  fi.size = static_cast<int>(size);
  return {};
}

void fillTime(fieldInfo& fi, const StructTag& tags) {
  // When both annotations are present, auto_now wins.
  if (tags.Has("auto_now"))
    fi.autoNow = true;
  else if (tags.Has("auto_now_add"))
    fi.autoNowAdd = true;
}

Error fillDecimal(fieldInfo& fi, const StructTag& tags) {
  int64_t digits = 0, decimals = 0;
  const std::string d1 = tags.Value("digits"), d2 = tags.Value("decimals");
  // Both texts must parse as signed 8-bit integers, so neither number can exceed 127.
  if (ParseIntStrict(d1, 8, &digits) || ParseIntStrict(d2, 8, &decimals)) {
    return Error(Sprintf("wrong digits/decimals value %s/%s", d1, d2));
  }
  fi.digits = static_cast<int>(digits);
  fi.decimals = static_cast<int>(decimals);
  return {};
}

// Two separate tests are needed: the kind test refuses non-integers, and `auto_capable` refuses
// 8-bit and 16-bit integers and optionals, which still have an integer kind. A field that passes
// becomes the primary key without a "pk" annotation.
Error fillAuto(fieldInfo& fi) {
  if (!fi.auto_) return {};
  if ((fi.fieldType & IsIntegerField) == 0) return Error("non-integer type cannot set auto");
  if (!fi.sf->ops->auto_capable) {
    return Error(Sprintf("auto primary key only support int, int32, int64, uint, uint32, uint64 but found `%s`",
                         fi.sf->ops->kind_name));
  }
  fi.pk = true;
  return {};
}

// What keys and unique columns give up, and the default checked against the kind.
Error settle(fieldInfo& fi, const StructTag& tags) {
  const int kind = fi.fieldType;
  // Relies on fillAuto having run. Keys lose null, index and unique; another unique column loses
  // only its separate index.
  if (fi.auto_ || fi.pk) fi.null = fi.index = fi.unique = false;
  if (fi.unique) fi.index = false;
  // The default is dropped before it is checked, so an unparsable default on a key, unique or time
  // field raises no error.
  if (fi.auto_ || fi.pk || fi.unique || (kind & kTimeKinds)) fi.initial.reset();
  if (!fi.initial) return {};
  if (Error why = checkDefault(kind, *fi.initial)) return wrongTag("default", tags.Value("default"), why.text());
  return {};
}

// Fills the flags, sizes and default that the kind and the annotations decide together.
Error fillByKind(fieldInfo& fi, const StructTag& tags) {
  const int kind = fi.fieldType;
  // The order matters: readFlags assigns the flags from the annotations, the kind-specific steps
  // adjust them, and settle comes last because it resolves conflicts between the results.
  readFlags(fi, tags);
  if (Error e = fillRelation(fi, tags)) return e;
  Error e;
  if (kind & kTextKinds)
    e = fillText(fi, tags);
  else if (kind == TypeTextField)
    fi.index = fi.unique = false;
  else if (kind & kTimeKinds)
    fillTime(fi, tags);
  else if (kind == TypeDecimalField)
    e = fillDecimal(fi, tags);
  if (e) return e;
  if (Error a = fillAuto(fi)) return a;
  return settle(fi, tags);
}

// Flattens embedded records into one field list. `path` collects the address functions from the
// outer record inward: for Id inside an embedded Base it holds Base's function, then Id's, and the
// full name ends in ".Base.Id". An embedded optional is not walked but handled as an ordinary
// field.
void walkFields(modelInfo* mi, const ModelDecl& decl, const std::string& embed_path,
                const std::vector<void* (*)(void*)>& path, const std::string& shortName) {
  for (const FieldDecl& field : decl.fields) {
    std::vector<void* (*)(void*)> field_path = path;
    field_path.push_back(field.address);
    if (field.embedded && field.ops->nested && !field.ops->is_optional) {
      walkFields(mi, *field.ops->nested(), embed_path + "." + std::string(field.name), field_path, shortName);
      continue;
    }
    auto [fi, err] = newFieldInfo(mi, field, embed_path);
    // No error and no descriptor means the field is annotated "-" and is skipped.
    if (!err && fi) {
      fi->path = std::move(field_path);
      const bool pk = fi->pk;
      // The raw pointer stays valid after the move below, since only ownership passes to the field
      // set.
      fieldInfo* raw = fi.get();
      // Add destroys a refused field, so the message takes the column name before.
      std::string column = fi->column;
      if (!mi->fields.Add(std::move(fi))) {
        err = Error(Sprintf("duplicate column name: %s", column));
      } else if (pk) {
        if (mi->fields.pk)
          err = Error("one model must have one pk field only");
        else
          mi->fields.pk = raw;
      }
    }
    // Does not return, so the walk continues only past fields that were accepted or skipped.
    if (err) PrintAndExit(Sprintf("field: %s.%s, %s", shortName, field.name, err.text()));
  }
}

}  // namespace

// Splits "a::b::Rec" into pkg "a::b" and name "Rec", with fullName "a::b.Rec" and shortName
// "b.Rec". A type outside any namespace has an empty pkg, so its fullName is ".Rec".
TypeNames SplitTypeName(std::string_view qualified) {
  TypeNames n;
  // Template arguments may hold "::" too; the type's own name follows the last "::" outside them.
  size_t depth = 0, cut = std::string_view::npos;
  // Stops one short of the end because the body reads the next character; writing the bound as i +
  // 1 also avoids unsigned wraparound on empty text.
  for (size_t i = 0; i + 1 < qualified.size(); ++i) {
    if (qualified[i] == '<')
      ++depth;
    else if (qualified[i] == '>')
      --depth;
    else if (depth == 0 && qualified[i] == ':' && qualified[i + 1] == ':')
      cut = i;
  }
  if (cut == std::string_view::npos) {
    n.name = std::string(qualified);
  } else {
    n.pkg = std::string(qualified.substr(0, cut));
    n.name = std::string(qualified.substr(cut + 2));
  }
  n.fullName = n.pkg + "." + n.name;
  const size_t last = n.pkg.rfind("::");
  n.shortName = (last == std::string::npos ? n.pkg : n.pkg.substr(last + 2)) + "." + n.name;
  return n;
}

bool fieldSet::Add(std::unique_ptr<fieldInfo> fi) {
  // Both checks come before the first insertion, so a refused field leaves the set unchanged.
  // Names differing only in case pass this test, and `fieldsLow` then keeps the later one.
  if (fieldsByName.count(fi->name) || columns.count(fi->column)) return false;
  fieldInfo* raw = fi.get();
  fieldsByName[raw->name] = raw;
  fieldsLow[lowerString(raw->name)] = raw;
  columns[raw->column] = raw;
  if (raw->dbcol) fieldsDB.push_back(raw);
  owned.push_back(std::move(fi));
  return true;
}

fieldInfo* fieldSet::GetByName(std::string_view name) const {
  auto it = fieldsByName.find(name);
  return it == fieldsByName.end() ? nullptr : it->second;
}

fieldInfo* fieldSet::GetByColumn(std::string_view column) const {
  auto it = columns.find(column);
  return it == columns.end() ? nullptr : it->second;
}

// The order settles ambiguity: an exact field name beats a match ignoring case, and both beat a
// column name, so text that is one field's name and another's column finds the former.
fieldInfo* fieldSet::GetByAny(std::string_view name) const {
  if (auto fi = GetByName(name)) return fi;
  auto it = fieldsLow.find(lowerString(name));
  if (it != fieldsLow.end()) return it->second;
  return GetByColumn(name);
}

platform::Result<std::unique_ptr<fieldInfo>> newFieldInfo(modelInfo* mi, const FieldDecl& field,
                                                          std::string_view embed_path) {
  const StructTag tags = parseStructTag(field.tag);
  if (tags.Has("-")) return {};
  auto [kind, err] = getFieldType(field, tags);
  if (err) return {nullptr, err};
  if ((kind & IsFieldType) == 0) return {nullptr, Error("wrong field type")};
  auto fi = std::make_unique<fieldInfo>();
  fi->mi = mi;
  fi->fieldType = kind;
  fi->name = std::string(field.name);
  fi->column = getColumnName(kind, fi->name, tags);
  // Borrowed from the declaration, which must therefore outlive the model; ORM_MODEL keeps it in a
  // function-local static.
  fi->sf = &field;
  fi->fullName = mi->fullName + std::string(embed_path) + "." + fi->name;
  if (Error e = fillByKind(*fi, tags)) return {nullptr, e};
  return {std::move(fi), {}};
}

void checkNotBootstrapped(std::string_view caller) {
  if (modelCache().done.load()) Fatal(std::string(caller) + " must be run before BootStrap");
}

// Columns come out in the order the fields were added, and the placeholders of the INSERT text
// follow it, so values must be collected in that same order.
std::vector<std::string> insertColumns(const modelInfo& mi, bool with_auto) {
  std::vector<std::string> columns;
  columns.reserve(mi.fields.fieldsDB.size());
  for (const fieldInfo* fi : mi.fields.fieldsDB)
    if (with_auto || !fi->auto_) columns.push_back(fi->column);
  return columns;
}

void registerModel(std::string_view prefix, const ModelDecl& decl) {
  ModelCache& mc = modelCache();
  const TypeNames names = SplitTypeName(decl.type_name);
  // With prefix "t_", the type CompanyOperationRecord gets the table "t_company_operation_record".
  const std::string table = std::string(prefix) + snakeString(names.name);
  // Full name and table are checked separately because two types in different namespaces can share
  // a name and so produce the same table.
  if (mc.cacheByFullName.count(names.fullName)) {
    PrintAndExit(Sprintf("<orm.RegisterModel> model `%s` repeat register, must be unique\n", names.fullName));
  }
  if (mc.cache.count(table)) {
    PrintAndExit(Sprintf("<orm.RegisterModel> table name `%s` repeat register, must be unique\n", table));
  }
  auto mi = std::make_unique<modelInfo>();
  mi->pkg = names.pkg;
  mi->name = names.name;
  mi->fullName = names.fullName;
  walkFields(mi.get(), decl, "", {}, names.shortName);
  if (!mi->fields.pk) {
    for (fieldInfo* fi : mi->fields.fieldsDB) {
      // Without a declared key, the first column field named "id" in any case is promoted. The
      // kind test is needed besides `auto_capable`: an int64_t annotated as a foreign key is
      // capable by type but is no integer kind.
      if (lowerString(fi->name) == "id" && fi->sf->ops->auto_capable && (fi->fieldType & IsIntegerField)) {
        fi->auto_ = fi->pk = true;
        // Settle has already run for this field, so the flags a key gives up are cleared again
        // here.
        fi->null = fi->index = fi->unique = false;
        mi->fields.pk = fi;
        break;
      }
    }
    if (!mi->fields.pk) {
      PrintAndExit(Sprintf("<orm.RegisterModel> `%s` needs a primary key field, default is to use 'id' if not set\n",
                           names.fullName));
    }
  }
  mi->table = table;
  // Must follow the key promotion above, since that may set `auto_` and so decide which column the
  // second text leaves out.
  mi->insertAll = insertSQL("`", table, insertColumns(*mi, true));
  mi->insertNoAuto = insertSQL("`", table, insertColumns(*mi, false));
  mi->model = &decl;
  // This has to precede the move on the next line, which empties `mi`.
  mc.cacheByFullName[mi->fullName] = mi.get();
  mc.cache[table] = std::move(mi);
}

void BootStrap() {
  ModelCache& mc = modelCache();
  // The acquire load pairs with the store at the end: a thread that sees true also sees the
  // registry entries written before it.
  if (mc.done.load(std::memory_order_acquire)) return;  // every NewOrm passes here
  std::unique_lock lock(mc.mux);
  // Tested again under the lock because another thread may have finished between the first test
  // and the locking.
  if (mc.done.load()) return;
  if (!aliasRegistered("default")) PrintAndExit("must have one register DataBase alias named `default`");
  mc.done.store(true);
}

bool registryClosed() { return modelCache().done.load(); }

// Returns null for an unknown name; otherwise the model stays owned by the registry and must not
// be deleted by the caller.
const modelInfo* modelByFullName(std::string_view full_name) {
  const ModelCache& mc = modelCache();
  auto it = mc.cacheByFullName.find(full_name);
  return it == mc.cacheByFullName.end() ? nullptr : it->second;
}

const modelInfo* modelByTable(std::string_view table) {
  const ModelCache& mc = modelCache();
  auto it = mc.cache.find(table);
  return it == mc.cache.end() ? nullptr : it->second.get();
}

}  // namespace tovrel_tools::orm
