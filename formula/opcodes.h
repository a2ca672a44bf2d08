// Opcodes of formula code, the formula flags, the formula errors and the compile errors.
//
// Formula code is stored unchanged in native files, on the clipboard and in undo snapshots: the
// numbers below are part of those formats. Never renumber. Every token starts with its opcode as a
// little-endian 16-bit word; no opcode has a low byte of 0 (a 0 byte ends the code) and none has
// bit 0x40 of itself (OP_AT_BIT marks a keyword typed with "@"; readers mask with OP_MASK).
//
// Keyword opcodes follow from the keyword index k (0..330, the keyword text is string 6001 + k)
// in six blocks: k 0-62 -> 128+k, 63-124 -> k+323, 125-187 -> k+388, 188-251 -> k+452,
// 252-314 -> k+517, 315-330 -> k+581 (the unit prefixes). k 40-56 (opcodes 168-184) are never
// matched as keywords. KeywordOpcode and KeywordIndexOfOpcode below convert.
//
// Each line: the opcode, its keyword index, its operands in the code after the opcode word, and
// its stack effect as the compiler's argument signature gives it ("count byte": a list function,
// followed by an unsigned byte with the number of items; "[n optional]": up to n further
// arguments, omitted ones compiled as OP_MISSING). Opcodes of a family that share one
// evaluation are given by their first and _LAST members.
#pragma once

#include <cstdint>

#include "core/formularecord.h"

using Opcode = std::uint16_t;

inline constexpr Opcode OP_END = 0;          // the end byte: a token whose first byte is 0 ends the code
inline constexpr Opcode OP_AT_BIT = 0x40;    // keyword typed with a leading "@"
inline constexpr Opcode OP_MASK = 0xFFBF;    // every reader masks the opcode word with this

