// Files dropped on windows, and the help engine's door: what the shell library and WinHelp give a
// program.
//
// Dropping files: a window that takes dropped files says so with DragAcceptFiles
// (WS_EX_ACCEPTFILES). Files dropped at a screen point (DropFiles: the display backend's drop from
// the desktop, or the scripted user) go to the window under the point or, when it does not take
// them, to its nearest ancestor that does; that window is posted WM_DROPFILES with the drop handle
// in wParam (lParam 0). The handle is a shared global block (kernel/memory.h) that the receiver
// reads with DragQueryFile and DragQueryPoint and frees with DragFinish. Its bytes, little-endian:
// the offset of the names (WORD, 8), the drop point in the receiver's client coordinates (two
// 16-bit values), a 16-bit flag set when the point lies outside the client area, then each name as
// a Windows-1252 text with its NUL and an empty text at the end.
//
// WinHelp: there is no help engine; every call is recorded for tests and written to stderr.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

QMX_PLATFORM_API_BEGIN
using HDROP = HANDLE;

// Sets (accept TRUE) or clears WS_EX_ACCEPTFILES of the window.
void DragAcceptFiles(HWND hwnd, BOOL accept);
// With index 0xFFFF: the number of files. With a null buffer: the length of the name at `index`.
// Otherwise copies that name (at most size − 1 bytes and a NUL) and returns the bytes copied.
// 0 for an invalid handle or index.
UINT DragQueryFile(HDROP drop, UINT index, char* buffer, UINT size);
// The drop point in the receiver's client coordinates; TRUE when it lies in the client area.
// FALSE (and 0, 0) for an invalid handle.
BOOL DragQueryPoint(HDROP drop, POINT* point);
// Frees the drop handle.
void DragFinish(HDROP drop);

// Drops the files (Linux paths, UTF-8) at the screen point: each becomes its DOS form (names.h:
// the drive whose root holds it, Windows-1252); a file whose name has no Windows-1252 spelling or
// no drive to hold it is left out, since the receiver could not open it by the name it would get.
// FALSE, and nothing posted, when no window under the point takes files, no file is left or the
// block cannot be had.
BOOL DropFiles(int x, int y, const std::vector<std::string>& linuxPaths);

inline constexpr UINT HELP_CONTEXT = 0x0001;
inline constexpr UINT HELP_QUIT = 0x0002;
inline constexpr UINT HELP_INDEX = 0x0003;
inline constexpr UINT HELP_CONTENTS = 0x0003;
inline constexpr UINT HELP_HELPONHELP = 0x0004;
inline constexpr UINT HELP_SETINDEX = 0x0005;
inline constexpr UINT HELP_SETCONTENTS = 0x0005;
inline constexpr UINT HELP_CONTEXTPOPUP = 0x0008;
inline constexpr UINT HELP_FORCEFILE = 0x0009;
inline constexpr UINT HELP_KEY = 0x0101;
inline constexpr UINT HELP_COMMAND = 0x0102;
inline constexpr UINT HELP_PARTIALKEY = 0x0105;
inline constexpr UINT HELP_MULTIKEY = 0x0201;

// One WinHelp call.
struct WinHelpRecord {
  HWND hwnd;
  std::string file;  // "" for a null file name
  UINT command;
  DWORD data;        // for HELP_KEY, HELP_PARTIALKEY and HELP_COMMAND: 0, the text is in `key`
  std::string key;
};

// Records the call (and writes it to stderr: "WinHelp: file command data"). TRUE.
BOOL WinHelp(HWND hwnd, const char* helpFile, UINT command, std::uintptr_t data);
// The calls so far, oldest first.
const std::vector<WinHelpRecord>& GetWinHelpRecords();

QMX_PLATFORM_API_END
