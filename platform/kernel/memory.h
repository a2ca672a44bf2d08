// Global and local memory of the platform stand-in: 16-bit handles to blocks of memory.
//
// Global blocks: every block of up to 65,536 bytes owns a 64 KiB reservation of address space of
// its own and grows and shrinks inside it, so its address never changes (locked or not); growth
// costs no system call (pages are backed by memory when first touched), shrinking gives pages back
// once enough of them lie above the size, and the bytes past the size are kept zero, so growth
// always yields zero bytes. A larger block may move when it is moveable and unlocked.
// GlobalHandle maps any address inside a block back to its handle, as a selector would.
//
// Local blocks: the module's local heap; a block keeps its address unless it is moveable and
// unlocked and has to grow past the room it was given.
//
// Both kinds can be made to fail on purpose (the n-th allocation or growth from now), and both
// count their live blocks, so that tests can check recovery paths and leaks.
#pragma once

#include <cstddef>

#include "platform/types.h"

QMX_PLATFORM_API_BEGIN
// GlobalAlloc / GlobalReAlloc flags (Win16 values).
inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_NOCOMPACT = 0x0010;
inline constexpr UINT GMEM_NODISCARD = 0x0020;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GMEM_MODIFY = 0x0080;
inline constexpr UINT GMEM_DISCARDABLE = 0x0100;
inline constexpr UINT GMEM_NOT_BANKED = 0x1000;
inline constexpr UINT GMEM_SHARE = 0x2000;
inline constexpr UINT GMEM_DDESHARE = 0x2000;
inline constexpr UINT GMEM_NOTIFY = 0x4000;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
inline constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;
// GlobalFlags result bits.
inline constexpr UINT GMEM_LOCKCOUNT = 0x00FF;
inline constexpr UINT GMEM_DISCARDED = 0x4000;

// Largest global block: 16 MiB.
inline constexpr DWORD GLOBAL_MAX_BLOCK = 0x01000000;
// Number of global handles that can be live at once (the table is full beyond it).
inline constexpr int GLOBAL_HANDLE_LIMIT = 8192;

// Returns the handle of a new block of `size` bytes (0 to GLOBAL_MAX_BLOCK), or 0 when the size is
// too large, the handle table is full or an injected failure strikes. The bytes are zero whether
// or not GMEM_ZEROINIT is given. Never Throws.
HGLOBAL GlobalAlloc(UINT flags, DWORD size);

// Resizes the block to exactly `size` bytes and returns its handle (the same handle), or 0 on
// failure (the block is then unchanged). Blocks that stay within 65,536 bytes never move; a larger
// block moves only when it is unlocked and either moveable or GMEM_MOVEABLE is passed. Bytes added by
// growth are zero. With GMEM_MODIFY only the GMEM_MOVEABLE and GMEM_DISCARDABLE flags change and
// `size` is ignored. Growth counts for the injected failures; shrinking never fails.
HGLOBAL GlobalReAlloc(HGLOBAL block, DWORD size, UINT flags);

// Returns the block's address and raises its lock count, or null for a bad handle.
void* GlobalLock(HGLOBAL block);

// Lowers the lock count; returns non-zero while the block stays locked, 0 when it is unlocked now
// (or was not locked, or the handle is bad).
BOOL GlobalUnlock(HGLOBAL block);

// Returns the size asked for at allocation or the last resize; 0 for a bad handle.
DWORD GlobalSize(HGLOBAL block);

// Returns the lock count in the low byte with GMEM_DISCARDABLE set for discardable blocks;
// 0 for a bad handle.
UINT GlobalFlags(HGLOBAL block);

// Frees the block (also when locked). Returns 0 on success, the handle itself when it is bad.
HGLOBAL GlobalFree(HGLOBAL block);

// Returns the handle of the block whose bytes contain `address` (any address inside the block; for
// a block of 0 bytes its base address), or 0 when no block does.
HGLOBAL GlobalHandle(const void* address);

// Tests: the n-th global allocation or growth from now fails (1 = the next one); 0 switches the
// injection off. It fires once.
void SetGlobalFailureCountdown(int n);

// Tests: number of live global blocks.
int GetGlobalBlockCount();

// LocalAlloc / LocalReAlloc flags (Win16 values).
inline constexpr UINT LMEM_FIXED = 0x0000;
inline constexpr UINT LMEM_MOVEABLE = 0x0002;
inline constexpr UINT LMEM_NOCOMPACT = 0x0010;
inline constexpr UINT LMEM_NODISCARD = 0x0020;
inline constexpr UINT LMEM_ZEROINIT = 0x0040;
inline constexpr UINT LMEM_MODIFY = 0x0080;
inline constexpr UINT LMEM_DISCARDABLE = 0x0F00;
inline constexpr UINT LHND = LMEM_MOVEABLE | LMEM_ZEROINIT;
inline constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;
// LocalFlags result bits.
inline constexpr UINT LMEM_LOCKCOUNT = 0x00FF;
inline constexpr UINT LMEM_DISCARDED = 0x4000;

// Number of local handles that can be live at once.
inline constexpr int LOCAL_HANDLE_LIMIT = 8192;

// Returns the handle of a new local block of `size` bytes, or 0 when the table is full or an
// injected failure strikes. The bytes are zero whether or not LMEM_ZEROINIT is given. Never Throws.
HLOCAL LocalAlloc(UINT flags, UINT size);

// Resizes the block to exactly `size` bytes; returns its (unchanged) handle, or 0 on failure with
// the block unchanged. A block that must grow past its room moves only when it is unlocked and
// either moveable or LMEM_MOVEABLE is passed. Added bytes are zero. With LMEM_MODIFY only the flags
// change. Growth counts for the injected failures.
HLOCAL LocalReAlloc(HLOCAL block, UINT size, UINT flags);

// Returns the block's address and raises its lock count, or null for a bad handle.
void* LocalLock(HLOCAL block);

// Lowers the lock count; returns non-zero while the block stays locked, else 0.
BOOL LocalUnlock(HLOCAL block);

// Returns the block's size in bytes; 0 for a bad handle.
UINT LocalSize(HLOCAL block);

// Returns the lock count in the low byte; 0 for a bad handle.
UINT LocalFlags(HLOCAL block);

// Frees the block. Returns 0 on success, the handle itself when it is bad.
HLOCAL LocalFree(HLOCAL block);

// Returns the handle of the local block whose bytes contain `address`, or 0.
HLOCAL LocalHandle(const void* address);

// Tests: the n-th local allocation or growth from now fails; 0 switches it off.
void SetLocalFailureCountdown(int n);

// Tests: number of live local blocks.
int GetLocalBlockCount();

// Tests: frees every global and local block and switches the failure injection off.
void ResetMemoryForTests();

QMX_PLATFORM_API_END
