// The Number Format dialog (formatdialog.h).
#include "numfmt/formatdialog.h"

#include <cmath>
#include <cstring>

#include "core/messages.h"
#include "core/table.h"
#include "numfmt/formatcode.h"
#include "numfmt/intl.h"
#include "platform/gdi/gdi.h"
#include "platform/host/dialogs.h"
#include "platform/suite/suite.h"
#include "platform/user/user.h"

// Runs a modal dialog for choosing, adding, replacing and deleting number format codes, with a
// preview of a sample value. RunNumberFormatDialog resets the shared formatDialog state and fills
// it before opening the dialog, because WM_INITDIALOG already reads it. Inside the dialog a user
// code is 30 + its ring position (dialogId), outside it is 30 + its map slot (FormatId), so ids
// are translated on the way in and out. List entries keep one order, built-ins first and then the
// matching user codes in ring order, and the functions that fill the list and convert positions
// must agree on it.
FormatDialogState formatDialog;

void ResetFormatDialogState() { formatDialog = FormatDialogState{}; }

namespace {

constexpr int kCategoryCount = 7;
// The built-in entries of each category: their first FormatId and count. Category 0 lists the
// General name and then all 30 built-ins (31 entries).
constexpr BYTE kBuiltinStart[kCategoryCount] = {0, 0, 8, 12, 18, 24, 28};
// From category 1 on, each start plus its count is the next start (12 + 6 = 18), so the ranges
// cover 0..29 without gaps. ShowFormatInDialog needs the starts in ascending order.
constexpr int kBuiltinCount[kCategoryCount] = {30, 8, 4, 6, 6, 4, 2};

int BuiltinEntries(int category) { return category == 0 ? 31 : kBuiltinCount[category]; }

FormatClient* Client() { return CurrentFormatClient(); }

// Without a client the count is 0, so the loops over the ring end before they touch a node.
int UserCount() {
  FormatClient* client = Client();
  return client != nullptr ? client->nodeCount : 0;
}

// The user node at a ring position, or null.
FormatCodeNode* NodeAt(int position) {
  FormatClient* client = Client();
  if (client == nullptr || position < 0 || position >= client->nodeCount) return nullptr;
  FormatCodeNode* node = client->codeRing;
  // The walk is bounded by the position, which was checked against nodeCount; it does not rely on
  // a null link to mark the end of the ring.
  for (int i = 0; i < position && node != nullptr; ++i) node = node->next;
  return node;
}

// Finds the node by address, not by its text; -1 when it is not in the ring.
int PositionOf(const FormatCodeNode* node) {
  FormatCodeNode* each = Client() != nullptr ? Client()->codeRing : nullptr;
  for (int i = 0; i < UserCount() && each != nullptr; ++i, each = each->next) {
    if (each == node) return i;
  }
  return -1;
}

// Tests the range only. Whether a node really exists at that position is settled by NodeAt, which
// returns null past the end.
bool IsUserDialogId(BYTE id) { return id >= FMT_FIRST_USER && id < FMT_GENERAL; }

// The list category of a user code: its class, with 7 (no digit placeholders) and 0 under all.
int CategoryOfNode(const FormatCodeNode* node) {
  int category = ClassifyFormatCode(node->code);
  return (category >= 1 && category <= 6) ? category : 0;
}

// The FormatId of the user code at a ring position (30 + its map slot), or FMT_NONE.
BYTE FormatIdOfPosition(int position) {
  BYTE slot = MapIndexOfUserCode(position);
  return slot == 255 ? FMT_NONE : static_cast<BYTE>(FMT_FIRST_USER + slot);
}

// The dialogId of a FormatId found in the table: built-ins and General stay, a user code becomes
// 30 + its ring position; FMT_NONE when its node is gone.
BYTE DialogIdOfFormat(BYTE id) {
  if (id < FMT_FIRST_USER || id == FMT_GENERAL || id == FMT_NONE) return id;
  FormatClient* client = Client();
  if (client == nullptr || id - FMT_FIRST_USER >= client->mapCount) return FMT_NONE;
  BYTE nodeId = client->userMap[id - FMT_FIRST_USER];
  // A slot whose code was deleted counts as General, so a format that still names it opens the
  // dialog on the General entry.
  if (nodeId == MAP_SLOT_DELETED) return FMT_GENERAL;
  int position = -1;
  // The map gives a node id, and the ring is searched for its present position. FormatId 34 is
  // slot 4; if that slot's node stands at ring position 2, the dialogId is 32.
  if (FindFormatCodeNode(client->codeRing, client->nodeCount, nodeId, &position) == nullptr) return FMT_NONE;
  return static_cast<BYTE>(FMT_FIRST_USER + position);
}

bool IsValidDialogId(BYTE id) { return id == FMT_GENERAL || id < FMT_FIRST_USER + UserCount(); }

void EnableItem(HWND dialog, int id, bool enable) { EnableWindow(GetDlgItem(dialog, id), enable ? TRUE : FALSE); }

// Writes the code box from the program: its EN_CHANGE is no edit of the user.
void FillCodeBox(HWND dialog, const char* text) {
  // The edit control sends EN_CHANGE while SetDlgItemText runs, so the flag must be up around the
  // call; otherwise Command would mark the text as typed and enable Add.
  formatDialog.filling = true;
  SetDlgItemText(dialog, IDC_FORMAT_CODE, text);
  // The selection is packed as start 0 and end 0xFFFF, which selects the whole text so that typing
  // replaces it.
  SendDlgItemMessage(dialog, IDC_FORMAT_CODE, EM_SETSEL, 0, MAKELONG(0, 0xFFFF));
  formatDialog.filling = false;
  formatDialog.codeEdited = false;
  EnableItem(dialog, IDC_FORMAT_ADD, false);
}

// The code box gets the text of the selected entry of the code list.
void CopyEntryToCodeBox(HWND dialog) {
  char text[CODE_BUFFER_SIZE] = "";
  LRESULT length = SendDlgItemMessage(dialog, IDC_FORMAT_CODES, LB_GETTEXTLEN, static_cast<WPARAM>(formatDialog.entry), 0);
  // LB_GETTEXT takes no buffer size, so the length is checked first; strictly less leaves room for
  // the NUL. A negative length (no such entry) leaves the box empty.
  if (length >= 0 && length < CODE_BUFFER_SIZE) {
    SendDlgItemMessage(dialog, IDC_FORMAT_CODES, LB_GETTEXT, static_cast<WPARAM>(formatDialog.entry), reinterpret_cast<LPARAM>(text));
  }
  FillCodeBox(dialog, text);
}

// Renders `code` (under `locale`) with the dialog's sample and attributes into the preview control.
void DrawPreviewCode(HWND dialog, const char* code, const LocaleRecord* locale) {
  HWND control = GetDlgItem(dialog, IDC_FORMAT_PREVIEW);
  FormatClient* client = Client();
  if (control == 0 || client == nullptr) return;
  RECT area;
  GetClientRect(control, &area);
  HDC dc = GetDC(control);
  if (dc != 0) {
    FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ReleaseDC(control, dc);
  }
  // One character more than FormatNumber may fill, because it writes no NUL and one is added at
  // text[length] below.
  char text[CODE_BUFFER_SIZE + 1];
  WORD length = CODE_BUFFER_SIZE;
  FontRun* runs = nullptr;
  std::int16_t stop = code != nullptr ? FormatNumber(formatDialog.sample, code, locale, &formatDialog.defaults,
                                                      &client->fontCallbacks, &runs, text, &length)
                                      : 0;
  // A code that is null or cannot render the sample shows as a row of 255 "#". The run list is
  // dropped with it, since it is only set on success.
  if (stop != -1) {
    std::memset(text, '#', 255);
    length = 255;
    runs = nullptr;
  }
  text[length] = '\0';
  // The runs live in the interpreter's state, so they must be drawn before anything renders
  // another number.
  if (client->fontCallbacks.drawStringInWindow != nullptr) client->fontCallbacks.drawStringInWindow(control, text, runs);
}

void Preview(HWND dialog) {
  if (formatDialog.hasSample) DrawFormatPreview(dialog, formatDialog.sample, formatDialog.dialogId);
}

// A change of the code list's selection (by the user, or after a deletion).
void CodeListChanged(HWND dialog) {
  // The list box answers with a negative value when nothing is selected. That is kept as entry -1,
  // and the buttons, the code box and dialogId then stay as they were.
  LRESULT entry = SendDlgItemMessage(dialog, IDC_FORMAT_CODES, LB_GETCURSEL, 0, 0);
  formatDialog.entry = entry < 0 ? -1 : static_cast<int>(entry);
  if (formatDialog.entry < 0 || formatDialog.category < 0) return;
  // The selected entry is turned into a dialogId first, because the buttons, and the preview after
  // them, depend on it: Delete and Replace work on user codes only.
  formatDialog.dialogId = FormatOfListSelection(formatDialog.category, formatDialog.entry);
  bool user = IsUserDialogId(formatDialog.dialogId);
  EnableItem(dialog, IDC_FORMAT_DELETE, user);
  EnableItem(dialog, IDC_FORMAT_REPLACE, user);
  CopyEntryToCodeBox(dialog);
  Preview(dialog);
}

void ShowError(HWND dialog, WORD stringId) { MessageBox(dialog, GetSuiteString(stringId), "", MB_OK | MB_ICONSTOP); }

// Buttons 2019 and 2020, and OK while the edited code box has the focus.
void HandleTypedCode(HWND dialog, int button) {
  // Set before the outcome is known, so a Replace that ends early also makes BRAXELGETFORMATDIALOG
  // repaint the table.
  if (button == IDC_FORMAT_REPLACE) formatDialog.formatsChanged = true;
  char typed[CODE_BUFFER_SIZE + 1] = "";
  GetDlgItemText(dialog, IDC_FORMAT_CODE, typed, CODE_BUFFER_SIZE + 1);
  // The name of the General format is no format code, so it is caught before the text is
  // translated and interpreted.
  if (lstrcmpi(typed, intl.generalName) == 0) {
    ShowFormatInDialog(dialog, FMT_GENERAL);
    Preview(dialog);
    formatDialog.codeEdited = false;
    return;
  }
  char canonical[CODE_BUFFER_SIZE];
  DelocalizeFormatCode(typed, nullptr, canonical, CODE_BUFFER_SIZE);
  // The search compares canonical codes, so the typed local text is translated first. A code that
  // already exists is just selected, whichever button was pressed; this keeps Add and Replace from
  // storing it twice.
  BYTE found = FindFormatByCode(canonical);
  if (found != FMT_NONE) {
    BYTE id = DialogIdOfFormat(found);
    if (id != FMT_NONE) {
      ShowFormatInDialog(dialog, id);
      Preview(dialog);
      return;
    }
  }
  // A new code: it must render the sample (1.0 without one).
  FormatClient* client = Client();
  if (client == nullptr) return;
  const double value = formatDialog.hasSample ? formatDialog.sample : 1.0;
  char text[CODE_BUFFER_SIZE];
  WORD length = CODE_BUFFER_SIZE;
  // A trial rendering serves as the syntax check: only -1 means that the whole code was accepted.
  // The text is thrown away and no run list is asked for.
  std::int16_t stop = FormatNumber(value, canonical, nullptr, &formatDialog.defaults, &client->fontCallbacks, nullptr, text, &length);
  if (stop != -1) {
    ShowError(dialog, IDS_INVALID_FORMAT);
    HWND box = GetDlgItem(dialog, IDC_FORMAT_CODE);
    SetFocus(box);
    // The interpreter stopped in the canonical code; the box holds the local one.
    const int from = LocalPositionOfCanonical(typed, nullptr, stop < 0 ? 0 : stop);
    // Selects from the place of the error to the end of the text, so the user can type over the
    // part that was not understood.
    SendMessage(box, EM_SETSEL, 0, MAKELONG(static_cast<WORD>(from), 0xFFFF));
    formatDialog.codeEdited = false;
    return;
  }
  switch (button) {
    // OK stores nothing here: it previews the typed code and clears the flag, so the next OK
    // closes the dialog with the format selected in the list.
    case IDOK:
      if (formatDialog.hasSample) DrawPreviewCode(dialog, canonical, nullptr);
      formatDialog.codeEdited = false;
      return;
    case IDC_FORMAT_REPLACE: {
      if (!IsUserDialogId(formatDialog.dialogId)) return;  // a built-in is left alone; still edited
      FormatCodeNode* node = NodeAt(formatDialog.dialogId - FMT_FIRST_USER);
      if (node == nullptr) return;
      ReplaceUserCodeText(node, canonical);
      // The new text may belong to another category, so the category, the list and the entry are
      // worked out again. The ring position does not change, as the node is overwritten in place.
      ShowFormatInDialog(dialog, static_cast<BYTE>(FMT_FIRST_USER + PositionOf(node)));
      Preview(dialog);
      return;
    }
    case IDC_FORMAT_ADD: {
      // 255 stands for failure, both for a full ring, where nothing is added, and for a failed
      // AddUserFormatCode.
      BYTE slot = UserCount() >= MAX_USER_CODES ? 255 : AddUserFormatCode(canonical, static_cast<int>(std::strlen(canonical)));
      if (slot == 255) {
        ShowError(dialog, IDS_TOO_MANY_FORMATS);
        HWND box = GetDlgItem(dialog, IDC_FORMAT_CODE);
        SetFocus(box);
        SendMessage(box, EM_SETSEL, 0, MAKELONG(0, 0xFFFF));
        return;
      }
      // The slot makes a FormatId, which must become a dialogId before the dialog can show it.
      ShowFormatInDialog(dialog, DialogIdOfFormat(static_cast<BYTE>(FMT_FIRST_USER + slot)));
      Preview(dialog);
      return;
    }
    default: formatDialog.codeEdited = false; return;
  }
}

void DeleteSelectedCode(HWND dialog) {
  formatDialog.formatsChanged = true;
  if (formatDialog.category < 0 || formatDialog.entry < 0 || !IsUserDialogId(formatDialog.dialogId)) return;
  FormatCodeNode* node = NodeAt(formatDialog.dialogId - FMT_FIRST_USER);
  if (node == nullptr) return;
  DeleteUserFormatCode(node);
  SendDlgItemMessage(dialog, IDC_FORMAT_CODES, LB_DELETESTRING, static_cast<WPARAM>(formatDialog.entry), 0);
  // The entry above always exists, because every category lists its built-ins before the user
  // codes: the first user code of category 6 is entry 2, and entry 1 is selected after it goes.
  SendDlgItemMessage(dialog, IDC_FORMAT_CODES, LB_SETCURSEL, static_cast<WPARAM>(formatDialog.entry - 1), 0);
  // LB_SETCURSEL sends no LBN_SELCHANGE, so the handler is called directly. It also replaces the
  // dialogId, which still names the position of the deleted node.
  CodeListChanged(dialog);
  SetFocus(GetDlgItem(dialog, IDC_FORMAT_CODE));
  Preview(dialog);
}

void EndWith(HWND dialog, int result) {
  // A property set with SetProp has to be removed before its window is destroyed, so each way out
  // of the dialog passes through here.
  RemoveProp(dialog, "QMXHelpID");
  EndDialog(dialog, result);
}

BOOL InitDialog(HWND dialog) {
  SetProp(dialog, "QMXHelpID", NUMBER_FORMAT_HELP_ID);
  formatDialog.formatsChanged = false;
  formatDialog.codeEdited = false;
  // -1 means that nothing is selected yet; CodeListChanged and DeleteSelectedCode test for it.
  formatDialog.category = -1;
  formatDialog.entry = -1;
  EnableItem(dialog, IDC_FORMAT_ADD, false);
  EnableItem(dialog, IDC_FORMAT_DELETE, false);
  EnableItem(dialog, IDC_FORMAT_REPLACE, false);
  for (int i = 0; i < kCategoryCount; ++i) {
    LRESULT added = SendDlgItemMessage(dialog, IDC_FORMAT_CATEGORIES, LB_ADDSTRING, 0,
                                       reinterpret_cast<LPARAM>(GetSuiteString(static_cast<WORD>(IDS_FORMAT_CATEGORIES + i))));
    // A negative answer means the string was not added. The dialog then ends with -1, which
    // RunNumberFormatDialog turns into FMT_NONE.
    if (added < 0) {
      ShowMessage(dialog, IDS_NO_MEMORY);
      EndWith(dialog, -1);
      return TRUE;
    }
  }
  // Without a start format the full list is shown but no entry is selected. dialogId stays
  // FMT_NONE, and OK returns that until the user picks something.
  if (formatDialog.dialogId == FMT_NONE) {
    formatDialog.category = 0;
    SendDlgItemMessage(dialog, IDC_FORMAT_CATEGORIES, LB_SETCURSEL, 0, 0);
    FillFormatList(dialog, FMT_GENERAL, BUILTIN_FORMAT_COUNT, 0);
  } else {
    ShowFormatInDialog(dialog, formatDialog.dialogId);
  }
  SetFocus(GetDlgItem(dialog, IDC_FORMAT_CODES));
  return FALSE;  // the focus is set
}

BOOL Command(HWND dialog, WPARAM id, WORD code) {
  switch (id) {
    case IDC_FORMAT_CATEGORIES:
      if (code == LBN_SELCHANGE) {
        LRESULT category = SendDlgItemMessage(dialog, IDC_FORMAT_CATEGORIES, LB_GETCURSEL, 0, 0);
        if (category >= 0 && category < kCategoryCount) {
          // Entry 0 of the new category becomes the selection: General for category 0, otherwise
          // the first built-in, such as 12 for category 3.
          formatDialog.dialogId = FormatOfListSelection(static_cast<int>(category), 0);
          ShowFormatInDialog(dialog, formatDialog.dialogId);
          Preview(dialog);
        }
      }
      return TRUE;
    case IDC_FORMAT_CODES:
      if (code == LBN_SELCHANGE) CodeListChanged(dialog);
      return TRUE;
    case IDC_FORMAT_CODE:
      if (code == EN_CHANGE && !formatDialog.filling) {
        formatDialog.codeEdited = true;
        EnableItem(dialog, IDC_FORMAT_ADD, true);
      }
      return TRUE;
    case IDC_FORMAT_ADD:
    case IDC_FORMAT_REPLACE: HandleTypedCode(dialog, static_cast<int>(id)); return TRUE;
    case IDC_FORMAT_DELETE: DeleteSelectedCode(dialog); return TRUE;
    case IDOK:
      // Enter pressed in the code box leaves the focus there, so the typed code is handled first.
      // A click on OK moves the focus to the button, and the dialog closes with the selected
      // format.
      if (formatDialog.codeEdited && GetFocus() == GetDlgItem(dialog, IDC_FORMAT_CODE)) {
        HandleTypedCode(dialog, IDOK);
      } else {
        EndWith(dialog, formatDialog.dialogId);
      }
      return TRUE;
    // Closes with the selected format whatever the code box holds.
    case IDC_FORMAT_USE: EndWith(dialog, formatDialog.dialogId); return TRUE;
    case IDCANCEL: EndWith(dialog, FMT_NONE); return TRUE;
    default: return FALSE;
  }
}

}  // namespace

