// The stream object (exchange/stream.h).
#include "exchange/stream.h"

#include <gsf/gsf.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/messages.h"
#include "platform/kernel/files.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/names.h"

// Gives the record code one read, write and seek interface over plain memory blocks, buffered disk
// files and compound-file streams whose bytes are held whole in memory. OpenStream picks the
// medium from the mode bits, and a writing stream's content is final only when CloseStream commits
// it and then releases the stream. A failing operation releases the stream itself, so its pointer
// is dead afterwards; liveStreams is the register that tells whether a pointer may still be used.
// Failures show a message and Throw to the catch buffer if one is set, except on storage streams,
// which fail silently.
StreamState streams;

// What a disk or compound stream holds besides the interface fields.
struct StreamMedium {
  // Disk file: the buffer over the file. Writing: bytes [0, fill) go to file offset `start`.
  // Reading: bytes [0, fill) are the file from `start`, and `cursor` is the logical position
  // inside them.
  std::vector<BYTE> buffer;
  // While reading, the logical position is start + cursor and the system's file pointer stands at
  // start + fill; while writing, the logical position is start + fill. With start 8192 and cursor
  // 10, the next byte read is number 8202 of the file. Each change to one field has to keep these
  // sums true.
  DWORD start = 0;
  DWORD fill = 0;
  DWORD cursor = 0;
  // Compound file on disk, writing: the sink created at open, written at commit.
  GsfOutput* sink = nullptr;
};

