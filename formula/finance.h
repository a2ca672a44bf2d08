// The financial functions: NPV, IRR, MIRR, XIRR, XNPV, SYD, DB, the declining-balance span, RATE,
// IPMT, PPMT, CUMIPMT, CUMPRINC, PRICEMAT, YIELDMAT, the COUP functions, PRICE, YIELD, FV, PMT,
// ACCRINTM, DISC, INTRATE, PRICEDISC, RECEIVED, YIELDDISC and FVSCHEDULE.
//
// Cash-flow lists are ranges (cells row by row, each row from the left) or arrays. IRR, MIRR and
// RATE lay their flows out in a buffer of their own (NumberBuffer, global memory), not on the value
// stack, so RATE takes its 100 periods and IRR up to FINANCE_MAX_FLOWS flows whatever the stack
// holds. XIRR and XNPV take a buffer of 2n doubles for n dates (n <= 4090), released on every path.
//
// Bounded work: the declining-balance span walks at most DEPRECIATION_LOOP_LIMIT periods and uses
// the closed form C((S/C)^(F/L) - (S/C)^(E/L)) beyond; CUMIPMT and CUMPRINC need the last period
// within the term, and CUMIPMT sums at most CUMULATIVE_LOOP_LIMIT periods one by one and uses the
// geometric closed form beyond. So no formula, whatever its numbers, runs without bound.
// PRICEDISC checks the redemption (> 0), not the maturity.
#pragma once

#include <cstdint>

#include "formula/opcodes.h"

inline constexpr long FINANCE_MAX_FLOWS = 32767;       // the cash-flow solver's count type
inline constexpr double DEPRECIATION_LOOP_LIMIT = 32000.0;
inline constexpr double CUMULATIVE_LOOP_LIMIT = 65536.0;
inline constexpr int DATED_MAX_FLOWS = 4090;

// The year fraction from d1 to d2 under basis 0..3 (30/360, actual/365, actual/360, actual/365).
double YearFraction(double d1, double d2, int basis);

// The hook of the financial family (EVAL_FAMILY_FINANCIAL).
int EvalFinancialFunction(Opcode opcode, const std::uint8_t* token);
// Installs EvalFinancialFunction as the evaluator's financial family.
void InstallFinancialFunctions();
