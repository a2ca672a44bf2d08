// The clipboard commands on an X display of the test's own (Xvfb): cells copied from the sheet
// reach another program of the desktop as tab-separated text (read back with xclip), and
// tab-separated text that xclip offers pastes into cells as typed entries.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "core/cells.h"
#include "core/table.h"
#include "module/startedhost.h"
#include "module/testreset.h"
#include "platform/tests/test_folder.h"
#include "platform/tests/xvfb.h"
#include "platform/user/display.h"
#include "platform/windows.h"
#include "sheetui/clipcmds.h"

extern char** environ;

namespace {

// xclip with DISPLAY set, `input` on its standard input, its output kept; killed when done.
class Xclip {
 public:
  // Two pipes link the child: `in` feeds its standard input and `out` takes its output. The child
  // closes the far ends it inherits, since a write end of its own input left open would keep it
  // from seeing the end of that input. A failed pipe or spawn leaves pid_ at -1.
  Xclip(const std::string& path, const char* display, std::vector<std::string> arguments, const std::string& input) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> env{std::string("DISPLAY=") + display};
    std::vector<char*> envp{env[0].data(), nullptr};
    // The pointers in argv are taken after this insert, which may move the strings.
    arguments.insert(arguments.begin(), path);
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    if (!input.empty() && write(in[1], input.data(), input.size()) < 0) pid_ = -1;
    // Closing the write end is the end of input that xclip -i waits for before it offers the text.
    close(in[1]);
    out_ = out[0];
    // The test must keep dispatching messages while xclip asks it for the clipboard, so a read may
    // not block.
    fcntl(out_, F_SETFL, O_NONBLOCK);
  }
  ~Xclip() {
    // A reaped child has pid_ -1, and kill with -1 would signal every process the user may signal.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
  }
  Xclip(const Xclip&) = delete;
  Xclip& operator=(const Xclip&) = delete;
  // Reads before asking for the exit, so a full pipe cannot hold the child up, and once more after
  // it, for output written in between. After that pid_ is -1 and later calls answer true.
  bool Exited() {
    Read();
    if (pid_ <= 0) return true;
    if (waitpid(pid_, nullptr, WNOHANG) != pid_) return false;
    pid_ = -1;
    Read();
    return true;
  }
  const std::string& Output() const { return output_; }

 private:
  void Read() {
    char buffer[256];
    for (ssize_t got; (got = read(out_, buffer, sizeof buffer)) > 0;) output_.append(buffer, static_cast<std::size_t>(got));
  }
  pid_t pid_ = -1;
  int out_ = -1;
  std::string output_;
};

class ClipboardDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    xclip_ = FindProgram("xclip");
    if (xclip_.empty()) GTEST_SKIP() << "xclip is not installed (Debian's xclip package): clipboard test skipped";
    ResetModuleForTests();
    ResetPlatformForTests();
    std::string failure;
    if (!server_.Start(800, 600, &failure)) GTEST_SKIP() << failure << ": display test skipped";
    ASSERT_TRUE(ConnectDisplay(server_.Name()));
    SetSettingsFolder(folder_.path.c_str());
    HINSTANCE host = 0;
    HWND frame = 0;
    ASSERT_TRUE(StartHostWithTable(&host, &frame, &tableWindow_));
    started_ = true;
    SelectTable(tableWindow_);
    table_ = tables.currentTable;
  }
  // Runs after a skipped SetUp too, hence the started_ flag before stopping the host.
  void TearDown() override {
    if (started_) StopHostWithTable(tableWindow_);
    DisconnectDisplay();
    ResetModuleForTests();
    ResetPlatformForTests();
    server_.Stop();
  }
  // Dispatches what is waiting, tests `done`, then waits about 10 ms at most, because a child's
  // exit brings no window message. `done` is tested before the deadline, so success on the last
  // round still counts.
  static bool PumpUntil(const std::function<bool()>& done, DWORD ms = 5000) {
    const DWORD until = GetTickCount() + ms;
    for (;;) {
      MSG message;
      while (PeekMessage(&message, 0, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessage(&message);
      }
      if (done()) return true;
      if (IsTickDue(GetTickCount(), until)) return false;
      WaitForEvent(GetTickCount() + 10);
    }
  }

  std::string xclip_;
  XvfbServer server_;
  TestFolder folder_;
  bool started_ = false;
  HWND tableWindow_ = 0;
  TableRecord* table_ = nullptr;
};

TEST_F(ClipboardDisplayTest, CellsTravelAsTabSeparatedText) {
  const double n = 12.5;
  SetCellValue(1, 1, VALUE_NUMBER, &n);
  SetCellValue(2, 1, VALUE_TEXT, "Gr\xFC\xDF");
  SetCellValue(2, 2, VALUE_TEXT, "last");
  const CellRange copied{1, 1, 2, 2};
  table_->selection = copied;
  ASSERT_EQ(CopyRangeToClipboard(&copied, SEL_CELLS), 1);
  {
    Xclip paste(xclip_, server_.Name(), {"-o", "-selection", "clipboard"}, "");
    ASSERT_TRUE(PumpUntil([&] { return paste.Exited(); }));
    // Another program gets UTF-8 text with LF line ends.
    EXPECT_EQ(paste.Output(), "12.5\tGr\xC3\xBC\xC3\x9F\n\tlast\n");
  }
  // Another program's text: the sheet's clipboard is taken over, and the text pastes as entries.
  Xclip copy(xclip_, server_.Name(), {"-i", "-selection", "clipboard", "-quiet"}, "7\tabc\n=A1*2\t0.25\n");
  // CF_TEXT was available from the sheet's own copy already, so it cannot show that xclip took
  // over. The count falling to 0 does, as the sheet's own formats are then gone.
  ASSERT_TRUE(PumpUntil([&] { return CountClipboardFormats() == 0; }));
  ASSERT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  table_->selectionKind = SEL_CELLS;
  table_->selection = CellRange{4, 4, 4, 4};
  table_->cursorColumn = table_->cursorRow = 4;
  ASSERT_EQ(PasteSelection(), 1);
  EXPECT_EQ(GetCellValueView(4, 4).number, 7);
  EXPECT_STREQ(GetCellValueView(5, 4).text, "abc");
  EXPECT_EQ(GetCellValueView(4, 5).stored, VALUE_FORMULA);
  // The pasted =A1*2 counts A1 from the paste's corner: at D5 it refers to D4, so 7 * 2 = 14. The
  // sheet's real A1 holds 12.5 and would give 25.
  EXPECT_EQ(GetCellValueView(4, 5).number, 14);
  EXPECT_EQ(GetCellValueView(5, 5).number, 0.25);
}

}  // namespace