namespace {

// Every stream from OpenStream until it is released: StreamScope closes only what is still here.
std::vector<StreamObject*> liveStreams;

// The memory bit alone decides nothing: a compound file in memory also counts as held, because its
// global block contains the finished file and not the bytes the stream reads and writes.
bool IsMemory(const StreamObject* stream) { return (stream->mode & (STREAM_MEMORY | STREAM_COMPOUND | STREAM_STORAGE)) == STREAM_MEMORY; }
// Held streams keep their bytes in `data` on the C heap, unlike plain memory streams, whose `data`
// points into a locked global block.
bool IsHeld(const StreamObject* stream) { return (stream->mode & (STREAM_COMPOUND | STREAM_STORAGE)) != 0; }
bool IsStorage(const StreamObject* stream) { return (stream->mode & STREAM_STORAGE) != 0; }
bool IsCompoundOnDisk(const StreamObject* stream) {
  return !IsStorage(stream) && (stream->mode & (STREAM_COMPOUND | STREAM_DISKFILE)) == (STREAM_COMPOUND | STREAM_DISKFILE);
}
bool IsWriting(const StreamObject* stream) { return (stream->mode & STREAM_WRITE) != 0; }
HGLOBAL BlockOf(const StreamObject* stream) { return static_cast<HGLOBAL>(stream->handle); }
// OpenStream stores the file handle as 16 unsigned bits; going through int16 brings its sign back.
HFILE FileOf(const StreamObject* stream) { return static_cast<HFILE>(static_cast<std::int16_t>(stream->handle)); }

// Runs before the stream is deleted. Clearing the current pointers makes later WriteOutput and
// ReadInput calls return 0 where they would otherwise reach a freed object.
void Forget(StreamObject* stream) {
  liveStreams.erase(std::remove(liveStreams.begin(), liveStreams.end(), stream), liveStreams.end());
  if (streams.currentOutputStream == stream) streams.currentOutputStream = nullptr;
  if (streams.currentInputStream == stream) streams.currentInputStream = nullptr;
}

// Pairs with the realloc in ReserveHeld, so it must not be given a plain memory stream.
void FreeHeldData(StreamObject* stream) {
  std::free(stream->data);
  stream->data = nullptr;
  stream->capacity = 0;
}

// Gives `count` bytes from `position` room in a held (compound) stream's data.
bool ReserveHeld(StreamObject* stream, DWORD end) {
  if (end <= stream->capacity) return true;
  // Doubling keeps the number of copies low: from capacity 0, end 10 gives 4096; from 4096, end
  // 5000 gives 8192, while end 20000 gives exactly 20000. Callers have checked that `end` is at
  // most GLOBAL_MAX_BLOCK, so the cap never cuts below it.
  DWORD capacity = std::max<DWORD>(end, stream->capacity < 4096 ? 4096 : stream->capacity * 2);
  if (capacity > GLOBAL_MAX_BLOCK) capacity = GLOBAL_MAX_BLOCK;
  auto* grown = static_cast<BYTE*>(std::realloc(stream->data, capacity));
  // The old data stays with the stream on failure and is freed when the stream is released.
  if (grown == nullptr) return false;
  // Zeroed because a writer may seek beyond the end and write there; the gap then reads as zeros.
  std::memset(grown + stream->capacity, 0, capacity - stream->capacity);
  stream->data = grown;
  stream->capacity = capacity;
  return true;
}

// The Linux path of a DOS name, or "" when it cannot be resolved.
std::string LinuxPathOf(const char* name) {
  ResolvedName resolved;
  if (name == nullptr || ResolveDosName(name, resolved) != 0) return "";
  return resolved.linuxPath;
}

// Writes the held bytes as the stream `name` of a new compound file on `sink`, which the compound
// file closes (a stdio sink renames its temporary file over the target only when nothing failed).
// 1 on success.
int WriteCompound(GsfOutput* sink, const char* name, const BYTE* data, DWORD size) {
  GsfOutfile* ole = gsf_outfile_msole_new(sink);
  bool ok = ole != nullptr;
  GsfOutput* child = ok ? gsf_outfile_new_child(ole, name, FALSE) : nullptr;
  ok = ok && child != nullptr;
  if (ok && size > 0) ok = gsf_output_write(child, size, data) != FALSE;
  if (child != nullptr) {
    // The close stands before `&& ok` so that it happens even after a failed write.
    ok = gsf_output_close(child) != FALSE && ok;
    g_object_unref(child);
  }
  // Must come before the closes below: a sink with an error set drops its temporary file, and the
  // old target survives.
  if (!ok) gsf_output_set_error(sink, 0, "not written");
  if (ole != nullptr) {
    ok = gsf_output_close(GSF_OUTPUT(ole)) != FALSE && ok;
    g_object_unref(ole);
  }
  // Closing the compound file normally closes the sink too; this catches the case where no
  // compound file could be made. The caller still owns its reference to the sink.
  if (!gsf_output_is_closed(sink)) ok = gsf_output_close(sink) != FALSE && ok;
  return ok && gsf_output_error(sink) == nullptr ? 1 : 0;
}

// Reads the stream `name` of the compound file `input` (taken) whole into the stream's data. 1 on
// success.
int ReadCompound(StreamObject* stream, GsfInput* input, const char* name) {
  if (input == nullptr) return 0;
  GError* error = nullptr;
  GsfInfile* ole = gsf_infile_msole_new(input, &error);
  // The compound reader holds its own reference to the input, so this one can go whether or not
  // the open succeeded.
  g_object_unref(input);
  if (error != nullptr) g_error_free(error);
  if (ole == nullptr) return 0;
  GsfInput* child = gsf_infile_child_by_name(ole, name);
  int ok = 0;
  if (child != nullptr) {
    const gsf_off_t size = gsf_input_size(child);
    if (size >= 0 && size <= static_cast<gsf_off_t>(GLOBAL_MAX_BLOCK) && ReserveHeld(stream, static_cast<DWORD>(size))) {
      stream->size = static_cast<DWORD>(size);
      // An empty stream is a success with no read at all; its `data` may still be null.
      ok = size == 0 || gsf_input_read(child, static_cast<std::size_t>(size), stream->data) != nullptr ? 1 : 0;
    }
    g_object_unref(child);
  }
  g_object_unref(ole);
  return ok;
}

// Writes the disk buffer out. False on a failed or short write.
bool FlushDisk(StreamObject* stream) {
  StreamMedium* medium = stream->medium;
  if (medium->fill == 0) return true;
  // Writes at the system's file pointer, which has to stand at `start`. On failure `fill` is left
  // as it was and the callers give the stream up.
  const LONG written = _hwrite(FileOf(stream), medium->buffer.data(), static_cast<LONG>(medium->fill));
  if (written != static_cast<LONG>(medium->fill)) return false;
  medium->start += medium->fill;
  medium->fill = 0;
  return true;
}

// Gives back what the stream holds without committing anything and frees it. A block the stream
// allocated is freed when `freeOwnBlock`; otherwise the memory block (unlocked) is returned.
HGLOBAL Release(StreamObject* stream, bool freeOwnBlock) {
  Forget(stream);
  HGLOBAL result = 0;
  if (IsMemory(stream)) {
    // OpenMemory's lock is still in place here, and the block is handed back with a lock count of
    // zero.
    result = BlockOf(stream);
    while ((GlobalFlags(result) & GMEM_LOCKCOUNT) != 0) GlobalUnlock(result);
    // A block that came from the caller is never freed here, even on the failure path.
    if (freeOwnBlock && stream->ownsBlock) {
      GlobalFree(result);
      result = 0;
    }
  } else if (IsHeld(stream)) {
    FreeHeldData(stream);
    // For a compound file in memory this is the block given at open, or 0 when there was none or
    // it was empty. Commit reports a newly allocated one separately.
    if (!IsStorage(stream) && !IsCompoundOnDisk(stream)) result = static_cast<HGLOBAL>(stream->handle);
    if (stream->medium != nullptr && stream->medium->sink != nullptr) {
      // An abandoned compound file: the sink drops its temporary file instead of renaming it.
      gsf_output_set_error(stream->medium->sink, 0, "abandoned");
      gsf_output_close(stream->medium->sink);
      g_object_unref(stream->medium->sink);
      stream->medium->sink = nullptr;
    }
  } else {
    // Bytes still in the disk buffer are dropped; only Commit flushes them, which is why
    // CloseStream calls it first.
    _lclose(FileOf(stream));
  }
  delete stream->medium;
  delete stream;
  return result;
}

// The commit of a writing stream at close: the disk buffer, or the held bytes into their compound
// file. 0 when it succeeded, else the string id of the failure.
WORD Commit(StreamObject* stream, HGLOBAL* block) {
  if (!IsWriting(stream)) return 0;
  if (IsMemory(stream)) {
    // The block may hold more than the stream's size while open: it is cut to exactly that.
    if (GlobalSize(BlockOf(stream)) > stream->size) GlobalReAlloc(BlockOf(stream), stream->size, GMEM_MOVEABLE);
    return 0;
  }
  if (IsStorage(stream)) {
    // The storage is only borrowed: a "SHEET" child is added and closed, while the storage itself
    // is left open for its owner.
    auto* storage = static_cast<GsfOutfile*>(stream->storage);
    GsfOutput* child = gsf_outfile_new_child(storage, "SHEET", FALSE);
    if (child == nullptr) return IDS_WRITE_ERROR;
    bool ok = stream->size == 0 || gsf_output_write(child, stream->size, stream->data) != FALSE;
    ok = gsf_output_close(child) != FALSE && ok;
    g_object_unref(child);
    return ok ? 0 : IDS_WRITE_ERROR;
  }
  if (IsCompoundOnDisk(stream)) {
    GsfOutput* sink = stream->medium->sink;
    // Taken out of the medium first, so that the Release that follows does not close and unref the
    // sink a second time.
    stream->medium->sink = nullptr;
    const int ok = WriteCompound(sink, "BOOK", stream->data, stream->size);
    g_object_unref(sink);
    return ok != 0 ? 0 : IDS_WRITE_ERROR;
  }
  if (IsHeld(stream)) {
    // The file is built completely in a memory sink before the target block is touched, so a
    // failed build leaves the caller's block with its old contents.
    GsfOutput* memory = gsf_output_memory_new();
    if (memory == nullptr) return IDS_NOT_ENOUGH_MEMORY;
    WORD failure = 0;
    if (WriteCompound(memory, "BOOK", stream->data, stream->size) == 0) failure = IDS_NOT_ENOUGH_MEMORY;
    const gsf_off_t size = gsf_output_size(memory);
    // These bytes belong to the memory sink and are valid only until the unref at the end.
    const guint8* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory));
    HGLOBAL target = static_cast<HGLOBAL>(stream->handle);
    if (failure == 0) {
      if (size <= 0 || size > static_cast<gsf_off_t>(GLOBAL_MAX_BLOCK) || bytes == nullptr) {
        failure = IDS_NOT_ENOUGH_MEMORY;
      } else if (target != 0) {
        if (GlobalReAlloc(target, static_cast<DWORD>(size), GMEM_MOVEABLE) == 0) failure = IDS_NOT_ENOUGH_MEMORY;
      } else {
        target = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<DWORD>(size));
        if (target == 0) failure = IDS_NOT_ENOUGH_MEMORY;
      }
    }
    if (failure == 0) {
      void* at = GlobalLock(target);
      std::memcpy(at, bytes, static_cast<std::size_t>(size));
      GlobalUnlock(target);
      *block = target;
    }
    g_object_unref(memory);
    return failure;
  }
  return FlushDisk(stream) ? 0 : IDS_WRITE_ERROR;
}

}  // namespace