inline constexpr Opcode OP_SUM = 128;  // k 0  count byte  ( range|value... -- value )
inline constexpr Opcode OP_AVERAGE = 129;  // k 1  count byte  ( range|value... -- value )
inline constexpr Opcode OP_MIN = 130;  // k 2  count byte  ( range|value... -- value )
inline constexpr Opcode OP_MAX = 131;  // k 3  count byte  ( range|value... -- value )
inline constexpr Opcode OP_COUNT = 132;  // k 4  count byte  ( range|value... -- value )
inline constexpr Opcode OP_STDEV = 133;  // k 5  count byte  ( range|value... -- value )
inline constexpr Opcode OP_VARIANCE = 134;  // k 6  count byte  ( range|value... -- value )
inline constexpr Opcode OP_PICK_BY_INDEX = 135;  // k 7  count byte  ( value... -- value )
inline constexpr Opcode OP_DATE = 136;  // k 8  ( value value value -- value )
inline constexpr Opcode OP_IF = 137;  // k 9  ( value value value -- value )
inline constexpr Opcode OP_LOAN_PAYMENT = 138;  // k 10  ( value value value -- value )
inline constexpr Opcode OP_PAYMENTS_FUTURE_VALUE = 139;  // k 11  ( value value value -- value )
inline constexpr Opcode OP_PAYMENTS_PRESENT_VALUE = 140;  // k 12  ( value value value -- value )
inline constexpr Opcode OP_PERIODS_TO_REPAY = 141;  // k 13  ( value value value -- value )
inline constexpr Opcode OP_TABLE_LOOKUP_ACROSS = 142;  // k 14  ( value range value -- value )
inline constexpr Opcode OP_TABLE_LOOKUP_DOWN = 143;  // k 15  ( value range value -- value )
inline constexpr Opcode OP_DAY = 144;  // k 16  ( value -- value )
inline constexpr Opcode OP_MONTH = 145;  // k 17  ( value -- value )
inline constexpr Opcode OP_YEAR = 146;  // k 18  ( value -- value )
inline constexpr Opcode OP_FLOOR = 147;  // k 19  ( value -- value )
inline constexpr Opcode OP_ABS = 148;  // k 20  ( value -- value )
inline constexpr Opcode OP_PERCENT = 149;  // k 21  ( value -- value )
inline constexpr Opcode OP_SIGN = 150;  // k 22  ( value -- value )
inline constexpr Opcode OP_SQRT = 151;  // k 23  ( value -- value )
inline constexpr Opcode OP_LOG10 = 152;  // k 24  ( value -- value )
inline constexpr Opcode OP_LN = 153;  // k 25  ( value -- value )
inline constexpr Opcode OP_COS = 154;  // k 26  ( value -- value )
inline constexpr Opcode OP_SIN = 155;  // k 27  ( value -- value )
inline constexpr Opcode OP_TAN = 156;  // k 28  ( value -- value )
inline constexpr Opcode OP_ASIN = 157;  // k 29  ( value -- value )
inline constexpr Opcode OP_ACOS = 158;  // k 30  ( value -- value )
inline constexpr Opcode OP_ATAN = 159;  // k 31  ( value -- value )
inline constexpr Opcode OP_EXP = 160;  // k 32  ( value -- value )
inline constexpr Opcode OP_IDENTITY = 161;  // k 33  ( value -- value )
inline constexpr Opcode OP_ROUND = 162;  // k 34  ( value [1 optional] -- value )
inline constexpr Opcode OP_MOD = 163;  // k 35  ( value value -- value )
inline constexpr Opcode OP_NET_PRESENT_VALUE = 164;  // k 36  ( value range -- value )
inline constexpr Opcode OP_PI = 165;  // k 37  ( -- value )
inline constexpr Opcode OP_RANDOM = 166;  // k 38  ( -- value )
inline constexpr Opcode OP_TODAY = 167;  // k 39  ( -- value )
inline constexpr Opcode OP_LE = 168;  // ( left right -- 0|1 )
inline constexpr Opcode OP_GE = 169;  // ( left right -- 0|1 )
inline constexpr Opcode OP_NE = 170;  // ( left right -- 0|1 )
inline constexpr Opcode OP_NEGATE = 171;  // ( value -- value )  unary minus
inline constexpr Opcode OP_EQ = 173;  // ( left right -- 0|1 )
inline constexpr Opcode OP_LT = 174;  // ( left right -- 0|1 )
inline constexpr Opcode OP_GT = 175;  // ( left right -- 0|1 )
inline constexpr Opcode OP_DIV = 176;  // ( left right -- value )
inline constexpr Opcode OP_MUL = 177;  // ( left right -- value )
inline constexpr Opcode OP_ADD = 178;  // ( left right -- value )
inline constexpr Opcode OP_SUB = 179;  // ( left right -- value )
inline constexpr Opcode OP_POWER = 180;  // ( left right -- value )
inline constexpr Opcode OP_NUMBER = 181;  // 8-byte double  ( -- number )
inline constexpr Opcode OP_CELL = 182;  // row word, column word  ( -- value )
inline constexpr Opcode OP_RANGE = 183;  // row, column, row, column words  ( -- range )  written ":"
inline constexpr Opcode OP_RANGE_DOTS = 184;  // as OP_RANGE  ( -- range )  written ".."
inline constexpr Opcode OP_STRAIGHT_LINE_DEPRECIATION = 185;  // k 57  ( value value value -- value )
inline constexpr Opcode OP_DOUBLE_DECLINING_DEPRECIATION = 186;  // k 58  ( value value value value -- value )
inline constexpr Opcode OP_TRUE = 187;  // k 59  ( -- value )
inline constexpr Opcode OP_FALSE = 188;  // k 60  ( -- value )
inline constexpr Opcode OP_EXTERNAL = 190;  // k 62  link data word, item row, item column, 6-byte LinkIndex  ( -- value )
inline constexpr Opcode OP_TEXT = 384;  // NUL-terminated text  ( -- text )  written in double quotes
inline constexpr Opcode OP_TEXT_SQ = 385;  // NUL-terminated text  ( -- text )  written in single quotes
inline constexpr Opcode OP_NOW = 386;  // k 63  ( -- value )
inline constexpr Opcode OP_TEXT_LENGTH = 387;  // k 64  ( value -- value )
inline constexpr Opcode OP_HOUR = 388;  // k 65  ( value -- value )
inline constexpr Opcode OP_MINUTE = 389;  // k 66  ( value -- value )
inline constexpr Opcode OP_SECOND = 390;  // k 67  ( value -- value )
inline constexpr Opcode OP_WEEKDAY = 391;  // k 68  ( value -- value )
inline constexpr Opcode OP_VALUE_OF_TEXT = 392;  // k 69  ( value -- value )
inline constexpr Opcode OP_STRIP_NONPRINTING = 393;  // k 70  ( value -- value )
inline constexpr Opcode OP_TRIM_SPACES = 394;  // k 71  ( value -- value )
inline constexpr Opcode OP_TYPE_CODE = 395;  // k 72  ( cell -- value )
inline constexpr Opcode OP_UPPER = 396;  // k 73  ( value -- value )
inline constexpr Opcode OP_LOWER = 397;  // k 74  ( value -- value )
inline constexpr Opcode OP_PROPER = 398;  // k 75  ( value -- value )
inline constexpr Opcode OP_CHAR_FROM_CODE = 399;  // k 76  ( value -- value )
inline constexpr Opcode OP_TO_ROMAN = 400;  // k 77  ( value -- value )
inline constexpr Opcode OP_IS_BLANK = 401;  // k 78  ( value -- value )
inline constexpr Opcode OP_IS_ERROR = 402;  // k 79  ( cell -- value )
inline constexpr Opcode OP_IS_NON_TEXT = 403;  // k 80  ( value -- value )
inline constexpr Opcode OP_IS_NUMBER = 404;  // k 81  ( value -- value )
inline constexpr Opcode OP_IS_TEXT = 405;  // k 82  ( value -- value )
inline constexpr Opcode OP_IS_EVEN = 406;  // k 83  ( value -- value )
inline constexpr Opcode OP_IS_ODD = 407;  // k 84  ( value -- value )
inline constexpr Opcode OP_TRUNCATE = 408;  // k 85  ( value -- value )
inline constexpr Opcode OP_ROUND_UP_ODD = 409;  // k 86  ( value -- value )
inline constexpr Opcode OP_ROUND_UP_EVEN = 410;  // k 87  ( value -- value )
inline constexpr Opcode OP_CHAR_CODE = 411;  // k 88  ( value -- value )
inline constexpr Opcode OP_FIXED_TEXT = 412;  // k 89  ( value [1 optional] -- value )
inline constexpr Opcode OP_DOLLAR_TEXT = 413;  // k 90  ( value [1 optional] -- value )
inline constexpr Opcode OP_IRR = 414;  // k 91  ( range [1 optional] -- value )
inline constexpr Opcode OP_SUM_X2_MINUS_Y2 = 415;  // k 92  ( range range -- value )
inline constexpr Opcode OP_SUM_X2_PLUS_Y2 = 416;  // k 93  ( range range -- value )
inline constexpr Opcode OP_SUM_DIFF_SQUARES = 417;  // k 94  ( range range -- value )
inline constexpr Opcode OP_DAYS_BETWEEN = 418;  // k 95  ( value value -- value )
inline constexpr Opcode OP_CEILING_MULTIPLE = 419;  // k 96  ( value value -- value )
inline constexpr Opcode OP_FLOOR_MULTIPLE = 420;  // k 97  ( value value -- value )
inline constexpr Opcode OP_ROUND_MULTIPLE = 421;  // k 98  ( value value -- value )
inline constexpr Opcode OP_LEFT = 422;  // k 99  ( value [1 optional] -- value )
inline constexpr Opcode OP_RIGHT = 423;  // k 100  ( value [1 optional] -- value )
inline constexpr Opcode OP_MID = 424;  // k 101  ( value value value -- value )
inline constexpr Opcode OP_FIND_TEXT = 425;  // k 102  ( value value [1 optional] -- value )
inline constexpr Opcode OP_SEARCH_TEXT = 426;  // k 103  ( value value [1 optional] -- value )
inline constexpr Opcode OP_SUBSTITUTE_TEXT = 427;  // k 104  ( value value value -- value )
inline constexpr Opcode OP_MODIFIED_IRR = 428;  // k 105  ( range value value -- value )
inline constexpr Opcode OP_DATED_IRR = 429;  // k 106  ( range range [1 optional] -- value )
inline constexpr Opcode OP_TIME = 430;  // k 107  ( value value value -- value )
inline constexpr Opcode OP_REPLACE_TEXT = 431;  // k 108  ( value value value value -- value )
inline constexpr Opcode OP_BINOMIAL_DIST = 432;  // k 109  ( value value value value -- value )
inline constexpr Opcode OP_GAMMA_DIST = 433;  // k 110  ( value value value value -- value )
inline constexpr Opcode OP_HYPERGEOMETRIC_DIST = 434;  // k 111  ( value value value value -- value )
inline constexpr Opcode OP_SOYD_DEPRECIATION = 435;  // k 112  ( value value value value -- value )
inline constexpr Opcode OP_FIXED_DECLINING_DEPRECIATION = 436;  // k 113  ( value value value value value -- value )
inline constexpr Opcode OP_DECLINING_SPAN_DEPRECIATION = 437;  // k 114  ( value value value value value -- value )
inline constexpr Opcode OP_COUNT_ALL = 438;  // k 115  count byte  ( range|value... -- value )
inline constexpr Opcode OP_COLUMN_COUNT = 439;  // k 116  count byte  ( range... -- value )
inline constexpr Opcode OP_ROW_COUNT = 440;  // k 117  count byte  ( range... -- value )
inline constexpr Opcode OP_GEOMETRIC_MEAN = 441;  // k 118  count byte  ( range|value... -- value )
inline constexpr Opcode OP_PRODUCT = 442;  // k 119  count byte  ( range|value... -- value )
inline constexpr Opcode OP_SUM_SQUARES = 443;  // k 120  count byte  ( range|value... -- value )
inline constexpr Opcode OP_SUM_OF_PRODUCTS = 444;  // k 121  count byte  ( range... -- value )
inline constexpr Opcode OP_HARMONIC_MEAN = 445;  // k 122  count byte  ( range|value... -- value )
inline constexpr Opcode OP_AND = 446;  // k 123  count byte  ( range|value... -- value )
inline constexpr Opcode OP_OR = 447;  // k 124  count byte  ( range|value... -- value )
inline constexpr Opcode OP_GCD = 513;  // k 125  count byte  ( range|value... -- value )
inline constexpr Opcode OP_LCM = 514;  // k 126  count byte  ( range|value... -- value )
inline constexpr Opcode OP_MULTINOMIAL = 515;  // k 127  count byte  ( range|value... -- value )
inline constexpr Opcode OP_AVERAGE_DEVIATION = 516;  // k 128  count byte  ( range|value... -- value )
inline constexpr Opcode OP_SUM_SQUARED_DEVIATIONS = 517;  // k 129  count byte  ( range|value... -- value )
inline constexpr Opcode OP_KURTOSIS = 518;  // k 130  count byte  ( range|value... -- value )
inline constexpr Opcode OP_MEDIAN = 519;  // k 131  count byte  ( range|value... -- value )
inline constexpr Opcode OP_MODE = 520;  // k 132  count byte  ( range|value... -- value )
inline constexpr Opcode OP_SKEWNESS = 521;  // k 133  count byte  ( range|value... -- value )
inline constexpr Opcode OP_VARIANCE_POPULATION = 522;  // k 134  count byte  ( range|value... -- value )
inline constexpr Opcode OP_STDEV_POPULATION = 523;  // k 135  count byte  ( range|value... -- value )
inline constexpr Opcode OP_RATE = 528;  // k 140  ( value value value [3 optional] -- value )
inline constexpr Opcode OP_INTEREST_PART = 529;  // k 141  ( value value value value [2 optional] -- value )
inline constexpr Opcode OP_PRINCIPAL_PART = 530;  // k 142  ( value value value value [2 optional] -- value )
inline constexpr Opcode OP_CUMULATIVE_INTEREST = 531;  // k 143  ( value value value value value value -- value )
inline constexpr Opcode OP_CUMULATIVE_PRINCIPAL = 532;  // k 144  ( value value value value value value -- value )
inline constexpr Opcode OP_PRICE_AT_MATURITY = 536;  // k 148  ( value value value value value [1 optional] -- value )
inline constexpr Opcode OP_YIELD_AT_MATURITY = 537;  // k 149  ( value value value value value [1 optional] -- value )
inline constexpr Opcode OP_COLUMN = 540;  // k 152  ( -- value )
inline constexpr Opcode OP_ROW = 541;  // k 153  ( -- value )
inline constexpr Opcode OP_COUPON_DATES = 544;  // k 156  ( value value value [1 optional] -- value )  (to 549)
inline constexpr Opcode OP_COUPON_DATES_LAST = 549;
inline constexpr Opcode OP_SERIES_SUM = 550;  // k 162  ( value value value range|value -- value )
inline constexpr Opcode OP_NORMAL_DIST = 551;  // k 163  ( value value value value -- value )
inline constexpr Opcode OP_PROBABILITY_RANGE = 552;  // k 164  ( range range value [1 optional] -- value )
inline constexpr Opcode OP_T_TEST = 553;  // k 165  ( range range value value -- value )
inline constexpr Opcode OP_WEIBULL_DIST = 554;  // k 166  ( value value value value -- value )
inline constexpr Opcode OP_Z_TEST = 555;  // k 167  ( range value [1 optional] -- value )
inline constexpr Opcode OP_CRITICAL_BINOMIAL = 556;  // k 168  ( value value value -- value )
inline constexpr Opcode OP_F_DIST = 557;  // k 169  ( value value value -- value )
inline constexpr Opcode OP_F_INVERSE = 558;  // k 170  ( value value value -- value )
inline constexpr Opcode OP_FORECAST = 559;  // k 171  ( value range range -- value )
inline constexpr Opcode OP_NEGATIVE_BINOMIAL_DIST = 560;  // k 172  ( value value value -- value )
inline constexpr Opcode OP_NORMAL_INVERSE = 561;  // k 173  ( value value value -- value )
inline constexpr Opcode OP_PERCENT_RANK = 562;  // k 174  ( range value [1 optional] -- value )
inline constexpr Opcode OP_POISSON_DIST = 563;  // k 175  ( value value value -- value )
inline constexpr Opcode OP_RANK = 564;  // k 176  ( value value [1 optional] -- value )
inline constexpr Opcode OP_STANDARDIZE = 565;  // k 177  ( value value value -- value )
inline constexpr Opcode OP_T_DIST = 566;  // k 178  ( value value value -- value )
inline constexpr Opcode OP_CONFIDENCE = 567;  // k 179  ( value value value -- value )
inline constexpr Opcode OP_EXPONENTIAL_DIST = 568;  // k 180  ( value value value -- value )
inline constexpr Opcode OP_GAMMA_INVERSE = 569;  // k 181  ( value value value -- value )
inline constexpr Opcode OP_LOGNORMAL_INVERSE = 570;  // k 182  ( value value value -- value )
inline constexpr Opcode OP_LOGNORMAL_DIST = 571;  // k 183  ( value value value -- value )
inline constexpr Opcode OP_TBILL_PRICE = 573;  // k 185  ( value value value -- value )
inline constexpr Opcode OP_TBILL_YIELD = 574;  // k 186  ( value value value -- value )
inline constexpr Opcode OP_DATED_NPV = 575;  // k 187  ( value range range -- value )
inline constexpr Opcode OP_BOND_PRICE = 640;  // k 188  ( value value value value value value [1 optional] -- value )
inline constexpr Opcode OP_BOND_YIELD = 641;  // k 189  ( value value value value value value [1 optional] -- value )
inline constexpr Opcode OP_NORMAL_STD_DIST = 647;  // k 195  ( value -- value )
inline constexpr Opcode OP_NORMAL_STD_INVERSE = 648;  // k 196  ( value -- value )
inline constexpr Opcode OP_DATE_FROM_TEXT = 649;  // k 197  ( value -- value )
inline constexpr Opcode OP_TIME_FROM_TEXT = 650;  // k 198  ( value -- value )
inline constexpr Opcode OP_GAMMA = 651;  // k 199  ( value -- value )
inline constexpr Opcode OP_FACTORIAL = 652;  // k 200  ( value -- value )
inline constexpr Opcode OP_DOUBLE_FACTORIAL = 653;  // k 201  ( value -- value )
inline constexpr Opcode OP_ACOSH = 654;  // k 202  ( value -- value )
inline constexpr Opcode OP_ASINH = 655;  // k 203  ( value -- value )
inline constexpr Opcode OP_ATANH = 656;  // k 204  ( value -- value )
inline constexpr Opcode OP_COSH = 657;  // k 205  ( value -- value )
inline constexpr Opcode OP_SINH = 658;  // k 206  ( value -- value )
inline constexpr Opcode OP_TANH = 659;  // k 207  ( value -- value )
inline constexpr Opcode OP_ERFC = 660;  // k 208  ( value -- value )
inline constexpr Opcode OP_SQRT_PI = 661;  // k 209  ( value -- value )
inline constexpr Opcode OP_DETERMINANT = 662;  // k 210  ( range -- value )
inline constexpr Opcode OP_FISHER = 663;  // k 211  ( value -- value )
inline constexpr Opcode OP_FISHER_INVERSE = 664;  // k 212  ( value -- value )
inline constexpr Opcode OP_GAMMA_LN = 665;  // k 213  ( value -- value )
inline constexpr Opcode OP_RADIANS = 666;  // k 214  ( value -- value )
inline constexpr Opcode OP_DEGREES = 667;  // k 215  ( value -- value )
inline constexpr Opcode OP_NOT = 668;  // k 216  ( value -- value )
inline constexpr Opcode OP_FUTURE_VALUE = 670;  // k 218  ( value value value [2 optional] -- value )
inline constexpr Opcode OP_PAYMENT = 671;  // k 219  ( value value value [2 optional] -- value )
inline constexpr Opcode OP_ACCRUED_AT_MATURITY = 672;  // k 220  ( value value value [2 optional] -- value )
inline constexpr Opcode OP_DISCOUNT_RATE = 673;  // k 221  ( value value value value [1 optional] -- value )
inline constexpr Opcode OP_INTEREST_RATE = 674;  // k 222  ( value value value value [1 optional] -- value )
inline constexpr Opcode OP_PRICE_DISCOUNTED = 675;  // k 223  ( value value value value [1 optional] -- value )
inline constexpr Opcode OP_AMOUNT_RECEIVED = 676;  // k 224  ( value value value value [1 optional] -- value )
inline constexpr Opcode OP_DISCOUNT_YIELD = 677;  // k 225  ( value value value value [1 optional] -- value )
inline constexpr Opcode OP_BETA_DIST = 678;  // k 226  ( value value value [2 optional] -- value )
inline constexpr Opcode OP_BETA_INVERSE = 679;  // k 227  ( value value value [2 optional] -- value )
inline constexpr Opcode OP_CHI_DIST = 680;  // k 228  ( value value -- value )
inline constexpr Opcode OP_CHI_INVERSE = 681;  // k 229  ( value value -- value )
inline constexpr Opcode OP_CHI_TEST = 682;  // k 230  ( range range -- value )
inline constexpr Opcode OP_T_INVERSE = 683;  // k 231  ( value value -- value )
inline constexpr Opcode OP_LOG = 684;  // k 232  ( value [1 optional] -- value )
inline constexpr Opcode OP_GE_STEP = 685;  // k 233  ( value [1 optional] -- value )
inline constexpr Opcode OP_ERF = 686;  // k 234  ( value [1 optional] -- value )
inline constexpr Opcode OP_DELTA = 687;  // k 235  ( value [1 optional] -- value )
inline constexpr Opcode OP_DOLLAR_DECIMAL = 688;  // k 236  ( value value -- value )
inline constexpr Opcode OP_DOLLAR_FRACTION = 689;  // k 237  ( value value -- value )
inline constexpr Opcode OP_BESSEL_I = 690;  // k 238  ( value value -- value )
inline constexpr Opcode OP_BESSEL_J = 691;  // k 239  ( value value -- value )
inline constexpr Opcode OP_BESSEL_K = 692;  // k 240  ( value value -- value )
inline constexpr Opcode OP_BESSEL_Y = 693;  // k 241  ( value value -- value )
inline constexpr Opcode OP_EFFECTIVE_RATE = 694;  // k 242  ( value value -- value )
inline constexpr Opcode OP_COMPOUND_SCHEDULE = 695;  // k 243  ( value range -- value )
inline constexpr Opcode OP_NOMINAL_RATE = 696;  // k 244  ( value value -- value )
inline constexpr Opcode OP_QUOTIENT = 697;  // k 245  ( value value -- value )
inline constexpr Opcode OP_RANDOM_BETWEEN = 698;  // k 246  ( value value -- value )
inline constexpr Opcode OP_COMBINATIONS = 699;  // k 247  ( value value -- value )
inline constexpr Opcode OP_INTERCEPT = 700;  // k 248  ( range range -- value )
inline constexpr Opcode OP_CORRELATION = 701;  // k 249  ( range range -- value )
inline constexpr Opcode OP_COVARIANCE = 702;  // k 250  ( range range -- value )
inline constexpr Opcode OP_F_TEST = 769;  // k 252  ( range range -- value )
inline constexpr Opcode OP_CORRELATION_ABS = 770;  // k 253  ( range range -- value )
inline constexpr Opcode OP_R_SQUARED = 771;  // k 254  ( range range -- value )
inline constexpr Opcode OP_SLOPE = 772;  // k 255  ( range range -- value )
inline constexpr Opcode OP_STD_ERROR_YX = 773;  // k 256  ( range range -- value )
inline constexpr Opcode OP_LARGE = 774;  // k 257  ( range value -- value )
inline constexpr Opcode OP_PERCENTILE = 775;  // k 258  ( range value -- value )
inline constexpr Opcode OP_QUARTILE = 776;  // k 259  ( range value -- value )
inline constexpr Opcode OP_SMALL = 777;  // k 260  ( range value -- value )
inline constexpr Opcode OP_TRIM_MEAN = 778;  // k 261  ( range value -- value )
inline constexpr Opcode OP_PERMUTATIONS = 780;  // k 263  ( value value -- value )
inline constexpr Opcode OP_CONVERT_TIME = 788;  // k 271  ( value value -- value )  (to 792)
inline constexpr Opcode OP_CONVERT_TIME_LAST = 792;
// The conversions whose target unit takes a unit prefix (OP_UNIT_PREFIX): members of the groups
// above and below.
inline constexpr Opcode OP_CONVERT_SECOND = 792;  // k 275, of OP_CONVERT_TIME
inline constexpr Opcode OP_CONVERT_CELSIUS = 793;  // k 276  ( value value -- value )
inline constexpr Opcode OP_CONVERT_FAHRENHEIT = 794;  // k 277  ( value value -- value )
inline constexpr Opcode OP_CONVERT_KELVIN = 795;  // k 278  ( value value -- value )
inline constexpr Opcode OP_CONVERT_MASS = 800;  // k 283  ( value value -- value )  (to 809)
inline constexpr Opcode OP_CONVERT_MASS_LAST = 809;
inline constexpr Opcode OP_CONVERT_GRAM = 800;    // k 283, of OP_CONVERT_MASS
inline constexpr Opcode OP_CONVERT_NEWTON = 808;  // k 291, of OP_CONVERT_MASS
inline constexpr Opcode OP_CONVERT_DYNE = 809;    // k 292, of OP_CONVERT_MASS
inline constexpr Opcode OP_CONVERT_VOLUME = 810;  // k 293  ( value value -- value )  (to 816)
inline constexpr Opcode OP_CONVERT_VOLUME_LAST = 816;
inline constexpr Opcode OP_CONVERT_LITRE = 816;   // k 299, of OP_CONVERT_VOLUME
inline constexpr Opcode OP_CONVERT_LENGTH = 818;  // k 301  ( value value -- value )  (to 824)
inline constexpr Opcode OP_CONVERT_LENGTH_LAST = 824;
inline constexpr Opcode OP_CONVERT_METRE = 818;   // k 301, of OP_CONVERT_LENGTH
inline constexpr Opcode OP_CONVERT_POWER = 828;  // k 311  ( value value -- value )  (to 829)
inline constexpr Opcode OP_CONVERT_POWER_LAST = 829;
inline constexpr Opcode OP_CONVERT_WATT = 829;    // k 312, of OP_CONVERT_POWER
inline constexpr Opcode OP_UNIT_PREFIX = 896;  // k 315  ( value -- value )  written before a conversion keyword, stored after its call  (to 911)
inline constexpr Opcode OP_UNIT_PREFIX_LAST = 911;
inline constexpr Opcode OP_ARRAY = 0xFFBD;  // columns byte, rows word, columns x rows element tokens (OP_NUMBER, OP_TEXT, OP_TEXT_SQ) row after row  ( -- array )
inline constexpr Opcode OP_ARRAY_END = 0xFFBE;  // tokenizer only ("}"); never stored
inline constexpr Opcode OP_MISSING = 0xFFBF;  // ( -- missing )  an omitted optional argument
// Made by the tokenizer for a byte 0x04 in the text; counted as volatile, length 2, refused by the
// parser, and without a case in the evaluator. Code read from files may hold it.
inline constexpr Opcode OP_CONTROL_D = 1214;
// 172 and 189 have no keyword function, no parser case and no evaluator case.

