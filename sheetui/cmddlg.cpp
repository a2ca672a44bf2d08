// The command dialogs (cmddlg.h).
#include "sheetui/cmddlg.h"

#include <algorithm>
#include <cstring>

#include "core/table.h"
#include "platform/host/dialogs.h"
#include "platform/host/host.h"
#include "platform/suite/suite.h"
#include "platform/user/user.h"
#include "sheetui/entry.h"

// Runs the modal dialogs for Paste Special, separator editing and the formula builder, which share
// this one state. A Run function loads its input here, opens the dialog, and takes the result back
// only when the procedure ended with 1. The two formula runners also set builderLimit before
// RunBuilder, because the edit limit is read while the dialog initialises, and put it back to
// FORMULA_BUILDER_MAX afterwards. The state holds a single run of each dialog, so a dialog must
// not be opened again while it is still up.
CommandDialogsState commandDialogs;

void ResetCommandDialogsState() { commandDialogs = CommandDialogsState{}; }

namespace {

// Window property holding the dialog's help context number. The three procedures set it during
// WM_INITDIALOG.
constexpr const char* kHelpProperty = "QMXHelpID";

// OK and Cancel in the three dialogs leave through here, because a property set with SetProp has
// to be removed before its window is destroyed. A new way of closing a dialog must come through
// here too.
void EndWithHelp(HWND dialog, int result) {
  RemoveProp(dialog, kHelpProperty);
  EndDialog(dialog, result);
}

// ---- Paste Special ----------------------------------------------------------------------------

constexpr int IDC_PASTE_ALL = 1216, IDC_PASTE_FORMULAS = 1217, IDC_PASTE_VALUES = 1218, IDC_PASTE_TEXT = 1219,
              IDC_PASTE_FORMATS = 1220, IDC_PASTE_FIRST_OP = 1221, IDC_PASTE_LAST_OP = 1225,
              IDC_PASTE_TRANSPOSE = 1226, IDC_PASTE_REVERSE = 1227;

// Swapping the operands changes the result only for subtraction and division, and an operation
// applies only when values are pasted.
bool ReverseAllowed(const PasteSpecialOptions& o) {
  return o.pasteValues != 0 && (o.operation == PASTE_OP_SUBTRACT || o.operation == PASTE_OP_DIVIDE);
}

// Greys the five operation buttons and Reverse from the working options. Only the controls change:
// the stored operation and reverseOperands survive switching Values off and on again.
void UpdatePasteOperationControls(HWND dialog) {
  const PasteSpecialOptions& o = commandDialogs.pasteWorking;
  for (int id = IDC_PASTE_FIRST_OP; id <= IDC_PASTE_LAST_OP; ++id) EnableWindow(GetDlgItem(dialog, id), o.pasteValues != 0);
  EnableWindow(GetDlgItem(dialog, IDC_PASTE_REVERSE), ReverseAllowed(o));
}

// The All box has no field of its own. It is derived from the four content flags, so it has to be
// refreshed after a change to one of them.
void UpdatePasteAllCheck(HWND dialog) {
  const PasteSpecialOptions& o = commandDialogs.pasteWorking;
  const bool all = o.pasteText != 0 && o.pasteFormulas != 0 && o.pasteFormats != 0 && o.pasteValues != 0;
  CheckDlgButton(dialog, IDC_PASTE_ALL, all ? 1 : 0);
}

// Updates the flag first and then draws the check from it, so box and option agree. A nonzero flag
// becomes 0, and 0 becomes 1.
void ToggleFlag(HWND dialog, int id, std::int16_t& flag) {
  flag = static_cast<std::int16_t>(flag != 0 ? 0 : 1);
  CheckDlgButton(dialog, id, static_cast<UINT>(flag));
}

// ---- Formula builder ----------------------------------------------------------------------------

struct FormulaCategory {
  // nameString is the category's title. Its functions take `count` consecutive string ids from
  // firstString and as many consecutive help ids from firstHelpId, so one position addresses both.
  // In the first row, position 2 is string 6573 and help 9502.
  WORD nameString, firstString;
  int count;
  WORD firstHelpId;
};
// The help ranges follow each other without gaps (9500 + 59 = 9559, the next row's start), so
// changing a count affects the help numbers of the rows after it. The string ranges leave some
// gaps.
constexpr FormulaCategory kCategories[] = {
    {6551, 6571, 59, 9500}, {6552, 6641, 14, 9559}, {6553, 6661, 1, 9573},  {6554, 6671, 10, 9574},
    {6555, 6681, 52, 9584}, {6556, 6741, 8, 9636},  {6557, 6751, 6, 9644},  {6558, 6761, 7, 9650},
    {6559, 6771, 49, 9657}, {6560, 6821, 66, 9706}, {6561, 6891, 19, 9772},
};
constexpr int kCategoryCount = static_cast<int>(std::size(kCategories));

// A keypad button's control id and the text it inserts at the caret.
struct KeypadKey {
  int id;
  const char* text;
};
constexpr KeypadKey kKeypad[] = {
    {1001, "1"},  {1002, "2"},  {1003, "3"},  {1004, "4"},  {1005, "5"},   {1006, "6"},  {1007, "7"},
    {1008, "8"},  {1009, "9"},  {1521, "0"},  {1517, "+"},  {1512, "-"},   {1513, "*"},  {1503, "/"},
    {1504, "^"},  {1510, "="},  {1514, "<>"}, {1511, "<"},  {1509, "<="},  {1508, ">"},  {1507, ">="},
    {1518, "."},  {1501, ","},  {1505, ".."}, {1500, "()"},
};
static_assert(std::size(kKeypad) == 25);

constexpr int IDC_BUILDER_EDIT = 201, IDC_BUILDER_CATEGORIES = 1000, IDC_BUILDER_FUNCTIONS = 1506,
              IDC_BUILDER_COPY = 1119, IDC_BUILDER_CUT = 1502, IDC_BUILDER_PASTE = 1516, IDC_BUILDER_CLEAR = 1120,
              IDC_BUILDER_UNDO = 1520, IDC_BUILDER_HELP = 1535;

// A string of one blank marks an unused slot in the string ranges. It keeps its position, so later
// functions retain their help ids, but it is not listed.
bool IsPlaceholder(const char* text) { return std::strcmp(text, " ") == 0; }

// Fills the function list with the category's functions; each item's data is its position in the
// category's full list.
void FillFunctionList(HWND dialog, int category) {
  HWND list = GetDlgItem(dialog, IDC_BUILDER_FUNCTIONS);
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  // With no category selected the index is -1, and the list just stays empty.
  if (category < 0 || category >= kCategoryCount) return;
  const FormulaCategory& c = kCategories[category];
  for (int i = 0; i < c.count; ++i) {
    const char* text = GetSuiteString(static_cast<WORD>(c.firstString + i));
    if (text[0] == 0 || IsPlaceholder(text)) continue;
    const LRESULT index = SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    // Skipped slots make list index and position differ. If slot 3 of the first category is a
    // blank, slot 4 appears at index 3 of an unsorted list but still carries 4, which leads to
    // help id 9504.
    if (index >= 0) SendMessage(list, LB_SETITEMDATA, static_cast<WPARAM>(index), i);
  }
}

int SelectedCategory(HWND dialog) {
  return static_cast<int>(SendDlgItemMessage(dialog, IDC_BUILDER_CATEGORIES, CB_GETCURSEL, 0, 0));
}

void UpdateFormulaEditButtons(HWND dialog) {
  HWND edit = GetDlgItem(dialog, IDC_BUILDER_EDIT);
  const bool hasText = GetWindowTextLength(edit) > 0;
  // Paste depends on the clipboard and Undo on the edit control's own undo state. Copy, Cut and
  // Clear need only some text, so Copy and Cut can be pressed with nothing selected, and the
  // command handler tests for that.
  EnableWindow(GetDlgItem(dialog, IDC_BUILDER_PASTE), IsClipboardFormatAvailable(CF_TEXT));
  EnableWindow(GetDlgItem(dialog, IDC_BUILDER_UNDO), SendMessage(edit, EM_CANUNDO, 0, 0) != 0);
  EnableWindow(GetDlgItem(dialog, IDC_BUILDER_COPY), hasText);
  EnableWindow(GetDlgItem(dialog, IDC_BUILDER_CUT), hasText);
  EnableWindow(GetDlgItem(dialog, IDC_BUILDER_CLEAR), hasText);
}

// Replaces the edit's selection by `text` and moves the caret back by `back` characters.
void InsertIntoEdit(HWND dialog, const char* text, int back) {
  HWND edit = GetDlgItem(dialog, IDC_BUILDER_EDIT);
  SendMessage(edit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text));
  if (back > 0) {
    // After the replacement the selection is empty and sits behind the inserted text. Inserting
    // "SUM(,)" into an empty edit leaves the caret at 6, and back = 2 moves it to 4, just after
    // the parenthesis. The low and high words of the message result are start and end.
    const auto selection = static_cast<DWORD>(SendMessage(edit, EM_GETSEL, 0, 0));
    const int caret = std::max(0, static_cast<int>(HIWORD(selection)) - back);
    SendMessage(edit, EM_SETSEL, 0, MAKELONG(static_cast<WORD>(caret), static_cast<WORD>(caret)));
  }
  SetFocus(edit);
  UpdateFormulaEditButtons(dialog);
}

