// Unit conversions: the group tables, the prefixes in the source text and before the function,
// temperatures and their limits, and the names of the keyword texts.
#include "formula/units.h"

#include <gtest/gtest.h>

#include "formula/tests/funclib_fixture.h"

namespace {

class UnitFunctionsTest : public FunctionLibraryTest {
 protected:
  void SetUp() override {
    FunctionLibraryTest::SetUp();
    InstallUnitFunctions();
  }
};

TEST_F(UnitFunctionsTest, Conversions) {
  Text(1, 1, "x");
  // A2 stays blank
  const double e = 1e-13;
  const FormulaCase cases[] = {
      {"TEASPOON(1,\"GALLON\")", 0, 768},
      {"LITER(1,\"GALLON\")", 0, 768 * 4.92892159375 / 1000, "", e},  // 3.785411784 l
      {"LITER(1,\"gallon\")", 0, 3.785411784, "", e},
      {"TEASPOON(1,\"LITER\")", 0, 202.8841362, "", 1e-9},  // was 202.84
      {"TEASPOON(1,\"MILLILITER\")", 0, 0.2028841362, "", 1e-9},
      {"METER(1,\"MILE\")", 0, 1609.344, "", e},
      {"METER(1,\"KILOMETER\")", 0, 1000, "", e},
      {"KILOMETER(1500,\"METER\")", 0, 1.5, "", e},  // a prefix before the target
      {"MILLIMETER(1,\"INCH\")", 0, 25.4, "", e},
      {"INCH(1,\"FOOT\")", 0, 12, "", e},
      {"METER(1,\"NMILE\")", 0, 1852, "", e},
      {"METER(1,\"MILES and more\")", 0, 1609.344, "", e},  // trailing characters are ignored
      {"METER(1,\"FURLONG\")", FE_VALUE, 0},
      {"METER(1,5)", FE_VALUE, 0},
      {"METER(\"x\",\"MILE\")", 0, 0},  // a text quantity reads as 0
      {"METER(A1,\"MILE\")", 0, 0},
      {"METER(A2,\"MILE\")", 0, 0},
      {"GRAM(1,\"POUND\")", 0, 453.59237, "", e},
      {"OUNCE(1,\"POUND\")", 0, 16, "", e},
      {"GRAM(1,\"KILOGRAM\")", 0, 1000, "", e},
      {"GRAM(1,\"NEWTON\")", 0, 101.9367991845056, "", e},
      {"GRAM(1,\"KILONEWTON\")", 0, 101936.7991845056, "", e},
      {"HOURS(1,\"DAYS\")", 0, 24, "", e},
      {"SECONDS(1,\"MINUTES\")", 0, 60, "", e},
      {"MILLISECONDS(1,\"SECONDS\")", 0, 1000, "", e},
      {"SECONDS(1,\"KILOSECONDS\")", 0, 1000, "", e},
      {"WATT(1,\"HORSEPOWER\")", 0, 1 / 0.00134102, "", e},
      {"KILOWATT(1,\"HORSEPOWER\")", 0, 1 / 1.34102, "", e},
      {"KELVIN(-300,\"CELSIUS\")", FE_VALUE, 0},
      {"KELVIN(-273.15,\"CELSIUS\")", 0, 0},
      {"CELSIUS(212,\"FAHRENHEIT\")", 0, 100, "", e},
      {"FAHRENHEIT(100,\"CELSIUS\")", 0, 212, "", e},
      {"FAHRENHEIT(0,\"KELVIN\")", 0, -459.67, "", e},
      {"CELSIUS(-500,\"FAHRENHEIT\")", FE_VALUE, 0},
      {"KELVIN(32,\"FAHRENHEIT\")", 0, 273.15, "", e},
      {"CELSIUS(300,\"KELVIN\")", 0, 26.85, "", e},
      {"CELSIUS(5,\"CELSIUS\")", 0, 5},
      {"CELSIUS(5,\"METER\")", FE_VALUE, 0},
      {"CELSIUS(5,1)", FE_VALUE, 0},
  };
  for (const FormulaCase& c : cases) ExpectOutcome(c, Eval(c.formula));
}

TEST_F(UnitFunctionsTest, NoEarlierNameBeginsALaterOneInItsGroup) {
  // The first match wins, so an earlier unit's name, alone or after a prefix, must not begin a
  // later unit's name: each unit's own name must find that unit.
  const Opcode groups[][2] = {{OP_CONVERT_VOLUME, OP_CONVERT_VOLUME_LAST}, {OP_CONVERT_MASS, OP_CONVERT_MASS_LAST},
                              {OP_CONVERT_TIME, OP_CONVERT_TIME_LAST},     {OP_CONVERT_POWER, OP_CONVERT_POWER_LAST},
                              {OP_CONVERT_LENGTH, OP_CONVERT_LENGTH_LAST}};
  for (const auto& g : groups) {
    for (Opcode source = g[0]; source <= g[1]; ++source) {
      std::string name = GetFormulaKeyword(KeywordIndexOfOpcode(source));
      name.pop_back();
      const std::string target = GetFormulaKeyword(KeywordIndexOfOpcode(g[0]));
      const Outcome o = Eval(target + "1,\"" + name + "\")");
      ASSERT_EQ(o.status, 0) << name;
      EXPECT_DOUBLE_EQ(o.number, std::fabs(UnitFactorOf(source)) / std::fabs(UnitFactorOf(g[0]))) << name;
    }
  }
}

}  // namespace
