// The common file dialogs (commdlg.h).
#include "platform/user/commdlg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "platform/kernel/names.h"
#include "platform/windows.h"

namespace {

// Gains one entry for each dialog that was run, cancelled ones included. A null structure or a
// template that is not found returns before anything is recorded.
std::vector<FileDialogRecord> records;

struct FilterPair {
  std::string description, pattern;
};

// The pairs of a filter buffer.
std::vector<FilterPair> SplitFilter(const char* filter) {
  // Each text is copied up to its NUL, and size() + 1 steps over that NUL to the next one.
  // "Text\0*.txt\0\0" gives one pair, then the closing NUL ends the loop.
  std::vector<FilterPair> pairs;
  if (filter == nullptr) return pairs;
  const char* at = filter;
  while (*at != '\0') {
    FilterPair pair;
    pair.description = at;
    at += pair.description.size() + 1;
    pair.pattern = at;
    at += pair.pattern.size() + 1;
    pairs.push_back(pair);
    // A description with nothing after it takes the closing NUL as its empty pattern. `at` then
    // lies behind the end of the buffer, so the loop must stop here instead of testing *at again.
    if (pair.pattern.empty()) break;
  }
  return pairs;
}

// The state of one open dialog, found by its window.
struct OpenDialog {
  // The caller's own structure, not a copy: Accept writes the answer straight into it.
  OPENFILENAME* ofn;
  bool save;
  // Indexed by the selection of the type combo box, which is filled in this order.
  std::vector<FilterPair> pairs;
  std::string pattern;  // of the list
};
// The pointers lead to a local variable of RunFileDialog, so an entry is usable only while that
// call runs.
std::map<HWND, OpenDialog*> dialogs;

// True when `name` (a file name without folder) matches one of the ';'-separated patterns, without
// regard to case.
bool MatchesOne(const std::string& name, const std::string& pattern) {
  // Classic '*' and '?' matching.
  std::size_t n = 0, p = 0, star = std::string::npos, mark = 0;
  // Folds only a to z; other bytes, accented letters among them, must be equal to match.
  const auto up = [](char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); };
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || up(pattern[p]) == up(name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      // Remembers the '*' and the place in the name where it began. It takes no characters at
      // first; the branch below lets it grow.
      star = p++;
      mark = n;
    } else if (star != std::string::npos) {
      // A mismatch after a '*' gives that '*' one more character and tries the rest again. For
      // "a.txt" and "*.txt", 'a' fails against '.', so mark becomes 1 and ".txt" then matches from
      // there. Going back to the latest '*' is enough.
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The name is used up, and trailing '*' may stand for nothing: "a*" fits "a", but "a?" does not.
  return p == pattern.size();
}
// Tries the parts from left to right until one matches. "*.c;*.h" is cut at 0 to 3 and 4 to 7;
// start then becomes 8, past the size of 7, and the loop ends. Blanks around a ';' belong to the
// pattern.
bool Matches(const std::string& name, const std::string& patterns) {
  std::size_t start = 0;
  while (start <= patterns.size()) {
    const std::size_t end = std::min(patterns.find(';', start), patterns.size());
    if (MatchesOne(name, patterns.substr(start, end - start))) return true;
    start = end + 1;
  }
  return false;
}

// Fills the file list with the names of the folder (the initial folder, else the working one) that
// match the pattern.
void FillFileList(HWND dialog, const char* initialFolder, const std::string& pattern) {
  // Emptied before the folder is resolved, so a folder that cannot be resolved shows an empty list
  // and not the names of the previous filling.
  SendDlgItemMessage(dialog, FILE_LIST_ID, LB_RESETCONTENT, 0, 0);
  ResolvedName folder;
  if (ResolveDosName(initialFolder != nullptr && initialFolder[0] != '\0' ? initialFolder : ".", folder) != 0) return;
  std::vector<std::string> names;
  // With an error code, a folder that cannot be opened gives an empty range instead of an
  // exception.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder.linuxPath, error)) {
    if (!entry.is_regular_file(error)) continue;
    std::string ansi;
    if (!Utf8ToAnsi(entry.path().filename().string(), ansi)) continue;
    if (Matches(ansi, pattern)) names.push_back(ansi);
  }
  // The directory iterator promises no order. This one goes by byte value, so capitals come before
  // small letters.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    SendDlgItemMessage(dialog, FILE_LIST_ID, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  }
}