void InsertSelectedFunction(HWND dialog) {
  HWND list = GetDlgItem(dialog, IDC_BUILDER_FUNCTIONS);
  const LRESULT index = SendMessage(list, LB_GETCURSEL, 0, 0);
  if (index < 0) return;
  char text[256] = "";
  // The reported length excludes the NUL, so 255 characters still fit and 256 are refused before
  // the copy.
  if (SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0) >= static_cast<LRESULT>(sizeof text)) return;
  SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
  char made[256];
  const int slots = MakeFunctionTemplate(text, made, sizeof made);
  // The slot count serves as the distance to step back, which puts the caret at the first
  // argument.
  InsertIntoEdit(dialog, made, slots);
}

void CategoryChosen(HWND dialog) {
  FillFunctionList(dialog, SelectedCategory(dialog));
  commandDialogs.categoryChanged = true;
  // Posted rather than handled at once, so the focus moves after the combo box has finished with
  // the choice. categoryChanged must be set by then, since it sends the focus to the function list
  // instead of the edit.
  PostMessage(dialog, WM_SETFOCUS, 0, 0);
}

void InitBuilder(HWND dialog) {
  SetProp(dialog, kHelpProperty, HID_FORMULA_BUILDER);
  HWND edit = GetDlgItem(dialog, IDC_BUILDER_EDIT);
  SendMessage(edit, EM_LIMITTEXT, static_cast<WPARAM>(commandDialogs.builderLimit), 0);
  // The first character of the shared buffer is the formula sign, which the user does not see in
  // the builder. The runners guarantee that a nonempty buffer begins with one.
  if (commandDialogs.formulaBuilderText[0] != 0) SetWindowText(edit, commandDialogs.formulaBuilderText + 1);
  UpdateFormulaEditButtons(dialog);
  HWND categories = GetDlgItem(dialog, IDC_BUILDER_CATEGORIES);
  for (const FormulaCategory& c : kCategories) {
    const char* name = GetSuiteString(c.nameString);
    if (name[0] == 0 || IsPlaceholder(name)) continue;
    SendMessage(categories, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  }
  SendMessage(categories, CB_SETCURSEL, 0, 0);
  FillFunctionList(dialog, 0);
  SetFocus(edit);
  SendMessage(edit, EM_SETSEL, 0, MAKELONG(0, 0));
}

void BuilderHelp(HWND dialog) {
  HWND list = GetDlgItem(dialog, IDC_BUILDER_FUNCTIONS);
  const LRESULT index = SendMessage(list, LB_GETCURSEL, 0, 0);
  // The item data gives the position in the full category. Without a selection, -1 makes
  // FunctionHelpId fall back to the builder's general topic.
  const int position = index < 0 ? -1 : static_cast<int>(SendMessage(list, LB_GETITEMDATA, static_cast<WPARAM>(index), 0));
  WinHelp(dialog, TMGETHELPFILENAME(), HELP_CONTEXT, FunctionHelpId(SelectedCategory(dialog), position));
}

int RunBuilder(HWND owner) {
  // Clears a flag left from an earlier run whose posted WM_SETFOCUS was not handled before the
  // dialog closed.
  commandDialogs.categoryChanged = false;
  return DUNZADIALOGBOX(GetSuiteDialogInstance(), 40, owner, FORMULADLGPROC);
}

}  // namespace

