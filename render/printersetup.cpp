// The printer setup dialog.
#include "render/printersetup.h"

#include <cstring>

#include "core/lifecycle.h"
#include "core/messages.h"
#include "platform/host/dialogs.h"
#include "platform/suite/suite.h"
#include "platform/windows.h"
#include "render/printing.h"

namespace {

// Lets the user choose the default printer from those in the Windows profile and open its driver's
// options. The list is built from the "devices" section as text entries of name, separator and
// port, and a choice is taken apart again from that text, so both directions must use the same
// separator. OK writes the choice back to the profile and announces it, and the caller learns from
// the result whether to lay out its pages again.
constexpr char kHelpProperty[] = "QMXHelpID";
constexpr WORD kSetupHelpId = 2504;
// Holds the names of all the printers together; GetProfileString cuts a longer list short and
// still ends it properly.
constexpr int kDeviceListSize = 300;
constexpr WORD IDS_NO_MEMORY = 4021;

const char* Separator() {
  const char* text = GetSuiteString(IDS_PRINTER_SEPARATOR);
  return text != nullptr && text[0] != '\0' ? text : " on ";
}

// Adds "<name><separator><port>" when it fits an entry.
void AddEntry(HWND list, const char* name, const char* port) {
  char entry[PRINTER_ENTRY_SIZE];
  const std::size_t length = std::strlen(name) + std::strlen(Separator()) + std::strlen(port);
  // The length leaves out the terminator, so an exact fit is refused too. wsprintf knows no buffer
  // size, which is why the test comes first.
  if (length >= sizeof entry) return;
  wsprintf(entry, "%s%s%s", name, Separator(), port);
  SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
}

}  // namespace

// False means only that there was no memory; an empty list still counts as success.
bool FillPrinterList(HWND dialog) {
  const HWND list = GetDlgItem(dialog, IDC_PRINTER_LIST);
  const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, kDeviceListSize);
  if (block == 0) return false;
  char* names = static_cast<char*>(GlobalLock(block));
  if (names == nullptr) {
    GlobalFree(block);
    return false;
  }
  // A null key asks for all key names, each ending in a zero, with one more zero after the last;
  // the loop stops at that empty name.
  GetProfileString("devices", nullptr, "", names, kDeviceListSize);
  for (const char* name = names; *name != '\0'; name += std::strlen(name) + 1) {
    char value[PRINTER_ENTRY_SIZE];
    GetProfileString("devices", name, "", value, sizeof value);
    char* cursor = std::strchr(value, ',');  // the driver comes first
    // Each port gets its own entry: "DRV,LPT1:,LPT2:" adds the printer twice, once for each port.
    while (cursor != nullptr) {
      char* port = cursor + 1;
      cursor = std::strchr(port, ',');
      if (cursor != nullptr) *cursor = '\0';
      while (*port == ' ') ++port;
      if (*port != '\0') AddEntry(list, name, port);
    }
  }
  GlobalUnlock(block);
  GlobalFree(block);
  char device[DEVICE_STRING_SIZE];
  // This value has the form name,driver,port, so the port follows the second comma. With fewer
  // commas no entry is preselected.
  GetProfileString("windows", "device", "", device, sizeof device);
  char* first = std::strchr(device, ',');
  char* second = first != nullptr ? std::strchr(first + 1, ',') : nullptr;
  if (first != nullptr && second != nullptr) {
    *first = '\0';
    char entry[PRINTER_ENTRY_SIZE * 2];
    wsprintf(entry, "%s%s%s", device, Separator(), second + 1);
    const LRESULT found = SendMessage(list, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(entry));
    if (found >= 0) SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(found), 0);
  }
  return true;
}

