// Live links, played as a person does: a typed =LINK: formula starts the server program only
// after a question naming it (and only a program WIN.INI lists for the server), is advised as a
// hot link, shows the server's value and follows its updates with a recalculation; data that
// cannot be taken is answered negatively and stays the server's; a server that ends the
// conversation is not started again; the last formula of a link ends its advise and its
// conversation; a table saved with its links reads back with their values and no traffic; a
// server that never answers lets the wait end at 5000 ms.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "core/lifecycle.h"
#include "core/rowcol.h"
#include "core/tablemessages.h"
#include "exchange/convert/converters.h"
#include "exchange/ddelinks.h"
#include "formula/recalc.h"
#include "platform/kernel/kernel.h"
#include "platform/tests/quoteserver.h"
#include "sheetui/undo.h"
#include "sheetui/clipcmds.h"
#include "sheetui/tests/sheet_fixture.h"

namespace {

constexpr const char* kQuoteProgram = "C:\\APPS\\QUOTE.EXE";

class LinksTest : public SheetTest {
 protected:
  void SetUp() override {
    SheetTest::SetUp();
    SetVirtualClock(SystemDateTime{2024, 3, 4, 1, 9, 0, 0}, 1000);
    ResetQuoteServer(kQuoteProgram);
    Quote().items["LAST"] = "1.5\t2.5\r\n3.5\t4.5\r\n";
    WritePrivateProfileString("Converters", "Filter00", QMX_TEXT_CONVERTER, lifecycle.hostIniPath);
    ASSERT_TRUE(LoadConverters(lifecycle.hostIniPath));
    ResetMessageBoxRecords();
  }
  void TearDown() override {
    SheetTest::TearDown();
    WriteProfileString("embedding", "QUOTE", nullptr);
    UseRealClock();
  }
  static void ListQuote() { WriteProfileString("embedding", "QUOTE", "Quote,Quote,C:\\APPS\\QUOTE.EXE,picture"); }
  // Types the formula into A1 and answers the boxes that come with the buttons given.
  void TypeLink(const char* formula, const std::vector<int>& answers) {
    ScriptTypeKeys(formula);
    for (int answer : answers) ScriptPressButton(messages.caption, answer);
    Pump();
  }
  LinkArray* Links() const { return &table->ddeLinks; }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const MessageBoxRecord& box : GetMessageBoxRecords()) texts.push_back(box.text);
    return texts;
  }
  static int Count(UINT message) {
    int n = 0;
    for (UINT m : Quote().received) n += m == message ? 1 : 0;
    return n;
  }
};

TEST_F(LinksTest, ATypedLinkStartsTheListedServerAfterTheQuestionAndFollowsItsUpdates) {
  ListQuote();
  TypeLink("=LINK:QUOTE|PRICES|LAST[2][2]{ENTER}", {IDYES});
  Play("=A1*2{ENTER}");
  ASSERT_EQ(Quote().starts.size(), 1u);
  EXPECT_EQ(Quote().starts[0], (std::vector<std::string>{kQuoteProgram, "PRICES"}));
  for (const ProgramStartRecord& start : GetProgramStartRecords()) EXPECT_EQ(start.call, "WinExec") << "no document opened";
  ASSERT_EQ(GetMessageBoxRecords().size(), 1u);
  const MessageBoxRecord& question = GetMessageBoxRecords()[0];
  EXPECT_NE(question.text.find(kQuoteProgram), std::string::npos) << question.text;
  EXPECT_NE(question.text.find("PRICES"), std::string::npos) << question.text;
  EXPECT_EQ(DefaultMessageBoxAnswer(question.type), IDNO);
  EXPECT_EQ(Number(1, 1), 4.5);
  EXPECT_EQ(Number(1, 2), 9.0);
  const LinkIndex link{0, 0, 0};
  EXPECT_EQ(GetLinkItemFlags(Links(), link), LINKITEM_ADVISED | LINKITEM_HAS_DATA);
  EXPECT_EQ(GetLinkTopicFlags(Links(), link), LINK_TRIED | LINK_CONNECTED);
  EXPECT_EQ(DDEREQUESTSOUTSTANDING(), 0);
  // A hot-link update recalculates its dependants; each datum was answered positively.
  ASSERT_TRUE(SendQuote("LAST", "1\t2\r\n3\t99\r\n"));
  Pump();
  EXPECT_EQ(Number(1, 1), 99.0);
  EXPECT_EQ(Number(1, 2), 198.0);
  EXPECT_EQ(Quote().ackStatus, (std::vector<WORD>{DDE_FACK, DDE_FACK}));
  EXPECT_TRUE(Quote().pending.empty());
  EXPECT_EQ(Quote().blocksFreed, 1) << "only the advise options are the server's to free";
}