// Abandons every open stream without commit or message. Each Release takes its stream off
// liveStreams, which is what ends the loop; the catch buffer is cleared along with the rest of the
// state.
void ResetStreamState() {
  while (!liveStreams.empty()) Release(liveStreams.back(), true);
  streams = StreamState{};
}

// The previous buffer is returned so that a nested user can put it back when done.
CATCHBUF* SetStreamCatch(CATCHBUF* buffer) {
  CATCHBUF* previous = streams.streamCatchBuffer;
  streams.streamCatchBuffer = buffer;
  return previous;
}

// With a catch buffer set, control does not come back from here. Without one it does, so each
// caller returns its failure value at once and leaves the released stream alone.
void StreamError(WORD stringId, StreamObject* stream) {
  if (stream != nullptr) Release(stream, true);
  ShowMessage(0, stringId);
  if (CATCHBUF* buffer = streams.streamCatchBuffer) {
    // Cleared before the jump, so a later error cannot jump to the same frame again; whoever wants
    // to catch once more has to set a buffer anew.
    streams.streamCatchBuffer = nullptr;
    Throw(buffer, stringId);
  }
}

namespace {

// The failure path of a "SHEET" stream: released, no message, no Throw.
void QuietError(StreamObject* stream) { Release(stream, true); }

// The stream's mode is looked at before it is released. Storage streams tell their user about a
// failure through the return value alone.
void Fail(WORD stringId, StreamObject* stream) {
  if (stream != nullptr && IsStorage(stream)) {
    QuietError(stream);
    return;
  }
  StreamError(stringId, stream);
}

StreamObject* OpenMemory(StreamObject* stream, HGLOBAL block) {
  const bool writing = IsWriting(stream);
  DWORD size = block != 0 ? GlobalSize(block) : 0;
  // A missing or empty block is an error for neither direction: a reader gets null without a
  // message, a writer gets a new zeroed block.
  if (size == 0) {
    if (!writing) {
      delete stream;
      return nullptr;
    }
    block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, NEW_STREAM_BLOCK_SIZE);
    if (block == 0) {
      delete stream;
      StreamError(IDS_NOT_ENOUGH_MEMORY, nullptr);
      return nullptr;
    }
    stream->ownsBlock = true;
    size = NEW_STREAM_BLOCK_SIZE;
  }
  stream->handle = block;
  // The whole block counts as content from the start, for writing too. Close therefore cuts growth
  // beyond the highest byte written but never goes below this first size.
  stream->size = size;
  stream->capacity = size;
  stream->data = static_cast<BYTE*>(GlobalLock(block));
  if (stream->data == nullptr) {
    // The stream is not registered yet, so it is taken apart by hand; a block of the caller's is
    // left to the caller.
    if (stream->ownsBlock) GlobalFree(block);
    delete stream;
    StreamError(IDS_NOT_ENOUGH_MEMORY, nullptr);
    return nullptr;
  }
  liveStreams.push_back(stream);
  return stream;
}

