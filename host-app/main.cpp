// The stand-in chart application: opens its frame with an MDI client, loads the module's library
// as a host does (LoadLibrary, entries by name), starts it with its parameter block, opens a table,
// fills a few cells through the exports, reads them back, walks them and empties the table again,
// reporting each step on stdout. With a display (DISPLAY set, QMX_HEADLESS not 1) the frame shows
// the empty table, its entry line and headings, and a person types, computes and formats in it
// until the frame is closed; without one the host plays a short session itself (numbers and their
// SUM typed in, formatted with the Number Format dialog, the cursor moved about), checks the sum
// through the exports and writes a PNG of the frame (qmxhost-frame.png beside the program, or the
// path in QMX_SCREENSHOT). Then it closes the table and stops the module. The exit code is 0 when
// every step gave what the host expected.
//
// The host also offers the DDE server "QUOTE" as the program C:\APPS\QUOTE.EXE (listed in the
// default WIN.INI's [embedding], so that the module asks before starting it): topic PRICES, item
// LAST, a column of three prices that move every two seconds, for a person to link to, e.g.
// =LINK:QUOTE|PRICES|LAST[2] typed into a cell. The headless session links a cell so and checks
// that an update of the server reaches it.
//
//   qmxhost [module-path]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/tablemessages.h"
#include "host-app/entries.h"
#include "module/entries.h"
#include "platform/host/quoteserver.h"
#include "platform/ole/regdb.h"
#include "platform/windows.h"