TEST_F(LinksTest, NoProgramStartsWithoutAYesAndAnUnlistedServerOnlyHearsThatNobodyAnswers) {
  struct Case {
    bool listed;
    bool registered;  // the listed program can be started
    int answer;       // to the start question
    int boxes;        // shown in all
    std::size_t tries;  // WinExec calls
  };
  const Case cases[] = {{true, true, IDNO, 1, 0}, {true, true, IDCANCEL, 1, 0}, {false, true, IDOK, 1, 0},
                        {true, false, IDYES, 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.listed) + " " + std::to_string(c.registered) + " " + std::to_string(c.answer));
    if (c.listed) ListQuote();
    if (!c.registered) RegisterInProcessProgram(kQuoteProgram, nullptr, nullptr);
    ResetMessageBoxRecords();
    Play("{CTRL+HOME}");
    TypeLink("=LINK:C:\\APPS\\QUOTE|PRICES|LAST{ENTER}", c.boxes == 2 ? std::vector<int>{c.answer, IDOK}
                                                                           : std::vector<int>{c.answer});
    EXPECT_TRUE(Quote().starts.empty());
    ASSERT_EQ(GetProgramStartRecords().size(), c.tries);
    if (c.tries != 0) {
      EXPECT_EQ(GetProgramStartRecords()[0].call, "WinExec");
      EXPECT_EQ(GetProgramStartRecords()[0].argv, (std::vector<std::string>{kQuoteProgram, "PRICES"}));
      EXPECT_LT(GetProgramStartRecords()[0].result, 33u);
    }
    ASSERT_EQ(static_cast<int>(GetMessageBoxRecords().size()), c.boxes);
    if (!c.listed || !c.registered) {
      EXPECT_EQ(GetMessageBoxRecords().back().text, LoadUiString(IDS_LINK_NO_SERVER));
    }
    EXPECT_EQ(GetLinkTopicFlags(Links(), LinkIndex{0, 0, 0}), LINK_TRIED);
    EXPECT_EQ(GetCellValueView(1, 1).result, RESULT_ERROR);
    WriteProfileString("embedding", "QUOTE", nullptr);
    ASSERT_EQ(SetCellValue(1, 1, VALUE_EMPTY, nullptr), 1);
    EXPECT_EQ(Links()->usedCount, 0);
  }
}