// What `target` means depends on the mode: a storage object, a DOS file name or a global block.
StreamObject* OpenHeld(StreamObject* stream, std::uintptr_t target) {
  const bool writing = IsWriting(stream);
  stream->medium = new (std::nothrow) StreamMedium{};
  if (stream->medium == nullptr) {
    // Asked before the delete, since the mode is gone afterwards.
    const bool quiet = IsStorage(stream);
    delete stream;
    if (!quiet) StreamError(IDS_NOT_ENOUGH_MEMORY, nullptr);
    return nullptr;
  }
  // Registered before anything is opened, so the failure paths below can use the ordinary Release.
  liveStreams.push_back(stream);
  if (IsStorage(stream)) {
    stream->storage = reinterpret_cast<void*>(target);
    bool ok = stream->storage != nullptr;
    if (ok && !writing) {
      auto* storage = static_cast<GsfInfile*>(stream->storage);
      GsfInput* child = gsf_infile_child_by_name(storage, "SHEET");
      ok = child != nullptr;
      if (ok) {
        const gsf_off_t size = gsf_input_size(child);
        // The stream is read whole at open; from then on reads and seeks work on the copy and no
        // longer touch the storage.
        ok = size >= 0 && size <= static_cast<gsf_off_t>(GLOBAL_MAX_BLOCK) && ReserveHeld(stream, static_cast<DWORD>(size));
        if (ok) {
          stream->size = static_cast<DWORD>(size);
          ok = size == 0 || gsf_input_read(child, static_cast<std::size_t>(size), stream->data) != nullptr;
        }
        g_object_unref(child);
      }
    }
    if (!ok) {
      QuietError(stream);
      return nullptr;
    }
    return stream;
  }
  if (IsCompoundOnDisk(stream)) {
    const std::string path = LinuxPathOf(reinterpret_cast<const char*>(target));
    GError* error = nullptr;
    if (writing) {
      // Opened now so that a bad path fails at open, although the compound file itself is written
      // only at commit.
      stream->medium->sink = path.empty() ? nullptr : gsf_output_stdio_new(path.c_str(), &error);
      if (error != nullptr) g_error_free(error);
      if (stream->medium->sink == nullptr) {
        StreamError(IDS_WRITE_ERROR, stream);
        return nullptr;
      }
      return stream;
    }
    GsfInput* input = path.empty() ? nullptr : gsf_input_stdio_new(path.c_str(), &error);
    if (error != nullptr) g_error_free(error);
    if (ReadCompound(stream, input, "BOOK") == 0) {
      StreamError(IDS_READ_ERROR, stream);
      return nullptr;
    }
    return stream;
  }
  // A compound file in memory: the given block is the file (reading) or receives it (writing).
  HGLOBAL block = static_cast<HGLOBAL>(target);
  const DWORD size = block != 0 ? GlobalSize(block) : 0;
  // An empty block is treated as none, and Commit then allocates a new one in its place.
  stream->handle = size != 0 ? block : 0;
  if (writing) return stream;
  if (size == 0) {
    Release(stream, false);
    return nullptr;
  }
  const auto* bytes = static_cast<const guint8*>(GlobalLock(block));
  // The input reads the block's bytes in place (FALSE: it does not own them), so the block stays
  // locked until ReadCompound has copied the content.
  GsfInput* input = bytes != nullptr ? gsf_input_memory_new(bytes, size, FALSE) : nullptr;
  const int ok = ReadCompound(stream, input, "BOOK");
  GlobalUnlock(block);
  if (ok == 0) {
    // A block that is no compound file: the stream fails and the caller keeps its block.
    StreamError(IDS_NOT_ENOUGH_MEMORY, stream);
    return nullptr;
  }
  return stream;
}

}  // namespace

