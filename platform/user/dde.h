// DDE message transport: the WM_DDE_ message numbers, the lParam packing of each message and the
// shared memory blocks that travel with them (DDEADVISE, DDEDATA, DDEPOKE), as Win16 lays them out.
//
// A conversation is a pair of windows that post (or, for WM_DDE_INITIATE, send) each other these
// messages; wParam is always the sending window. Names travel as global atoms (atom.h): the
// sender adds them, and whoever the protocol makes the last holder deletes them. Blocks are
// GMEM_DDESHARE global blocks whose first word holds the flags and second word the clipboard
// format; DDEDATA and DDEPOKE carry the data bytes after that 4-byte header. The layouts are the
// byte layouts of Win16, read and written little-endian by the helpers below, never by casting.
//
// lParam of each message (MAKELONG(low, high)):
//   WM_DDE_INITIATE   application atom, topic atom (0 = any), sent to HWND_BROADCAST
//   WM_DDE_ACK        to an initiate: application atom, topic atom; otherwise status word
//                     (DDE_FACK, DDE_FBUSY, low byte the application's code), item atom
//                     (WM_DDE_EXECUTE: the command block)
//   WM_DDE_ADVISE     DDEADVISE block, item atom
//   WM_DDE_UNADVISE   clipboard format (0 = every format), item atom
//   WM_DDE_DATA       DDEDATA block, item atom
//   WM_DDE_REQUEST    clipboard format, item atom
//   WM_DDE_POKE       DDEPOKE block, item atom
//   WM_DDE_EXECUTE    0, command block
//   WM_DDE_TERMINATE  0
#pragma once

#include <cstdint>

#include "platform/types.h"

QMX_PLATFORM_API_BEGIN
inline constexpr UINT WM_DDE_INITIATE = 0x03E0;
inline constexpr UINT WM_DDE_TERMINATE = 0x03E1;
inline constexpr UINT WM_DDE_ADVISE = 0x03E2;
inline constexpr UINT WM_DDE_UNADVISE = 0x03E3;
inline constexpr UINT WM_DDE_ACK = 0x03E4;
inline constexpr UINT WM_DDE_DATA = 0x03E5;
inline constexpr UINT WM_DDE_REQUEST = 0x03E6;
inline constexpr UINT WM_DDE_POKE = 0x03E7;
inline constexpr UINT WM_DDE_EXECUTE = 0x03E8;
inline constexpr UINT WM_DDE_LAST = 0x03E8;

// The status word of WM_DDE_ACK (DDEACK): bits 0-7 the application's return code, bit 14 busy,
// bit 15 positive.
inline constexpr WORD DDE_FACK = 0x8000;
inline constexpr WORD DDE_FBUSY = 0x4000;
inline constexpr WORD DDE_FNOTPROCESSED = 0x0000;
// The flags word of DDEADVISE: bit 14 fDeferUpd (a warm link: WM_DDE_DATA without data), bit 15
// fAckReq (every WM_DDE_DATA wants an acknowledgement).
inline constexpr WORD DDE_FDEFERUPD = 0x4000;
inline constexpr WORD DDE_FACKREQ = 0x8000;
// The flags word of DDEDATA and DDEPOKE: bit 12 fResponse (the answer to WM_DDE_REQUEST), bit 13
// fRelease (the receiver frees the block), bit 15 fAckReq.
inline constexpr WORD DDE_FREQUESTED = 0x1000;
inline constexpr WORD DDE_FRELEASE = 0x2000;

inline constexpr DWORD DDE_HEADER_SIZE = 4;  // flags word and format word before the data

// The first two words of a DDE block.
struct DdeBlockHeader {
  WORD flags;
  WORD format;
};

// A new GMEM_MOVEABLE | GMEM_DDESHARE block holding the header and `size` data bytes (none for a
// DDEADVISE); 0 when no memory is left.
HGLOBAL MakeDdeBlock(WORD flags, WORD format, const void* data, DWORD size);
// The header of a block; false (header zero) when the block is invalid or shorter than 4 bytes.
bool ReadDdeBlockHeader(HGLOBAL block, DdeBlockHeader* header);
// The number of data bytes after the header (GlobalSize − 4); 0 for a block shorter than that.
DWORD GetDdeDataSize(HGLOBAL block);

// The two halves of a DDE lParam.
inline WORD DdeLow(LPARAM lParam) { return LOWORD(lParam); }
inline WORD DdeHigh(LPARAM lParam) { return HIWORD(lParam); }
inline LPARAM PackDdeLParam(WORD low, WORD high) { return static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(low, high))); }
QMX_PLATFORM_API_END
