// Field kinds (one bit each) and driver kinds of the mapper.
#pragma once

namespace tovrel_tools::orm {

enum DriverType { DRMySQL = 1, DRSqlite = 2, DROracle = 3, DRPostgres = 4, DRTiDB = 5 };

enum FieldKind : int {
  TypeBooleanField = 1 << 0,
  TypeVarCharField = 1 << 1,
  TypeCharField = 1 << 2,
  TypeTextField = 1 << 3,
  TypeTimeField = 1 << 4,
  TypeDateField = 1 << 5,
  TypeDateTimeField = 1 << 6,
  TypeBitField = 1 << 7,
  TypeSmallIntegerField = 1 << 8,
  TypeIntegerField = 1 << 9,
  TypeBigIntegerField = 1 << 10,
  TypePositiveBitField = 1 << 11,
  TypePositiveSmallIntegerField = 1 << 12,
  TypePositiveIntegerField = 1 << 13,
  TypePositiveBigIntegerField = 1 << 14,
  TypeFloatField = 1 << 15,
  TypeDecimalField = 1 << 16,
  TypeJSONField = 1 << 17,
  TypeJsonbField = 1 << 18,
  RelForeignKey = 1 << 19,
  RelOneToOne = 1 << 20,
  RelManyToMany = 1 << 21,
  RelReverseOne = 1 << 22,
  RelReverseMany = 1 << 23,
};

// Every bit from `low` up to, but not including, `high`.
constexpr int KindRange(int low, int high) { return (high - 1) & ~(low - 1); }
constexpr int IsIntegerField = KindRange(TypeBitField, TypeFloatField);
constexpr int IsPositiveIntegerField = KindRange(TypePositiveBitField, TypeFloatField);
constexpr int IsRelField = KindRange(RelForeignKey, RelReverseMany << 1);
constexpr int IsFieldType = KindRange(TypeBooleanField, RelReverseMany << 1);
// The kinds that hold a time point (auto_now and auto_now_add apply to these).
constexpr int kTimeKinds = TypeDateField | TypeDateTimeField | TypeTimeField;

static_assert(IsIntegerField == 32640 && IsPositiveIntegerField == 30720);
static_assert(IsRelField == 16252928 && IsFieldType == 16777215);

}  // namespace tovrel_tools::orm
