/*
 * These tests check Variant's conversion to a 32-bit integer, covering trimmed text, exponents,
 * rounding and overflow, and the bounds of Variant arrays.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/com/Error.h"
#include "platform/com/Variant.h"

namespace {

using com::Variant;

TEST(Variant, ToInt32Conversions) {
  struct Caso {
    Variant valor;
    std::int32_t esperado;
  };
  // Text is parsed as a number first, so "1e3" gives 1000 and "1000.5" rounds to 1000. Doubles
  // round half to even, so 3.5 gives 4 and -2.5 gives -2.
  const Caso casos[] = {
      {Variant(std::int16_t{5029}), 5029},
      {Variant(u"5029"), 5029},
      {Variant(u"  42 "), 42},
      {Variant(u"-7"), -7},
      {Variant(u"1e3"), 1000},
      {Variant(2.5), 2},  // half to even
      {Variant(3.5), 4},
      {Variant(-2.5), -2},
      {Variant(2.6), 3},
      {Variant(u"1000.5"), 1000},
      {Variant(true), -1},
      {Variant(), 0},
      {Variant(2147483647.4), 2147483647},
  };
  for (const auto& c : casos) EXPECT_EQ(c.valor.toInt32(), c.esperado);
}

TEST(Variant, ToInt32Errors) {
  struct Caso {
    Variant valor;
    com::HRESULT error;
  };
  // Text that does not parse completely, empty text and a null Variant are type mismatches, while
  // any number outside the int32 range, NaN included, overflows.
  const Caso casos[] = {
      {Variant(u"abc"), com::DISP_E_TYPEMISMATCH},
      {Variant(u""), com::DISP_E_TYPEMISMATCH},
      {Variant(u"12x"), com::DISP_E_TYPEMISMATCH},
      {Variant(u"1e"), com::DISP_E_TYPEMISMATCH},
      {Variant::null(), com::DISP_E_TYPEMISMATCH},
      {Variant(2147483648.0), com::DISP_E_OVERFLOW},
      {Variant(u"-2147483649"), com::DISP_E_OVERFLOW},
      {Variant(1e300), com::DISP_E_OVERFLOW},
      {Variant(std::nan("")), com::DISP_E_OVERFLOW},
  };
  for (const auto& c : casos) {
    try {
      c.valor.toInt32();
      ADD_FAILURE() << "no error";
    } catch (const com::Error& e) {
      EXPECT_EQ(e.code(), c.error);
    }
  }
}

TEST(Variant, ArraysHaveBoundsAndRefuseOutsideIndexes) {
  const Variant v = com::stringArray({u"a", u"b", u"c"});
  EXPECT_EQ(v.vt(), com::VT_ARRAY | com::VT_VARIANT);
  // Three strings give an upper bound of 2, so indexes 0 to 2 are valid while 3 and -1 throw.
  EXPECT_EQ(v.array().upperBound(), 2);
  EXPECT_EQ(v.array().at(2).toString(), u"c");
  EXPECT_THROW(v.array().at(3), com::Error);
  EXPECT_THROW(v.array().at(-1), com::Error);
  EXPECT_THROW(Variant(u"x").array(), com::Error);
}

}  // namespace
