// Throw for the recovery points of catch.h.
#include "platform/kernel/catch.h"

#include <cstdio>
#include <exception>

void Throw(CATCHBUF* buffer, int code) {
  if (buffer == nullptr || buffer->depth <= 0) {
    std::fprintf(stderr, "Throw to a recovery point that is not running\n");
    std::terminate();
  }
  throw ThrowSignal{buffer, code == 0 ? 1 : code};
}
