// The module's Open and Save As dialogs (filedialogs.h).
#include "exchange/convert/filedialogs.h"

#include <cstdio>
#include <cstring>

#include "core/cellrange.h"
#include "core/table.h"
#include "exchange/convert/converters.h"
#include "exchange/files/tablefile.h"
#include "platform/windows.h"

// Takes a file name from the common dialogs and turns the chosen type into a native load or save
// or into a converter call. The type list is built on the stack, native pairs first and converter
// pairs behind them, and the dialog's index into it picks the route. The hooks write the option
// and the type at OK into this shared state while the dialog runs; they are read after it closes,
// so OpenByFilterIndex has to follow its own dialog. Open counts types from 0 and Save from 1, yet
// both subtract 2, because Open has two native pairs and Save one.
FileDialogState fileDialogs;

namespace {

// Appends a NUL-terminated text at `at`; false when it does not fit `size`.
bool Append(char* buffer, int size, int& at, const char* text) {
  // The NUL counts, so `at` ends on the byte after it, where the next text starts; a text that
  // does not fit leaves buffer and `at` unchanged.
  const int length = static_cast<int>(std::strlen(text)) + 1;
  if (at + length > size) return false;
  std::memcpy(buffer + at, text, static_cast<std::size_t>(length));
  at += length;
  return true;
}

// The pattern of pair `index` (0-based) of a type list, or null.
const char* PatternOf(const char* list, int index) {
  const char* at = list;
  // Each round steps over one pair, and an empty description ends the list. With "A", "*.X", "B",
  // "*.Y" and index 1, the first round passes "*.X" and the second returns "*.Y"; an index of -1
  // matches no round and gives null.
  for (int i = 0; *at != '\0'; ++i) {
    const char* pattern = at + std::strlen(at) + 1;
    if (i == index) return pattern;
    at = pattern + std::strlen(pattern) + 1;
  }
  return nullptr;
}

// What both hooks do; true when the message is consumed.
bool CommonHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, bool save) {
  switch (message) {
    case WM_INITDIALOG: {
      char caption[80] = "";
      GetWindowText(dialog, caption, sizeof caption);
      const bool style = std::strcmp(caption, GetSuiteString(save ? IDS_STYLE_SAVE_TITLE : IDS_STYLE_OPEN_TITLE)) == 0;
      const WORD help = style ? (save ? HELP_STYLE_SAVE : HELP_STYLE_OPEN) : (save ? HELP_SAVE : HELP_OPEN);
      // The help number hangs on the window as a property, which has to be removed before the
      // window is gone; WM_DESTROY below does that.
      SetProp(dialog, HELP_ID_PROPERTY, help);
      CheckDlgButton(dialog, CONVERTER_OPTION_BOX, 0);
      EnableWindow(GetDlgItem(dialog, CONVERTER_OPTION_BOX), FALSE);
      fileDialogs.converterOption = 0;
      fileDialogs.saveChosenType = -1;
      if (const HWND hidden = GetDlgItem(dialog, HIDDEN_AT_START); hidden != 0) ShowWindow(hidden, SW_HIDE);
      return false;
    }
    case WM_DESTROY:
      RemoveProp(dialog, HELP_ID_PROPERTY);
      return false;
    case WM_COMMAND: {
      // The control number fills wParam and the notification code is in the high word of lParam,
      // the 16-bit layout of WM_COMMAND. In the 32-bit layout the code is in wParam, and the tests
      // below would miss it.
      const WORD code = HIWORD(static_cast<DWORD>(lParam));
      if (wParam == CONVERTER_OPTION_BOX) {
        fileDialogs.converterOption = fileDialogs.converterOption != 0 ? 0 : 1;
        CheckDlgButton(dialog, CONVERTER_OPTION_BOX, fileDialogs.converterOption);
        return true;
      }
      if (wParam == FILE_TYPE_COMBO_ID && code == CBN_SELCHANGE) {
        const LRESULT index = SendDlgItemMessage(dialog, FILE_TYPE_COMBO_ID, CB_GETCURSEL, 0, 0);
        // Open has native types at 0 and 1, so its converters start at 2. Going back to a native
        // type clears the tick, while a change between two converters keeps it. The false returned
        // below lets the dialog handle the new type as well.
        if (index > 1) {
          EnableWindow(GetDlgItem(dialog, CONVERTER_OPTION_BOX), TRUE);
        } else {
          fileDialogs.converterOption = 0;
          CheckDlgButton(dialog, CONVERTER_OPTION_BOX, 0);
          EnableWindow(GetDlgItem(dialog, CONVERTER_OPTION_BOX), FALSE);
        }
      }
      return false;
    }
    default:
      return false;
  }
}

// The dialog record both dialogs share: template 12 of the resource library and the hook.
OPENFILENAME MakeDialogRecord(HWND owner, char* name, const char* list, const char* title, WORD filterIndex,
                              DWORD flags, LPOFNHOOKPROC hook) {
  OPENFILENAME ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.hInstance = GetSuiteDialogInstance();
  ofn.lpstrFilter = list;
  ofn.nFilterIndex = filterIndex;
  ofn.lpstrFile = name;
  ofn.nMaxFile = DIALOG_NAME_SIZE;
  ofn.lpstrTitle = title;
  ofn.Flags = flags;
  ofn.lpfnHook = hook;
  ofn.lpTemplateName = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(FILE_DIALOG_TEMPLATE));
  return ofn;
}

}  // namespace