StreamObject* OpenStream(std::uintptr_t target, WORD mode) {
  auto* stream = new (std::nothrow) StreamObject{};
  if (stream == nullptr) {
    if ((mode & STREAM_STORAGE) == 0) StreamError(IDS_NOT_ENOUGH_MEMORY, nullptr);
    return nullptr;
  }
  stream->mode = mode;
  stream->write = WRITESTREAM;
  stream->read = READSTREAM;
  stream->seek = SEEKSTREAM;
  // Tested before the memory bit, because a compound stream may carry that bit as well and would
  // otherwise expose the raw file.
  if ((mode & STREAM_STORAGE) != 0 || (mode & STREAM_COMPOUND) != 0) return OpenHeld(stream, target);
  if ((mode & STREAM_MEMORY) != 0) return OpenMemory(stream, static_cast<HGLOBAL>(target));
  const bool writing = IsWriting(stream);
  stream->medium = new (std::nothrow) StreamMedium{};
  if (stream->medium == nullptr) {
    delete stream;
    StreamError(IDS_NOT_ENOUGH_MEMORY, nullptr);
    return nullptr;
  }
  stream->medium->buffer.resize(DISK_BUFFER_SIZE);
  const char* name = reinterpret_cast<const char*>(target);
  OFSTRUCT info{};
  const HFILE file = OpenFile(name, &info, writing ? static_cast<UINT>(OF_CREATE | OF_WRITE) : OF_READ);
  if (file == HFILE_ERROR) {
    // Not in liveStreams at this point, so both parts are freed here and StreamError gets no
    // stream.
    delete stream->medium;
    delete stream;
    StreamError(writing ? IDS_CANNOT_CREATE : IDS_READ_ERROR, nullptr);
    return nullptr;
  }
  stream->handle = static_cast<DWORD>(static_cast<std::uint16_t>(file));
  liveStreams.push_back(stream);
  return stream;
}