BOOL FORMATNUMDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: return InitDialog(dialog);
    case WM_COMMAND: return Command(dialog, wParam, HIWORD(lParam));
    case WM_WININICHANGE:
      // The list and the code box hold texts in local form, so after new settings are loaded they
      // are filled again; text being typed is replaced as well.
      ReloadIntlSettings(&intl.settings);
      ShowFormatInDialog(dialog, formatDialog.dialogId);
      Preview(dialog);
      return TRUE;
    case WM_DRAWITEM:
      // The preview is painted only when there is a sample and a format to show it in.
      if (wParam == IDC_FORMAT_PREVIEW && formatDialog.hasSample && IsValidDialogId(formatDialog.dialogId)) {
        DrawFormatPreview(dialog, formatDialog.sample, formatDialog.dialogId);
        return TRUE;
      }
      return FALSE;
    default: return FALSE;
  }
}

BYTE RunNumberFormatDialog(HWND owner, const double* sample, const TextAttributes* defaults, BYTE start) {
  FormatClient* client = Client();
  if (client == nullptr) return FMT_NONE;
  formatDialog = FormatDialogState{};
  // Zero and normal numbers serve as samples. A NaN, an infinity or a subnormal number counts as
  // no sample: nothing is previewed and typed codes are tried with 1.0.
  if (sample != nullptr && (*sample == 0 || std::isnormal(*sample))) {
    formatDialog.hasSample = true;
    formatDialog.sample = *sample;
  }
  // The caller's attributes come first, then the client's defaults; with neither, the values of a
  // fresh FormatDialogState remain.
  if (defaults != nullptr) {
    formatDialog.defaults = *defaults;
  } else if (client->fontCallbacks.defaultAttributes != nullptr) {
    formatDialog.defaults = *client->fontCallbacks.defaultAttributes;
  }
  // The start FormatId as a dialogId.
  BYTE dialogId = start;
  // Built-ins, General and FMT_NONE are the same in both numberings; only user codes need
  // translating.
  if (start != FMT_GENERAL && start != FMT_NONE && start >= FMT_FIRST_USER) {
    if (start - FMT_FIRST_USER >= client->mapCount) {
      dialogId = FMT_NONE;  // an invalid id
    } else {
      dialogId = DialogIdOfFormat(start);
      if (dialogId == FMT_NONE) return FMT_NONE;  // its node is not in the ring
    }
  }
  formatDialog.dialogId = dialogId;
  int result = DUNZADIALOGBOX(GetSuiteDialogInstance(), IDD_NUMBER_FORMAT, owner, FORMATNUMDLGPROC);
  // The dialog result must fit a BYTE; -1, from a failed start or a failed InitDialog, ends here.
  if (result < 0 || result > 255) return FMT_NONE;
  const BYTE chosen = static_cast<BYTE>(result);
  if (chosen < FMT_FIRST_USER || chosen == FMT_GENERAL || chosen == FMT_NONE) return chosen;
  // Back from ring position to map slot: a user code at position 2 returns from the dialog as 32,
  // and if its slot is 4 the caller gets 34.
  return FormatIdOfPosition(chosen - FMT_FIRST_USER);
}