int BuildNativeFilters(char* buffer, int size, bool forOpen) {
  int at = 0;
  if (!Append(buffer, size, at, GetSuiteString(IDS_NATIVE_TYPE)) ||
      !Append(buffer, size, at, GetSuiteString(IDS_NATIVE_PATTERN))) {
    return -1;
  }
  fileDialogs.nativeFilterCount = 1;
  if (forOpen) {
    if (!Append(buffer, size, at, GetSuiteString(IDS_TEMPLATE_TYPE)) ||
        !Append(buffer, size, at, GetSuiteString(IDS_TEMPLATE_PATTERN))) {
      return -1;
    }
    fileDialogs.nativeFilterCount = 2;
  }
  // The position returned is that of this NUL: converter pairs written there replace it, and
  // without any the list is already ended.
  if (at < size) buffer[at] = '\0';
  return at;
}

bool SetDefaultExtension(char* name, int size, const char* list, int index) {
  if (std::strchr(name, '.') != nullptr) return true;
  const char* pattern = PatternOf(list, index);
  // An empty pattern has to be caught here, since the code below reads from pattern + 1, which
  // would lie beyond its NUL.
  if (pattern == nullptr || pattern[0] == '\0') return false;
  const std::size_t length = std::strlen(name), add = std::strlen(pattern + 1);
  if (length + add + 1 > static_cast<std::size_t>(size)) return false;
  std::memcpy(name + length, pattern + 1, add + 1);
  return true;
}

bool HasWildcard(const char* name) { return std::strpbrk(name, "*?") != nullptr; }

void ExtensionFromDescription(const char* description, char* out) {
  out[0] = '\0';
  const char* star = std::strchr(description, '*');
  if (star == nullptr || star[1] != '.') return;
  int n = 0;
  out[n++] = '.';
  // The dot is already in, so the limit of 4 leaves three characters and, with the NUL, at most 5
  // bytes: "Test (*.HTML)" gives ".HTM".
  for (const char* at = star + 2; *at != '\0' && *at != ')' && n < 4; ++at) out[n++] = *at;
  out[n] = '\0';
}

bool ReplaceExtension(char* name, int size, const char* extension) {
  if (extension[0] == '\0') return true;
  char* dot = std::strchr(name, '.');
  const std::size_t base = dot != nullptr ? static_cast<std::size_t>(dot - name) : std::strlen(name);
  const std::size_t add = std::strlen(extension);
  if (base + add + 1 > static_cast<std::size_t>(size)) return false;
  std::memcpy(name + base, extension, add + 1);
  return true;
}

UINT FILEOPENHOOKPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return CommonHook(dialog, message, wParam, lParam, false) ? 1 : 0;
}

UINT FILESAVEHOOKPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (CommonHook(dialog, message, wParam, lParam, true)) return 1;
  if (message != WM_COMMAND) return 0;
  char name[DIALOG_NAME_SIZE] = "";
  GetDlgItemText(dialog, FILE_NAME_EDIT_ID, name, sizeof name);
  if (wParam == IDOK) {
    // A name with wildcards filters the file list and is no choice yet. The type is noted because
    // ChooseSaveFile prefers it to the index the dialog returns; the 0 below lets the dialog go on
    // with its own OK work.
    if (name[0] != '\0' && !HasWildcard(name)) {
      fileDialogs.saveChosenType = static_cast<int>(SendDlgItemMessage(dialog, FILE_TYPE_COMBO_ID, CB_GETCURSEL, 0, 0));
    }
    return 0;
  }
  if (wParam == FILE_TYPE_COMBO_ID && HIWORD(static_cast<DWORD>(lParam)) == CBN_SELCHANGE && name[0] != '\0') {
    const LRESULT index = SendDlgItemMessage(dialog, FILE_TYPE_COMBO_ID, CB_GETCURSEL, 0, 0);
    // CB_GETLBTEXT takes no size, so the buffer has the limit of a whole type list, which covers
    // any single description in it.
    char description[FILTER_BUFFER_SIZE] = "";
    if (index >= 0 && SendDlgItemMessage(dialog, FILE_TYPE_COMBO_ID, CB_GETLBTEXT, static_cast<WPARAM>(index),
                                         reinterpret_cast<LPARAM>(description)) > 0) {
      char extension[5];
      ExtensionFromDescription(description, extension);
      if (extension[0] != '\0' && ReplaceExtension(name, sizeof name, extension)) {
        SetDlgItemText(dialog, FILE_NAME_EDIT_ID, name);
      }
    }
  }
  return 0;
}

