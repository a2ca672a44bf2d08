// The module's Open and Save As dialogs: the common file dialogs (platform/user/commdlg.h) with the
// module's template 12 and hook procedures. Their type lists join the native table types with the
// import or export formats of the loaded converters (converters.h); the check box 165 passes an
// option to the converter on import.
//
// The dialogs choose a name and nothing else: no file is moved aside when a name is chosen. Every
// save that follows (a native save or a converter export) goes through the save scope of the
// table files (exchange/files/tablefile.h, BackupScope: temporary file, rename over the target,
// ".BAK" after success), so a failed or abandoned save leaves the old file as it was.
//
// Type lists are at most FILTER_BUFFER_SIZE bytes: pairs of NUL-terminated texts (description,
// pattern), ended by an empty text.
#pragma once

#include <cstdint>

#include "core/export.h"
#include "platform/types.h"

inline constexpr int FILTER_BUFFER_SIZE = 300;
inline constexpr int DIALOG_NAME_SIZE = 80;
inline constexpr WORD FILE_DIALOG_TEMPLATE = 12;
inline constexpr int CONVERTER_OPTION_BOX = 165;
inline constexpr int HIDDEN_AT_START = 358;
inline constexpr WORD IDS_NATIVE_PATTERN = 4003, IDS_OPEN_TITLE = 4052, IDS_SAVE_AS_TITLE = 4055,
                      IDS_NATIVE_TYPE = 4167, IDS_TEMPLATE_TYPE = 4168, IDS_TEMPLATE_PATTERN = 4187,
                      IDS_STYLE_OPEN_TITLE = 9963, IDS_STYLE_SAVE_TITLE = 9964;
inline constexpr WORD HELP_OPEN = 2500, HELP_SAVE = 2501, HELP_STYLE_OPEN = 2541, HELP_STYLE_SAVE = 2542;
inline constexpr const char* HELP_ID_PROPERTY = "QMXHelpID";
inline constexpr DWORD OPEN_DIALOG_FLAGS = 0x1864;  // FILEMUSTEXIST, PATHMUSTEXIST, HIDEREADONLY, hook, template
inline constexpr DWORD SAVE_DIALOG_FLAGS = 0x66;    // OVERWRITEPROMPT, HIDEREADONLY, hook, template

struct FileDialogState {
  WORD openFilterIndex = 1;  // 1-based, the last chosen in an Open dialog
  WORD saveFilterIndex = 1;  // 1-based, the last chosen in a Save dialog
  WORD converterOption = 0;  // the option check box
  WORD nativeFilterCount = 0;
  int saveChosenType = -1;   // the Save hook: the combo's index when OK was pressed with a name
};
extern FileDialogState fileDialogs;

// Writes the native pairs (string 4167 with pattern 4003; for Open also 4168 with 4187); the
// position after them, where the converter pairs go. Sets nativeFilterCount. -1 when they do not
// fit `size`.
int BuildNativeFilters(char* buffer, int size, bool forOpen);
// A name with a '.' is left alone; otherwise the pattern of the indexed pair (0-based), without
// its first character, is appended when it fits `size`. False when the index runs past the list
// or the name would not fit.
bool SetDefaultExtension(char* name, int size, const char* list, int index);
bool HasWildcard(const char* name);
// The extension that a type's description names: after its first '*' a '.' and at most three
// characters, stopping at NUL or ')'; "" when the description has none. `out` holds 5 bytes.
void ExtensionFromDescription(const char* description, char* out);
// Replaces the name's extension (from its first '.') by `extension` ("" leaves the name), or
// appends it; false when it would not fit `size`.
bool ReplaceExtension(char* name, int size, const char* extension);

// The dialogs. `name` holds DIALOG_NAME_SIZE bytes. ChooseOpenFile gives the 0-based index of the
// chosen type; ChooseSaveFile the 1-based one (-1 when cancelled). 1 when a name was chosen.
int ChooseOpenFile(HWND owner, char* name, const char* list, const char* title, int* index);
int ChooseSaveFile(HWND owner, char* name, const char* list, const char* title, int* index);
QMX_EXPORT UINT FILEOPENHOOKPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
QMX_EXPORT UINT FILESAVEHOOKPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Open: the type list for Open and the dialog with title 4052; the chosen index 0-based.
int RunOpenDialog(HWND owner, char* name, int* index);
// Index 0 or 1 opens natively; any other imports through import filter (index - 2) with the
// option of the check box. 1 on success.
int OpenByFilterIndex(HWND window, const char* path, int index);
// Save As of the current table: proposes the name, runs the dialog, saves natively (index 0) or
// exports through export filter (index - 1) over the whole used area. The result of the save, 0
// when cancelled. The new name for the window's title is the caller's (the table commands).
int SaveTableAs(HWND window);

void ResetFileDialogStateForTests();