// Keyword numbering.
inline constexpr int KEYWORD_COUNT = 331;

// The opcode of keyword index k (0..330); 0 for any other k.
constexpr Opcode KeywordOpcode(int k) {
  if (k < 0) return 0;
  if (k <= 62) return static_cast<Opcode>(128 + k);
  if (k <= 124) return static_cast<Opcode>(k + 323);
  if (k <= 187) return static_cast<Opcode>(k + 388);
  if (k <= 251) return static_cast<Opcode>(k + 452);
  if (k <= 314) return static_cast<Opcode>(k + 517);
  if (k <= 330) return static_cast<Opcode>(k + 581);
  return 0;
}

// The keyword index of an opcode (OP_AT_BIT masked off), or -1 when it is no keyword opcode.
constexpr int KeywordIndexOfOpcode(Opcode op) {
  const int o = op & OP_MASK;
  if (o >= 128 && o <= 190) return o - 128;
  if (o >= 386 && o <= 447) return o - 323;
  if (o >= 513 && o <= 575) return o - 388;
  if (o >= 640 && o <= 703) return o - 452;
  if (o >= 769 && o <= 831) return o - 517;
  if (o >= 896 && o <= 911) return o - 581;
  return -1;
}

// Token lengths in bytes, with the opcode word.
inline constexpr int OP_NUMBER_LENGTH = 10;
inline constexpr int OP_CELL_LENGTH = 6;
inline constexpr int OP_RANGE_LENGTH = 10;
inline constexpr int OP_EXTERNAL_LENGTH = 14;
inline constexpr int OP_LIST_LENGTH = 3;  // list functions 128-135 and 438-523
inline constexpr int OP_ARRAY_HEADER_LENGTH = 5;