HGLOBAL CloseStream(StreamObject* stream) {
  if (stream == nullptr) return 0;
  HGLOBAL committed = 0;
  // Commit comes first because Release throws away whatever has not been written. When it fails,
  // Fail releases the stream and the caller gets 0.
  const WORD failure = Commit(stream, &committed);
  if (failure != 0) {
    Fail(failure, stream);
    return 0;
  }
  HGLOBAL result = Release(stream, false);
  // For a compound file written to a new block the stream's own handle is still 0, so the
  // committed block takes precedence.
  return committed != 0 ? committed : result;
}

DWORD WRITESTREAM(StreamObject* stream, const void* source, DWORD count) {
  if (stream == nullptr) return 0;
  if (IsHeld(stream) || IsMemory(stream)) {
    // Testing `count` by itself first keeps the subtraction from wrapping below zero.
    if (count > GLOBAL_MAX_BLOCK || stream->position > GLOBAL_MAX_BLOCK - count) {
      Fail(IDS_NOT_ENOUGH_MEMORY, stream);
      return 0;
    }
    const DWORD end = stream->position + count;
    if (end > stream->capacity) {
      if (IsHeld(stream)) {
        if (!ReserveHeld(stream, end)) {
          Fail(IDS_NOT_ENOUGH_MEMORY, stream);
          return 0;
        }
      } else {
        // The block grows ahead of the writes (doubling) and is cut to the stream's size at close.
        DWORD capacity = std::max<DWORD>(end, stream->capacity * 2);
        if (capacity > GLOBAL_MAX_BLOCK) capacity = GLOBAL_MAX_BLOCK;
        const HGLOBAL block = BlockOf(stream);
        // Unlocked because the block may move when it grows; `data` is stale until the new lock.
        // Release copes with a block that is already unlocked if the growth fails.
        GlobalUnlock(block);
        if (GlobalReAlloc(block, capacity, GMEM_MOVEABLE | GMEM_ZEROINIT) == 0) {
          Fail(IDS_NOT_ENOUGH_MEMORY, stream);
          return 0;
        }
        stream->data = static_cast<BYTE*>(GlobalLock(block));
        if (stream->data == nullptr) {
          Fail(IDS_NOT_ENOUGH_MEMORY, stream);
          return 0;
        }
        stream->capacity = capacity;
      }
    }
    if (count != 0) std::memcpy(stream->data + stream->position, source, count);
    stream->position = end;
    // Writing over earlier bytes, such as a header filled in afterwards, leaves the size alone;
    // only writing past the end raises it.
    if (end > stream->size) stream->size = end;
    return count;
  }
  StreamMedium* medium = stream->medium;
  // The flush empties the buffer, so after it anything up to DISK_BUFFER_SIZE fits. It also has to
  // precede a direct write, or the larger block would reach the file ahead of earlier bytes.
  if (medium->fill + count > DISK_BUFFER_SIZE) {
    if (!FlushDisk(stream)) {
      StreamError(IDS_WRITE_ERROR, stream);
      return 0;
    }
    if (count > DISK_BUFFER_SIZE) {
      const LONG written = _hwrite(FileOf(stream), source, static_cast<LONG>(count));
      if (written != static_cast<LONG>(count)) {
        StreamError(IDS_WRITE_ERROR, stream);
        return 0;
      }
      // The buffer is empty here, so moving `start` alone keeps the logical position right.
      medium->start += count;
      return count;
    }
  }
  if (count != 0) std::memcpy(medium->buffer.data() + medium->fill, source, count);
  medium->fill += count;
  return count;
}

