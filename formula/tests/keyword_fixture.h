// A test fixture with the resource library's formula keywords loaded and the compiler reset.
#pragma once

#include <gtest/gtest.h>

#include "formula/compiler.h"
#include "formula/keywords.h"
#include "platform/suite/suite.h"

class KeywordsLoadedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSuiteForTests();
    ResetFormulaKeywordState();
    ResetCompilerState();
    ASSERT_EQ(LoadFormulaKeywords(), 1);
  }
  void TearDown() override {
    ResetCompilerState();
    ResetSuiteForTests();
  }
};
