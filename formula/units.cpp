// The unit family of the evaluator; see units.h.
#include "formula/units.h"

#include <cmath>
#include <cstring>

#include "core/helpers.h"
#include "formula/evalstack.h"
#include "formula/funcargs.h"
#include "formula/keywords.h"

const double UNIT_FACTORS[UNIT_FACTOR_COUNT] = {
    // volume, in teaspoons: teaspoon, tablespoon, cup, pint, quart, gallon, litre
    1.0, 3.0, 48.0, 96.0, 192.0, 768.0, -(1000.0 / 4.92892159375),
    // mass and force, in grams: gram, two units given by their factors, atomic mass unit, ounce,
    // carat, long ton, pound, the mass weighing one newton at 9.81, the same for one dyne
    -1.0, 14593.8424189287, 16032.924, 1.660531e-24, 28.349523125, 0.2, 1016000.0, 453.59237,
    -101.9367991845056, -0.001019367991845056,
    // time, in days: day, year, hour, minute, second
    1.0, 365.2422, 1.0 / 24.0, 1.0 / 1440.0, -(1.0 / 86400.0),
    // power, in horsepower: horsepower, watt
    1.0, -0.00134102,
    // length, in metres: metre, statute mile, nautical mile, inch, foot, yard, angstrom
    -1.0, 1609.344, 1852.0, 0.0254, 0.3048, 0.9144, 1e-10,
};

const double UNIT_PREFIXES[UNIT_PREFIX_COUNT] = {1e-18, 1e-15, 1e-12, 1e-9, 1e-6, 1e-3, 0.01, 0.1,
                                                 10.0,  100.0, 1000.0, 1e6,  1e9,  1e12, 1e15, 1e18};