// Data blocks the client cannot take are answered negatively and left to the server, which frees
// them; the item keeps its value.
TEST_F(LinksTest, RefusedDataIsAnsweredNegativelyAndStaysTheServers) {
  ListQuote();
  TypeLink("=LINK:QUOTE|PRICES|LAST[2][2]{ENTER}", {IDYES});
  ASSERT_EQ(Number(1, 1), 4.5);
  ResetConverterStateForTests();  // CF_TEXT can no longer be imported
  struct Case {
    const char* what;
    std::string data;
    WORD format;
    bool taken;
  };
  const WORD braxelTable = static_cast<WORD>(lifecycle.cfBraxelTable);
  const Case cases[] = {
      {"CF_TEXT without a converter", "7\t8\r\n", 1, false},
      {"more than 64000 bytes", std::string(64001, 'x'), braxelTable, false},
      {"an unknown format", "x", 0xC3FF, false},
  };
  int freed = Quote().blocksFreed;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Quote().dataFormat = c.format;
    Quote().ackStatus.clear();
    ASSERT_TRUE(SendQuote("LAST", c.data));
    Pump();
    EXPECT_EQ(Quote().ackStatus, std::vector<WORD>{0});
    EXPECT_EQ(Quote().blocksFreed, ++freed) << "the server freed it: the client had not";
    EXPECT_EQ(Number(1, 1), 4.5);
    EXPECT_EQ(GetLinkItemFlags(Links(), LinkIndex{0, 0, 0}) & LINKITEM_HAS_DATA, LINKITEM_HAS_DATA);
  }
  // A block shorter than its header and an item nobody asked for are refused too.
  HGLOBAL tiny = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 3);
  SendMessage(tableWindow, WM_DDE_DATA, Quote().window, PackDdeLParam(tiny, GlobalAddAtom("LAST")));
  HGLOBAL other = MakeDdeBlock(DDE_FACKREQ | DDE_FRELEASE, braxelTable, "x", 1);
  SendMessage(tableWindow, WM_DDE_DATA, Quote().window, PackDdeLParam(other, GlobalAddAtom("OPEN")));
  Pump();
  EXPECT_NE(GlobalSize(tiny), 0u);
  EXPECT_NE(GlobalSize(other), 0u);
  GlobalFree(tiny);
  GlobalFree(other);
}

TEST_F(LinksTest, AServerThatEndsTheConversationIsNotStartedAgain) {
  ListQuote();
  TypeLink("=LINK:QUOTE|PRICES|LAST{ENTER}", {IDYES});
  ASSERT_EQ(Number(1, 1), 1.5);
  TerminateQuote();
  Pump();
  const LinkIndex link{0, 0, 0};
  EXPECT_EQ(GetLinkTopicFlags(Links(), link), LINK_TERMINATED);
  EXPECT_EQ(GetLinkItemFlags(Links(), link), LINKITEM_HAS_DATA);
  const std::size_t heard = Quote().received.size();
  table->linksNeedUpdate = 1;
  SendMessage(tableWindow, TWM_UPDATE_LINKS, 1, 0);
  Pump();
  EXPECT_EQ(Quote().received.size(), heard);
  EXPECT_EQ(Quote().starts.size(), 1u);
  EXPECT_EQ(Number(1, 1), 1.5) << "the last value stays";
}

TEST_F(LinksTest, TwoFormulasShareOneItemAndTheLastOneEndsItsAdviseAndConversation) {
  ListQuote();
  TypeLink("=LINK:QUOTE|PRICES|LAST{ENTER}", {IDYES});
  Play("=LINK:QUOTE|PRICES|LAST[2]{ENTER}");
  const LinkIndex link{0, 0, 0};
  EXPECT_EQ(GetLinkReferences(Links(), link), 2);
  EXPECT_EQ(Count(WM_DDE_ADVISE), 1);
  EXPECT_EQ(Number(1, 2), 3.5);
  ASSERT_EQ(SetCellValue(1, 1, VALUE_EMPTY, nullptr), 1);
  EXPECT_EQ(GetLinkReferences(Links(), link), 1);
  EXPECT_EQ(Count(WM_DDE_UNADVISE), 0);
  ScriptCall([](void*) { ASSERT_EQ(SetCellValue(1, 2, VALUE_EMPTY, nullptr), 1); }, nullptr);
  ScriptPressButton(messages.caption, IDOK);  // the warning that the link's value goes
  Pump();
  EXPECT_EQ(Count(WM_DDE_UNADVISE), 1);
  EXPECT_EQ(Count(WM_DDE_TERMINATE), 1);
  EXPECT_EQ(Links()->usedCount, 0);
  ASSERT_FALSE(GetMessageBoxRecords().empty());
  EXPECT_NE(GetMessageBoxRecords().back().text.find("QUOTE|PRICES|LAST"), std::string::npos);
}