// ---- Public ----------------------------------------------------------------------------------------

BOOL PASTESPCDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  PasteSpecialOptions& o = commandDialogs.pasteWorking;
  if (message == WM_INITDIALOG) {
    SetProp(dialog, kHelpProperty, HID_PASTE_OPTIONS_DIALOG);
    // The operation is an offset from the first radio button, so it must lie in 0 to 4 for ids
    // 1221 to 1225.
    CheckRadioButton(dialog, IDC_PASTE_FIRST_OP, IDC_PASTE_LAST_OP, IDC_PASTE_FIRST_OP + o.operation);
    CheckDlgButton(dialog, IDC_PASTE_FORMULAS, static_cast<UINT>(o.pasteFormulas != 0));
    CheckDlgButton(dialog, IDC_PASTE_TEXT, static_cast<UINT>(o.pasteText != 0));
    CheckDlgButton(dialog, IDC_PASTE_VALUES, static_cast<UINT>(o.pasteValues != 0));
    CheckDlgButton(dialog, IDC_PASTE_FORMATS, static_cast<UINT>(o.pasteFormats != 0));
    UpdatePasteOperationControls(dialog);
    CheckDlgButton(dialog, IDC_PASTE_TRANSPOSE, static_cast<UINT>(o.transpose != 0));
    CheckDlgButton(dialog, IDC_PASTE_REVERSE, static_cast<UINT>(o.reverseOperands != 0));
    UpdatePasteAllCheck(dialog);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  const int id = static_cast<int>(wParam);
  switch (id) {
    case IDC_PASTE_ALL: {
      // The opposite of what the box showed before the click.
      const bool wasAll = o.pasteText != 0 && o.pasteFormulas != 0 && o.pasteFormats != 0 && o.pasteValues != 0;
      // A partly set group counts as not all: with three of the four flags set, one click sets all
      // four, and the next click clears them.
      const auto all = static_cast<std::int16_t>(wasAll ? 0 : 1);
      o.pasteText = o.pasteFormulas = o.pasteFormats = o.pasteValues = all;
      for (int each : {IDC_PASTE_ALL, IDC_PASTE_TEXT, IDC_PASTE_FORMULAS, IDC_PASTE_FORMATS, IDC_PASTE_VALUES}) {
        CheckDlgButton(dialog, each, static_cast<UINT>(all));
      }
      // The Values flag may just have changed, and the operation buttons depend on it.
      UpdatePasteOperationControls(dialog);
      return TRUE;
    }
    case IDC_PASTE_FORMULAS: ToggleFlag(dialog, id, o.pasteFormulas); UpdatePasteAllCheck(dialog); return TRUE;
    case IDC_PASTE_TEXT: ToggleFlag(dialog, id, o.pasteText); UpdatePasteAllCheck(dialog); return TRUE;
    case IDC_PASTE_FORMATS: ToggleFlag(dialog, id, o.pasteFormats); UpdatePasteAllCheck(dialog); return TRUE;
    case IDC_PASTE_VALUES:
      ToggleFlag(dialog, id, o.pasteValues);
      UpdatePasteAllCheck(dialog);
      UpdatePasteOperationControls(dialog);
      return TRUE;
    case IDC_PASTE_TRANSPOSE: ToggleFlag(dialog, id, o.transpose); return TRUE;
    case IDC_PASTE_REVERSE: ToggleFlag(dialog, id, o.reverseOperands); return TRUE;
    case IDOK: EndWithHelp(dialog, 1); return TRUE;
    case IDCANCEL: EndWithHelp(dialog, 0); return TRUE;
    default:
      if (id >= IDC_PASTE_FIRST_OP && id <= IDC_PASTE_LAST_OP) {
        // Button 1223, for example, stores operation 2. Reverse is then re-evaluated, as it
        // depends on the chosen operation.
        o.operation = static_cast<std::int16_t>(id - IDC_PASTE_FIRST_OP);
        CheckRadioButton(dialog, IDC_PASTE_FIRST_OP, IDC_PASTE_LAST_OP, id);
        EnableWindow(GetDlgItem(dialog, IDC_PASTE_REVERSE), ReverseAllowed(o));
        return TRUE;
      }
      return FALSE;
  }
}

