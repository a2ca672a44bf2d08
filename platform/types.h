// Basic types of the platform stand-in: the Win16 integer widths, handles and message parameters.
//
// Handles are 16-bit indexes into the stand-in's handle tables (0 = none). WPARAM is 16 bits;
// LPARAM is pointer-sized so that a far pointer travels in it unchanged, while MAKELONG, LOWORD and
// HIWORD work on its low 32 bits. A far pointer is a native pointer.
#pragma once

#include <cstdint>

// The platform's API. libplatform.so is built with hidden visibility: only what a public header
// declares between QMX_PLATFORM_API_BEGIN and QMX_PLATFORM_API_END (after its includes, to the end
// of the file) is exported; private headers (kernelInt.h, userint.h, ...) and the definitions
// inside the .cpp files stay inside the library. A new public header of platform/ wraps its
// declarations so, and is reached from platform/windows.h (every file of the library is compiled
// with windows.h included first, so that each definition sees its marked declaration).
#define QMX_PLATFORM_API_BEGIN _Pragma("GCC visibility push(default)")
#define QMX_PLATFORM_API_END _Pragma("GCC visibility pop")

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using UINT = std::uint16_t;
using BOOL = std::int16_t;
using WPARAM = std::uint16_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using COLORREF = std::uint32_t;

using HANDLE = std::uint16_t;
using HWND = HANDLE;
using HGLOBAL = HANDLE;
using HLOCAL = HANDLE;
using HINSTANCE = HANDLE;
using HMENU = HANDLE;
using HACCEL = HANDLE;
using HICON = HANDLE;
using HCURSOR = HANDLE;
using HBITMAP = HANDLE;
using HDC = HANDLE;
using HGDIOBJ = HANDLE;
using HPEN = HANDLE;
using HBRUSH = HANDLE;
using HFONT = HANDLE;
using ATOM = std::uint16_t;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

constexpr WORD LOWORD(LPARAM value) { return static_cast<WORD>(static_cast<std::uintptr_t>(value) & 0xFFFFu); }
constexpr WORD HIWORD(LPARAM value) {
  return static_cast<WORD>((static_cast<std::uintptr_t>(value) >> 16) & 0xFFFFu);
}
constexpr BYTE LOBYTE(WORD value) { return static_cast<BYTE>(value & 0xFFu); }
constexpr BYTE HIBYTE(WORD value) { return static_cast<BYTE>(value >> 8); }
constexpr LONG MAKELONG(WORD low, WORD high) {
  return static_cast<LONG>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}
constexpr WORD MAKEWORD(BYTE low, BYTE high) { return static_cast<WORD>(low | (high << 8)); }
constexpr COLORREF RGB(BYTE red, BYTE green, BYTE blue) {
  return static_cast<COLORREF>(red | (green << 8) | (blue << 16));
}

struct POINT {
  std::int16_t x;
  std::int16_t y;
};

struct RECT {
  std::int16_t left;
  std::int16_t top;
  std::int16_t right;
  std::int16_t bottom;
};
