// QMXOLE50: the OLE user-interface library (see oleui.h).
#include "platform/suite/oleui.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/kernel/memory.h"
#include "platform/ole/dataInt.h"
#include "platform/ole/oleInt.h"
#include "platform/ole/regdb.h"
#include "platform/user/atom.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/menu.h"
#include "platform/user/messages.h"
#include "platform/user/text.h"
#include "platform/user/windc.h"
#include "platform/user/window.h"

namespace {

// Runs three modal OLE dialogs (Paste Special, Insert Object, Links) and supplies helpers for
// icons, verb menus, selection drawing, unit conversion, object descriptors, cached aspects and
// monikers. Each dialog entry checks the caller's record, gathers the choices into a state struct
// on its stack, builds a template and passes both to RunOleDialog. The dialog procedure finds that
// state through CommandState; on OK, Paste Special and Insert Object write the choice into the
// caller's record, while Links acts on its container at once. The start count and the table of
// dialog states are shared without a lock.
int uiStarts = 0;

// Pixels per logical inch of a DC (0: the screen).
int PixelsPerInch(HDC dc, int index) {
  if (dc != 0) return GetDeviceCaps(dc, index);
  HDC screen = GetDC(0);
  int value = GetDeviceCaps(screen, index);
  ReleaseDC(0, screen);
  return value;
}

// Multiplies in 64 bits so the product cannot overflow an int, then adds half the divisor with the
// product's sign, which rounds halves away from zero. 1000 HIMETRIC at 96 pixels per inch is
// (96000 + 1270) / 2540 = 38, and -1000 gives -38. The divisor must be positive.
int Scale(int value, int numerator, int denominator) {
  long long product = static_cast<long long>(value) * numerator;
  long long half = denominator / 2;
  return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

// Takes ownership of a string that an OLE call allocated: it is copied and freed here, so the
// pointer must not be used afterwards. Null gives an empty string.
std::string TaskText(char* text) {
  std::string copy = text != nullptr ? text : "";
  CoTaskMemFree(text);
  return copy;
}

// Device rectangle of a logical one.
RECT DeviceRect(HDC dc, const RECT& rect) {
  POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
  LPtoDP(dc, corners, 2);
  // Mapping modes whose y axis points up swap top and bottom, so the corners are sorted to give a
  // rectangle with left <= right and top <= bottom.
  RECT device{std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y),
              std::max(corners[0].x, corners[1].x), std::max(corners[0].y, corners[1].y)};
  return device;
}

// Runs `draw` on the DC in device units.
template <class Draw>
void InDeviceUnits(HDC dc, Draw draw) {
  // The mapping mode and origins are part of the saved state, so RestoreDC brings the caller's
  // mapping back. Coordinates used inside `draw` must have been converted beforehand, as
  // DeviceRect does, because the old mapping is not in force there.
  int saved = SaveDC(dc);
  SetMapMode(dc, MM_TEXT);
  SetWindowOrg(dc, 0, 0);
  SetViewportOrg(dc, 0, 0);
  draw();
  RestoreDC(dc, saved);
}

// Replaces the first "%s" only and interprets no other percent sign, so caller text never acts as
// a printf format. "%s Object" with "Picture" gives "Picture Object"; a pattern without "%s" comes
// back unchanged.
std::string Substitute(const char* pattern, const std::string& value) {
  std::string text = pattern != nullptr ? pattern : "";
  std::size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

// The full user type a data object's "Object Descriptor" names, or "".
std::string DescriptorUserType(IDataObject* data, std::string* source = nullptr) {
  STGMEDIUM medium{};
  // Registering the same name again returns the same format number, so it need not be kept between
  // calls.
  HGLOBAL block = OleStdGetData(data, static_cast<CLIPFORMAT>(RegisterClipboardFormat("Object Descriptor")), nullptr,
                                DVASPECT_CONTENT, &medium);
  if (block == 0) return "";
  std::string type;
  DWORD size = GlobalSize(block);
  const auto* bytes = static_cast<const BYTE*>(GlobalLock(block));
  // A block too small for the fixed part holds no usable offsets and leaves the type empty.
  if (bytes != nullptr && size >= sizeof(OBJECTDESCRIPTOR)) {
    OBJECTDESCRIPTOR descriptor{};
    std::memcpy(&descriptor, bytes, sizeof descriptor);
    // Offsets count from the start of the block, and 0 means the string is absent. The length is
    // bounded by the end of the block, so a string without a closing zero is not read past it.
    auto take = [&](DWORD offset) {
      if (offset == 0 || offset >= size) return std::string();
      return std::string(reinterpret_cast<const char*>(bytes + offset), strnlen(reinterpret_cast<const char*>(bytes + offset), size - offset));
    };
    type = take(descriptor.dwFullUserTypeName);
    if (source != nullptr) *source = take(descriptor.dwSrcOfCopy);
  }
  // The handle belongs to the medium, so it is unlocked first and then freed through the medium;
  // the strings were copied before.
  GlobalUnlock(block);
  ReleaseStgMedium(&medium);
  return type;
}

// Draws a placeholder icon, a box with the label below it, in a 64 by 64 logical window and wraps
// it in a METAFILEPICT block. Returns 0 on failure. The result owns the metafile inside it, so
// freeing needs OleUIMetafilePictIconFree rather than GlobalFree alone.
HGLOBAL IconPicture(const std::string& label) {
  HDC dc = CreateMetaFile(nullptr);
  if (dc == 0) return 0;
  SetWindowOrg(dc, 0, 0);
  SetWindowExt(dc, 64, 64);
  Rectangle(dc, 16, 4, 48, 36);
  TextOut(dc, 2, 44, label.c_str(), static_cast<int>(label.size()));
  HMETAFILE metafile = CloseMetaFile(dc);
  HGLOBAL block = metafile != 0 ? GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, sizeof(METAFILEPICT)) : 0;
  if (block == 0) {
    // Without a block nothing would own the metafile, so it is deleted here.
    if (metafile != 0) DeleteMetaFile(metafile);
    return 0;
  }
  *static_cast<METAFILEPICT*>(GlobalLock(block)) = METAFILEPICT{MM_ANISOTROPIC, 846, 846, metafile};
  GlobalUnlock(block);
  return block;
}

using Item = DialogItemTemplate;
// Positions and sizes are in dialog units and are narrowed to 16 bits, so they must fit that
// range.
Item MakeItem(WORD id, const char* className, const char* text, DWORD style, int x, int y, int cx, int cy) {
  return Item{id, className, text, style, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
              static_cast<std::int16_t>(cx), static_cast<std::int16_t>(cy), false};
}

// A dialog of this file: a captioned popup placed by the dialog manager, `caption` or the
// dialog's own title when the caller gives none.
DialogTemplate OleDialog(const char* caption, const char* title, int cx, int cy, std::vector<Item> items) {
  DialogTemplate made;
  made.caption = caption != nullptr ? caption : title;
  made.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  made.x = -1;
  made.y = 0;
  made.cx = static_cast<std::int16_t>(cx);
  made.cy = static_cast<std::int16_t>(cy);
  made.helpId = 0;
  made.items = std::move(items);
  return made;
}

std::string ListText(HWND dialog, int id, int index) {
  char text[512] = {};
  // LB_GETTEXT takes no buffer size, so the length is asked first. A row of 512 characters or
  // more, or an index outside the list, gives an empty string.
  LRESULT length = SendDlgItemMessage(dialog, id, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length < 0 || length >= static_cast<LRESULT>(sizeof text)) return "";
  SendDlgItemMessage(dialog, id, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
  return text;
}

// Negative when no row is selected; callers test for that before using it as an index.
int CurrentSelection(HWND dialog, int id) {
  return static_cast<int>(SendDlgItemMessage(dialog, id, LB_GETCURSEL, 0, 0));
}

// ---- Paste Special ------------------------------------------------------------------------

constexpr WORD kPasteSource = 201;
// This id and the next must stay adjacent: CheckRadioButton clears the whole range between the
// two.
constexpr WORD kPasteRadio = 202;
constexpr WORD kPasteLinkRadio = 203;
constexpr WORD kPasteList = 204;
constexpr WORD kPasteResult = 205;
constexpr WORD kPasteIcon = 206;

// Lives on the stack of OleUIPasteSpecial while the modal dialog runs. Both vectors hold indexes
// into arrPasteEntries, and `link` tells which of them the list box shows now.
struct PasteState {
  OLEUIPASTESPECIAL* record;
  std::string userType;
  std::vector<int> pasteEntries;  // indexes of the entries the data offers for Paste
  std::vector<int> linkEntries;   // ... for Paste Link
  bool link = false;
};

bool EntryAvailable(IDataObject* data, const OLEUIPASTEENTRY& entry) {
  FORMATETC format = entry.fmtetc;
  // Only S_OK counts; S_FALSE is also a success code and would slip through a SUCCEEDED test.
  return data->QueryGetData(&format) == S_OK;
}

// Bit n of the entry's flags stands for arrLinkTypes[n], with the low eight bits in use. Flags of
// 5 ask about types 0 and 2, and one offered type is enough.
bool LinkAvailable(const OLEUIPASTESPECIAL& record, const OLEUIPASTEENTRY& entry) {
  for (int type = 0; type < record.cLinkTypes && type < 8; ++type) {
    if ((entry.dwFlags & (1u << type)) == 0) continue;
    FORMATETC format{static_cast<CLIPFORMAT>(record.arrLinkTypes[type]), nullptr, DVASPECT_CONTENT, -1, TYMED_ISTREAM};
    if (record.lpSrcDataObj->QueryGetData(&format) == S_OK) return true;
  }
  return false;
}

// Row n of the list is element n of the chosen vector. The list box is created without a sorting
// style, and that pairing depends on it.
void FillPasteList(HWND dialog, PasteState& state) {
  SendDlgItemMessage(dialog, kPasteList, LB_RESETCONTENT, 0, 0);
  const std::vector<int>& entries = state.link ? state.linkEntries : state.pasteEntries;
  for (int index : entries) {
    std::string name = Substitute(state.record->arrPasteEntries[index].lpstrFormatName, state.userType);
    SendDlgItemMessage(dialog, kPasteList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  }
  SendDlgItemMessage(dialog, kPasteList, LB_SETCURSEL, 0, 0);
}

// Called after each change of list or selection. With no valid row the result text is cleared and
// the icon box keeps its enabled state.
void ShowPasteResult(HWND dialog, PasteState& state) {
  const std::vector<int>& entries = state.link ? state.linkEntries : state.pasteEntries;
  int selected = CurrentSelection(dialog, kPasteList);
  std::string text;
  if (selected >= 0 && static_cast<std::size_t>(selected) < entries.size()) {
    const OLEUIPASTEENTRY& entry = state.record->arrPasteEntries[entries[static_cast<std::size_t>(selected)]];
    text = Substitute(entry.lpstrResultText, state.userType);
    // The entry must allow an icon and the caller must not have ruled it out for the whole dialog.
    bool icon = (entry.dwFlags & OLEUIPASTE_ENABLEICON) != 0 && (state.record->dwFlags & PSF_DISABLEDISPLAYASICON) == 0;
    EnableWindow(GetDlgItem(dialog, kPasteIcon), icon ? TRUE : FALSE);
  }
  SetDlgItemText(dialog, kPasteResult, text.c_str());
}

}  // namespace

// The dialogs keep their state in the window's list of properties by this pointer table.
namespace {

// Holds one entry for each running dialog, from its WM_INITDIALOG to its WM_DESTROY. The pointers
// are untyped, so a procedure must ask for the same type its entry function passed in.
std::vector<std::pair<HWND, void*>>& DialogStates() {
  static std::vector<std::pair<HWND, void*>> states;
  return states;
}
void* StateOf(HWND dialog) {
  for (auto& [hwnd, state] : DialogStates())
    if (hwnd == dialog) return state;
  return nullptr;
}
// Window handles can be used again, so a leftover entry would give a later dialog a pointer to a
// dead stack frame.
void Forget(HWND dialog) {
  auto& states = DialogStates();
  states.erase(std::remove_if(states.begin(), states.end(), [&](const auto& entry) { return entry.first == dialog; }),
               states.end());
}

// What each dialog procedure of this file does before its commands. WM_INITDIALOG keeps the
// state (lParam) for the dialog, has `setUp` fill the controls and answers TRUE; WM_DESTROY
// forgets the state. Gives the dialog's state for a WM_COMMAND; null for any other message,
// with `answer` set to what the procedure returns for it.
template <class State>
State* CommandState(HWND dialog, UINT message, LPARAM lParam, void (*setUp)(HWND, State&), BOOL& answer) {
  answer = FALSE;
  if (message == WM_INITDIALOG) {
    // Recorded before the controls are filled, because filling them can send commands back to the
    // same procedure, which then needs the state.
    DialogStates().emplace_back(dialog, reinterpret_cast<void*>(lParam));
    setUp(dialog, *reinterpret_cast<State*>(lParam));
    answer = TRUE;
    return nullptr;
  }
  auto* state = static_cast<State*>(StateOf(dialog));
  // Messages that arrive before WM_INITDIALOG or after WM_DESTROY end here with the answer FALSE.
  if (state == nullptr) return nullptr;
  if (message == WM_DESTROY) {
    Forget(dialog);
    return nullptr;
  }
  return message == WM_COMMAND ? state : nullptr;
}

// Runs one of this file's dialogs on `state`: OLEUI_OK when it ended with OK, else OLEUI_CANCEL.
UINT RunOleDialog(const DialogTemplate& made, HWND owner, DLGPROC procedure, void* state) {
  // The call returns only once the dialog has ended, so `state` may live on the caller's stack. A
  // dialog that could not be created gives another value and counts as cancelled.
  int answer = DialogBoxIndirectParam(0, &made, owner, procedure, reinterpret_cast<LPARAM>(state));
  return answer == OLEUI_OK ? OLEUI_OK : OLEUI_CANCEL;
}

void SetUpPaste(HWND dialog, PasteState& state) {
  SetDlgItemText(dialog, kPasteSource,
                 ("Source: " + (state.userType.empty() ? std::string("Unknown") : state.userType)).c_str());
  EnableWindow(GetDlgItem(dialog, kPasteLinkRadio), state.linkEntries.empty() ? FALSE : TRUE);
  // The caller's wish for Paste Link is honoured only when some entry can be linked; otherwise the
  // dialog starts on Paste.
  state.link = (state.record->dwFlags & PSF_SELECTPASTELINK) != 0 && !state.linkEntries.empty();
  CheckRadioButton(dialog, kPasteRadio, kPasteLinkRadio, state.link ? kPasteLinkRadio : kPasteRadio);
  // Disabled first because ShowPasteResult leaves the box alone when the list is empty.
  EnableWindow(GetDlgItem(dialog, kPasteIcon), FALSE);
  FillPasteList(dialog, state);
  ShowPasteResult(dialog, state);
}

// Switching between Paste and Paste Link refills the list from the other vector. The caller's
// output fields are written only under OK, so Cancel leaves the values set by OleUIPasteSpecial.
BOOL PasteSpecialProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  BOOL answer = FALSE;
  PasteState* state = CommandState(dialog, message, lParam, SetUpPaste, answer);
  if (state == nullptr) return answer;
  switch (wParam) {
    case kPasteRadio:
    case kPasteLinkRadio:
      state->link = wParam == kPasteLinkRadio;
      FillPasteList(dialog, *state);
      ShowPasteResult(dialog, *state);
      return TRUE;
    case kPasteList:
      // The control id is all of wParam here; the notification code travels in the high word of
      // lParam.
      if (HIWORD(lParam) == LBN_SELCHANGE) ShowPasteResult(dialog, *state);
      return TRUE;
    case IDOK: {
      const std::vector<int>& entries = state->link ? state->linkEntries : state->pasteEntries;
      int selected = CurrentSelection(dialog, kPasteList);
      // With nothing to choose, OK beeps and keeps the dialog open.
      if (selected < 0 || static_cast<std::size_t>(selected) >= entries.size()) {
        MessageBeep(0);
        return TRUE;
      }
      OLEUIPASTESPECIAL& record = *state->record;
      // The row is translated back to the caller's own entry index. If the data offers entries 0
      // and 3, the second row gives 3.
      record.nSelectedIndex = entries[static_cast<std::size_t>(selected)];
      record.fLink = state->link ? TRUE : FALSE;
      // The selection flags came in as wishes and go out as results, so the old ones are cleared
      // before the new ones are set.
      record.dwFlags &= ~(PSF_SELECTPASTE | PSF_SELECTPASTELINK | PSF_CHECKDISPLAYASICON);
      record.dwFlags |= state->link ? PSF_SELECTPASTELINK : PSF_SELECTPASTE;
      // A disabled check box can still be checked from an earlier row, so both conditions are
      // needed.
      if (IsWindowEnabled(GetDlgItem(dialog, kPasteIcon)) && IsDlgButtonChecked(dialog, kPasteIcon)) {
        record.dwFlags |= PSF_CHECKDISPLAYASICON;
        record.hMetaPict = IconPicture(state->userType.empty() ? "Object" : state->userType);
      }
      EndDialog(dialog, OLEUI_OK);
      return TRUE;
    }
    case IDCANCEL:
      EndDialog(dialog, OLEUI_CANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

DialogTemplate PasteTemplate(const char* caption) {
  // Each label stands directly before the control it names, since the dialog manager moves a
  // label's mnemonic on to the next control that takes the focus. WS_GROUP on the first radio
  // button and on the list box bounds the radio group.
  return OleDialog(caption, "Paste Special", 260, 120, {
      MakeItem(kPasteSource, "Static", "", SS_LEFT, 6, 6, 200, 8),
      MakeItem(kPasteRadio, "Button", "&Paste", BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, 6, 24, 60, 10),
      MakeItem(kPasteLinkRadio, "Button", "Paste &Link", BS_AUTORADIOBUTTON, 6, 40, 60, 10),
      MakeItem(0xFFFF, "Static", "&As:", SS_LEFT, 72, 18, 30, 8),
      MakeItem(kPasteList, "ListBox", "", LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP | WS_GROUP, 72, 28, 130, 50),
      MakeItem(kPasteIcon, "Button", "&Display As Icon", BS_AUTOCHECKBOX | WS_TABSTOP, 72, 82, 90, 10),
      MakeItem(kPasteResult, "Static", "", SS_LEFT, 6, 98, 200, 16),
      MakeItem(IDOK, "Button", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 208, 6, 46, 14),
      MakeItem(IDCANCEL, "Button", "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 208, 24, 46, 14),
  });
}

// ---- Insert Object --------------------------------------------------------------------------

constexpr WORD kInsertNew = 301;
// Must directly follow kInsertNew: the two ids are the range given to CheckRadioButton.
constexpr WORD kInsertFromFile = 302;
constexpr WORD kInsertList = 303;
constexpr WORD kInsertFile = 304;
constexpr WORD kInsertLink = 305;
constexpr WORD kInsertIcon = 306;

// Row n of the type list is classes[n], so the vector must not change after SetUpInsert has filled
// the list.
struct InsertState {
  OLEUIINSERTOBJECT* record;
  std::vector<std::pair<std::string, CLSID>> classes;  // by user type
};

// The insertable classes of the registration database, without the excluded ones.
std::vector<std::pair<std::string, CLSID>> InsertableClasses(const OLEUIINSERTOBJECT& record) {
  std::vector<std::pair<std::string, CLSID>> classes;
  HKEY key = 0;
  // Without a CLSID key there are no classes, and the dialog still opens with an empty list.
  if (RegOpenKey(HKEY_CLASSES_ROOT, "CLSID", &key) != ERROR_SUCCESS) return classes;
  char name[256];
  for (DWORD index = 0; RegEnumKey(key, index, name, sizeof name) == ERROR_SUCCESS; ++index) {
    std::string insertable;
    std::string path = std::string("CLSID\\") + name;
    // The presence of the Insertable key marks the class; its text is not looked at.
    if (!qmxole::QueryClassesValue(path + "\\Insertable", insertable)) continue;
    CLSID clsid{};
    // Subkeys that are not class ids are passed over.
    if (CLSIDFromString(name, &clsid) != S_OK) continue;
    bool excluded = false;
    for (UINT i = 0; record.lpClsidExclude != nullptr && i < record.cClsidExclude; ++i)
      if (IsEqualCLSID(record.lpClsidExclude[i], clsid)) excluded = true;
    std::string type;
    // The class key's own value is the user type shown in the list, so a class without one is left
    // out.
    if (excluded || !qmxole::QueryClassesValue(path, type) || type.empty()) continue;
    classes.emplace_back(type, clsid);
  }
  RegCloseKey(key);
  // The order is by byte value, so capitals come before small letters. The list box does not sort
  // for itself and shows this order as it is.
  std::sort(classes.begin(), classes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return classes;
}

// Run at setup and at each radio click, so that only the controls of the chosen way respond. OK
// relies on it, because it ignores a checked box that is disabled.
void EnableInsertControls(HWND dialog, const InsertState& state) {
  bool fromFile = IsDlgButtonChecked(dialog, kInsertFromFile) != 0;
  EnableWindow(GetDlgItem(dialog, kInsertList), fromFile ? FALSE : TRUE);
  EnableWindow(GetDlgItem(dialog, kInsertFile), fromFile ? TRUE : FALSE);
  // A link needs a file as its source, so the box works only for Create from File and when the
  // caller permits links.
  EnableWindow(GetDlgItem(dialog, kInsertLink), fromFile && (state.record->dwFlags & IOF_DISABLELINK) == 0 ? TRUE : FALSE);
  EnableWindow(GetDlgItem(dialog, kInsertIcon), (state.record->dwFlags & IOF_DISABLEDISPLAYASICON) == 0 ? TRUE : FALSE);
}

void SetUpInsert(HWND dialog, InsertState& state) {
  for (auto& [type, clsid] : state.classes)
    SendDlgItemMessage(dialog, kInsertList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(type.c_str()));
  SendDlgItemMessage(dialog, kInsertList, LB_SETCURSEL, 0, 0);
  bool fromFile = (state.record->dwFlags & IOF_SELECTCREATEFROMFILE) != 0;
  // The radio choice is made before EnableInsertControls, which reads it back from the buttons.
  CheckRadioButton(dialog, kInsertNew, kInsertFromFile, fromFile ? kInsertFromFile : kInsertNew);
  if (state.record->lpszFile != nullptr) SetDlgItemText(dialog, kInsertFile, state.record->lpszFile);
  CheckDlgButton(dialog, kInsertLink, (state.record->dwFlags & IOF_CHECKLINK) != 0 ? 1 : 0);
  EnableInsertControls(dialog, state);
}

BOOL InsertObjectProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  BOOL answer = FALSE;
  InsertState* state = CommandState(dialog, message, lParam, SetUpInsert, answer);
  if (state == nullptr) return answer;
  switch (wParam) {
    case kInsertNew:
    case kInsertFromFile:
      EnableInsertControls(dialog, *state);
      return TRUE;
    case IDOK: {
      OLEUIINSERTOBJECT& record = *state->record;
      bool fromFile = IsDlgButtonChecked(dialog, kInsertFromFile) != 0;
      // The two disabling flags are not among those cleared; EnableInsertControls still reads them
      // while the dialog is open.
      record.dwFlags &= ~(IOF_SELECTCREATENEW | IOF_SELECTCREATEFROMFILE | IOF_CHECKLINK | IOF_CHECKDISPLAYASICON);
      if (fromFile) {
        char file[256] = {};
        GetDlgItemText(dialog, kInsertFile, file, sizeof file);
        // The file name goes into the caller's buffer, so without a buffer the file choice is
        // refused with a beep, as is an empty name.
        if (file[0] == '\0' || record.lpszFile == nullptr || record.cchFile == 0) {
          MessageBeep(0);
          return TRUE;
        }
        // Room is kept for the closing zero: with cchFile 16 at most 15 characters are copied and
        // a longer name is cut.
        std::size_t length = std::min<std::size_t>(std::strlen(file), record.cchFile - 1u);
        std::memcpy(record.lpszFile, file, length);
        record.lpszFile[length] = '\0';
        record.dwFlags |= IOF_SELECTCREATEFROMFILE;
        if (IsWindowEnabled(GetDlgItem(dialog, kInsertLink)) && IsDlgButtonChecked(dialog, kInsertLink))
          record.dwFlags |= IOF_CHECKLINK;
      } else {
        int selected = CurrentSelection(dialog, kInsertList);
        if (selected < 0 || static_cast<std::size_t>(selected) >= state->classes.size()) {
          MessageBeep(0);
          return TRUE;
        }
        // The class id is written only for Create New; for a file the caller's value stays as it
        // was.
        record.clsid = state->classes[static_cast<std::size_t>(selected)].second;
        record.dwFlags |= IOF_SELECTCREATENEW;
      }
      if (IsWindowEnabled(GetDlgItem(dialog, kInsertIcon)) && IsDlgButtonChecked(dialog, kInsertIcon)) {
        record.dwFlags |= IOF_CHECKDISPLAYASICON;
        // The icon carries the fixed label "Object" for both new objects and files.
        record.hMetaPict = IconPicture("Object");
      }
      EndDialog(dialog, OLEUI_OK);
      return TRUE;
    }
    case IDCANCEL:
      EndDialog(dialog, OLEUI_CANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

DialogTemplate InsertTemplate(const char* caption) {
  // The type list has no sorting style, which keeps its rows in step with InsertState::classes.
  return OleDialog(caption, "Insert Object", 260, 110, {
      MakeItem(kInsertNew, "Button", "Create &New", BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, 6, 8, 70, 10),
      MakeItem(kInsertFromFile, "Button", "Create from &File", BS_AUTORADIOBUTTON, 6, 24, 70, 10),
      MakeItem(0xFFFF, "Static", "Object &Type:", SS_LEFT, 82, 6, 80, 8),
      MakeItem(kInsertList, "ListBox", "", LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP | WS_GROUP, 82, 16, 120, 44),
      MakeItem(0xFFFF, "Static", "F&ile:", SS_LEFT, 82, 64, 30, 8),
      MakeItem(kInsertFile, "Edit", "", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 82, 74, 120, 12),
      MakeItem(kInsertLink, "Button", "&Link", BS_AUTOCHECKBOX | WS_TABSTOP, 82, 90, 40, 10),
      MakeItem(kInsertIcon, "Button", "Display As &Icon", BS_AUTOCHECKBOX | WS_TABSTOP, 130, 90, 80, 10),
      MakeItem(IDOK, "Button", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 208, 6, 46, 14),
      MakeItem(IDCANCEL, "Button", "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 208, 24, 46, 14),
  });
}

// ---- Links ------------------------------------------------------------------------------------

constexpr WORD kLinksList = 401;
constexpr WORD kLinksUpdate = 402;
constexpr WORD kLinksOpen = 403;
constexpr WORD kLinksChange = 404;
constexpr WORD kLinksBreak = 405;
// Automatic and Manual must stay adjacent and in this order, as they form a CheckRadioButton
// range.
constexpr WORD kLinksAutomatic = 406;
constexpr WORD kLinksManual = 407;
constexpr WORD kLinksSource = 408;

// Row n of the list is links[n]. FillLinks rebuilds both together, so an index taken before a
// refill may name another link afterwards.
struct LinksState {
  IOleUILinkContainer* container;
  std::vector<OLEUILINK> links;
};

// Rebuilds the list from the container, then brings the buttons, source text and radio pair in
// line with the selected row. Runs at setup and after commands that can change links, so the
// dialog shows what the container reports rather than what was asked for.
void FillLinks(HWND dialog, LinksState& state, int select) {
  SendDlgItemMessage(dialog, kLinksList, LB_RESETCONTENT, 0, 0);
  state.links.clear();
  // Passing 0 asks for the first link, and a returned 0 ends the walk.
  for (OLEUILINK link = state.container->GetNextLink(0); link != 0; link = state.container->GetNextLink(link)) {
    char* name = nullptr;
    char* full = nullptr;
    char* shortType = nullptr;
    ULONG fileLength = 0;
    BOOL available = FALSE;
    // The out values start as null, so a call that fails without setting them shows empty text and
    // frees nothing.
    state.container->GetLinkSource(link, &name, &fileLength, &full, &shortType, &available, nullptr);
    DWORD options = 0;
    state.container->GetLinkUpdateOptions(link, &options);
    // The columns are separated by tabs; the source is later cut out as the part before the first
    // tab, and the update mode is recognised at the end of the row.
    std::string line = TaskText(name) + "\t" + TaskText(shortType) + "\t" +
                       (options == OLEUPDATE_ONCALL ? "Manual" : "Automatic");
    // Not shown, but still allocated for this caller, so it is taken over and freed.
    TaskText(full);
    SendDlgItemMessage(dialog, kLinksList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    state.links.push_back(link);
    if (state.links.size() > 1000) break;  // a container that never ends its list
  }
  if (!state.links.empty())
    SendDlgItemMessage(dialog, kLinksList, LB_SETCURSEL, static_cast<WPARAM>(std::clamp(select, 0, static_cast<int>(state.links.size()) - 1)), 0);
  BOOL any = state.links.empty() ? FALSE : TRUE;
  for (WORD id : {kLinksUpdate, kLinksOpen, kLinksChange, kLinksBreak, kLinksAutomatic, kLinksManual, kLinksSource})
    EnableWindow(GetDlgItem(dialog, id), any);
  std::string selected = any ? ListText(dialog, kLinksList, CurrentSelection(dialog, kLinksList)) : "";
  SetDlgItemText(dialog, kLinksSource, selected.substr(0, selected.find('\t')).c_str());
  // "Manual" has six letters, so the last six are compared; "Automatic" ends in "omatic" and does
  // not match.
  bool manual = selected.size() >= 6 && selected.compare(selected.size() - 6, 6, "Manual") == 0;
  CheckRadioButton(dialog, kLinksAutomatic, kLinksManual, manual ? kLinksManual : kLinksAutomatic);
}

void SetUpLinks(HWND dialog, LinksState& state) { FillLinks(dialog, state, 0); }

// Every button works on the container at once, and there is no undo: closing merely ends the
// dialog. The selected link is looked up before the command runs, and a link of 0 means that no
// row is selected.
BOOL EditLinksProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  BOOL answer = FALSE;
  LinksState* state = CommandState(dialog, message, lParam, SetUpLinks, answer);
  if (state == nullptr) return answer;
  int selected = CurrentSelection(dialog, kLinksList);
  OLEUILINK link = selected >= 0 && static_cast<std::size_t>(selected) < state->links.size()
                       ? state->links[static_cast<std::size_t>(selected)]
                       : 0;
  switch (wParam) {
    case kLinksList:
      // A new selection only updates the source text and radio pair; refilling here would rebuild
      // the list under the user's click.
      if (HIWORD(lParam) == LBN_SELCHANGE) {
        std::string text = ListText(dialog, kLinksList, selected);
        SetDlgItemText(dialog, kLinksSource, text.substr(0, text.find('\t')).c_str());
        bool manual = text.size() >= 6 && text.compare(text.size() - 6, 6, "Manual") == 0;
        CheckRadioButton(dialog, kLinksAutomatic, kLinksManual, manual ? kLinksManual : kLinksAutomatic);
      }
      return TRUE;
    case kLinksUpdate:
      if (link != 0) state->container->UpdateLink(link, TRUE, FALSE);
      // Refilled because an update can change what the container reports for its links.
      FillLinks(dialog, *state, selected);
      return TRUE;
    case kLinksOpen:
      if (link != 0) state->container->OpenLinkSource(link);
      return TRUE;
    case kLinksChange:
      if (link != 0) {
        char name[256] = {};
        GetDlgItemText(dialog, kLinksSource, name, sizeof name);
        // An exclamation mark ends the file part of the source: "C:\A.XLS!R1C1" has a file length
        // of 8. Without one, the whole text is the file name.
        const char* bang = std::strchr(name, '!');
        ULONG fileLength = static_cast<ULONG>(bang != nullptr ? bang - name : static_cast<std::ptrdiff_t>(std::strlen(name)));
        ULONG eaten = 0;
        if (state->container->SetLinkSource(link, name, fileLength, &eaten, TRUE) != S_OK) MessageBeep(0);
      }
      // Runs after a refusal as well, which puts the container's actual source back in place of
      // the typed one.
      FillLinks(dialog, *state, selected);
      return TRUE;
    case kLinksBreak:
      if (link != 0) state->container->CancelLink(link);
      FillLinks(dialog, *state, selected);
      return TRUE;
    case kLinksAutomatic:
    case kLinksManual:
      if (link != 0)
        state->container->SetLinkUpdateOptions(link, wParam == kLinksManual ? OLEUPDATE_ONCALL : OLEUPDATE_ALWAYS);
      FillLinks(dialog, *state, selected);
      return TRUE;
    case IDOK:
    case IDCANCEL:
      // Changes have already been made, so both ways of closing report OK.
      EndDialog(dialog, OLEUI_OK);
      return TRUE;
    default:
      return FALSE;
  }
}

DialogTemplate LinksTemplate(const char* caption) {
  // The Close button has the id IDCANCEL, so the Escape key and the button take the same path.
  return OleDialog(caption, "Links", 300, 130, {
      MakeItem(0xFFFF, "Static", "&Links:", SS_LEFT, 6, 6, 60, 8),
      MakeItem(kLinksList, "ListBox", "", LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP, 6, 16, 230, 60),
      MakeItem(0xFFFF, "Static", "&Source:", SS_LEFT, 6, 82, 30, 8),
      MakeItem(kLinksSource, "Edit", "", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 40, 80, 196, 12),
      MakeItem(kLinksAutomatic, "Button", "&Automatic", BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, 6, 100, 60, 10),
      MakeItem(kLinksManual, "Button", "&Manual", BS_AUTORADIOBUTTON, 70, 100, 60, 10),
      MakeItem(IDCANCEL, "Button", "Close", BS_DEFPUSHBUTTON | WS_TABSTOP, 244, 6, 50, 14),
      MakeItem(kLinksUpdate, "Button", "&Update Now", BS_PUSHBUTTON | WS_TABSTOP, 244, 24, 50, 14),
      MakeItem(kLinksOpen, "Button", "&Open Source", BS_PUSHBUTTON | WS_TABSTOP, 244, 42, 50, 14),
      MakeItem(kLinksChange, "Button", "&Change Source", BS_PUSHBUTTON | WS_TABSTOP, 244, 60, 50, 14),
      MakeItem(kLinksBreak, "Button", "&Break Link", BS_PUSHBUTTON | WS_TABSTOP, 244, 78, 50, 14),
  });
}

}  // namespace

using namespace qmxole;

// Each call must be matched by one OleUIUninitialize. The dialog entries register the control
// classes themselves, so they also work without this call.
BOOL OleUIInitialize(HINSTANCE) {
  ++uiStarts;
  RegisterControlClasses();
  return TRUE;
}

// TRUE only when the last start is given back: after two starts the first call answers FALSE and
// the second TRUE. A call without a start answers FALSE and leaves the count at zero.
BOOL OleUIUninitialize() {
  if (uiStarts == 0) return FALSE;
  return --uiStarts == 0 ? TRUE : FALSE;
}

UINT OleUIPasteSpecial(OLEUIPASTESPECIAL* record) {
  if (record == nullptr) return OLEUI_ERR_STRUCTURENULL;
  if (record->hWndOwner != 0 && !IsWindow(record->hWndOwner)) return OLEUI_ERR_HWNDOWNERINVALID;
  if (record->lpSrcDataObj == nullptr || (record->cPasteEntries > 0 && record->arrPasteEntries == nullptr))
    return OLEUI_ERR_DATAOBJECTINVALID;
  RegisterControlClasses();
  // The outputs are reset before the dialog, so after Cancel the caller finds index -1, no link
  // and no picture.
  record->nSelectedIndex = -1;
  record->fLink = FALSE;
  record->hMetaPict = 0;
  // The user type is read once from the data object and serves for the source line, the format
  // names and the icon label.
  PasteState state{record, DescriptorUserType(record->lpSrcDataObj), {}, {}, false};
  for (int i = 0; i < record->cPasteEntries; ++i) {
    const OLEUIPASTEENTRY& entry = record->arrPasteEntries[i];
    // The low byte holds the link type bits. An entry without any is for Paste alone; one with
    // some joins the Paste list only if OLEUIPASTE_PASTE is set too, so an entry can appear in
    // both lists.
    bool linkType = (entry.dwFlags & 0xFFu) != 0;
    if ((!linkType || (entry.dwFlags & OLEUIPASTE_PASTE) != 0) && EntryAvailable(record->lpSrcDataObj, entry))
      state.pasteEntries.push_back(i);
    if (linkType && record->arrLinkTypes != nullptr && LinkAvailable(*record, entry)) state.linkEntries.push_back(i);
  }
  DialogTemplate made = PasteTemplate(record->lpszCaption);
  return RunOleDialog(made, record->hWndOwner, PasteSpecialProc, &state);
}

UINT OleUIInsertObject(OLEUIINSERTOBJECT* record) {
  if (record == nullptr) return OLEUI_ERR_STRUCTURENULL;
  if (record->hWndOwner != 0 && !IsWindow(record->hWndOwner)) return OLEUI_ERR_HWNDOWNERINVALID;
  RegisterControlClasses();
  // Cleared first, so a picture in the record after the call is one made by this dialog and owned
  // by the caller.
  record->hMetaPict = 0;
  InsertState state{record, InsertableClasses(*record)};
  DialogTemplate made = InsertTemplate(record->lpszCaption);
  return RunOleDialog(made, record->hWndOwner, InsertObjectProc, &state);
}

UINT OleUIEditLinks(OLEUIEDITLINKS* record) {
  if (record == nullptr) return OLEUI_ERR_STRUCTURENULL;
  if (record->hWndOwner != 0 && !IsWindow(record->hWndOwner)) return OLEUI_ERR_HWNDOWNERINVALID;
  if (record->lpOleUILinkContainer == nullptr) return OLEUI_ERR_STANDARDMIN;
  RegisterControlClasses();
  LinksState state{record->lpOleUILinkContainer, {}};
  // The added reference keeps the container alive while its own methods run from the dialog; it is
  // released once the dialog has ended.
  state.container->AddRef();
  DialogTemplate made = LinksTemplate(record->lpszCaption);
  UINT answer = RunOleDialog(made, record->hWndOwner, EditLinksProc, &state);
  state.container->Release();
  return answer;
}

// Inserts one item at `position`: a grayed "Object" without an object, a plain command for no verb
// or one verb, or a popup for several. A command's id is idFirst plus the verb number, so the
// caller gets the verb back by subtracting idFirst. `popup` receives a menu only in the last case.
BOOL OleUIAddVerbMenu(IOleObject* object, const char* shortType, HMENU menu, UINT position, UINT idFirst, BOOL,
                      UINT, HMENU* popup) {
  if (popup != nullptr) *popup = 0;
  if (menu == 0) return FALSE;
  if (object == nullptr) {
    InsertMenu(menu, position, MF_BYPOSITION | MF_STRING | MF_GRAYED, idFirst, "&Object");
    return FALSE;
  }
  std::string type = shortType != nullptr ? shortType : "";
  if (type.empty()) {
    char* text = nullptr;
    // Asked for only when the caller gave no name; after a failure the type stays empty.
    if (SUCCEEDED(object->GetUserType(USERCLASSTYPE_SHORT, &text))) type = TaskText(text);
  }
  std::vector<std::pair<LONG, std::string>> verbs;
  IEnumOLEVERB* list = nullptr;
  if (SUCCEEDED(object->EnumVerbs(&list)) && list != nullptr) {
    OLEVERB verb{};
    while (list->Next(1, &verb, nullptr) == S_OK) {
      // Negative numbers are OLE's predefined verbs, which do not belong in a menu. The name is
      // copied into the vector, so the enumerator's string can be freed right after.
      if (verb.lVerb >= 0 && verb.lpszVerbName != nullptr) verbs.emplace_back(verb.lVerb, verb.lpszVerbName);
      CoTaskMemFree(verb.lpszVerbName);
    }
    list->Release();
  }
  if (verbs.empty()) {
    // Choosing this item gives idFirst itself, which stands for verb 0, the primary verb.
    InsertMenu(menu, position, MF_BYPOSITION | MF_STRING, idFirst, (type + " &Object").c_str());
    return TRUE;
  }
  if (verbs.size() == 1) {
    InsertMenu(menu, position, MF_BYPOSITION | MF_STRING, idFirst + static_cast<UINT>(verbs[0].first),
               (verbs[0].second + " " + type + " Object").c_str());
    return TRUE;
  }
  HMENU made = CreatePopupMenu();
  for (auto& [number, name] : verbs) AppendMenu(made, MF_STRING, idFirst + static_cast<UINT>(number), name.c_str());
  // Once inserted, the popup belongs to `menu` and is destroyed with it; `*popup` is only a way to
  // reach it.
  InsertMenu(menu, position, MF_BYPOSITION | MF_POPUP, made, (type + " &Object").c_str());
  if (popup != nullptr) *popup = made;
  return TRUE;
}

// Takes the metafile along with the block that holds its handle, as IconPicture makes them.
void OleUIMetafilePictIconFree(HGLOBAL metafilePict) { FreeMetafilePict(metafilePict); }

// Draws eight square handles around the rectangle and, unless told not to, a border one pixel
// wide. Sizes are device pixels whatever mapping the DC has.
void OleUIDrawHandles(const RECT* rect, HDC dc, DWORD flags, UINT size, BOOL draw) {
  if (rect == nullptr || dc == 0) return;
  RECT box = DeviceRect(dc, *rect);
  const int s = static_cast<int>(size);
  // Inverting is its own undo: a second call with the same arguments restores the pixels. `draw`
  // FALSE therefore selects inversion whatever the flags say.
  const bool invert = (flags & OLEUI_HANDLES_USEINVERSE) != 0 || !draw;
  const DWORD op = invert ? DSTINVERT : BLACKNESS;
  InDeviceUnits(dc, [&] {
    // The distance the handles stand out. For a box from 100 to 200 and size 8 it is 4, so the
    // left handle covers 96 to 104 and the right one 196 to 204; with the inside flag they cover
    // 100 to 108 and 192 to 200.
    const int inside = (flags & OLEUI_HANDLES_INSIDE) != 0 ? 0 : s / 2;
    const int left = box.left - inside;
    const int top = box.top - inside;
    const int right = box.right + inside - s;
    const int bottom = box.bottom + inside - s;
    // Half a handle is taken off so that the middle one is centred: (100 + 200 - 8) / 2 = 146
    // covers 146 to 154.
    const int middleX = (box.left + box.right - s) / 2;
    const int middleY = (box.top + box.bottom - s) / 2;
    const int xs[3] = {left, middleX, right};
    const int ys[3] = {top, middleY, bottom};
    for (int column = 0; column < 3; ++column)
      for (int row = 0; row < 3; ++row)
        if (column != 1 || row != 1) PatBlt(dc, xs[column], ys[row], s, s, op);
    if ((flags & OLEUI_HANDLES_NOBORDER) == 0) {
      const int width = box.right - box.left;
      const int height = box.bottom - box.top;
      PatBlt(dc, box.left, box.top, width, 1, op);
      PatBlt(dc, box.left, box.bottom - 1, width, 1, op);
      // The side lines skip the top and bottom rows, since a corner inverted twice would show as a
      // gap.
      PatBlt(dc, box.left, box.top + 1, 1, height - 2, op);
      PatBlt(dc, box.right - 1, box.top + 1, 1, height - 2, op);
    }
  });
}

// Hatches either the whole rectangle or a frame `width` pixels wide, inside or outside its edge.
// The brush is deleted after the DC has been restored.
void OleUIDrawShading(const RECT* rect, HDC dc, DWORD flags, UINT width) {
  if (rect == nullptr || dc == 0) return;
  RECT box = DeviceRect(dc, *rect);
  HBRUSH hatch = CreateHatchBrush(HS_BDIAGONAL, RGB(0, 0, 0));
  InDeviceUnits(dc, [&] {
    // Transparent mode leaves the picture visible between the hatch lines.
    int oldMode = SetBkMode(dc, TRANSPARENT);
    const int w = static_cast<int>(width);
    std::vector<RECT> bands;
    if (flags == OLEUI_SHADE_BORDERIN || flags == OLEUI_SHADE_BORDEROUT) {
      RECT outer = box;
      RECT inner = box;
      auto grow = [](RECT& r, int by) {
        r = RECT{static_cast<std::int16_t>(r.left - by), static_cast<std::int16_t>(r.top - by),
                 static_cast<std::int16_t>(r.right + by), static_cast<std::int16_t>(r.bottom + by)};
      };
      // Only one of the two edges moves. With a box from 0 to 100 and a width of 4, a frame inside
      // runs from 0 to 4 and from 96 to 100.
      if (flags == OLEUI_SHADE_BORDERIN) grow(inner, -w);
      else grow(outer, w);
      // The top and bottom bands take the full width and the side bands only the height between
      // them, so no band overlaps another.
      bands.push_back(RECT{outer.left, outer.top, outer.right, inner.top});
      bands.push_back(RECT{outer.left, inner.bottom, outer.right, outer.bottom});
      bands.push_back(RECT{outer.left, inner.top, inner.left, inner.bottom});
      bands.push_back(RECT{inner.right, inner.top, outer.right, inner.bottom});
    } else {
      bands.push_back(box);
    }
    for (const RECT& band : bands) FillRect(dc, &band, hatch);
    SetBkMode(dc, oldMode);
  });
  DeleteObject(hatch);
}

// Each dimension is read and written by itself, so source and destination may be the same SIZEL.
void XformSizeInHimetricToPixels(HDC dc, const SIZEL* himetric, SIZEL* pixels) {
  if (himetric == nullptr || pixels == nullptr) return;
  pixels->cx = XformWidthInHimetricToPixels(dc, himetric->cx);
  pixels->cy = XformHeightInHimetricToPixels(dc, himetric->cy);
}

void XformSizeInPixelsToHimetric(HDC dc, const SIZEL* pixels, SIZEL* himetric) {
  if (himetric == nullptr || pixels == nullptr) return;
  himetric->cx = XformWidthInPixelsToHimetric(dc, pixels->cx);
  himetric->cy = XformHeightInPixelsToHimetric(dc, pixels->cy);
}

// An inch is 2540 HIMETRIC units. Rounding to whole pixels loses detail: 1000 becomes 38 pixels at
// 96 per inch, and 38 pixels convert back to 1005.
int XformWidthInHimetricToPixels(HDC dc, int himetric) { return Scale(himetric, PixelsPerInch(dc, LOGPIXELSX), 2540); }
int XformHeightInHimetricToPixels(HDC dc, int himetric) { return Scale(himetric, PixelsPerInch(dc, LOGPIXELSY), 2540); }
int XformWidthInPixelsToHimetric(HDC dc, int pixels) { return Scale(pixels, 2540, PixelsPerInch(dc, LOGPIXELSX)); }
int XformHeightInPixelsToHimetric(HDC dc, int pixels) { return Scale(pixels, 2540, PixelsPerInch(dc, LOGPIXELSY)); }

// Caches a presentation for the new aspect before dropping the old ones, so a failure on the way
// returns early with the old presentations in place. `*currentAspect` changes only after the cache
// work has succeeded.
HRESULT OleStdSwitchDisplayAspect(IOleObject* object, DWORD* currentAspect, DWORD newAspect, HGLOBAL metafilePict,
                                  BOOL deleteOld, BOOL setupViewAdvise, IAdviseSink* sink, BOOL* changed) {
  if (changed != nullptr) *changed = FALSE;
  if (object == nullptr || currentAspect == nullptr) return E_INVALIDARG;
  IOleCache* cache = nullptr;
  HRESULT result = object->QueryInterface(IID_IOleCache, reinterpret_cast<void**>(&cache));
  if (FAILED(result)) return result;
  FORMATETC format{CF_METAFILEPICT, nullptr, newAspect, -1, TYMED_MFPICT};
  DWORD connection = 0;
  // An icon's picture is supplied by the caller below, so the object is not asked for data; other
  // aspects are fetched at once.
  result = cache->Cache(&format, newAspect == DVASPECT_ICON ? ADVF_NODATA : ADVF_PRIMEFIRST, &connection);
  if (SUCCEEDED(result) && newAspect == DVASPECT_ICON && metafilePict != 0) {
    STGMEDIUM medium{};
    medium.tymed = TYMED_MFPICT;
    // The cache gets a copy and, with TRUE, takes ownership of it, so the caller keeps its own
    // picture.
    medium.hMetaFilePict = CopyMetafilePict(metafilePict);
    result = medium.hMetaFilePict != 0 ? cache->SetData(&format, &medium, TRUE) : E_OUTOFMEMORY;
  }
  // Switching to the aspect already in use must not delete, because the match below would also
  // find the entry just made.
  if (SUCCEEDED(result) && deleteOld && *currentAspect != newAspect) {
    IEnumSTATDATA* entries = nullptr;
    if (SUCCEEDED(cache->EnumCache(&entries)) && entries != nullptr) {
      // The connection numbers are collected first and removed after the enumeration, so the cache
      // does not change under its enumerator.
      std::vector<DWORD> old;
      STATDATA entry{};
      while (entries->Next(1, &entry, nullptr) == S_OK) {
        if (entry.formatetc.dwAspect == *currentAspect) old.push_back(entry.dwConnection);
        // The enumerator hands out a reference to each sink, which has to be given back.
        if (entry.pAdvSink != nullptr) entry.pAdvSink->Release();
      }
      entries->Release();
      for (DWORD number : old) cache->Uncache(number);
    }
  }
  cache->Release();
  if (FAILED(result)) return result;
  if (setupViewAdvise && sink != nullptr) {
    IViewObject* view = nullptr;
    // An object without IViewObject still switches; it just sends no view notices to the sink.
    if (SUCCEEDED(object->QueryInterface(IID_IViewObject, reinterpret_cast<void**>(&view)))) {
      view->SetAdvise(newAspect, 0, sink);
      view->Release();
    }
  }
  *currentAspect = newAspect;
  if (changed != nullptr) *changed = TRUE;
  return S_OK;
}

// Revokes an earlier registration first, so `*registration` must hold 0 or a live number on entry.
// With a null object or moniker it stops after that.
void OleStdRegisterAsRunning(IUnknown* object, IMoniker* moniker, DWORD* registration) {
  if (registration == nullptr) return;
  OleStdRevokeAsRunning(registration);
  if (object == nullptr || moniker == nullptr) return;
  IRunningObjectTable* table = nullptr;
  if (SUCCEEDED(GetRunningObjectTable(0, &table))) table->Register(0, object, moniker, registration);
}

// Zeroes the number in the end even if the table could not be reached, so a second call does
// nothing.
void OleStdRevokeAsRunning(DWORD* registration) {
  if (registration == nullptr || *registration == 0) return;
  IRunningObjectTable* table = nullptr;
  if (SUCCEEDED(GetRunningObjectTable(0, &table))) table->Revoke(*registration);
  *registration = 0;
}

// Builds one block: the fixed descriptor, then the full user type, then the source name, each with
// its closing zero. DescriptorUserType reads the same layout. The caller owns the block.
HGLOBAL OleStdGetObjectDescriptorData(REFCLSID clsid, DWORD aspect, SIZEL sizel, POINTL pointl, DWORD status,
                                      const char* fullUserType, const char* sourceName) {
  std::string type = fullUserType != nullptr ? fullUserType : "";
  std::string source = sourceName != nullptr ? sourceName : "";
  // One extra byte is counted for each closing zero: "Doc" and "A" add 4 + 2 = 6 bytes to the
  // fixed part.
  auto total = static_cast<DWORD>(sizeof(OBJECTDESCRIPTOR) + type.size() + 1 + source.size() + 1);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, total);
  if (block == 0) return 0;
  auto* bytes = static_cast<BYTE*>(GlobalLock(block));
  OBJECTDESCRIPTOR descriptor{};
  descriptor.cbSize = total;
  descriptor.clsid = clsid;
  descriptor.dwDrawAspect = aspect;
  descriptor.sizel = sizel;
  descriptor.pointl = pointl;
  descriptor.dwStatus = status;
  // Offsets count from the start of the block, so they stay right when it is moved or copied to
  // another process.
  descriptor.dwFullUserTypeName = sizeof(OBJECTDESCRIPTOR);
  descriptor.dwSrcOfCopy = static_cast<DWORD>(sizeof(OBJECTDESCRIPTOR) + type.size() + 1);
  std::memcpy(bytes, &descriptor, sizeof descriptor);
  std::memcpy(bytes + descriptor.dwFullUserTypeName, type.c_str(), type.size() + 1);
  std::memcpy(bytes + descriptor.dwSrcOfCopy, source.c_str(), source.size() + 1);
  GlobalUnlock(block);
  return block;
}

// Collects the descriptor's contents from a live object. The values start at null or zero, so a
// query that fails without writing still gives a defined field.
HGLOBAL OleStdGetObjectDescriptorDataFromOleObject(IOleObject* object, const char* sourceName, DWORD aspect,
                                                   POINTL pointl) {
  if (object == nullptr) return 0;
  CLSID clsid = CLSID_NULL;
  object->GetUserClassID(&clsid);
  char* type = nullptr;
  object->GetUserType(USERCLASSTYPE_FULL, &type);
  std::string full = TaskText(type);
  DWORD status = 0;
  object->GetMiscStatus(aspect, &status);
  SIZEL size{0, 0};
  if (FAILED(object->GetExtent(aspect, &size))) size = SIZEL{0, 0};
  // Some callers measure y upwards and give a negative height; the descriptor carries the plain
  // size.
  if (size.cy < 0) size.cy = -size.cy;
  // Without a source name the full user type stands in for it.
  return OleStdGetObjectDescriptorData(clsid, aspect, size, pointl, status, full.c_str(),
                                       sourceName != nullptr ? sourceName : full.c_str());
}

HRESULT OleStdQueryFormatMedium(const FORMATETC* format, DWORD tymed) {
  if (format == nullptr) return DV_E_FORMATETC;
  // Both sides are bit masks, so one medium in common is enough.
  return (format->tymed & tymed) != 0 ? S_OK : DV_E_TYMED;
}

IEnumFORMATETC* OleStdEnumFmtEtc_Create(ULONG count, const FORMATETC* formats) {
  IEnumFORMATETC* enumerator = nullptr;
  return SUCCEEDED(CreateFormatEnumerator(count, formats, &enumerator)) ? enumerator : nullptr;
}

// Asks for one format in global memory. The returned handle still belongs to `medium`, so the
// caller ends with ReleaseStgMedium and must not free the handle as well. On failure the result is
// 0.
HGLOBAL OleStdGetData(IDataObject* data, CLIPFORMAT format, DVTARGETDEVICE* target, DWORD aspect, STGMEDIUM* medium) {
  if (medium == nullptr) return 0;
  *medium = STGMEDIUM{};
  if (data == nullptr) return 0;
  FORMATETC wanted{format, target, aspect, -1, TYMED_HGLOBAL};
  if (data->GetData(&wanted, medium) != S_OK) return 0;
  // An object may answer with another medium than the one asked for; it is released here because
  // the caller will see only 0.
  if (medium->tymed != TYMED_HGLOBAL) {
    ReleaseStgMedium(medium);
    return 0;
  }
  return medium->hGlobal;
}

// Gives the length of the file name that begins a moniker's display name: 8 for "C:\A.DOC", with
// or without an item after it. A moniker that does not start with a file gives 0.
ULONG OleStdGetLenFilePrefixOfMoniker(IMoniker* moniker) {
  if (moniker == nullptr) return 0;
  DWORD kind = MKSYS_NONE;
  moniker->IsSystemMoniker(&kind);
  IMoniker* first = nullptr;
  if (kind == MKSYS_FILEMONIKER) {
    first = moniker;
    // The added reference lets both branches end with the same Release.
    first->AddRef();
  } else if (kind == MKSYS_GENERICCOMPOSITE) {
    IEnumMoniker* parts = nullptr;
    // TRUE enumerates from the left, so the first part is the one that may name the file.
    if (SUCCEEDED(moniker->Enum(TRUE, &parts)) && parts != nullptr) {
      if (parts->Next(1, &first, nullptr) != S_OK) first = nullptr;
      parts->Release();
    }
    DWORD firstKind = MKSYS_NONE;
    // Any other kind of first part is dropped, which leads to the 0 below.
    if (first != nullptr && (FAILED(first->IsSystemMoniker(&firstKind)) || firstKind != MKSYS_FILEMONIKER)) {
      first->Release();
      first = nullptr;
    }
  }
  if (first == nullptr) return 0;
  char* name = nullptr;
  ULONG length = SUCCEEDED(first->GetDisplayName(nullptr, nullptr, &name)) && name != nullptr
                     ? static_cast<ULONG>(std::strlen(name))
                     : 0;
  // The name is null if the call failed without setting it, and freeing null does nothing.
  CoTaskMemFree(name);
  first->Release();
  return length;
}

// Converts the object's rectangle from client to screen coordinates, the form in which popup menus
// are placed. With the client area at (50, 80) on the screen, a corner at (10, 10) becomes (60,
// 90).
void OleUIVerbPositionRect(HWND window, const RECT* objectRect, RECT* position) {
  if (objectRect == nullptr || position == nullptr) return;
  POINT corners[2] = {{objectRect->left, objectRect->top}, {objectRect->right, objectRect->bottom}};
  ClientToScreen(window, &corners[0]);
  ClientToScreen(window, &corners[1]);
  *position = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}
