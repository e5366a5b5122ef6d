/*
 * Pins down when two columns count as equal and what a column's copies carry over. Equality weighs
 * name, type, scale, flags, and the length where HasLength says the type has one; Compare limits
 * the flags to a mask, and CompareWithOutName also leaves out the name. The copying tests go
 * through the copy constructor, Clone, and the constructors that rename a column or mask its
 * flags.
 */
#include "kyr/engine/column.h"

#include <gtest/gtest.h>

#include "kyr/engine/database_type.h"
#include "kyr/engine/ref.h"

namespace kyr {
namespace {

using Type = KyrDatabaseType;
using enum ColumnFlag;

// Returns a counted reference, so a column written inline, as in *Column(...) == *Column(...),
// lives until the end of the whole expression.
ODbRef<KyrColumn> Column(const char* name, Type type, std::uint32_t length = 10,
                         std::uint16_t scale = 0, ColumnFlags flags = {}) {
  return new KyrColumn(name, type, length, scale, flags, 0);
}

TEST(HasLength, OnlyTypesOfFixedSizeHaveNone) {
  for (const Type type : {Type::Bit, Type::TinyInt, Type::BigInt, Type::LongVarBinary,
                          Type::LongVarChar, Type::Integer, Type::SmallInt, Type::Real,
                          Type::Double, Type::Date, Type::Time, Type::Timestamp, Type::Currency})
    EXPECT_FALSE(HasLength(type)) << static_cast<int>(type);
  // The last two values, 6 and -99, are cast from plain numbers: a type that is not in the first
  // list is taken to have a length.
  for (const Type type :
       {Type::Bookmark, Type::VarBinary, Type::Binary, Type::Char, Type::Numeric, Type::Decimal,
        Type::VarChar, Type::Other, static_cast<Type>(6), static_cast<Type>(-99)})
    EXPECT_TRUE(HasLength(type)) << static_cast<int>(type);
}

// Integer columns of length 4 and 10 are equal because the length means nothing there; for VarChar
// the same two lengths make a difference. Decimals of equal length still differ by scale, here 2
// against 3.
TEST(KyrColumn, ComparesLengthOnlyWhereTheTypeHasOne) {
  EXPECT_TRUE(*Column("n", Type::Integer, 4) == *Column("n", Type::Integer, 10));
  EXPECT_FALSE(*Column("n", Type::VarChar, 4) == *Column("n", Type::VarChar, 10));
  EXPECT_FALSE(*Column("n", Type::Decimal, 10, 2) == *Column("n", Type::Decimal, 10, 3));
  EXPECT_FALSE(*Column("n", Type::Integer) == *Column("n", Type::SmallInt));
}

// With no CaseSensitiveName flag "ABC" equals "abc"; with the flag on both columns they differ.
// The last check compares without names over a wide mask, which shows that the name was the sole
// difference.
TEST(KyrColumn, ComparesNamesByTheFirstColumnsCaseRule) {
  const ODbRef<KyrColumn> upper = Column("ABC", Type::Integer);
  const ODbRef<KyrColumn> lower = Column("abc", Type::Integer);
  EXPECT_TRUE(*upper == *lower);
  const ODbRef<KyrColumn> exact = Column("ABC", Type::Integer, 10, 0, CaseSensitiveName);
  const ODbRef<KyrColumn> exactLower = Column("abc", Type::Integer, 10, 0, CaseSensitiveName);
  EXPECT_FALSE(*exact == *exactLower);
  EXPECT_TRUE(exact->CompareWithOutName(*exactLower, 0xFFFF));
}

// The two columns share Nullable; Writable is on the first alone, Key and PrimaryKey on the second
// alone. Mask 0 therefore finds them equal, Nullable alone too, while adding Writable to the mask
// brings out the difference.
TEST(KyrColumn, ComparesOnlyTheFlagsOfTheMask) {
  const ODbRef<KyrColumn> plain = Column("n", Type::Integer, 10, 0, {Nullable, Writable});
  const ODbRef<KyrColumn> key = Column("n", Type::Integer, 10, 0, {Nullable, Key, PrimaryKey});
  EXPECT_FALSE(*plain == *key);
  EXPECT_TRUE(plain->Compare(*key, 0));
  EXPECT_FALSE(plain->Compare(*key, ToUnderlying(Writable) | ToUnderlying(Nullable)));
  EXPECT_TRUE(plain->Compare(*key, ToUnderlying(Nullable)));
  EXPECT_FALSE(plain->Compare(*key, 0x219));
  // The names differ too but are not looked at; the result comes from the flags, since the other
  // column has none and Nullable falls within the mask.
  EXPECT_FALSE(plain->CompareWithOutName(*Column("other", Type::Integer), 0x219));
  EXPECT_TRUE(Column("a", Type::Integer)->CompareWithOutName(*Column("b", Type::Integer), 0xFFFF));
}

TEST(KyrColumn, CopiesLoseTheDescription) {
  const ODbRef<KyrColumn> source = Column("name", Type::VarChar, 40, 0, {Nullable, Writable});
  source->realName = "NAME_IN_SOURCE";
  source->description = "remark";
  source->defaultValue = "DEFAULT 'x'";
  source->position = 3;
  source->formatKey = 77;
  source->origin = {true, true, "schema.table"};

  const ODbRef<KyrColumn> copy = new KyrColumn(*source);
  const ODbRef<KyrColumn> clone = source->Clone();
  // Copy constructor and Clone must behave alike. The description is left behind, yet the copy
  // still equals its source, so equality does not look at the description.
  for (const KyrColumn* c : {copy.get(), clone.get()}) {
    EXPECT_EQ(c->name, "name");
    EXPECT_EQ(c->realName, "NAME_IN_SOURCE");
    EXPECT_EQ(c->description, "");
    EXPECT_EQ(c->defaultValue, "DEFAULT 'x'");
    EXPECT_EQ(c->position, 3);
    EXPECT_EQ(c->formatKey, 77u);
    EXPECT_EQ(c->length, 40u);
    EXPECT_TRUE(c->origin.computed);
    EXPECT_EQ(c->origin.sourceTable, "schema.table");
    EXPECT_TRUE(*c == *source);
  }
  // The origin is copied by value: changing the copy's table must not reach the source.
  copy->origin.sourceTable = "changed";
  EXPECT_EQ(source->origin.sourceTable, "schema.table");

  // The renaming constructor keeps the old name as the real name: "name" becomes realName and
  // replaces "NAME_IN_SOURCE" there. The flags come along unchanged.
  const ODbRef<KyrColumn> alias = new KyrColumn("label", *source);
  EXPECT_EQ(alias->name, "label");
  EXPECT_EQ(alias->realName, "name");
  EXPECT_EQ(alias->description, "");
  EXPECT_EQ(alias->flags, (ColumnFlags{Nullable, Writable}));

  // The mask keeps the flags it names, so Nullable and Writable become Nullable alone. The real
  // name falls back to the column's name.
  const ODbRef<KyrColumn> masked = new KyrColumn(*source, ToUnderlying(Nullable));
  EXPECT_EQ(masked->name, "name");
  EXPECT_EQ(masked->realName, "name");
  EXPECT_EQ(masked->flags, ColumnFlags(Nullable));
}

TEST(KyrColumn, AnAutoIncrementColumnIsNotWritable) {
  const ODbRef<KyrColumn> column = Column("id", Type::Integer, 10, 0, {Nullable, Writable});
  column->SetAutoIncrement();
  // The whole flag word is compared: Nullable and AutoIncrement remain, and Writable, which was
  // set before, has been cleared.
  EXPECT_EQ(column->flags.ToBits(), 0x0201);
}

TEST(KyrColumn, ItsTypeIsItsOwn) {
  const ODbRef<KyrColumn> column = Column("id", Type::Integer);
  EXPECT_TRUE(column->IsA(KyrColumn::StaticType()));
  EXPECT_EQ(column->Type(), KyrColumn::StaticType());
  // A null pointer is allowed here and is of no type.
  EXPECT_FALSE(KyrColumn::IsOf(nullptr));
}

}  // namespace
}  // namespace kyr
