// Single-line edit controls (class "Edit", dialog.h): the text is the window's own (WM_SETTEXT,
// WM_GETTEXT); the window words hold the selection anchor and caret, the text limit and the
// modified flag.
#include <algorithm>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/user/controlsInt.h"
#include "platform/user/keys.h"
#include "platform/user/queue.h"
#include "platform/user/userint.h"

namespace {

constexpr int kAnchorWord = 0;
constexpr int kCaretWord = 2;
constexpr int kLimitWord = 4;  // 0: the default limit
constexpr int kModifiedWord = 6;
constexpr int kDefaultLimit = 30000;

std::string& TextOf(HWND hwnd) { return FindWindowRecord(hwnd)->text; }

int Length(HWND hwnd) { return static_cast<int>(TextOf(hwnd).size()); }

int Clamp(HWND hwnd, int position) { return std::clamp(position, 0, Length(hwnd)); }

int Anchor(HWND hwnd) { return Clamp(hwnd, GetWindowWord(hwnd, kAnchorWord)); }
int Caret(HWND hwnd) { return Clamp(hwnd, GetWindowWord(hwnd, kCaretWord)); }

void SetSelection(HWND hwnd, int anchor, int caret) {
  SetWindowWord(hwnd, kAnchorWord, static_cast<WORD>(Clamp(hwnd, anchor)));
  SetWindowWord(hwnd, kCaretWord, static_cast<WORD>(Clamp(hwnd, caret)));
  InvalidateRect(hwnd, nullptr, TRUE);
}

int Limit(HWND hwnd) {
  WORD limit = GetWindowWord(hwnd, kLimitWord);
  return limit == 0 ? kDefaultLimit : limit;
}

void Changed(HWND hwnd) {
  SetWindowWord(hwnd, kModifiedWord, 1);
  InvalidateRect(hwnd, nullptr, TRUE);
  NotifyParent(hwnd, EN_CHANGE);
}

// Replaces the selection by `insert` (cut to the text limit); the caret goes after it.
void ReplaceSelection(HWND hwnd, const std::string& insert) {
  int start = std::min(Anchor(hwnd), Caret(hwnd));
  int end = std::max(Anchor(hwnd), Caret(hwnd));
  std::string& text = TextOf(hwnd);
  int room = Limit(hwnd) - (Length(hwnd) - (end - start));
  std::string piece = insert.substr(0, static_cast<std::size_t>(std::max(room, 0)));
  if (piece.size() < insert.size()) NotifyParent(hwnd, EN_MAXTEXT);
  if (piece.empty() && start == end) return;
  text.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start), piece);
  int caret = start + static_cast<int>(piece.size());
  SetSelection(hwnd, caret, caret);
  Changed(hwnd);
}

void KeyDown(HWND hwnd, WPARAM key) {
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  int anchor = Anchor(hwnd);
  int caret = Caret(hwnd);
  int target = caret;
  switch (key) {
    case VK_LEFT: target = (!shift && anchor != caret) ? std::min(anchor, caret) : caret - 1; break;
    case VK_RIGHT: target = (!shift && anchor != caret) ? std::max(anchor, caret) : caret + 1; break;
    case VK_HOME: target = 0; break;
    case VK_END: target = Length(hwnd); break;
    case VK_DELETE:
      if (anchor == caret) {
        if (caret >= Length(hwnd)) return;
        SetSelection(hwnd, caret, caret + 1);
      }
      ReplaceSelection(hwnd, "");
      return;
    default: return;
  }
  SetSelection(hwnd, shift ? anchor : Clamp(hwnd, target), target);
}

void Char(HWND hwnd, WPARAM code) {
  if (code == VK_BACK) {
    int caret = Caret(hwnd);
    if (Anchor(hwnd) == caret) {
      if (caret == 0) return;
      SetSelection(hwnd, caret - 1, caret);
    }
    ReplaceSelection(hwnd, "");
    return;
  }
  if (code < 32 || code > 255) return;  // Enter, Tab, Esc and control characters: not text
  ReplaceSelection(hwnd, std::string(1, static_cast<char>(code)));
}

void Paint(HWND hwnd) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(hwnd, &paint);
  const std::string& text = TextOf(hwnd);
  DrawControlText(dc, 2, 1, text.c_str(), static_cast<int>(text.size()));
  EndPaint(hwnd, &paint);
}

}  // namespace

LRESULT EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETTEXT: {
      LRESULT result = DefWindowProc(hwnd, message, wParam, lParam);
      SetSelection(hwnd, 0, 0);
      SetWindowWord(hwnd, kModifiedWord, 0);
      InvalidateRect(hwnd, nullptr, TRUE);
      NotifyParent(hwnd, EN_CHANGE);
      return result;
    }
    case WM_KEYDOWN: KeyDown(hwnd, wParam); return 0;
    case WM_CHAR: Char(hwnd, wParam); return 0;
    case WM_LBUTTONDOWN:
      SetFocus(hwnd);
      SetSelection(hwnd, Length(hwnd), Length(hwnd));
      return 0;
    case WM_SETFOCUS: NotifyParent(hwnd, EN_SETFOCUS); return 0;
    case WM_KILLFOCUS: NotifyParent(hwnd, EN_KILLFOCUS); return 0;
    case WM_PAINT: Paint(hwnd); return 0;
    case EM_GETSEL: {
      int anchor = Anchor(hwnd);
      int caret = Caret(hwnd);
      return MAKELONG(static_cast<WORD>(std::min(anchor, caret)), static_cast<WORD>(std::max(anchor, caret)));
    }
    case EM_SETSEL: {
      // Win16 form: lParam = MAKELONG(start, end); an end of 0xFFFF (-1) reaches the end of the text.
      int start = LOWORD(static_cast<DWORD>(lParam));
      int end = HIWORD(static_cast<DWORD>(lParam));
      if (end == 0xFFFF) end = Length(hwnd);
      if (start == 0xFFFF) start = end;
      SetSelection(hwnd, start, end);
      return TRUE;
    }
    case EM_REPLACESEL: {
      const char* text = reinterpret_cast<const char*>(lParam);
      ReplaceSelection(hwnd, text != nullptr ? text : "");
      return 0;
    }
    case EM_LIMITTEXT: SetWindowWord(hwnd, kLimitWord, wParam); return 0;
    case EM_GETMODIFY: return GetWindowWord(hwnd, kModifiedWord);
    case EM_SETMODIFY: SetWindowWord(hwnd, kModifiedWord, wParam != 0 ? 1 : 0); return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
  }
}