int RunPasteOptionsDialog(HWND owner, PasteSpecialOptions* options) {
  // The dialog edits a copy, so Cancel or a dialog that could not be opened leaves the caller's
  // options as they were.
  commandDialogs.pasteWorking = *options;
  if (DUNZADIALOGBOX(GetSuiteDialogInstance(), 57, owner, PASTESPCDLGPROC) != 1) return 0;
  *options = commandDialogs.pasteWorking;
  return 1;
}

constexpr int IDC_SEPARATORS_EDIT = 300;
constexpr int SEPARATORS_MAX = 254;

BOOL EDITSEPDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetProp(dialog, kHelpProperty, HID_SEPARATORS_DIALOG);
    // This is the caller's own buffer, not a copy. It must hold at least 255 bytes and outlive the
    // dialog; only OK writes to it.
    commandDialogs.separatorsText = reinterpret_cast<char*>(lParam);
    HWND edit = GetDlgItem(dialog, IDC_SEPARATORS_EDIT);
    SendMessage(edit, EM_LIMITTEXT, SEPARATORS_MAX, 0);
    SetWindowText(edit, commandDialogs.separatorsText);
    SetFocus(edit);
    SendMessage(edit, EM_SETSEL, 0, MAKELONG(0, 0xFFFF));
    return FALSE;  // the focus is set
  }
  if (message != WM_COMMAND) return FALSE;
  if (wParam == IDOK) {
    // 254 characters and the NUL: what the caller's buffer holds.
    GetDlgItemText(dialog, IDC_SEPARATORS_EDIT, commandDialogs.separatorsText, SEPARATORS_MAX + 1);
    EndWithHelp(dialog, 1);
    return TRUE;
  }
  if (wParam == IDCANCEL) {
    EndWithHelp(dialog, 2);
    return TRUE;
  }
  return FALSE;
}

