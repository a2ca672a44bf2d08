// The format-code interpreter.
#include "numfmt/numfmtInt.h"

InterpreterState interp;