DWORD READSTREAM(StreamObject* stream, void* destination, DWORD count) {
  if (stream == nullptr) return 0;
  if (IsHeld(stream) || IsMemory(stream)) {
    // The end of the data gives 0 and is no error; a request that crosses it is cut short.
    if (stream->position >= stream->size) return 0;
    const DWORD n = std::min(count, stream->size - stream->position);
    if (n == 0) return 0;
    std::memcpy(destination, stream->data + stream->position, n);
    stream->position += n;
    return n;
  }
  StreamMedium* medium = stream->medium;
  auto* out = static_cast<BYTE*>(destination);
  DWORD done = 0;
  while (done < count) {
    if (medium->cursor < medium->fill) {
      const DWORD n = std::min(count - done, medium->fill - medium->cursor);
      std::memcpy(out + done, medium->buffer.data() + medium->cursor, n);
      medium->cursor += n;
      done += n;
      continue;
    }
    // The buffer is used up: the next part of the file comes in (a large request directly).
    medium->start += medium->fill;
    medium->fill = 0;
    medium->cursor = 0;
    // A remainder of at least one buffer is read straight into the caller's memory and saves a
    // copy; smaller ones fill the buffer and are served from it on the next turn.
    const bool direct = count - done >= DISK_BUFFER_SIZE;
    BYTE* target = direct ? out + done : medium->buffer.data();
    const LONG want = static_cast<LONG>(direct ? count - done : DISK_BUFFER_SIZE);
    const LONG got = _hread(FileOf(stream), target, want);
    if (got < 0) {
      StreamError(IDS_READ_ERROR, stream);
      return 0;
    }
    // End of file: the count so far is returned, which callers compare with what they asked for.
    if (got == 0) break;
    if (direct) {
      medium->start += static_cast<DWORD>(got);
      done += static_cast<DWORD>(got);
    } else {
      medium->fill = static_cast<DWORD>(got);
    }
  }
  return done;
}

std::int32_t SEEKSTREAM(StreamObject* stream, std::int32_t offset, WORD origin) {
  if (stream == nullptr) return -1;
  if (IsHeld(stream) || IsMemory(stream)) {
    // An origin other than 0, 1 or 2 leaves the position where it is.
    std::int64_t target = stream->position;
    if (origin == 0) target = offset;
    else if (origin == 1) target = static_cast<std::int64_t>(stream->position) + offset;
    else if (origin == 2) target = static_cast<std::int64_t>(stream->size) + offset;
    const bool readOnly = !IsWriting(stream);
    // Only a writer may go past the size, and the size does not grow until something is written
    // there. With size 100, offset -10 from the end (origin 2) gives 90; a reader asking for 101
    // fails and loses the stream.
    if (target < 0 || target > GLOBAL_MAX_BLOCK || (readOnly && target > static_cast<std::int64_t>(stream->size))) {
      Fail(IDS_SEEK_ERROR, stream);
      return -1;
    }
    stream->position = static_cast<DWORD>(target);
    return static_cast<std::int32_t>(target);
  }
  StreamMedium* medium = stream->medium;
  const HFILE file = FileOf(stream);
  if (IsWriting(stream)) {
    const std::int64_t here = static_cast<std::int64_t>(medium->start) + medium->fill;
    // A pure position query is answered without flushing.
    if (origin == 1 && offset == 0) return static_cast<std::int32_t>(here);
    // The buffered bytes belong at the old position, so they go out before the file pointer moves.
    if (!FlushDisk(stream)) {
      StreamError(IDS_WRITE_ERROR, stream);
      return -1;
    }
    std::int32_t absolute = offset;
    int dosOrigin = origin;
    if (origin == 1) {
      absolute = static_cast<std::int32_t>(here + offset);
      dosOrigin = 0;
    }
    const LONG result = _llseek(file, absolute, dosOrigin);
    if (result == -1) {
      StreamError(IDS_SEEK_ERROR, stream);
      return -1;
    }
    medium->start = static_cast<DWORD>(result);
    return result;
  }
  const std::int64_t here = static_cast<std::int64_t>(medium->start) + medium->cursor;
  std::int64_t target = offset;
  if (origin == 1) {
    target = here + offset;
  } else if (origin == 2) {
    // Finding the end moves the system's file pointer, so the buffer is dropped and `start`
    // follows it.
    const LONG end = _llseek(file, 0, 2);
    if (end == -1) {
      StreamError(IDS_SEEK_ERROR, stream);
      return -1;
    }
    target = static_cast<std::int64_t>(end) + offset;
    medium->start = static_cast<DWORD>(end);
    medium->fill = medium->cursor = 0;
  } else if (origin != 0) {
    return static_cast<std::int32_t>(here);
  }
  // Inside the buffer only the cursor moves: with start 8192 and fill 4096, target 9000 sets it to
  // 808. A target just behind the last buffered byte also counts, and the next read refills.
  if (target >= medium->start && target <= static_cast<std::int64_t>(medium->start) + medium->fill && medium->fill != 0) {
    medium->cursor = static_cast<DWORD>(target - medium->start);
    return static_cast<std::int32_t>(target);
  }
  if (target < 0 || target > INT32_MAX) {
    StreamError(IDS_SEEK_ERROR, stream);
    return -1;
  }
  const LONG result = _llseek(file, static_cast<LONG>(target), 0);
  if (result == -1) {
    StreamError(IDS_SEEK_ERROR, stream);
    return -1;
  }
  medium->start = static_cast<DWORD>(result);
  medium->fill = medium->cursor = 0;
  return result;
}