namespace {

constexpr int PREFIX_FIRST_KEYWORD = 315;

struct UnitGroup {
  Opcode first, last;
  int factorIndex;  // of `first` in UNIT_FACTORS
};
// ORDER: the groups as UNIT_FACTORS lays them out.
constexpr UnitGroup UNIT_GROUPS[] = {
    {OP_CONVERT_VOLUME, OP_CONVERT_VOLUME_LAST, 0},
    {OP_CONVERT_MASS, OP_CONVERT_MASS_LAST, 7},
    {OP_CONVERT_TIME, OP_CONVERT_TIME_LAST, 17},
    {OP_CONVERT_POWER, OP_CONVERT_POWER_LAST, 22},
    {OP_CONVERT_LENGTH, OP_CONVERT_LENGTH_LAST, 24},
};
static_assert(7 + 10 + 5 + 2 + 7 == UNIT_FACTOR_COUNT);

const UnitGroup* GroupOf(Opcode opcode) {
  for (const UnitGroup& g : UNIT_GROUPS)
    if (opcode >= g.first && opcode <= g.last) return &g;
  return nullptr;
}

// The length of the unit name of `opcode` (its keyword without the "(") that begins `text`, or 0.
int MatchUnitName(const char* text, Opcode opcode) {
  const char* keyword = GetFormulaKeyword(KeywordIndexOfOpcode(opcode));
  const int length = static_cast<int>(std::strlen(keyword)) - 1;
  if (length <= 0) return 0;
  return CompareTextNoCase(text, keyword, length) == 0 ? length : 0;
}

// The length of prefix keyword i that begins `text`, or 0.
int MatchPrefix(const char* text, int i) {
  const char* keyword = GetFormulaKeyword(PREFIX_FIRST_KEYWORD + i);
  const int length = static_cast<int>(std::strlen(keyword));
  if (length == 0) return 0;
  return CompareTextNoCase(text, keyword, length) == 0 ? length : 0;
}

// Removes the quantity under the unit text: a number-like entry gives its number, anything else 0.
int PopQuantity(double& value) {
  if (StackIsEmpty()) return FailEval(FE_VALUE);
  if (!IsNumberLike(TopEntry())) {
    DropValue();
    value = 0.0;
    return 1;
  }
  return PopNumber(value);
}

int EvalConversion(const UnitGroup& group, Opcode target) {
  char text[STACK_TEXT_BUFFER];
  if (StackIsEmpty() || TopTag() != EV_TEXT) return FailEval(FE_VALUE);
  if (!PopText(text)) return evaluator.error;
  int source = -1;
  double divisor = 1.0;
  const int count = group.last - group.first + 1;
  for (int i = 0; i < count && source < 0; ++i) {
    const auto opcode = static_cast<Opcode>(group.first + i);
    if (UNIT_FACTORS[group.factorIndex + i] < 0.0) {
      for (int k = 0; k < UNIT_PREFIX_COUNT; ++k) {
        const int prefix = MatchPrefix(text, k);
        if (prefix != 0 && MatchUnitName(text + prefix, opcode) != 0) {
          source = i;
          divisor = UNIT_PREFIXES[k];
          break;
        }
      }
    }
    if (source < 0 && MatchUnitName(text, opcode) != 0) source = i;
  }
  if (source < 0) return FailEval(FE_VALUE);
  double quantity = 0.0;
  if (!PopQuantity(quantity)) return evaluator.error;
  const double from = std::fabs(UNIT_FACTORS[group.factorIndex + source]);
  const double to = std::fabs(UNIT_FACTORS[group.factorIndex + (target - group.first)]);
  return PushEvalResult(quantity * from / to / divisor);
}

int EvalTemperature(Opcode target) {
  char text[STACK_TEXT_BUFFER];
  if (StackIsEmpty() || TopTag() != EV_TEXT) return FailEval(FE_VALUE);
  if (!PopText(text)) return evaluator.error;
  Opcode source = 0;
  for (Opcode op = OP_CONVERT_CELSIUS; op <= OP_CONVERT_KELVIN && source == 0; ++op)
    if (MatchUnitName(text, op) != 0) source = op;
  if (source == 0) return FailEval(FE_VALUE);
  double v = 0.0;
  if (!PopQuantity(v)) return evaluator.error;
  // Through Celsius, with the direct forms where the source or target is Celsius.
  double celsius = v;
  if (source == OP_CONVERT_FAHRENHEIT) celsius = (v - 32.0) * 5.0 / 9.0;
  if (source == OP_CONVERT_KELVIN) celsius = v - 273.15;
  double result = v, limit = 0.0;
  switch (target) {
    case OP_CONVERT_CELSIUS:
      result = celsius;
      limit = -273.15;
      break;
    case OP_CONVERT_FAHRENHEIT:
      if (source != OP_CONVERT_FAHRENHEIT) result = celsius * 9.0 / 5.0 + 32.0;
      limit = -459.67;
      break;
    default:
      if (source != OP_CONVERT_KELVIN) result = celsius + 273.15;
      limit = 0.0;
      break;
  }
  if (result < limit) return FailEval(FE_VALUE);
  return PushEvalResult(result);
}

}  // namespace

double UnitFactorOf(Opcode opcode) {
  const UnitGroup* g = GroupOf(opcode);
  return g != nullptr ? UNIT_FACTORS[g->factorIndex + (opcode - g->first)] : 0.0;
}

int EvalUnitFunction(Opcode opcode, const std::uint8_t*) {
  if (opcode >= OP_CONVERT_CELSIUS && opcode <= OP_CONVERT_KELVIN) return EvalTemperature(opcode);
  if (opcode >= OP_UNIT_PREFIX && opcode <= OP_UNIT_PREFIX_LAST) {
    double value = 0.0;
    if (!PopNumber(value)) return evaluator.error;
    return PushEvalResult(value * UNIT_PREFIXES[opcode - OP_UNIT_PREFIX]);
  }
  const UnitGroup* group = GroupOf(opcode);
  if (group == nullptr) return EVAL_UNHANDLED;
  return EvalConversion(*group, opcode);
}

void InstallUnitFunctions() { SetEvalFunctionHook(EVAL_FAMILY_UNITS, EvalUnitFunction); }
