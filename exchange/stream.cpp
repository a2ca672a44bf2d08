// The stream object (exchange/stream.h).
#include "exchange/stream.h"

#include <cstring>
#include <new>

#include "core/bytes.h"
#include "core/messages.h"
#include "platform/kernel/files.h"
#include "platform/kernel/memory.h"

StreamState streams;

void ResetStreamState() { streams = StreamState{}; }

namespace {

bool IsMemory(const StreamObject* stream) { return (stream->mode & STREAM_MEMORY) != 0; }
HGLOBAL BlockOf(const StreamObject* stream) { return static_cast<HGLOBAL>(stream->handle); }
HFILE FileOf(const StreamObject* stream) { return static_cast<HFILE>(static_cast<std::int16_t>(stream->handle)); }

}  // namespace

CATCHBUF* SetStreamCatch(CATCHBUF* buffer) {
  CATCHBUF* previous = streams.streamCatchBuffer;
  streams.streamCatchBuffer = buffer;
  return previous;
}

void StreamError(WORD stringId, StreamObject* stream) {
  if (stream != nullptr) {
    const bool writing = (stream->mode & STREAM_WRITE) != 0;
    const HGLOBAL block = CloseStream(stream);
    if (block != 0 && writing) GlobalFree(block);
  }
  ShowMessage(0, stringId);
  if (CATCHBUF* buffer = streams.streamCatchBuffer) {
    streams.streamCatchBuffer = nullptr;
    Throw(buffer, stringId);
  }
}

StreamObject* OpenStream(std::uintptr_t target, WORD mode) {
  if ((mode & (STREAM_STORAGE | STREAM_COMPOUND)) != 0) return nullptr;  // media not built
  auto* stream = new (std::nothrow) StreamObject{};
  if (stream == nullptr) {
    StreamError(IDS_NOT_ENOUGH_MEMORY, nullptr);
    return nullptr;
  }
  stream->mode = mode;
  stream->write = WRITESTREAM;
  stream->read = READSTREAM;
  stream->seek = SEEKSTREAM;
  const bool writing = (mode & STREAM_WRITE) != 0;
  if ((mode & STREAM_MEMORY) != 0) {
    HGLOBAL block = static_cast<HGLOBAL>(target);
    DWORD size = block != 0 ? GlobalSize(block) : 0;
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
      size = NEW_STREAM_BLOCK_SIZE;
    }
    stream->handle = block;
    stream->size = size;
    stream->data = static_cast<BYTE*>(GlobalLock(block));
    if (stream->data == nullptr) {
      GlobalFree(block);
      delete stream;
      StreamError(IDS_NOT_ENOUGH_MEMORY, nullptr);
      return nullptr;
    }
    return stream;
  }
  const char* name = reinterpret_cast<const char*>(target);
  OFSTRUCT info{};
  const HFILE file = OpenFile(name, &info, writing ? static_cast<UINT>(OF_CREATE | OF_WRITE) : OF_READ);
  if (file == HFILE_ERROR) {
    delete stream;
    StreamError(writing ? IDS_CANNOT_CREATE : IDS_READ_ERROR, nullptr);
    return nullptr;
  }
  stream->handle = static_cast<DWORD>(static_cast<std::uint16_t>(file));
  return stream;
}

HGLOBAL CloseStream(StreamObject* stream) {
  if (stream == nullptr) return 0;
  HGLOBAL result = 0;
  if (IsMemory(stream)) {
    result = BlockOf(stream);
    while ((GlobalFlags(result) & GMEM_LOCKCOUNT) != 0) GlobalUnlock(result);
  } else {
    _lclose(FileOf(stream));
  }
  delete stream;
  return result;
}

