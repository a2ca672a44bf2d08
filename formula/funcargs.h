// Argument helpers shared by the text, paired-list, order-statistics, financial and unit families:
// optional numbers, blanks read as empty texts, numeric results and number buffers.
#pragma once

#include <cmath>

#include "formula/evalstack.h"
#include "platform/kernel/memory.h"

// An omitted argument (EV_MISSING) is removed and reads as `omitted`; anything else as PopNumber.
inline int PopOptionalNumber(double& value, double omitted) {
  if (!StackIsEmpty() && TopTag() == EV_MISSING) {
    DropValue();
    value = omitted;
    return 1;
  }
  return PopNumber(value);
}

// A text argument where a blank reads as the empty text.
inline int PopTextOrBlank(char* buffer) {
  if (!StackIsEmpty() && TopTag() == EV_BLANK) {
    DropValue();
    buffer[0] = '\0';
    return 1;
  }
  return PopText(buffer);
}

// Pushes a numeric result; EVAL_OK or the error (a non-finite or denormal value is FE_VALUE).
inline int PushEvalResult(double value) { return PushResult(value) ? EVAL_OK : evaluator.error; }

// Truncation toward minus infinity, as the day-count and count arguments take it.
inline double FloorOf(double x) { return std::floor(x); }

// A buffer of doubles for one call, from global memory (so it is not bound by the 64 KB of a
// heap block) and released on every path. A failure is quiet: the caller gives FE_MEMORY.
struct NumberBuffer {
  HGLOBAL handle = 0;
  double* values = nullptr;
  // 1 with `count` zeroed doubles (count >= 1), 0 when they cannot be had.
  int Take(long count) {
    if (count < 1 || count > static_cast<long>(GLOBAL_MAX_BLOCK / sizeof(double))) return 0;
    handle = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(static_cast<unsigned long>(count) * sizeof(double)));
    if (handle == 0) return 0;
    values = static_cast<double*>(GlobalLock(handle));
    return values != nullptr;
  }
  ~NumberBuffer() {
    if (handle == 0) return;
    GlobalUnlock(handle);
    GlobalFree(handle);
  }
  NumberBuffer() = default;
  NumberBuffer(const NumberBuffer&) = delete;
  NumberBuffer& operator=(const NumberBuffer&) = delete;
};

// Runs `walk(take)` and stores what it passes to take(x) in a buffer. With an `upperBound` of the
// numbers (the cells and elements of the lists) within `limit` the buffer has that size and one walk
// serves; else a first walk counts. `walk` returns EVAL_OK, EVAL_DEFER or an error. No numbers is
// FE_VALUE; more than `limit`, or a buffer that cannot be had, FE_MEMORY (no message). *count gets
// the numbers.
template <typename Walk>
int GatherIntoBuffer(Walk&& walk, long limit, long upperBound, NumberBuffer& buffer, long* count) {
  long n = upperBound;
  int status = EVAL_OK;
  if (n < 1 || n > limit) {
    n = 0;
    status = walk([&n](double) { ++n; });
    if (status != EVAL_OK) return status;
    if (n == 0) return FailEval(FE_VALUE);
    if (n > limit) return FailEval(FE_MEMORY);
  }
  if (!buffer.Take(n)) return FailEval(FE_MEMORY);
  long stored = 0;
  status = walk([&](double x) {
    if (stored < n) buffer.values[stored++] = x;
  });
  *count = stored;
  if (status == EVAL_OK && stored == 0) return FailEval(FE_VALUE);
  return status;
}