// Measures by seeking to the end and back, which flushes a disk stream open for writing. A failed
// seek has already released the stream, hence the immediate returns.
DWORD StreamLength(StreamObject* stream) {
  const std::int32_t here = stream->seek(stream, 0, 1);
  if (here < 0) return 0;
  const std::int32_t end = stream->seek(stream, 0, 2);
  if (end < 0) return 0;
  stream->seek(stream, here, 0);
  return static_cast<DWORD>(end);
}

DWORD WriteOutput(const void* source, WORD count) { return WriteOutputBlock(source, count); }
DWORD WriteOutputBlock(const void* source, DWORD count) {
  StreamObject* stream = streams.currentOutputStream;
  // Without a current stream, or after a failure has cleared it, output is dropped and the result
  // is 0.
  return stream != nullptr ? stream->write(stream, source, count) : 0;
}
DWORD ReadInput(void* destination, WORD count) { return ReadInputBlock(destination, count); }
DWORD ReadInputBlock(void* destination, DWORD count) {
  StreamObject* stream = streams.currentInputStream;
  return stream != nullptr ? stream->read(stream, destination, count) : 0;
}
DWORD WriteOutputWord(WORD value) {
  BYTE bytes[2];
  WriteLE16(bytes, value);
  return WriteOutput(bytes, 2);
}
WORD ReadInputWord() {
  BYTE bytes[2];
  // A result of 0 may be a stored zero or the end of the input; the two cannot be told apart here.
  if (ReadInput(bytes, 2) != 2) return 0;
  return ReadLE16(bytes);
}
std::int32_t SeekCurrentStream(int which, std::int32_t offset, WORD origin) {
  StreamObject* stream = which != 0 ? streams.currentInputStream : streams.currentOutputStream;
  return stream != nullptr ? stream->seek(stream, offset, origin) : -1;
}

// ---- StreamScope -------------------------------------------------------------------------------

StreamScope::StreamScope() : savedOutput_(streams.currentOutputStream), savedInput_(streams.currentInputStream) {}

// Compares pointers against liveStreams without following them, since an error may have freed any
// of these streams in the meantime.
StreamScope::~StreamScope() {
  // A stream left open by an unwinding (a heap failure passing through) is abandoned, never
  // committed.
  if (stream_ != nullptr && std::find(liveStreams.begin(), liveStreams.end(), stream_) != liveStreams.end()) {
    Release(stream_, true);
  }
  // The streams that were current before come back, unless a failure closed them meanwhile.
  const auto live = [](StreamObject* stream) {
    return std::find(liveStreams.begin(), liveStreams.end(), stream) != liveStreams.end() ? stream : nullptr;
  };
  streams.currentOutputStream = live(savedOutput_);
  streams.currentInputStream = live(savedInput_);
}

StreamObject* StreamScope::Open(std::uintptr_t target, WORD mode) {
  stream_ = OpenStream(target, mode);
  if ((mode & STREAM_WRITE) != 0) {
    // A failed open makes the current stream null, so reads and writes do nothing until the scope
    // ends and the earlier stream returns.
    streams.currentOutputStream = stream_;
  } else {
    streams.currentInputStream = stream_;
  }
  return stream_;
}

HGLOBAL StreamScope::Close() {
  StreamObject* stream = stream_;
  // Cleared before the commit, which may Throw, so the destructor has no second claim on the
  // stream. A stream already closed by an error gives 0. The earlier current streams return only
  // with the destructor.
  stream_ = nullptr;
  if (stream == nullptr || std::find(liveStreams.begin(), liveStreams.end(), stream) == liveStreams.end()) return 0;
  return CloseStream(stream);
}