DWORD WRITESTREAM(StreamObject* stream, const void* source, DWORD count) {
  if (!IsMemory(stream)) {
    const LONG written = _hwrite(FileOf(stream), source, static_cast<LONG>(count));
    if (written != static_cast<LONG>(count)) {
      StreamError(IDS_WRITE_ERROR, stream);
      return 0;
    }
    return count;
  }
  if (count > GLOBAL_MAX_BLOCK || stream->position > GLOBAL_MAX_BLOCK - count) {
    StreamError(IDS_NOT_ENOUGH_MEMORY, stream);
    return 0;
  }
  const DWORD end = stream->position + count;
  if (end > stream->size) {
    const HGLOBAL block = BlockOf(stream);
    GlobalUnlock(block);
    if (GlobalReAlloc(block, end, GMEM_MOVEABLE | GMEM_ZEROINIT) == 0) {
      GlobalLock(block);
      StreamError(IDS_NOT_ENOUGH_MEMORY, stream);
      return 0;
    }
    stream->data = static_cast<BYTE*>(GlobalLock(block));
    if (stream->data == nullptr) {
      StreamError(IDS_NOT_ENOUGH_MEMORY, stream);
      return 0;
    }
    stream->size = end;
  }
  if (count != 0) std::memcpy(stream->data + stream->position, source, count);
  stream->position = end;
  return count;
}

DWORD READSTREAM(StreamObject* stream, void* destination, DWORD count) {
  if (!IsMemory(stream)) {
    const LONG read = _hread(FileOf(stream), destination, static_cast<LONG>(count));
    return read > 0 ? static_cast<DWORD>(read) : 0;
  }
  if (stream->position >= stream->size) return 0;
  const DWORD n = count < stream->size - stream->position ? count : stream->size - stream->position;
  if (n == 0) return 0;
  std::memcpy(destination, stream->data + stream->position, n);
  stream->position += n;
  return n;
}

std::int32_t SEEKSTREAM(StreamObject* stream, std::int32_t offset, WORD origin) {
  if (!IsMemory(stream)) {
    const LONG result = _llseek(FileOf(stream), offset, origin);
    if (result == -1) {
      StreamError(IDS_SEEK_ERROR, stream);
      return -1;
    }
    return result;
  }
  std::int64_t target = stream->position;
  if (origin == 0) target = offset;
  else if (origin == 1) target = static_cast<std::int64_t>(stream->position) + offset;
  else if (origin == 2) target = static_cast<std::int64_t>(stream->size) + offset;
  const bool readOnly = (stream->mode & STREAM_WRITE) == 0;
  if (target < 0 || target > GLOBAL_MAX_BLOCK || (readOnly && target > static_cast<std::int64_t>(stream->size))) {
    StreamError(IDS_SEEK_ERROR, stream);
    return -1;
  }
  stream->position = static_cast<DWORD>(target);
  return static_cast<std::int32_t>(target);
}

DWORD StreamLength(StreamObject* stream) {
  const std::int32_t here = stream->seek(stream, 0, 1);
  const std::int32_t end = stream->seek(stream, 0, 2);
  stream->seek(stream, here, 0);
  return end < 0 ? 0 : static_cast<DWORD>(end);
}

DWORD WriteOutput(const void* source, WORD count) { return WriteOutputBlock(source, count); }
DWORD WriteOutputBlock(const void* source, DWORD count) {
  StreamObject* stream = streams.currentOutputStream;
  return stream->write(stream, source, count);
}
DWORD ReadInput(void* destination, WORD count) { return ReadInputBlock(destination, count); }
DWORD ReadInputBlock(void* destination, DWORD count) {
  StreamObject* stream = streams.currentInputStream;
  return stream->read(stream, destination, count);
}
DWORD WriteOutputWord(WORD value) {
  BYTE bytes[2];
  WriteLE16(bytes, value);
  return WriteOutput(bytes, 2);
}
WORD ReadInputWord() {
  BYTE bytes[2];
  if (ReadInput(bytes, 2) != 2) return 0;
  return ReadLE16(bytes);
}
std::int32_t SeekCurrentStream(int which, std::int32_t offset, WORD origin) {
  StreamObject* stream = which != 0 ? streams.currentInputStream : streams.currentOutputStream;
  return stream->seek(stream, offset, origin);
}
