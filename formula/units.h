// Unit conversions and metric prefixes: each target unit is a function (DAYS, GRAM, LITER, METER,
// WATT, CELSIUS, ...) that converts a quantity from the unit named by its text argument; the source
// name is the keyword text of a function of the same group without its "(", optionally after a
// metric prefix keyword (KILO, MILLI, ...) where the unit accepts prefixes. A prefix keyword written
// before a conversion function scales its result (compiled after the call as OP_UNIT_PREFIX + i).
//
// UNIT_FACTORS holds the size of each unit in its group's base unit, groups in the order volume,
// mass and force, time, power, length; a negative factor marks a unit that takes prefixes. The
// litre is 1000 / 4.92892159375 teaspoons (the US teaspoon is exactly 4.92892159375 ml), and the
// pound and ounce are the exact avoirdupois 453.59237 g and 28.349523125 g.
#pragma once

#include <cstdint>

#include "formula/opcodes.h"

inline constexpr int UNIT_FACTOR_COUNT = 31;
inline constexpr int UNIT_PREFIX_COUNT = 16;
extern const double UNIT_FACTORS[UNIT_FACTOR_COUNT];
// Entry i: the reciprocal of the multiplier of prefix keyword k = 315 + i (10^18 down to 10^-18).
extern const double UNIT_PREFIXES[UNIT_PREFIX_COUNT];

// The factor of the unit of `opcode`, or 0 when it belongs to no factor table.
double UnitFactorOf(Opcode opcode);

// The hook of the unit family (EVAL_FAMILY_UNITS).
int EvalUnitFunction(Opcode opcode, const std::uint8_t* token);
// Installs EvalUnitFunction as the evaluator's unit family.
void InstallUnitFunctions();
