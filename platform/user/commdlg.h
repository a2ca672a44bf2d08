// COMMDLG: the common Open and Save As dialogs (GetOpenFileName, GetSaveFileName).
//
// The dialog is a real dialog of the dialog manager: the caller's template (OFN_ENABLETEMPLATE:
// hInstance and the template's number in lpTemplateName) or a built-in one, each holding the
// standard controls: the file-name edit (1152), the file-type combo box (1136, filled with the
// filter's descriptions), the file list (1120, the names of lpstrInitialDir or else the working
// folder that match the
// chosen pattern, through the name layer), OK and Cancel. A template that lacks one of them gets
// it. With OFN_ENABLEHOOK every message goes to the hook first (WM_INITDIALOG with the
// OPENFILENAME as long parameter); a non-zero answer consumes it.
//
// OK: a name with '*' or '?' becomes the pattern of the list and the dialog stays; otherwise the
// name is resolved through the name layer (relative names count from the working folder);
// OFN_FILEMUSTEXIST refuses a missing file and OFN_PATHMUSTEXIST a missing folder (a box names
// them), OFN_OVERWRITEPROMPT asks before an existing file is chosen (Yes/No, default No). Then
// lpstrFile gets the full DOS name (cut to nMaxFile - 1 refused: the dialog stays with a box),
// lpstrFileTitle the name part, nFilterIndex the chosen type (1-based), nFileOffset and
// nFileExtension their offsets, and the call returns TRUE. Cancel, Esc or closing: FALSE, with
// the caller's buffers as they were. Each call is recorded (GetFileDialogRecords).
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"
#include "platform/user/dialog.h"

QMX_PLATFORM_API_BEGIN
using LPOFNHOOKPROC = UINT (*)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

struct OPENFILENAME {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  const char* lpstrFilter;  // pairs of NUL-terminated texts (description, pattern), then a NUL
  char* lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;       // 1-based; in: the first type shown (0 counts as 1), out: the chosen
  char* lpstrFile;          // in: the proposed name; out: the chosen full name
  DWORD nMaxFile;
  char* lpstrFileTitle;     // out: the name without folder (may be null)
  DWORD nMaxFileTitle;
  const char* lpstrInitialDir;
  const char* lpstrTitle;   // the caption; null: "Open" or "Save As"
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  const char* lpstrDefExt;  // appended (with '.') to a name without extension
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  const char* lpTemplateName;  // MAKEINTRESOURCE number of the template with OFN_ENABLETEMPLATE
};

inline constexpr DWORD OFN_READONLY = 0x0001;
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x0002;
inline constexpr DWORD OFN_HIDEREADONLY = 0x0004;
inline constexpr DWORD OFN_NOCHANGEDIR = 0x0008;
inline constexpr DWORD OFN_ENABLEHOOK = 0x0020;
inline constexpr DWORD OFN_ENABLETEMPLATE = 0x0040;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x0800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x1000;

inline constexpr int FILE_LIST_ID = 1120;     // lst1
inline constexpr int FILE_TYPE_COMBO_ID = 1136;  // cmb1
inline constexpr int FILE_NAME_EDIT_ID = 1152;   // edt1

BOOL GetOpenFileName(OPENFILENAME* ofn);
BOOL GetSaveFileName(OPENFILENAME* ofn);

// One call of either dialog: which, its caption, and the name chosen ("" when cancelled).
struct FileDialogRecord {
  bool save;
  std::string caption;
  std::string chosen;
  DWORD filterIndex;
};
const std::vector<FileDialogRecord>& GetFileDialogRecords();
void ResetFileDialogsForTests();
QMX_PLATFORM_API_END