namespace {

constexpr const char* kQuoteProgram = "C:\\APPS\\QUOTE.EXE";
int faults = 0;

void Expect(bool ok, const char* what) {
  std::printf("host: %-52s %s\n", what, ok ? "ok" : "FAILED");
  if (!ok) ++faults;
}

// The module's entries, found by name.
struct Module {
  HINSTANCE library = 0;
  template <class F>
  F* Find(const char* name) const {
    auto* entry = reinterpret_cast<F*>(GetProcAddress(library, name));
    if (entry == nullptr) {
      std::printf("host: the module has no entry %s\n", name);
      ++faults;
    }
    return entry;
  }
};

void PrintCell(std::int16_t row, std::int16_t column, HostCellRecord* record) {
  if (record->type == HOSTCELL_NUMBER) {
    std::printf("host:   cell R%dC%d number %g\n", row, column, record->value.number);
  } else if (record->type == HOSTCELL_TEXT) {
    std::printf("host:   cell R%dC%d text \"%s\"\n", row, column, record->value.text);
  }
}

// Lets the queue run dry (the table windows' posted messages, paints); headless, nothing waits.
void PumpPending() {
  MSG message;
  while (PeekMessage(&message, 0, 0, 0, PM_REMOVE | PM_NOYIELD)) {
    TranslateMessage(&message);
    DispatchMessage(&message);
  }
}

// Lets the queue run dry with the other tasks' messages too (a PeekMessage that finds nothing
// yields to them): what a started server posts, and what the table answers it.
void PumpWithTasks() {
  MSG message;
  for (int quiet = 0; quiet < 2;) {
    if (PeekMessage(&message, 0, 0, 0, PM_REMOVE)) {
      quiet = 0;
      TranslateMessage(&message);
      DispatchMessage(&message);
    } else {
      ++quiet;
    }
  }
}

// Where the headless run writes the frame's picture.
std::string ScreenshotPath() {
  if (const char* path = std::getenv("QMX_SCREENSHOT"); path != nullptr && path[0] != '\0') return path;
  char self[4096] = "";
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string folder = ".";
  if (length > 0) {
    folder.assign(self, static_cast<std::size_t>(length));
    folder = folder.substr(0, folder.find_last_of('/'));
  }
  return folder + "/qmxhost-frame.png";
}

// The host's message loop: the active table's accelerators first, then the usual translation. A
// WM_CLOSE of the frame (from the window manager) ends the loop without being dispatched.
bool RunOneMessage(HWND frame) {
  MSG message;
  if (!GetMessage(&message, 0, 0, 0)) return false;
  if (message.message == WM_CLOSE && message.hwnd == frame) return false;
  if (HostTranslateAccelerators(&message) != 0) return true;
  TranslateMessage(&message);
  DispatchMessage(&message);
  return true;
}

// With a display: the person's turn, until the frame is closed (WM_CLOSE from the window manager
// ends the wait, so that the module is stopped in order).
void RunOnDisplay(HWND frame) {
  std::printf("host: the frame is on the display; type into the table, close the frame to stop\n");
  std::printf("host: the DDE server QUOTE ticks every 2 s: try =LINK:QUOTE|PRICES|LAST[2] in a cell\n");
  std::fflush(stdout);
  while (IsWindow(frame) && HasDisplayConnection()) {
    if (!RunOneMessage(frame)) break;
  }
}

// A host INI file that does not exist yet is made with the converters of the build, each by its
// absolute path (the module loads converters from nowhere else).
void WriteDefaultIni(const char* iniPath) {
  OFSTRUCT info{};
  if (OpenFile(iniPath, &info, OF_EXIST) != HFILE_ERROR) return;
  WritePrivateProfileString("Converters", "Filter00", QMX_TEXT_CONVERTER, iniPath);
#ifdef QMX_XLSX_CONVERTER
  WritePrivateProfileString("Converters", "Filter01", QMX_XLSX_CONVERTER, iniPath);
#endif
}

// The prices of the quote server's item LAST, and what the server sends of them: one per line.
double prices[] = {101.25, 98.5, 47.125};

std::string PriceLines() {
  std::string lines;
  for (const double price : prices) {
    char line[32];
    std::snprintf(line, sizeof line, "%.3f\r\n", price);
    lines += line;
  }
  return lines;
}

// A tick of the server: each price moves by a step of a fixed sequence (up and down by cents), and
// an advised client gets the new column.
void TickQuotes() {
  static const double steps[] = {0.25, -0.5, 0.75, -0.125, 0.375};
  static unsigned tick = 0;
  for (std::size_t i = 0; i < std::size(prices); ++i) prices[i] += steps[(tick + i * 2) % std::size(steps)];
  ++tick;
  SendQuote("LAST", PriceLines());
}

// Registers the server's program and, in a WIN.INI that has none, its [embedding] entry.
void OfferQuoteServer() {
  ResetQuoteServer(kQuoteProgram);
  Quote().items["LAST"] = PriceLines();
  Quote().tick = TickQuotes;
  Quote().tickInterval = 2000;
  char listed[8] = "";
  if (GetProfileString("embedding", "QUOTE", "", listed, sizeof listed) == 0) {
    WriteProfileString("embedding", "QUOTE", (std::string("Quote,Quote,") + kQuoteProgram + ",picture").c_str());
  }
}

// Ends the server's window (and its timer), if it was started.
void StopQuoteServer() {
  if (Quote().window != 0 && IsWindow(Quote().window)) {
    KillTimer(Quote().window, kQuoteTimer);
    DestroyWindow(Quote().window);
  }
  RegisterInProcessProgram(kQuoteProgram, nullptr, nullptr);
}

// Runs the scripted user's actions, then what they left queued.
void PlayScript(HWND frame) {
  while (CountScriptedActions() > 0) {
    if (!RunOneMessage(frame)) break;
  }
  PumpPending();
}

// The linked cell B1 shows the server's second price, before and after a tick.
void ExpectQuoteLink(HWND frame, HWND table, decltype(BRAXELGETCELLRECORD)* getCell, decltype(BRAXELGETCELLASSTRING)* getText) {
  Expect(Quote().starts.size() == 1, "the module started QUOTE after its question");
  HostCellRecord linked{};
  getCell(table, 1, 2, &linked);
  Expect(linked.type == HOSTCELL_NUMBER && linked.value.number == prices[1], "B1 shows the linked price");
  // The server's timer ticks while the person waits (a move of the cursor ends the wait).
  const double before = prices[1];
  ScriptWait(2100);
  ScriptTypeKeys("{DOWN}");
  PlayScript(frame);
  PumpWithTasks();
  getCell(table, 1, 2, &linked);
  Expect(linked.type == HOSTCELL_NUMBER && linked.value.number == prices[1] && prices[1] != before,
         "a tick of the server reached B1");
  char shown[32];
  getText(table, 1, 2, -1, shown, sizeof shown);
  std::printf("host: B1 =LINK:QUOTE|PRICES|LAST[2] shows \"%s\"\n", shown);
}

// Headless: a short session as a person would play it, then the frame's picture.
void PlaySession(HWND frame, HWND table) {
  ScriptTypeKeys("Sales{ENTER}120{ENTER}80.5{ENTER}99.5{ENTER}=sum(a2:a4){ENTER}");
  ScriptTypeKeys("{UP}{SHIFT+UP}{SHIFT+UP}{SHIFT+UP}");
  ScriptChooseCommand("Chart", 1015);  // Number Format
  ScriptTypeKeys("{DOWN}{DOWN}{DOWN}{ENTER}");
  ScriptTypeKeys("{RIGHT}{DOWN}{LEFT}{UP}");
  PlayScript(frame);
  // A live link in B1 to the second price: the module asks before it starts the server.
  SetFocus(table);
  ScriptTypeKeys("{CTRL+HOME}{RIGHT}=LINK:QUOTE|PRICES|LAST[2]{ENTER}");
  ScriptPressButton(nullptr, IDYES);
  PlayScript(frame);
  PumpWithTasks();
  // The dialogs and message boxes of the session left their pixels on the shared screen: the frame
  // and every window in it paint once more before the picture is taken.
  InvalidateRect(frame, nullptr, TRUE);
  EnumChildWindows(
      frame, [](HWND child, LPARAM) -> BOOL { return InvalidateRect(child, nullptr, TRUE), TRUE; }, 0);
  PumpWithTasks();
  RECT rect{};
  GetWindowRect(frame, &rect);
  const std::string path = ScreenshotPath();
  const bool saved = SaveScreenPng(path.c_str(), rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  Expect(saved, "a PNG of the frame");
  if (saved) std::printf("host: the frame's picture is %s\n", path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : QMX_MODULE_PATH;
  const bool onDisplay = ConnectDisplay(nullptr) != FALSE;
  std::printf("host: %s\n", onDisplay ? "on the display" : "headless");
  const HINSTANCE instance = CreateModuleInstance("PLEXGRPH", nullptr);
  // A first WIN.INI names the PDF printer as the default printer (and makes the settings folder,
  // where the host INI goes next).
  char device[8] = "";
  if (GetProfileString("windows", "device", "", device, sizeof device) == 0) {
    WriteProfileString("windows", "device", "PDF,PDF,FILE:");
  }
  OfferQuoteServer();
  // The sample object server, listed in the registration database by the absolute path of its
  // library, so that Insert Object offers its shape.
  if (!MergeRegistrationFile(QMX_SHAPE_SERVER_REG)) std::printf("host: the sample object server is not registered\n");
  WriteDefaultIni(TMGETCHARTINIFILENAME());
  std::printf("host: settings folder %s, host INI %s\n", GetSettingsFolder(), TMGETCHARTINIFILENAME());
  const HWND frame = CreateHostFrame(instance, "Chart");
  Expect(frame != 0, "frame window with its MDI client");
  if (frame == 0) return 1;

  Module module;
  module.library = LoadLibrary(path);
  if (module.library < HINSTANCE_ERROR) {
    std::fprintf(stderr, "host: cannot load the module %s\n", path);
    return 1;
  }
  std::printf("host: loaded the module %s\n", path);
  int found = 0;
  for (const char* name : HOST_MODULE_ENTRIES) found += GetProcAddress(module.library, name) != nullptr ? 1 : 0;
  std::printf("host: %d of %zu entries present\n", found, std::size(HOST_MODULE_ENTRIES));
  if (found != static_cast<int>(std::size(HOST_MODULE_ENTRIES))) return 1;

  auto* libMain = module.Find<decltype(LIBMAIN)>("LIBMAIN");
  auto* wep = module.Find<decltype(WEP)>("WEP");
  auto* initialize = module.Find<decltype(BRAXELINITIALIZEDLL)>("BRAXELINITIALIZEDLL");
  auto* freeDll = module.Find<decltype(BRAXELFREEDLL)>("BRAXELFREEDLL");
  auto* loadFile = module.Find<decltype(BRAXELLOADFILE)>("BRAXELLOADFILE");
  auto* setString = module.Find<decltype(BRAXELSETSTRING)>("BRAXELSETSTRING");
  auto* setNumeric = module.Find<decltype(BRAXELSETNUMERIC)>("BRAXELSETNUMERIC");
  auto* getCell = module.Find<decltype(BRAXELGETCELLRECORD)>("BRAXELGETCELLRECORD");
  auto* getText = module.Find<decltype(BRAXELGETCELLASSTRING)>("BRAXELGETCELLASSTRING");
  auto* tableSize = module.Find<decltype(BRAXELGETTABLESIZE)>("BRAXELGETTABLESIZE");
  auto* eachCell = module.Find<decltype(BRAXELDOEACHCELL)>("BRAXELDOEACHCELL");
  auto* dispose = module.Find<decltype(BRAXELDISPOSESPREADSHEET)>("BRAXELDISPOSESPREADSHEET");
  auto* clean = module.Find<decltype(BRAXELCLEANSPREADSHEET)>("BRAXELCLEANSPREADSHEET");

  Expect(libMain(module.library, 0, 0, "") == 1, "LIBMAIN");
  HostParameterBlock block{};
  FillHostParameterBlock(&block, instance);
  if (initialize(&block) != 1) {
    Expect(false, "BRAXELINITIALIZEDLL");
    FreeLibrary(module.library);
    DestroyHostFrame();
    return 1;
  }
  Expect(true, "BRAXELINITIALIZEDLL");

  const HWND table = loadFile(0, 0, 1);
  Expect(table != 0, "BRAXELLOADFILE opened a table window");
  // The host shows the module's tool bars in its frame once a table is there.
  SendMessage(frame, TWM_FRAME_SHOW_TOOLBARS, 1, 0);
  char title[64] = "";
  GetWindowText(table, title, sizeof title);
  std::printf("host: the table window \"%s\" is active: %s\n", title,
              GetActivationCount() > 0 && GetActivation(GetActivationCount() - 1).tableWindow == table ? "yes" : "no");

  const char* names[] = {"Region", "North", "South", "East"};
  const double sales[] = {0, 1250.5, 980, 1430.25};
  setString(table, 1, 1, names[0], 0, 0);
  setString(table, 1, 2, "Sales", 0, 0);
  for (std::int16_t row = 2; row <= 4; ++row) {
    setString(table, row, 1, names[row - 1], 0, 0);
    setNumeric(table, row, 2, sales[row - 1], 254, 0);
  }
  std::printf("host: wrote 8 cells\n");
  PumpPending();

  bool same = true;
  for (std::int16_t row = 2; row <= 4; ++row) {
    HostCellRecord text{}, number{};
    getCell(table, row, 1, &text);
    same = same && text.type == HOSTCELL_TEXT && std::strcmp(text.value.text, names[row - 1]) == 0;
    getCell(table, row, 2, &number);
    same = same && number.type == HOSTCELL_NUMBER && number.value.number == sales[row - 1];
  }
  Expect(same, "BRAXELGETCELLRECORD gives back what was written");
  char shown[32];
  getText(table, 4, 2, -1, shown, sizeof shown);
  std::printf("host: R4C2 shows \"%s\"\n", shown);
  std::int16_t rows = 0, columns = 0;
  tableSize(table, &rows, &columns);
  Expect(rows == 4 && columns == 2, "BRAXELGETTABLESIZE is 4 rows by 2 columns");
  std::printf("host: the cells, walked by BRAXELDOEACHCELL:\n");
  eachCell(table, 1, 1, rows, columns, PrintCell);

  // A menu command of the frame, offered to the module's hook.
  SendMessage(frame, WM_COMMAND, 1009, 0);
  Expect(GetLastFrameHookResult() == 1, "the frame hook took a table command");

  // The empty table, filling the frame, for the person or the session.
  Expect(clean(table) == 1, "BRAXELCLEANSPREADSHEET emptied the table");
  RECT area{};
  GetClientRect(GetHostMdiClient(), &area);
  MoveWindow(table, 0, 0, area.right, area.bottom, TRUE);
  SetFocus(table);
  PumpPending();
  if (onDisplay) {
    RunOnDisplay(frame);
  } else {
    PlaySession(frame, table);
    HostCellRecord sum{};
    getCell(table, 5, 1, &sum);
    Expect(sum.type == HOSTCELL_NUMBER && sum.value.number == 300, "the typed SUM gives 300");
    getText(table, 5, 1, -1, shown, sizeof shown);
    std::printf("host: A5 shows \"%s\"\n", shown);
    ExpectQuoteLink(frame, table, getCell, getText);
  }
  if (!IsWindow(table)) {
    Expect(false, "the table window lived until the end");
    return 1;
  }

  dispose(table);
  PumpPending();
  Expect(!IsWindow(table), "BRAXELDISPOSESPREADSHEET closed the table");
  RemoveFrameHook();
  StopQuoteServer();
  freeDll();
  wep(0);
  Expect(CountLiveTagManagers() == 0, "no tag manager left");
  FreeLibrary(module.library);
  DestroyHostFrame();
  std::printf("host: %s\n", faults == 0 ? "module stopped cleanly" : "there were faults");
  return faults == 0 ? 0 : 1;
}
