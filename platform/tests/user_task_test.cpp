// Starting programs: only programs registered in-process start, by argument vector; documents
// are never opened by association; every call is recorded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/windows.h"

namespace {

// Checks which command lines and file names start a program and what is recorded about each
// attempt. A program here is a callback registered under a path; this one appends its arguments to
// a shared list. The fixture empties the list and the registry before each test, which then
// compares return codes, captured arguments and records.
std::vector<std::vector<std::string>> started;
void Quote(const std::vector<std::string>& argv, UINT, void*) { started.push_back(argv); }

class ProgramStart : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramsForTests();
    started.clear();
    RegisterInProcessProgram("C:\\APPS\\QUOTE.EXE", Quote, nullptr);
  }
  void TearDown() override { ResetProgramsForTests(); }
};

TEST_F(ProgramStart, WinExecStartsARegisteredProgramWithItsArguments) {
  // Results above 32 mean success. The path matches without regard to case, argv[0] gets the
  // registered spelling, and the quotes group two words into one argument.
  EXPECT_GE(WinExec("c:\\apps\\quote.exe PRICES \"two words\"", SW_SHOWMINNOACTIVE), 33u);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0], (std::vector<std::string>{"C:\\APPS\\QUOTE.EXE", "PRICES", "two words"}));
  EXPECT_EQ(WinExec("/bin/sh -c true", SW_SHOW), 2u);  // never a Linux process
  EXPECT_EQ(WinExec("C:\\APPS\\OTHER.EXE", SW_SHOW), 2u);
  EXPECT_EQ(WinExec("", SW_SHOW), 2u);
  EXPECT_EQ(started.size(), 1u);
  // The three refused calls are recorded as well.
  ASSERT_EQ(GetProgramStartRecords().size(), 4u);
  EXPECT_EQ(GetProgramStartRecords()[1].argv[0], "/bin/sh");
  EXPECT_EQ(GetProgramStartRecords()[1].result, 2u);
}

TEST_F(ProgramStart, ShellExecuteOpensNoDocument) {
  struct Case {
    const char* file;
    UINT result;
  };
  // The path missing from the registry fails with 2, while names without a program's extension get
  // SE_ERR_NOASSOC.
  const Case cases[] = {{"C:\\APPS\\QUOTE.EXE", 33}, {"PRICES", SE_ERR_NOASSOC}, {"C:\\DATA\\REPORT.TXT", SE_ERR_NOASSOC},
                        {"C:\\APPS\\MISSING.EXE", 2}, {nullptr, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<UINT>(ShellExecute(0, "open", c.file, "PRICES", "C:\\APPS", SW_SHOWMINNOACTIVE)), c.result)
        << (c.file != nullptr ? c.file : "null");
  }
  // Of the five calls only the first reached the callback.
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0], (std::vector<std::string>{"C:\\APPS\\QUOTE.EXE", "PRICES"}));
  ASSERT_EQ(GetProgramStartRecords().size(), 5u);
  EXPECT_EQ(GetProgramStartRecords()[1].operation, "open");
  EXPECT_EQ(GetProgramStartRecords()[1].directory, "C:\\APPS");
}

}  // namespace
