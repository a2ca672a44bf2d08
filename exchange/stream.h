// The stream object: every byte of the native record format passes through one of these. A
// stream sits on one of five media: a disk file, a global memory block, the stream "BOOK" of a
// compound file on disk, the stream "BOOK" of a compound file held in a global memory block, or
// the stream "SHEET" of a storage that the caller hands in. Above it the record writer and reader
// see three operations, WRITESTREAM, READSTREAM and SEEKSTREAM, whose addresses every stream
// object also carries for converter libraries.
//
// Failures do not travel back as results: a failing operation closes the stream, shows its
// message (string id) and Throws that id to the Catch buffer registered with SetStreamCatch; with
// none registered it returns its failure value (null, 0 bytes, -1), the closed stream is no longer
// current (currentOutputStream / currentInputStream are cleared when they named it) and the
// shorthands below write and read nothing until a new stream is made current. Protocol of every
// user: Catch on an own buffer; SetStreamCatch (keeping the previous one); OpenStream and store
// it in currentOutputStream / currentInputStream; write or read; CloseStream (on the normal path
// only); SetStreamCatch (previous) on both paths. StreamScope below does all of that.
//
// Media:
//   disk file        the file through the kernel's _l functions, with a buffer of its own: writes
//                    gather in it and go out when it fills, before a seek and at close (a failed
//                    or short write at any of these is 4018); reads fill it (a failed read is
//                    4019; the end of the file reads short).
//   memory block     the block stays locked while the stream is open; `size` is the size the
//                    stream sees and grows to exactly the last byte written (the block itself may
//                    hold more while open and is cut to `size` at close); a new writing block
//                    starts as 16 zero bytes, a given block keeps at least its own size.
//   compound files   the "BOOK" stream is held in memory while the stream is open: read whole at
//                    open, written whole into a new compound file at close (the commit; a failure
//                    there is 4018 on disk, 4021 in memory). Compound files are read and written
//                    through libgsf.
//   "SHEET"          the same over a storage that the caller owns: for writing a GsfOutfile*, for
//                    reading a GsfInfile*; never shows a message and never Throws (null at open,
//                    0 bytes otherwise), and its callers treat that as failure.
// A stream frees only blocks it allocated itself: after a failure the block a caller gave stays
// the caller's.
//
// StreamObject: the interface fields first, in their order with native widths (a converter sees
// mode and the three procedures), then the stream's private state.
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
inline constexpr DWORD DISK_BUFFER_SIZE = 65536;

struct StreamObject;
struct StreamMedium;
using StreamWriteProc = DWORD (*)(StreamObject* stream, const void* source, DWORD count);
using StreamReadProc = DWORD (*)(StreamObject* stream, void* destination, DWORD count);
using StreamSeekProc = std::int32_t (*)(StreamObject* stream, std::int32_t offset, WORD origin);

struct StreamObject {
  WORD mode;              // the StreamMode it was opened with
  StreamWriteProc write;  // WRITESTREAM
  StreamReadProc read;    // READSTREAM
  StreamSeekProc seek;    // SEEKSTREAM
  DWORD handle;           // disk file: the HFILE; memory and compound file in memory: the HGLOBAL
  void* storage;          // compound file and "SHEET": the storage (GsfOutfile* / GsfInfile*)
  void* lockBytes;        // (unused: a compound file in memory keeps its block in `handle`)
  BYTE* data;             // memory and compound: the bytes of the stream
  DWORD position;         // memory and compound: the current position
  DWORD size;             // memory and compound: the size of the data as the stream sees it
  // ---- private ----
  DWORD capacity;         // memory and compound: bytes that `data` can hold
  bool ownsBlock;         // memory: the block was allocated by the stream
  StreamMedium* medium;   // disk file: its buffer; compound: where the stream goes at close
};

struct StreamState {
  StreamObject* currentOutputStream = nullptr;
  StreamObject* currentInputStream = nullptr;
  CATCHBUF* streamCatchBuffer = nullptr;
};
extern StreamState streams;
void ResetStreamState();  // tests only

// A stream on `target` by `mode`: a NUL-terminated file name (disk file, modes 1 and 2; compound
// file on disk, 49 and 50), an HGLOBAL (memory, modes 5 and 6, compound file in memory, 37 and
// 38; 0 when writing into a new block), a storage (modes 9 and 10). Null when a reading memory
// stream has no block or an empty one (no message), for a "SHEET" stream that cannot be made, and
// after a failure (reported as StreamError).
StreamObject* OpenStream(std::uintptr_t target, WORD mode);
// Releases what the stream holds and frees it; a writing stream first commits what it holds (the
// disk buffer, the compound file), and a failure to do so is reported (StreamError, the stream
// already released). A memory stream returns its block, unlocked completely (the caller owns
// it); a compound stream in memory returns the block of the compound file; other kinds 0.
HGLOBAL CloseStream(StreamObject* stream);

DWORD WRITESTREAM(StreamObject* stream, const void* source, DWORD count);
DWORD READSTREAM(StreamObject* stream, void* destination, DWORD count);
// origin 0 from the start, 1 from the position, 2 from the end; the new position.
std::int32_t SEEKSTREAM(StreamObject* stream, std::int32_t offset, WORD origin);
// The end position; the position is left where it was.
DWORD StreamLength(StreamObject* stream);

CATCHBUF* SetStreamCatch(CATCHBUF* buffer);
// Closes the stream (a block that the stream allocated is freed; a block the caller gave stays
// the caller's), clears the current-stream globals that name it, shows the message and Throws
// the id to the registered buffer (cleared first); returns when none is set.
void StreamError(WORD stringId, StreamObject* stream);

// Shorthands on the current streams; with no current stream they write and read nothing and
// return 0 (a seek -1).
DWORD WriteOutput(const void* source, WORD count);
DWORD WriteOutputBlock(const void* source, DWORD count);
DWORD ReadInput(void* destination, WORD count);
DWORD ReadInputBlock(void* destination, DWORD count);
DWORD WriteOutputWord(WORD value);
// The word read, or 0 when two bytes could not be read (a record reader then meets code 0).
WORD ReadInputWord();
// Seeks the input stream when `which` is non-zero, else the output stream.
std::int32_t SeekCurrentStream(int which, std::int32_t offset, WORD origin);

// The calling protocol in one scope: Run registers its own Catch buffer as the stream Catch,
// runs the body and restores the previous buffer on every path; it returns 0 when the body ran
// to its end, else the string id of the stream failure. Whatever stream the body made current and
// left open (a Throw closes the failing stream; an out-of-memory Throw of the heap passes
// through) is closed by Close or by the destructor, so no stream outlives its user. The
// current-stream globals are put back as they were.
class StreamScope {
 public:
  StreamScope();
  ~StreamScope();
  StreamScope(const StreamScope&) = delete;
  StreamScope& operator=(const StreamScope&) = delete;

  template <class Body>
  int Run(Body&& body) {
    CATCHBUF* previous = SetStreamCatch(&buffer_);
    int code = 0;
    try {
      code = Catch(buffer_, [&] { body(); });
    } catch (...) {
      SetStreamCatch(previous);
      throw;
    }
    SetStreamCatch(previous);
    return code;
  }
  // Opens a stream and makes it current (output for writing modes, input for reading ones).
  StreamObject* Open(std::uintptr_t target, WORD mode);
  // Closes the stream the scope opened, under the scope's Catch (a failed commit Throws to it);
  // the block the close returns.
  HGLOBAL Close();

 private:
  CATCHBUF buffer_;
  StreamObject* stream_ = nullptr;
  StreamObject* savedOutput_;
  StreamObject* savedInput_;
};