int RunSeparatorsDialog(HWND owner, char* text) {
  // Cancel ends the dialog with 2, and a failed start gives another value than 1. Both are
  // reported as 0.
  return DUNZADIALOGBOXPARAM(GetSuiteDialogInstance(), 9978, owner, EDITSEPDLGPROC, reinterpret_cast<LPARAM>(text)) == 1
             ? 1
             : 0;
}

// Reduces a function's description to its name, parentheses and separators, and returns how far
// the caret must step back from the end to reach the first argument. "IF(a,b,c)" becomes "IF(,,)"
// and gives 3: two separators and the closing parenthesis. "PI()" stays as it is and gives 0,
// leaving the caret behind it. Text without a parenthesis pair is copied whole, also with 0.
// outSize must be at least 1.
int MakeFunctionTemplate(const char* text, char* out, int outSize) {
  // The last opening parenthesis starts the argument list, so an earlier one stays part of the
  // copied name. What follows the closing parenthesis is dropped.
  const char* open = std::strrchr(text, '(');
  const char* close = open != nullptr ? std::strchr(open, ')') : nullptr;
  int n = 0;
  auto put = [&](char c) {
    // One byte is kept back for the NUL. Characters beyond that are silently dropped.
    if (n < outSize - 1) out[n++] = c;
  };
  if (open == nullptr || close == nullptr) {
    for (const char* p = text; *p != 0; ++p) put(*p);
    out[n] = 0;
    return 0;
  }
  for (const char* p = text; p <= open; ++p) put(*p);
  int slots = 1;
  bool hasArguments = false;
  for (const char* p = open + 1; p < close; ++p) {
    if (*p == ',' || *p == '!' || *p == '|') {
      put(*p);
      ++slots;
    }
    // Blanks alone do not count as an argument, so "( )" is treated like "()".
    if (*p != ' ') hasArguments = true;
  }
  put(')');
  out[n] = 0;
  return hasArguments ? slots : 0;
}

