// The stream object: every byte of the native record format passes through one of these. A
// stream sits on a disk file or on a global memory block (the compound-file and OLE storage media
// are not built here: OpenStream refuses their modes with null). Above it the record writer and
// reader see three operations, WRITESTREAM, READSTREAM and SEEKSTREAM, whose addresses every
// stream object also carries for converter libraries.
//
// Failures do not travel back as results: a failing operation closes the stream, shows its
// message (string id) and Throws that id to the Catch buffer registered with SetStreamCatch; with
// none registered it returns its failure value (null, 0 bytes, -1) and the closed stream must not
// be used again. Protocol of every user: Catch on an own buffer; SetStreamCatch (keeping the
// previous one); OpenStream and store it in currentOutputStream / currentInputStream; write or
// read; CloseStream (on the normal path only); SetStreamCatch (previous) on both paths.
//
// StreamObject: the fields in their order with native widths (it never leaves memory): a memory
// stream keeps its block locked while open, `size` is the size the stream sees
// and grows to exactly the last byte written; a new writing block starts at 16 zero bytes.
#pragma once

#include <cstdint>

#include "platform/kernel/catch.h"
#include "platform/types.h"

inline constexpr WORD STREAM_WRITE = 0x01;
inline constexpr WORD STREAM_READ = 0x02;
inline constexpr WORD STREAM_MEMORY = 0x04;
inline constexpr WORD STREAM_STORAGE = 0x08;
inline constexpr WORD STREAM_DISKFILE = 0x10;
inline constexpr WORD STREAM_COMPOUND = 0x20;

inline constexpr WORD IDS_WRITE_ERROR = 4018;
inline constexpr WORD IDS_READ_ERROR = 4019;
inline constexpr WORD IDS_NOT_ENOUGH_MEMORY = 4021;
inline constexpr WORD IDS_CANNOT_CREATE = 4104;
inline constexpr WORD IDS_SEEK_ERROR = 4169;

inline constexpr DWORD NEW_STREAM_BLOCK_SIZE = 16;

struct StreamObject;
using StreamWriteProc = DWORD (*)(StreamObject* stream, const void* source, DWORD count);
using StreamReadProc = DWORD (*)(StreamObject* stream, void* destination, DWORD count);
using StreamSeekProc = std::int32_t (*)(StreamObject* stream, std::int32_t offset, WORD origin);

struct StreamObject {
  WORD mode;              // the StreamMode it was opened with
  StreamWriteProc write;  // WRITESTREAM
  StreamReadProc read;    // READSTREAM
  StreamSeekProc seek;    // SEEKSTREAM
  DWORD handle;           // disk file: the HFILE; memory: the HGLOBAL
  void* storage;          // (compound files, not built)
  void* lockBytes;        // (compound files in memory, not built)
  BYTE* data;             // memory: the locked block
  DWORD position;         // memory: the current position
  DWORD size;             // memory: the size of the block as the stream sees it
};

struct StreamState {
  StreamObject* currentOutputStream = nullptr;
  StreamObject* currentInputStream = nullptr;
  CATCHBUF* streamCatchBuffer = nullptr;
};
extern StreamState streams;
void ResetStreamState();  // tests only

// A stream on `target` by `mode`: a NUL-terminated file name (disk file, modes 1 and 2) or an
// HGLOBAL (memory, modes 5 and 6; 0 when writing into a new block). Null when a reading memory
// stream has no block or an empty one (no message), for the storage and compound modes, and
// after a failure (reported as StreamError).
StreamObject* OpenStream(std::uintptr_t target, WORD mode);
// Releases what the stream holds and frees it. A memory stream returns its block, unlocked
// completely (the caller owns it); other kinds 0.
HGLOBAL CloseStream(StreamObject* stream);

DWORD WRITESTREAM(StreamObject* stream, const void* source, DWORD count);
DWORD READSTREAM(StreamObject* stream, void* destination, DWORD count);
// origin 0 from the start, 1 from the position, 2 from the end; the new position.
std::int32_t SEEKSTREAM(StreamObject* stream, std::int32_t offset, WORD origin);
// The end position; the position is left where it was.
DWORD StreamLength(StreamObject* stream);

CATCHBUF* SetStreamCatch(CATCHBUF* buffer);
// Closes the stream (a written memory block is freed, also one the caller gave), shows the
// message and Throws the id to the registered buffer (cleared first); returns when none is set.
void StreamError(WORD stringId, StreamObject* stream);

// Shorthands on the current streams.
DWORD WriteOutput(const void* source, WORD count);
DWORD WriteOutputBlock(const void* source, DWORD count);
DWORD ReadInput(void* destination, WORD count);
DWORD ReadInputBlock(void* destination, DWORD count);
DWORD WriteOutputWord(WORD value);
// The word read, or 0 when two bytes could not be read (a record reader then meets code 0).
WORD ReadInputWord();
// Seeks the input stream when `which` is non-zero, else the output stream.
std::int32_t SeekCurrentStream(int which, std::int32_t offset, WORD origin);