// Selects a format in both lists and the code box and sets the state to match. An id that is out
// of range, or whose node is missing, changes nothing.
void ShowFormatInDialog(HWND dialog, BYTE dialogId) {
  if (!IsValidDialogId(dialogId)) return;
  int category = 0;
  int entry = 0;
  bool user = false;
  if (dialogId == FMT_GENERAL) {
    category = 0;
    entry = 0;
  } else if (dialogId < FMT_FIRST_USER) {
    // Finds the last category that starts at or below the id. For 13 the starts 8 and 12 are
    // passed and 18 is not, giving category 3 and entry 13 - 12 = 1.
    category = 1;
    while (category < kCategoryCount - 1 && dialogId >= kBuiltinStart[category + 1]) ++category;
    entry = dialogId - kBuiltinStart[category];
  } else {
    const FormatCodeNode* node = NodeAt(dialogId - FMT_FIRST_USER);
    if (node == nullptr) return;
    category = CategoryOfNode(node);
    entry = ListPositionOfUserCode(node, category);
    user = true;
  }
  EnableItem(dialog, IDC_FORMAT_ADD, false);
  EnableItem(dialog, IDC_FORMAT_DELETE, user);
  EnableItem(dialog, IDC_FORMAT_REPLACE, user);
  formatDialog.dialogId = dialogId;
  formatDialog.category = category;
  // Must be set before CopyEntryToCodeBox, which reads the entry from the state.
  formatDialog.entry = entry;
  SendDlgItemMessage(dialog, IDC_FORMAT_CATEGORIES, LB_SETCURSEL, static_cast<WPARAM>(category), 0);
  if (category == 0) {
    FillFormatList(dialog, FMT_GENERAL, BUILTIN_FORMAT_COUNT, 0);
  } else {
    FillFormatList(dialog, kBuiltinStart[category], kBuiltinCount[category], category);
  }
  SendDlgItemMessage(dialog, IDC_FORMAT_CODES, LB_SETCURSEL, static_cast<WPARAM>(entry), 0);
  CopyEntryToCodeBox(dialog);
}

