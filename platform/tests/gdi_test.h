// Test helpers for the GDI tests: a fixture around an information context of the display, which
// checks the GDI table after each test.
#pragma once

#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"
#include "platform/user/user.h"

class InformationContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetUserForTests();
    dc = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
    ASSERT_NE(dc, 0);
  }
  void TearDown() override {
    if (const char* broken = CheckGdiState(); broken != nullptr) ADD_FAILURE() << broken;
    DeleteDC(dc);
    ResetUserForTests();
  }
  HDC dc = 0;
};