// The three buffers must hold PRINTER_ENTRY_SIZE characters each. They count only on true, as
// device and port may be filled before a later test fails.
bool GetChosenPrinter(HWND dialog, char* device, char* port, char* driver) {
  const HWND list = GetDlgItem(dialog, IDC_PRINTER_LIST);
  const LRESULT selected = SendMessage(list, LB_GETCURSEL, 0, 0);
  if (selected < 0) return false;
  // The length first: an entry that the buffer cannot hold is refused, never overrun.
  char entry[PRINTER_ENTRY_SIZE];
  const LRESULT length = SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(selected), 0);
  if (length < 0 || length >= static_cast<LRESULT>(sizeof entry)) return false;
  SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(entry));
  // Searched from the right because printer names can contain blanks. With " on ", "Laser on
  // LPT1:" has its last blank at 8, and the name ends at 8 + 1 - 4 = 5.
  char* blank = std::strrchr(entry, ' ');
  const std::size_t separator = std::strlen(Separator());
  // Without this test the subtraction below could drop under zero and, being unsigned, index far
  // outside the entry.
  if (blank == nullptr || static_cast<std::size_t>(blank - entry) + 1 < separator) return false;
  lstrcpyn(port, blank + 1, PRINTER_ENTRY_SIZE);
  entry[static_cast<std::size_t>(blank - entry) + 1 - separator] = '\0';
  lstrcpyn(device, entry, PRINTER_ENTRY_SIZE);
  char value[PRINTER_ENTRY_SIZE];
  if (GetProfileString("devices", device, "", value, sizeof value) == 0) return false;
  if (char* comma = std::strchr(value, ','); comma != nullptr) *comma = '\0';
  char file[128];
  OFSTRUCT info{};
  // OF_EXIST only tests that the driver file is there and leaves no file open.
  if (!DriverFileName(value, file, sizeof file) || OpenFile(file, &info, OF_EXIST) == HFILE_ERROR) return false;
  lstrcpyn(driver, value, PRINTER_ENTRY_SIZE);
  return true;
}

void SetDefaultPrinter(const char* device, const char* port, const char* driver) {
  char text[PRINTER_ENTRY_SIZE * 3 + 4];
  // The profile wants the driver before the port, unlike the order of the parameters.
  wsprintf(text, "%s,%s,%s", device, driver, port);
  WriteProfileString("windows", "device", text);
  // Read again after the write, so the caption shows the new printer; the broadcast then tells
  // other programs to reread the section.
  ReadDefaultPrinter();  // the caption
  SendMessage(HWND_BROADCAST, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>("windows"));
}

BOOL SETUPDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  char device[PRINTER_ENTRY_SIZE], port[PRINTER_ENTRY_SIZE], driver[PRINTER_ENTRY_SIZE];
  switch (message) {
    case WM_INITDIALOG:
      SetProp(dialog, kHelpProperty, kSetupHelpId);
      if (!FillPrinterList(dialog)) {
        ShowMessage(dialog, IDS_NO_MEMORY);
        RemoveProp(dialog, kHelpProperty);
        EndDialog(dialog, 0);
      }
      return FALSE;
    case WM_COMMAND:
      if (wParam == IDOK) {
        // Without a usable choice the dialog beeps and stays open, and the profile is untouched.
        if (!GetChosenPrinter(dialog, device, port, driver)) {
          MessageBeep(0);
          return TRUE;
        }
        SetDefaultPrinter(device, port, driver);
        RemoveProp(dialog, kHelpProperty);
        EndDialog(dialog, 1);
        return TRUE;
      }
      if (wParam == IDCANCEL) {
        RemoveProp(dialog, kHelpProperty);
        EndDialog(dialog, 0);
        return TRUE;
      }
      if (wParam == IDC_PRINTER_OPTIONS) {
        // Opens the options of the selected printer without making it the default; the driver is
        // called only once the choice has been resolved.
        if (!GetChosenPrinter(dialog, device, port, driver) || !CallDriverDeviceMode(dialog, device, driver, port)) {
          MessageBeep(0);
        }
        return TRUE;
      }
      return FALSE;
    default: return FALSE;
  }
}

// True only after OK stored a printer; a Cancel and a failed start both give false.
bool RunPrinterSetup(HWND owner) {
  return DUNZADIALOGBOX(lifecycle.resourceInstance, IDD_PRINTER_SETUP, owner, SETUPDLGPROC) == 1;
}