WORD FunctionHelpId(int category, int position) {
  if (category < 0 || category >= kCategoryCount || position < 0 || position >= kCategories[category].count) {
    return HID_FORMULA_BUILDER;
  }
  // Category 1 at position 3, for instance, gives 9559 + 3 = 9562.
  return static_cast<WORD>(kCategories[category].firstHelpId + position);
}

BOOL FORMULADLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      InitBuilder(dialog);
      // FALSE keeps the focus that InitBuilder gave to the edit; TRUE would let the dialog manager
      // choose the control.
      return FALSE;
    case WM_SETFOCUS:
      if (commandDialogs.categoryChanged) {
        // Cleared at once, so that the next WM_SETFOCUS goes to the edit again.
        commandDialogs.categoryChanged = false;
        HWND list = GetDlgItem(dialog, IDC_BUILDER_FUNCTIONS);
        SetFocus(list);
        SendMessage(list, LB_SETCURSEL, 0, 0);
      } else {
        SetFocus(GetDlgItem(dialog, IDC_BUILDER_EDIT));
      }
      return TRUE;
    case WM_COMMAND:
      break;
    default:
      return FALSE;
  }
  const int id = static_cast<int>(wParam);
  // The control id fills wParam, and the notification code is the high word of lParam.
  const WORD code = HIWORD(lParam);
  HWND edit = GetDlgItem(dialog, IDC_BUILDER_EDIT);
  for (const KeypadKey& key : kKeypad) {
    if (key.id == id) {
      // For the pair of parentheses the caret goes back by one, between them, ready for the
      // contents.
      InsertIntoEdit(dialog, key.text, std::strcmp(key.text, "()") == 0 ? 1 : 0);
      return TRUE;
    }
  }
  switch (id) {
    case IDC_BUILDER_EDIT:
      if (code == EN_CHANGE) UpdateFormulaEditButtons(dialog);
      return FALSE;
    case IDC_BUILDER_CATEGORIES:
      if (code == CBN_SELENDOK) CategoryChosen(dialog);
      return FALSE;
    case IDC_BUILDER_FUNCTIONS:
      if (code == LBN_DBLCLK) InsertSelectedFunction(dialog);
      return FALSE;
    case IDC_BUILDER_COPY:
    case IDC_BUILDER_CUT: {
      const auto selection = static_cast<DWORD>(SendMessage(edit, EM_GETSEL, 0, 0));
      // Equal start and end mean an empty selection, for which nothing is sent.
      if (LOWORD(selection) != HIWORD(selection)) SendMessage(edit, id == IDC_BUILDER_COPY ? WM_COPY : WM_CUT, 0, 0);
      break;
    }
    case IDC_BUILDER_CLEAR: SetWindowText(edit, ""); break;
    case IDC_BUILDER_PASTE: SendMessage(edit, WM_PASTE, 0, 0); break;
    case IDC_BUILDER_UNDO: SendMessage(edit, WM_UNDO, 0, 0); break;
    case IDC_BUILDER_HELP: BuilderHelp(dialog); return TRUE;
    case IDOK: {
      // Enter arrives as IDOK wherever the focus is. In the function list it inserts the function,
      // and in the category box it accepts the category; otherwise it closes the builder.
      HWND focus = GetFocus();
      if (focus == GetDlgItem(dialog, IDC_BUILDER_FUNCTIONS)) {
        InsertSelectedFunction(dialog);
        return TRUE;
      }
      HWND categories = GetDlgItem(dialog, IDC_BUILDER_CATEGORIES);
      // The focus may be on a child window inside the combo box, so the parent is compared as
      // well.
      if (focus == categories || GetParent(focus) == categories) {
        CategoryChosen(dialog);
        return TRUE;
      }
      // The buffer now holds the text without its formula sign, unlike at the start of the run.
      // The extra 1 is room for the NUL.
      GetWindowText(edit, commandDialogs.formulaBuilderText, commandDialogs.builderLimit + 1);
      EndWithHelp(dialog, 1);
      return TRUE;
    }
    case IDCANCEL: EndWithHelp(dialog, 0); return TRUE;
    default: return FALSE;
  }
  // Reached by the editing buttons that left the switch with break: typing continues in the edit,
  // and the buttons reflect its new contents.
  SetFocus(edit);
  UpdateFormulaEditButtons(dialog);
  return TRUE;
}

