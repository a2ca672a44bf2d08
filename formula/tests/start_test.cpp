// The formula engine's start: the module must not start without its keywords.
#include "formula/install.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "formula/keywords.h"
#include "module/testreset.h"
#include "platform/suite/suite.h"
#include "platform/tests/test_folder.h"

namespace {

// With a count of 2 the script holds 6001 "K0(" and 6002 "K1(", then ten error texts from 6501 to
// 6510. 331 keywords end at 6331, so the two id ranges stay apart.
std::string KeywordScript(int count) {
  std::string script = "strings\n";
  for (int k = 0; k < count; ++k) script += std::to_string(6001 + k) + " \"K" + std::to_string(k) + "(\"\n";
  for (int code = 0; code < 10; ++code) script += std::to_string(6501 + code) + " \"#E" + std::to_string(code) + "\"\n";
  return script + "end\n";
}

// A set that is one keyword short must be refused just like an empty one.
TEST(FormulaStartTest, StartsOnlyWithEveryKeyword) {
  struct Case {
    int keywords;
    int started;
  } cases[] = {{331, 1}, {0, 0}, {330, 0}};
  for (const Case& c : cases) {
    // Each case loads its own strings into a reset module, so the full set of the first case does
    // not carry over.
    ResetModuleForTests();
    const std::string path = WriteTestFile("formula_start.qrc", KeywordScript(c.keywords));
    ASSERT_TRUE(LoadSuiteScript(path.c_str()));
    EXPECT_EQ(StartFormulaEngine(), c.started) << c.keywords;
    StopFormulaEngine();
    std::remove(path.c_str());
  }
  ResetModuleForTests();
}

}  // namespace
