#include "platform/com.h"

#include <gtest/gtest.h>

#include <cmath>

namespace com = platform::com;
using com::Variant;
using com::VarType;

namespace {

struct ConversionCase {
  const char *name;
  Variant value;
  std::optional<int64_t> asInt;
  std::optional<double> asDouble;
  std::optional<std::string> asText;
};

TEST(ComVariant, ConvertsByTheAutomationRules) {
  const ConversionCase cases[] = {
      {"I4", Variant::fromInt(VarType::I4, -42), -42, -42.0, "-42"},
      {"UI1", Variant::fromInt(VarType::UI1, 200), 200, 200.0, "200"},
      {"I8 beyond double precision", Variant::fromInt(VarType::I8, 9007199254740993), 9007199254740993,
       9007199254740992.0, "9007199254740993"},
      {"UI8 above INT64_MAX", Variant::fromUInt64(18446744073709551615ull), std::nullopt, 18446744073709551615.0,
       "18446744073709551615"},
      {"R8 rounds half to even down", Variant::fromDouble(12.5), 12, 12.5, "12.5"},
      {"R8 rounds half to even up", Variant::fromDouble(13.5), 14, 13.5, "13.5"},
      {"R8 negative", Variant::fromDouble(-2.75), -3, -2.75, "-2.75"},
      {"R8 out of integer range", Variant::fromDouble(1e21), std::nullopt, 1e21, "1E+21"},
      {"R8 NaN", Variant::fromDouble(std::nan("")), std::nullopt, std::nan(""), "NaN"},
      {"R8 fifteen digits", Variant::fromDouble(1.0 / 3.0), 0, 1.0 / 3.0, "0.333333333333333"},
      {"R4 seven digits", Variant::fromDouble(0.1, VarType::R4), 0, static_cast<double>(0.1f), "0.1"},
      {"Bool true", Variant::fromBool(true), -1, -1.0, "True"},
      {"Bool false", Variant::fromBool(false), 0, 0.0, "False"},
      {"Empty", Variant(), 0, 0.0, ""},
      {"Null", Variant::null(), std::nullopt, std::nullopt, std::nullopt},
      {"text number", Variant::fromString("1e3"), 1000, 1000.0, "1e3"},
      {"text with blanks and sign", Variant::fromString(" +12.5 "), 12, 12.5, " +12.5 "},
      {"text with a letter", Variant::fromString("12x"), std::nullopt, std::nullopt, "12x"},
      {"text word", Variant::fromString("abc"), std::nullopt, std::nullopt, "abc"},
      {"text infinity is no number", Variant::fromString("inf"), std::nullopt, std::nullopt, "inf"},
      {"empty text", Variant::fromString(""), std::nullopt, std::nullopt, ""},
      {"Date", Variant::fromDouble(45000.75, VarType::Date), 45001, 45000.75, "03/15/2023 6:00:00 PM"},
      {"Date midnight", Variant::fromDouble(25569.0, VarType::Date), 25569, 25569.0, "01/01/1970 12:00:00 AM"},
      {"Array", Variant::fromArray({Variant::fromInt(VarType::I4, 1)}), std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.value.toInt64(), c.asInt);
    auto d = c.value.toDouble();
    ASSERT_EQ(d.has_value(), c.asDouble.has_value());
    if (d && std::isnan(*c.asDouble)) {
      EXPECT_TRUE(std::isnan(*d));
    } else if (d) {
      EXPECT_DOUBLE_EQ(*d, *c.asDouble);
    }
    EXPECT_EQ(c.value.toText(), c.asText);
  }
}

TEST(ComVariant, KeepsANullTextApartFromAnEmptyOne) {
  EXPECT_TRUE(Variant::nullBStr().nullString());
  EXPECT_FALSE(Variant::fromString("").nullString());
  EXPECT_EQ(Variant::nullBStr().type(), VarType::BStr);
}

TEST(ComHResult, TextsComeFromTheSystemTable) {
  EXPECT_EQ(com::hresultText(com::kCoEClassString), "Invalid class string");
  EXPECT_EQ(com::hresultText(com::kEAbort), "Operation aborted");
  // The script engines' own results have no system message.
  EXPECT_EQ(com::hresultText(com::kScriptEReported), std::nullopt);
  EXPECT_EQ(com::hresultText(0x12345678), std::nullopt);
}

class Counter : public com::Dispatch {
 public:
  int count = 0;
  com::HResult getIdOfName(std::string_view name, com::DispId &id) override {
    if (name != "Next") return com::kDispEUnknownName;
    id = 1;
    return com::kSOk;
  }
  com::HResult invoke(com::DispId, com::InvokeKind, std::span<Variant>, Variant *result) override {
    if (result) *result = Variant::fromInt(VarType::I4, ++count);
    return com::kSOk;
  }
};

TEST(ComClasses, CreatesByProgramIdentifierWithoutRegardToCase) {
  com::registerClass("KtTest.Counter", [] { return std::make_shared<Counter>(); });
  std::shared_ptr<com::Dispatch> a, b;
  ASSERT_EQ(com::createObject("kttest.COUNTER", a), com::kSOk);
  ASSERT_EQ(com::createObject("KtTest.Counter", b), com::kSOk);
  EXPECT_NE(a, b);  // one object per creation
  Variant result;
  ASSERT_EQ(a->invokeByName("Next", com::InvokeKind::Method, {}, &result), com::kSOk);
  ASSERT_EQ(a->invokeByName("Next", com::InvokeKind::Method, {}, &result), com::kSOk);
  EXPECT_EQ(result.intValue(), 2);
  EXPECT_EQ(a->invokeByName("Missing", com::InvokeKind::Method, {}, &result), com::kDispEUnknownName);

  com::unregisterClass("KTTEST.counter");
  std::shared_ptr<com::Dispatch> c;
  EXPECT_EQ(com::createObject("KtTest.Counter", c), com::kCoEClassString);
  EXPECT_EQ(c, nullptr);
}

TEST(ComClasses, AFactoryWithoutObjectFails) {
  com::registerClass("KtTest.Broken", [] { return std::shared_ptr<com::Dispatch>(); });
  std::shared_ptr<com::Dispatch> object;
  EXPECT_EQ(com::createObject("KtTest.Broken", object), com::kEFail);
  com::unregisterClass("KtTest.Broken");
}

}  // namespace