// The entry line keeps 250 characters: "=" and 249 of the builder's.
constexpr int ENTRY_BUILDER_MAX = 249;

int RunFormulaBuilderForEntry(HWND owner, HWND entryLine) {
  char* text = commandDialogs.formulaBuilderText;
  GetWindowText(entryLine, text, FORMULA_BUILDER_MAX + 1);
  // Only an empty entry or one that begins as a formula can be edited here; other text gets a beep
  // and stays unchanged.
  if (text[0] != 0 && text[0] != '=' && text[0] != '@') {
    MessageBeep(0);
    return 0;
  }
  commandDialogs.builderLimit = ENTRY_BUILDER_MAX;
  const int result = RunBuilder(owner);
  commandDialogs.builderLimit = FORMULA_BUILDER_MAX;
  if (result != 1) return 0;
  // OK with an empty builder returns 1 but leaves the entry line alone. Otherwise the sign is
  // always "=", so "@SUM(A1)" is shown as "SUM(A1)" and comes back as "=SUM(A1)".
  if (text[0] != 0) {
    char entry[FORMULA_BUILDER_SIZE + 1] = "=";
    lstrcpyn(entry + 1, text, ENTRY_BUILDER_MAX + 1);
    SetWindowText(entryLine, entry);
  }
  return 1;
}

void OpenFormulaBuilder(TableRecord* table) {
  if (table->entryLine == 0) return;
  // The entry line is first loaded from the cursor cell, unless an entry is being edited, whose
  // text must not be overwritten.
  if (table->editing == 0) ShowCellInEntryLine(table->entryLine, table->cursorColumn, table->cursorRow);
  SetFocus(table->entryLine);
  SendMessage(table->entryLine, WM_KEYUP, VK_F12, 0);
}

void FormulaBuilderKey(HWND entryLine) {
  const int ok = RunFormulaBuilderForEntry(GetParent(entryLine), entryLine);
  // Result 1 is passed on to the parent window as Return, and 0 as Escape.
  SendMessage(GetParent(entryLine), WM_KEYDOWN, ok == 1 ? VK_RETURN : VK_ESCAPE, 0);
}

int RunFormulaBuilderForText(HWND owner, char* text, int size) {
  if (size <= 0) return 0;
  char* buffer = commandDialogs.formulaBuilderText;
  // The text is passed in without a sign, so one is added for InitBuilder to skip. What OK leaves
  // in the buffer has none, and it can be copied straight back.
  buffer[0] = '=';
  lstrcpyn(buffer + 1, text, FORMULA_BUILDER_SIZE - 1);
  // Leaves room for the NUL in the caller's buffer: a size of 80 allows at most 79 characters.
  commandDialogs.builderLimit = std::min(FORMULA_BUILDER_MAX, size - 1);
  const int result = RunBuilder(owner);
  commandDialogs.builderLimit = FORMULA_BUILDER_MAX;
  if (result != 1) return 0;
  lstrcpyn(text, buffer, size);
  return 1;
}
