// Test helpers for the USER tests: a window class whose procedure logs every message it gets.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/user/user.h"

struct LoggedMessage {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// The messages that windows of the logging class received, oldest first.
std::vector<LoggedMessage>& MessageLog();
// Only the given message numbers of the log, as "hwnd:message" pairs for compact expectations.
std::vector<UINT> LoggedKinds(HWND hwnd, std::vector<UINT> kinds);
// Registers "LogWindow" (8 extra bytes + a pointer, arrow cursor, COLOR_WINDOW + 1 background)
// for instance 1 and clears the log; resets USER first.
void SetUpLoggingClass();
HWND MakeTopWindow(const char* title = "top", DWORD style = WS_OVERLAPPEDWINDOW);
// Registers a class of instance 1 with the procedure and class style (no extra bytes, no cursor,
// no background); returns its atom.
ATOM RegisterTestClass(const char* name, WNDPROC procedure, UINT style = 0);
HWND MakeChildWindow(HWND parent, int id, DWORD style = WS_CHILD | WS_VISIBLE);

// A fixture that sets up the logging class before each test, checks after it that the windows,
// focus, paint sessions and modal loops agree (CheckUserState), and resets USER.
class LoggingWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { SetUpLoggingClass(); }
  void TearDown() override {
    EXPECT_EQ(CheckUserState(), nullptr);
    ResetUserForTests();
  }
};