// Undoing the entry of a link formula takes the formula away and with it the link's last
// reference: the link ends without the question that a person's own clearing would ask.
TEST_F(LinksTest, UndoingTheEntryOfALinkEndsItWithoutTheQuestion) {
  ListQuote();
  TypeLink("=LINK:QUOTE|PRICES|LAST{ENTER}", {IDYES});
  ASSERT_EQ(Count(WM_DDE_ADVISE), 1);
  ASSERT_EQ(table->undoState.undoKind, UNDO_ENTRY);
  const std::size_t boxes = GetMessageBoxRecords().size();
  ASSERT_EQ(UndoLastStep(table->gridWindow), 1);
  Pump();
  EXPECT_EQ(GetMessageBoxRecords().size(), boxes) << "no question while the step is restored";
  EXPECT_EQ(GetValueKind(1, 1), VALUE_EMPTY);
  EXPECT_EQ(Count(WM_DDE_UNADVISE), 1);
  EXPECT_EQ(Links()->usedCount, 0);
}

// Paste Link of another program's 3 x 2 block: each cell links to the data's value at its own
// row and column offset, so the linked cells show the block as it was copied, not transposed.
TEST_F(LinksTest, PasteLinkOfAForeignBlockShowsItInItsOwnShape) {
  ListQuote();
  const char grid[] = "1\t2\t3\r\n4\t5\t6\r\n";
  Quote().items["GRID"] = grid;
  const char link[] = "QUOTE\0PRICES\0GRID\0";
  ASSERT_TRUE(OpenClipboard(frame));
  EmptyClipboard();
  for (const auto& [format, bytes, size] :
       {std::tuple{lifecycle.cfLink, static_cast<const char*>(link), sizeof link},
        std::tuple{UINT{CF_TEXT}, static_cast<const char*>(grid), sizeof grid}}) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(size));
    std::memcpy(GlobalLock(block), bytes, size);
    GlobalUnlock(block);
    SetClipboardData(format, block);
  }
  CloseClipboard();
  table->selection = CellRange{3, 3, 3, 3};
  table->cursorColumn = table->cursorRow = 3;
  CellRange linked{};
  ASSERT_EQ(PasteLink(&linked), 1);
  EXPECT_EQ(linked, (CellRange{3, 3, 5, 4}));
  // Foreign link data: whether to update the links, then whether to start the server.
  ScriptPressButton(messages.caption, IDYES);
  ScriptPressButton(messages.caption, IDYES);
  Pump();
  ASSERT_EQ(Quote().starts.size(), 1u);
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 3; ++column) {
      EXPECT_EQ(Number(3 + column, 3 + row), 1 + column + 3 * row) << "column " << column << " row " << row;
    }
  }
}

TEST_F(LinksTest, ATableSavedWithItsLinksReadsBackWithTheirValuesAndNoTraffic) {
  ListQuote();
  TypeLink("=LINK:QUOTE|PRICES|LAST[2][2]{ENTER}", {IDYES});
  DWORD block = 0;
  WORD success = 0;
  ASSERT_EQ(BRAXELSAVESPREADSHEET(tableWindow, &block, &success, 0), 1);
  const std::size_t heard = Quote().received.size();
  ResetMessageBoxRecords();
  // Into a second table: the first one's conversation goes on. The load asks whether to update
  // the links: not now.
  struct Load {
    HWND window;
    HGLOBAL block;
  } load{BRAXELLOADFILE(0, 0, 1), static_cast<HGLOBAL>(block)};
  const HWND second = load.window;
  ASSERT_NE(second, 0);
  ScriptCall([](void* context) {
    const auto* l = static_cast<const Load*>(context);
    EXPECT_EQ(BRAXELLOADSPREADSHEET(l->window, 0, 0, l->block), 1);
  }, &load);
  ScriptPressButton(messages.caption, IDNO);
  Pump();
  SelectTable(second);
  TableRecord* const first = table;
  table = tables.currentTable;
  EXPECT_EQ(Quote().received.size(), heard) << "no traffic";
  ASSERT_EQ(GetMessageBoxRecords().size(), 1u);
  EXPECT_EQ(GetMessageBoxRecords()[0].text, LoadUiString(IDS_LINK_UPDATE));
  EXPECT_EQ(GetMessageBoxRecords()[0].answer, IDNO);
  const LinkIndex link{0, 0, 0};
  EXPECT_EQ(GetLinkReferences(Links(), link), 1);
  EXPECT_EQ(GetLinkItemFlags(Links(), link), LINKITEM_HAS_DATA);
  RecalcTable();
  EXPECT_EQ(Number(1, 1), 4.5) << "the saved value";
  // A later update with Yes advises the link again.
  table->linksNeedUpdate = 1;
  ScriptCall([](void* window) { SendMessage(*static_cast<const HWND*>(window), TWM_UPDATE_LINKS, 0, 0); },
             const_cast<HWND*>(&second));
  ScriptPressButton(messages.caption, IDYES);
  Pump();
  ASSERT_EQ(GetMessageBoxRecords().size(), 2u);
  EXPECT_GT(Quote().received.size(), heard);
  EXPECT_EQ(GetLinkItemFlags(Links(), link), LINKITEM_ADVISED | LINKITEM_HAS_DATA);
  DestroyWindow(second);
  table = first;
  GlobalFree(static_cast<HGLOBAL>(block));
}