// No selection is a negative answer and counts as the first type. The result is 0 for an empty
// combo box too, so compare it with the number of pairs before using it as an index.
int CurrentType(HWND dialog) {
  const LRESULT index = SendDlgItemMessage(dialog, FILE_TYPE_COMBO_ID, CB_GETCURSEL, 0, 0);
  return index < 0 ? 0 : static_cast<int>(index);
}

// A box over the dialog with the name and the text after it.
int Ask(HWND dialog, const std::string& name, const char* after, UINT type) {
  const std::string text = name + after;
  char caption[80];
  GetWindowText(dialog, caption, sizeof caption);
  return MessageBox(dialog, text.c_str(), caption, type);
}

// OK: true when the dialog may end.
bool Accept(HWND dialog, OpenDialog& open) {
  char typed[260] = "";
  GetDlgItemText(dialog, FILE_NAME_EDIT_ID, typed, sizeof typed);
  std::string name = typed;
  if (name.empty()) return false;
  // Wildcards replace the pattern of the chosen type until another type is selected.
  if (name.find_first_of("*?") != std::string::npos) {
    open.pattern = name;
    FillFileList(dialog, open.ofn->lpstrInitialDir, open.pattern);
    return false;
  }
  OPENFILENAME* ofn = open.ofn;
  // Only the part after the last backslash or colon is searched for a dot, so one in a folder name
  // does not count: with the default "TXT", C:\A.B\NOTE becomes C:\A.B\NOTE.TXT.
  const std::size_t slash = name.find_last_of("\\:");
  const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
  if (last.find('.') == std::string::npos && ofn->lpstrDefExt != nullptr && ofn->lpstrDefExt[0] != '\0') {
    name += '.';
    name += ofn->lpstrDefExt;
  }
  ResolvedName resolved;
  const UINT error = ResolveDosName(name.c_str(), resolved);
  if (error != 0) {
    Ask(dialog, name, "\nThe path does not exist.", MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  std::error_code ignored;
  // A folder of that name, or a query that fails, counts as no file.
  const bool exists = std::filesystem::is_regular_file(resolved.linuxPath, ignored);
  if ((ofn->Flags & OFN_FILEMUSTEXIST) != 0 && !exists) {
    Ask(dialog, name, "\nThe file does not exist.", MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  // The question comes last in the chain, so it is asked only when a save would meet an existing
  // file. Any answer but Yes keeps the dialog open.
  if (open.save && (ofn->Flags & OFN_OVERWRITEPROMPT) != 0 && exists &&
      Ask(dialog, name, " already exists.\nDo you want to replace it?", MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) !=
          IDYES) {
    return false;
  }
  const std::string& full = resolved.dosPath.empty() ? name : resolved.dosPath;
  // The added 1 is for the NUL: an nMaxFile of 13 takes 12 characters. Accept has written nothing
  // to the structure up to here, so every refusal leaves it as it was.
  if (ofn->lpstrFile == nullptr || full.size() + 1 > ofn->nMaxFile) {
    Ask(dialog, full, "\nThe name is too long.", MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  std::memcpy(ofn->lpstrFile, full.c_str(), full.size() + 1);
  // Both offsets count from the start of the full name. In C:\DOC\A.TXT the last backslash is at
  // 6, so the name starts at 7 and the extension at 9. Without a dot the extension offset points
  // at the closing NUL.
  const std::size_t offset = full.find_last_of("\\:") == std::string::npos ? 0 : full.find_last_of("\\:") + 1;
  ofn->nFileOffset = static_cast<WORD>(offset);
  const std::size_t dot = full.find('.', offset);
  ofn->nFileExtension = static_cast<WORD>(dot == std::string::npos ? full.size() : dot + 1);
  if (ofn->lpstrFileTitle != nullptr && ofn->nMaxFileTitle > 0) {
    // A title that does not fit is cut, whereas the full name is refused.
    std::snprintf(ofn->lpstrFileTitle, ofn->nMaxFileTitle, "%s", full.c_str() + offset);
  }
  ofn->nFilterIndex = static_cast<DWORD>(CurrentType(dialog) + 1);
  return true;
}

// Messages that arrive before WM_INITDIALOG has entered the window in `dialogs` are left
// unhandled. Later ones are looked up there, offered to the hook and only then handled here.
BOOL FileDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* open = reinterpret_cast<OpenDialog*>(lParam);
    OPENFILENAME* ofn = open->ofn;
    for (const FilterPair& pair : open->pairs) {
      SendDlgItemMessage(dialog, FILE_TYPE_COMBO_ID, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(pair.description.c_str()));
    }
    // Turns the 1-based type into an index: 0 and 1 both give 0, 3 gives 2. An index beyond the
    // pairs, as with an empty filter, leads to the fallback pattern.
    const int first = ofn->nFilterIndex == 0 ? 0 : static_cast<int>(ofn->nFilterIndex) - 1;
    if (first < static_cast<int>(open->pairs.size())) {
      SendDlgItemMessage(dialog, FILE_TYPE_COMBO_ID, CB_SETCURSEL, static_cast<WPARAM>(first), 0);
      open->pattern = open->pairs[static_cast<std::size_t>(first)].pattern;
    } else {
      open->pattern = "*.*";
    }
    SetDlgItemText(dialog, FILE_NAME_EDIT_ID, ofn->lpstrFile != nullptr ? ofn->lpstrFile : "");
    FillFileList(dialog, ofn->lpstrInitialDir, open->pattern);
    if (ofn->lpstrTitle != nullptr) SetWindowText(dialog, ofn->lpstrTitle);
    // From here on the hook sees the dialog's messages (not the notifications of the filling).
    dialogs[dialog] = open;
    if ((ofn->Flags & OFN_ENABLEHOOK) != 0 && ofn->lpfnHook != nullptr) {
      ofn->lpfnHook(dialog, message, wParam, reinterpret_cast<LPARAM>(ofn));
    }
    return TRUE;
  }
  auto found = dialogs.find(dialog);
  if (found == dialogs.end()) return FALSE;
  OpenDialog& open = *found->second;
  OPENFILENAME* ofn = open.ofn;
  // This also covers OK and Cancel: a hook that answers non-zero to IDOK keeps Accept from
  // running.
  if ((ofn->Flags & OFN_ENABLEHOOK) != 0 && ofn->lpfnHook != nullptr &&
      ofn->lpfnHook(dialog, message, wParam, lParam) != 0) {
    return TRUE;
  }
  if (message == WM_COMMAND) {
    const WORD id = wParam;
    // The long parameter carries the control in its low word and the notification code in its high
    // word, as NotifyParent packs them.
    const WORD code = HIWORD(static_cast<DWORD>(lParam));
    if (id == IDOK) {
      // The 1 comes back as the result of DialogBoxIndirectParam, and RunFileDialog takes only
      // that value as a choice.
      if (Accept(dialog, open)) EndDialog(dialog, 1);
      return TRUE;
    }
    if (id == IDCANCEL) {
      EndDialog(dialog, 0);
      return TRUE;
    }
    if (id == FILE_TYPE_COMBO_ID && code == CBN_SELCHANGE) {
      const int type = CurrentType(dialog);
      // Without a filter there are no pairs and the current pattern stays.
      if (type < static_cast<int>(open.pairs.size())) open.pattern = open.pairs[static_cast<std::size_t>(type)].pattern;
      FillFileList(dialog, open.ofn->lpstrInitialDir, open.pattern);
      return TRUE;
    }
    if (id == FILE_LIST_ID && code == LBN_SELCHANGE) {
      const LRESULT index = SendDlgItemMessage(dialog, FILE_LIST_ID, LB_GETCURSEL, 0, 0);
      char name[260] = "";
      if (index >= 0) {
        SendDlgItemMessage(dialog, FILE_LIST_ID, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(name));
        SetDlgItemText(dialog, FILE_NAME_EDIT_ID, name);
      }
      return TRUE;
    }
  }
  if (message == WM_DESTROY) dialogs.erase(dialog);
  return FALSE;
}

// The built-in template: caption, file name, types, list, OK and Cancel.
DialogTemplate DefaultTemplate(bool save) {
  // No items are set here; CompleteTemplate supplies all five controls.
  DialogTemplate t;
  t.caption = save ? "Save As" : "Open";
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  t.x = -1;
  t.y = 0;
  t.cx = 280;
  t.cy = 150;
  t.helpId = 0;
  return t;
}

// Adds the standard controls a template lacks.
void CompleteTemplate(DialogTemplate& t) {
  // A control counts as present by its number alone, whatever its class, so the caller's placement
  // and style are kept.
  const auto has = [&t](WORD id) {
    return std::any_of(t.items.begin(), t.items.end(), [id](const DialogItemTemplate& item) { return item.id == id; });
  };
  if (!has(FILE_NAME_EDIT_ID)) {
    t.items.push_back({FILE_NAME_EDIT_ID, "Edit", "", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 6, 16, 150, 12, false});
  }
  if (!has(FILE_LIST_ID)) {
    t.items.push_back({FILE_LIST_ID, "ListBox", "", WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 6, 32, 150, 70, false});
  }
  if (!has(FILE_TYPE_COMBO_ID)) {
    t.items.push_back({FILE_TYPE_COMBO_ID, "ComboBox", "", WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL, 6, 110, 150, 60, false});
  }
  if (!has(IDOK)) t.items.push_back({IDOK, "Button", "OK", WS_TABSTOP | BS_DEFPUSHBUTTON, 200, 16, 50, 14, false});
  if (!has(IDCANCEL)) t.items.push_back({IDCANCEL, "Button", "Cancel", WS_TABSTOP | BS_PUSHBUTTON, 200, 34, 50, 14, false});
}

BOOL RunFileDialog(OPENFILENAME* ofn, bool save) {
  if (ofn == nullptr) return FALSE;
  DialogTemplate t = DefaultTemplate(save);
  if ((ofn->Flags & OFN_ENABLETEMPLATE) != 0) {
    // The pointer holds a number and not the address of a text, so it is converted and never read
    // through.
    const auto id = static_cast<WORD>(reinterpret_cast<std::uintptr_t>(ofn->lpTemplateName));
    const DialogTemplate* found = FindDialogTemplate(ofn->hInstance, id);
    if (found == nullptr) return FALSE;
    // Copied because CompleteTemplate adds items, and the template that was found must stay
    // unchanged.
    t = *found;
  }
  CompleteTemplate(t);
  // May live on the stack, since the call below returns only when the dialog has ended.
  OpenDialog open{ofn, save, SplitFilter(ofn->lpstrFilter), ""};
  const int result = DialogBoxIndirectParam(ofn->hInstance, &t, ofn->hwndOwner, FileDialogProc,
                                            reinterpret_cast<LPARAM>(&open));
  char caption[80] = "";
  std::snprintf(caption, sizeof caption, "%s", ofn->lpstrTitle != nullptr ? ofn->lpstrTitle : t.caption.c_str());
  // After a cancel lpstrFile may still hold the proposed name, so the record takes it only when
  // the result is 1.
  records.push_back({save, caption, result == 1 && ofn->lpstrFile != nullptr ? ofn->lpstrFile : "", ofn->nFilterIndex});
  return result == 1 ? TRUE : FALSE;
}

}  // namespace

BOOL GetOpenFileName(OPENFILENAME* ofn) { return RunFileDialog(ofn, false); }
BOOL GetSaveFileName(OPENFILENAME* ofn) { return RunFileDialog(ofn, true); }

const std::vector<FileDialogRecord>& GetFileDialogRecords() { return records; }

void ResetFileDialogsForTests() {
  records.clear();
  dialogs.clear();
}