// A `first` of FMT_GENERAL puts the General name at entry 0 and starts the built-ins at id 0, so
// in category 0 each entry is one above its dialogId.
void FillFormatList(HWND dialog, BYTE first, int count, int category) {
  HWND list = GetDlgItem(dialog, IDC_FORMAT_CODES);
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  BYTE id = first;
  if (first == FMT_GENERAL) {
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(intl.generalName));
    id = 0;
  }
  char text[CODE_BUFFER_SIZE];
  for (int i = 0; i < count && id + i < BUILTIN_FORMAT_COUNT; ++i) {
    GetBuiltinCodeText(static_cast<BYTE>(id + i), text, CODE_BUFFER_SIZE);
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  AddUserCodesToList(dialog, category);
}

void AddUserCodesToList(HWND dialog, int category) {
  HWND list = GetDlgItem(dialog, IDC_FORMAT_CODES);
  char text[CODE_BUFFER_SIZE];
  FormatCodeNode* node = Client() != nullptr ? Client()->codeRing : nullptr;
  for (int position = 0; position < UserCount() && node != nullptr; ++position, node = node->next) {
    // Category 0 takes every user code; the others take only codes of their own class.
    if (category != 0 && CategoryOfNode(node) != category) continue;
    BYTE id = FormatIdOfPosition(position);
    if (id == FMT_NONE) continue;
    GetUserCodeText(id, text, CODE_BUFFER_SIZE);
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
}

// The inverse of FormatOfListSelection for user codes: the matching codes before the node plus the
// built-in entries. In category 3, with one matching code before it, the node is entry 1 + 6 = 7.
int ListPositionOfUserCode(const FormatCodeNode* node, int category) {
  if (category < 0 || category >= kCategoryCount) category = 0;
  int before = 0;
  FormatCodeNode* each = Client() != nullptr ? Client()->codeRing : nullptr;
  for (int i = 0; i < UserCount() && each != nullptr && each != node; ++i, each = each->next) {
    if (category == 0 || CategoryOfNode(each) == category) ++before;
  }
  return before + BuiltinEntries(category);
}

// Here n counts only the matching user codes, with the built-ins already subtracted. Negative or
// too large values give General.
BYTE UserCodeAtListPosition(int n, int category) {
  if (n < 0 || category < 0 || category >= kCategoryCount) return FMT_GENERAL;
  FormatCodeNode* each = Client() != nullptr ? Client()->codeRing : nullptr;
  for (int position = 0; position < UserCount() && each != nullptr; ++position, each = each->next) {
    if (category != 0 && CategoryOfNode(each) != category) continue;
    // n drops by one for each matching code, while position counts all nodes, because the dialogId
    // needs the place in the whole ring.
    if (n-- == 0) return static_cast<BYTE>(FMT_FIRST_USER + position);
  }
  return FMT_GENERAL;
}

BYTE FormatOfListSelection(int category, int entry) {
  if (category <= 0 || category >= kCategoryCount) {
    if (entry <= 0) return FMT_GENERAL;
    // Entry e: dialogId e - 1 (the built-ins, then the user codes in ring order).
    return entry - 1 < BUILTIN_FORMAT_COUNT + UserCount() ? static_cast<BYTE>(entry - 1) : FMT_GENERAL;
  }
  // In category 3, entry 1 is built-in 12 + 1 = 13, and entry 6 is the first user code of that
  // class. A negative entry counts as the first.
  if (entry < kBuiltinCount[category]) return static_cast<BYTE>(kBuiltinStart[category] + std::max(entry, 0));
  return UserCodeAtListPosition(entry - kBuiltinCount[category], category);
}

void DrawFormatPreview(HWND dialog, double sample, BYTE dialogId) {
  formatDialog.sample = sample;
  if (dialogId == FMT_GENERAL) {
    char code[GENERAL_CODE_SIZE];
    // General has no stored code: one is made to fit this sample, about 11 characters wide.
    MakeGeneralCode(sample, code, 12);
    DrawPreviewCode(dialog, code, nullptr);
    return;
  }
  BYTE id = dialogId;
  // GetFormatCode takes a FormatId, so the ring position is translated first. An id not below
  // FMT_GENERAL gives a null code, which is drawn as "#" signs.
  if (IsUserDialogId(dialogId)) id = FormatIdOfPosition(dialogId - FMT_FIRST_USER);
  const LocaleRecord* locale = nullptr;
  const char* code = id < FMT_GENERAL ? GetFormatCode(id, &locale) : nullptr;
  DrawPreviewCode(dialog, code, locale);
}

void ClearListSelection(HWND dialog, int listId) {
  // 0xFFFF is -1 as a 16-bit index and removes the selection; nothing is sent when there is none.
  if (SendDlgItemMessage(dialog, listId, LB_GETCURSEL, 0, 0) >= 0) SendDlgItemMessage(dialog, listId, LB_SETCURSEL, 0xFFFF, 0);
}

// Overwrites the code inside its node, so formats that refer to this node show the new text.
// Longer codes are cut at MAX_CODE_LENGTH, and node->code needs one more byte for the NUL.
int ReplaceUserCodeText(FormatCodeNode* node, const char* canonical) {
  const std::size_t n = strnlen(canonical, MAX_CODE_LENGTH);
  std::memcpy(node->code, canonical, n);
  node->code[n] = '\0';
  ++numberFormats.shapeGeneration;  // the shapes found before may name this code
  return 1;
}

std::int16_t BRAXELGETFORMATDIALOG(HWND window, HWND owner, WORD start, double sample, WORD unused) {
  (void)unused;
  if (!IsFormatTableWindow(window)) return 0;
  SelectTable(window);
  const double copy = sample;
  BYTE chosen = RunNumberFormatDialog(owner, &copy, nullptr, static_cast<BYTE>(start & 0xFF));
  // Replace and Delete change the codes at once and Cancel does not undo them, so the whole window
  // is repainted whatever the dialog returned.
  if (formatDialog.formatsChanged) InvalidateRect(window, nullptr, TRUE);
  return chosen;
}