TEST_F(LinksTest, AServerThatNeverAnswersTheAdviseLetsTheWaitEndAt5000Ms) {
  ListQuote();
  Quote().answerAdvise = false;
  const DWORD start = GetTickCount();
  TypeLink("=LINK:QUOTE|PRICES|LAST{ENTER}", {IDYES});
  EXPECT_GE(GetTickCount() - start, DDE_WAIT_MS);
  EXPECT_LT(GetTickCount() - start, DDE_WAIT_MS + 1000);
  EXPECT_EQ(GetLinkItemFlags(Links(), LinkIndex{0, 0, 0}), 0) << "not advised, no data";
  EXPECT_EQ(GetCellValueView(1, 1).result, RESULT_ERROR);
  EXPECT_FALSE(ddeLinkState.ddeWaitInProgress);
}

// A server window of the module's own instance is addressed by SendMessage and never waited for;
// its data starts the refresh timer, whose tick (700 ms later) recalculates.
TEST_F(LinksTest, AnOwnInstanceServerIsSentToAndItsDataRecalculatesAtTheRefreshTimer) {
  ASSERT_NE(MakeQuoteWindow(lifecycle.moduleInstance), 0);
  EXPECT_EQ(GetWindowTask(Quote().window), 0);
  TypeLink("=LINK:QUOTE|PRICES|LAST[2]{ENTER}", {});
  EXPECT_TRUE(GetMessageBoxRecords().empty()) << "it answered: nothing to start";
  EXPECT_EQ(GetLinkItemFlags(Links(), LinkIndex{0, 0, 0}), LINKITEM_ADVISED) << "no request follows";
  EXPECT_EQ(Count(WM_DDE_REQUEST), 0);
  const DWORD sent = GetTickCount();
  ASSERT_TRUE(SendQuote("LAST", "5\r\n6\r\n"));
  // The host's loop runs until the refresh timer has come.
  Pump();
  EXPECT_NE(GetWindowWord(tableWindow, TWW_FLAGS) & REFRESH_PENDING, 0);
  MSG message{};
  while ((GetWindowWord(tableWindow, TWW_FLAGS) & REFRESH_PENDING) != 0 && GetMessage(&message, 0, 0, 0)) {
    TranslateMessage(&message);
    DispatchMessage(&message);
  }
  Pump();
  EXPECT_EQ(Number(1, 1), 6.0);
  EXPECT_GE(GetTickCount() - sent, LINK_REFRESH_MS);
  EXPECT_TRUE(Quote().ackStatus.empty()) << "no acknowledgement to an own-instance server";
  EXPECT_EQ(GetWindowWord(tableWindow, TWW_FLAGS) & REFRESH_PENDING, 0);
  DestroyWindow(Quote().window);
}

}  // namespace