// A list function (128-135, 438-523) carries a count byte after its opcode.
constexpr bool IsListOpcode(Opcode op) {
  return (op >= 128 && op <= 135) || (op >= 438 && op <= 523);
}

// CompileError: the message of code n is string 5000 + n.
using CompileError = int;
inline constexpr CompileError CE_NONE = 0;
inline constexpr CompileError CE_TOO_LONG = 1;           // the record would pass MAX_FORMULA_CODE
inline constexpr CompileError CE_SYNTAX = 2;
inline constexpr CompileError CE_UNEXPECTED_END = 3;     // the text ends where an operand is expected
inline constexpr CompileError CE_NO_CLOSE_PAREN = 4;
inline constexpr CompileError CE_BAD_REF = 5;            // row above 16384, column above 256, not a cell
inline constexpr CompileError CE_BAD_NUMBER = 6;         // also a malformed array constant
inline constexpr CompileError CE_BAD_RANGE = 7;
inline constexpr CompileError CE_ARG_COUNT = 8;
inline constexpr CompileError CE_LINK_SERVER = 9;        // server part empty or 40 characters or more
inline constexpr CompileError CE_LINK_TOPIC = 10;
inline constexpr CompileError CE_LINK_ITEM = 11;
inline constexpr CompileError CE_UNTERMINATED_TEXT = 12;
inline constexpr int COMPILE_ERROR_COUNT = 12;