int ChooseOpenFile(HWND owner, char* name, const char* list, const char* title, int* index) {
  char fileTitle[DIALOG_NAME_SIZE] = "";
  OPENFILENAME ofn =
      MakeDialogRecord(owner, name, list, title, fileDialogs.openFilterIndex, OPEN_DIALOG_FLAGS, FILEOPENHOOKPROC);
  ofn.lpstrFileTitle = fileTitle;
  ofn.nMaxFileTitle = sizeof fileTitle;
  if (!GetOpenFileName(&ofn)) return 0;
  fileDialogs.openFilterIndex = static_cast<WORD>(ofn.nFilterIndex);
  if (index != nullptr) *index = static_cast<int>(ofn.nFilterIndex) - 1;
  return 1;
}

int ChooseSaveFile(HWND owner, char* name, const char* list, const char* title, int* index) {
  if (index != nullptr) *index = -1;
  if (char* dot = std::strchr(name, '.'); dot != nullptr) *dot = '\0';
  // The remembered type is 1-based, the pair index 0-based. After a last save as type 1, BOOK.XYZ
  // is cut to BOOK and proposed with the extension of pair 0.
  SetDefaultExtension(name, DIALOG_NAME_SIZE, list, fileDialogs.saveFilterIndex - 1);
  OPENFILENAME ofn =
      MakeDialogRecord(owner, name, list, title, fileDialogs.saveFilterIndex, SAVE_DIALOG_FLAGS, FILESAVEHOOKPROC);
  if (!GetSaveFileName(&ofn)) return 0;
  // Nothing is moved aside here: the save that follows runs in the save scope.
  const int chosen = fileDialogs.saveChosenType >= 0 ? fileDialogs.saveChosenType + 1 : static_cast<int>(ofn.nFilterIndex);
  fileDialogs.saveFilterIndex = static_cast<WORD>(chosen);
  if (index != nullptr) *index = chosen;
  return 1;
}

int RunOpenDialog(HWND owner, char* name, int* index) {
  char list[FILTER_BUFFER_SIZE];
  const int at = BuildNativeFilters(list, sizeof list, true);
  if (at < 0) return 0;
  // Pairs that do not fit are left out and the shorter list still works, so the result is not
  // needed. This call also gives the formats the filter indexes by which the import finds them.
  BuildConverterFilters(true, list + at, FILTER_BUFFER_SIZE - at);
  return ChooseOpenFile(owner, name, list, GetSuiteString(IDS_OPEN_TITLE), index);
}

int OpenByFilterIndex(HWND window, const char* path, int index) {
  SetCursor(LoadCursor(0, IDC_ARROW));
  if (index == 0 || index == 1) return OpenTableFile(window, path);
  if (index < 2) return 0;
  // With two native types in front, index 3 is import filter 1.
  return ImportFileViaConverter(static_cast<WORD>(index - 2), path, fileDialogs.converterOption);
}

int SaveTableAs(HWND window) {
  TableRecord* table = tables.currentTable;
  if (table == nullptr) return 0;
  // 1. The proposed name: the file path, else the window title; the part after the last ' ', '%',
  // '*', '?', '\' or ':'.
  char proposed[DIALOG_NAME_SIZE] = "";
  if (table->filePath[0] != '\0') {
    std::snprintf(proposed, sizeof proposed, "%s", table->filePath);
  } else {
    GetWindowText(window, proposed, sizeof proposed);
  }
  char name[DIALOG_NAME_SIZE] = "";
  const char* last = proposed;
  // `last` moves behind each separator, so the title "Table - SALES" proposes "SALES".
  for (const char* at = proposed; *at != '\0'; ++at) {
    if (std::strchr(" %*?\\:", *at) != nullptr) last = at + 1;
  }
  // A table with a path keeps its folder; only a title is cut to its last part.
  std::snprintf(name, sizeof name, "%s", table->filePath[0] != '\0' ? proposed : last);
  // 2, 3. The type list and the dialog.
  char list[FILTER_BUFFER_SIZE];
  const int at = BuildNativeFilters(list, sizeof list, false);
  if (at < 0) return 0;
  BuildConverterFilters(false, list + at, FILTER_BUFFER_SIZE - at);
  int index = -1;
  if (ChooseSaveFile(window, name, list, GetSuiteString(IDS_SAVE_AS_TITLE), &index) == 0) return 0;
  // 4 to 6.
  AnsiUpper(name);
  SetCursor(LoadCursor(0, IDC_ARROW));
  // The converter's cell walk reads this range, so it is set before the export starts.
  SetTransferRange(SEL_TABLE, nullptr);
  if (index <= 1) {
    if (std::strchr(name, '.') == nullptr) {
      const char* pattern = GetSuiteString(IDS_NATIVE_PATTERN);
      // The bound keeps room for the NUL and cuts the extension rather than overrun the buffer:
      // after 77 characters, 80 - 77 - 1 = 2 more fit.
      std::strncat(name, pattern + 1, sizeof name - std::strlen(name) - 1);
    }
    return SaveTableFile(window, name);
  }
  return ExportFileViaConverter(static_cast<WORD>(index - 2), name);
}

void ResetFileDialogStateForTests() { fileDialogs = FileDialogState{}; }
