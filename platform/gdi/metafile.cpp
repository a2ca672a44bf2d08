// The metafile recorder: a DC whose calls are kept, in logical units with the values of the DC's
// objects and attributes, and replayed through the same functions on another DC.
#include <algorithm>
#include <cstring>

#include "platform/gdi/gdiInt.h"
#include "platform/gdi/screen.h"

// The values of a brush, enough to make it again.
struct BrushValue {
  int sysColor = -1;  // COLOR_x of a system-colour brush, else -1
  LOGBRUSH logBrush{};
  bool patternMono = false;
  std::array<COLORREF, 64> pattern{};
  // Compares by value, handles playing no part, so that PlayObjects can reuse a brush it has
  // already made for an equal one.
  bool operator==(const BrushValue& other) const {
    return sysColor == other.sysColor && logBrush.lbStyle == other.logBrush.lbStyle &&
           logBrush.lbColor == other.logBrush.lbColor && logBrush.lbHatch == other.logBrush.lbHatch &&
           patternMono == other.patternMono && pattern == other.pattern;
  }
};

// One flat layout serves all operations; `op` decides which fields mean something, and the others
// keep their defaults. Adding a field that playback needs also means extending GetMetaFileBitsEx
// and SetMetaFileBitsEx, in the same position in both.
struct MetaRecord {
  MetaOp op = MetaOp::MoveTo;
  // Read according to `op`: a point or an extent pair in the first two, a rectangle in all four,
  // or a single mode or saved level in args[0]. Unused ones are 0.
  int args[4] = {};
  DWORD extra = 0;  // PatBlt: the raster operation; SetPixel: the colour
  // Drawing calls: the DC's objects and attributes at that moment.
  LOGPEN pen{};
  BrushValue brush;
  BrushValue argumentBrush;  // FillRect, FrameRect: the brush passed
  LOGFONT font{};
  COLORREF textColor = 0, bkColor = 0;
  int bkMode = OPAQUE, rop2 = R2_COPYPEN;
  UINT textAlign = 0;
  int charExtra = 0;
  // TextOut, ExtTextOut.
  std::vector<char> text;
  // Either empty or one advance per character of `text`; ExtTextOut gets a null pointer when it is
  // empty.
  std::vector<int> dx;
  UINT options = 0;
  bool hasRect = false;
  RECT rect{};
  // StretchBlt: the source's pixels (args: the destination rectangle as x, y, width, height).
  std::shared_ptr<Surface> source;
  bool sourceMono = false;
  COLORREF sourceBackground = 0;
};

namespace {

// Turns a handle into a value that outlives it. Handles from 1 to kSystemColorBrushes stand for
// system colours and are kept as an index: handle 6 becomes sysColor 5, and PlayObjects::Brush
// turns that back into handle 6, so the colour is the one in force at playback.
BrushValue BrushValueOf(HBRUSH brush) {
  BrushValue value;
  if (brush >= 1 && brush <= kSystemColorBrushes) {
    value.sysColor = brush - 1;
    return value;
  }
  // Stays in place when the handle is not a brush, so such a record plays with a null brush.
  value.logBrush = LOGBRUSH{BS_NULL, 0, 0};
  if (const GdiObject* object = FindGdiObject(brush); object != nullptr && object->kind == GdiKind::Brush) {
    value.logBrush = object->brush;
    value.patternMono = object->patternMono;
    value.pattern = object->pattern;
    // Clearing the field also lets two pattern brushes with the same cells compare equal, whatever
    // bitmaps they came from.
    if (value.logBrush.lbStyle == BS_PATTERN) value.logBrush.lbHatch = 0;  // the bitmap does not travel
  }
  return value;
}

// Copies the selected objects by value, because the program may delete or replace them before the
// metafile is played. A pen or font handle that does not resolve leaves the record's zeroed
// default.
void TakeState(const DcRecord& dc, MetaRecord& record) {
  const DcAttributes& a = dc.attributes;
  if (const GdiObject* pen = FindGdiObject(a.pen); pen != nullptr && pen->kind == GdiKind::Pen) record.pen = pen->pen;
  record.brush = BrushValueOf(a.brush);
  if (const GdiObject* font = FindGdiObject(a.font); font != nullptr && font->kind == GdiKind::Font)
    record.font = font->font;
  record.textColor = a.textColor;
  record.bkColor = a.bkColor;
  record.bkMode = a.bkMode;
  record.rop2 = a.rop2;
  record.textAlign = a.textAlign;
  record.charExtra = a.charExtra;
}

// Depends on the order of MetaOp: the operations before MoveTo change the mapping, the clip or the
// save stack, those from MoveTo on draw. A new operation must go on the right side of MoveTo, and
// as GetMetaFileBitsEx writes the numeric value, inserting one also changes the meaning of bits
// already saved.
bool IsDrawing(MetaOp op) { return op >= MetaOp::MoveTo; }

// The objects made while playing one metafile, by value.
struct PlayObjects {
  std::vector<std::pair<LOGPEN, HPEN>> pens;
  std::vector<std::pair<BrushValue, HBRUSH>> brushes;
  std::vector<std::pair<LOGFONT, HFONT>> fonts;

  HPEN Pen(const LOGPEN& value) {
    for (const auto& [known, handle] : pens) {
      // A bytewise comparison is enough for a cache: values that differ in some irrelevant byte
      // merely get a second pen.
      if (std::memcmp(&known, &value, sizeof value) == 0) return handle;
    }
    const HPEN pen = CreatePenIndirect(&value);
    // The result is kept even when creation failed, so the same value is not tried again during
    // this playback.
    pens.emplace_back(value, pen);
    return pen;
  }
  HBRUSH Brush(const BrushValue& value) {
    // System-colour brushes are plain handle numbers; nothing is created, so they stay out of the
    // list that DeleteAll goes through.
    if (value.sysColor >= 0) return static_cast<HBRUSH>(value.sysColor + 1);
    for (const auto& [known, handle] : brushes) {
      if (known == value) return handle;
    }
    HBRUSH brush = 0;
    if (value.logBrush.lbStyle == BS_PATTERN) {
      HBITMAP bitmap = 0;
      if (value.patternMono) {
        // Rows of a 1-bit bitmap are padded to 16 bits, so each 8-pixel row takes two bytes and
        // the second stays 0. The leftmost pixel is the top bit: the cell at x = 3, y = 2 is
        // pattern[19] and sets 0x10 in bits[4].
        BYTE bits[16] = {};
        for (int y = 0; y < 8; ++y) {
          for (int x = 0; x < 8; ++x) {
            if (value.pattern[static_cast<std::size_t>(y * 8 + x)] != 0) bits[y * 2] |= static_cast<BYTE>(0x80 >> x);
          }
        }
        bitmap = CreateBitmap(8, 8, 1, 1, bits);
      } else {
        bitmap = CreateBitmap(8, 8, 1, 32, value.pattern.data());
      }
      brush = CreatePatternBrush(bitmap);
      // The bitmap was needed just to hand over the cells; the brush is what gets cached.
      DeleteObject(bitmap);
    } else {
      brush = CreateBrushIndirect(&value.logBrush);
    }
    brushes.emplace_back(value, brush);
    return brush;
  }
  HFONT Font(const LOGFONT& value) {
    for (const auto& [known, handle] : fonts) {
      if (std::memcmp(&known, &value, sizeof value) == 0) return handle;
    }
    const HFONT font = CreateFontIndirect(&value);
    fonts.emplace_back(value, font);
    return font;
  }
  // Call this after the target DC has its own objects back, as PlayMetaFile does; before that, the
  // last pen, brush and font made here may still be selected.
  void DeleteAll() {
    for (const auto& entry : pens) DeleteObject(entry.second);
    for (const auto& entry : brushes) DeleteObject(entry.second);
    for (const auto& entry : fonts) DeleteObject(entry.second);
  }
};

// A recorded blit: its pixels go into a bitmap of a memory DC that is blitted onto the target.
void PlayBlit(HDC dc, const MetaRecord& r) {
  if (r.source == nullptr) return;
  const HBITMAP bitmap = CreateBitmap(r.source->width, r.source->height, 1, r.sourceMono ? 1 : 32, nullptr);
  // The bitmap is created without bits and the recorded surface is copied straight into its table
  // entry. That must happen before CreateCompatibleDC, since adding an object may move the table
  // and leave `object` dangling.
  GdiObject* object = FindGdiObject(bitmap);
  if (object == nullptr) return;
  *object->bitmap = *r.source;
  const HDC memory = CreateCompatibleDC(dc);
  const HGDIOBJ old = SelectObject(memory, bitmap);
  // A blit between colour and monochrome can depend on the source DC's background colour, so the
  // one recorded is set again here.
  SetBkColor(memory, r.sourceBackground);
  StretchBlt(dc, r.args[0], r.args[1], r.args[2], r.args[3], memory, 0, 0, r.source->width, r.source->height,
             r.extra);
  // Undone in reverse order: the bitmap is selected out before the DC and then the bitmap itself
  // are deleted.
  SelectObject(memory, old);
  DeleteDC(memory);
  DeleteObject(bitmap);
}

// Replays one record through the public GDI functions, so the target DC's own mapping and clip
// apply to it. The results of the calls are ignored; a failing one does not stop the playback.
void Play(HDC dc, const MetaRecord& r, PlayObjects& objects) {
  const int* a = r.args;
  // Each drawing record carries its full state, so it does not depend on what earlier records left
  // selected. This matters after RestoreDC, which brings back the attributes that were saved.
  if (IsDrawing(r.op)) {
    SetTextColor(dc, r.textColor);
    SetBkColor(dc, r.bkColor);
    SetBkMode(dc, r.bkMode);
    SetROP2(dc, r.rop2);
    SetTextAlign(dc, r.textAlign);
    SetTextCharacterExtra(dc, r.charExtra);
    SelectObject(dc, objects.Pen(r.pen));
    SelectObject(dc, objects.Brush(r.brush));
    SelectObject(dc, objects.Font(r.font));
  }
  // FillRect, FrameRect and InvertRect take a RECT with 16-bit fields, so larger values saturate
  // instead of wrapping: 40000 becomes 32767. The other operations use the full integers in `a`.
  const RECT rect{ClampToShort(a[0]), ClampToShort(a[1]), ClampToShort(a[2]), ClampToShort(a[3])};
  switch (r.op) {
    case MetaOp::SetMapMode: SetMapMode(dc, a[0]); break;
    case MetaOp::SetWindowOrg: SetWindowOrg(dc, a[0], a[1]); break;
    case MetaOp::SetWindowExt: SetWindowExt(dc, a[0], a[1]); break;
    case MetaOp::SetViewportOrg: SetViewportOrg(dc, a[0], a[1]); break;
    case MetaOp::SetViewportExt: SetViewportExt(dc, a[0], a[1]); break;
    case MetaOp::OffsetWindowOrg: OffsetWindowOrg(dc, a[0], a[1]); break;
    case MetaOp::OffsetViewportOrg: OffsetViewportOrg(dc, a[0], a[1]); break;
    case MetaOp::IntersectClip: IntersectClipRect(dc, a[0], a[1], a[2], a[3]); break;
    case MetaOp::ExcludeClip: ExcludeClipRect(dc, a[0], a[1], a[2], a[3]); break;
    case MetaOp::SaveDC: SaveDC(dc); break;
    case MetaOp::RestoreDC: RestoreDC(dc, a[0]); break;
    case MetaOp::MoveTo: MoveTo(dc, a[0], a[1]); break;
    case MetaOp::LineTo: LineTo(dc, a[0], a[1]); break;
    case MetaOp::Rectangle: Rectangle(dc, a[0], a[1], a[2], a[3]); break;
    // The brush passed to the call is separate from the selected one, but comes from the same
    // cache and is deleted with it.
    case MetaOp::FillRect: FillRect(dc, &rect, objects.Brush(r.argumentBrush)); break;
    case MetaOp::FrameRect: FrameRect(dc, &rect, objects.Brush(r.argumentBrush)); break;
    case MetaOp::InvertRect: InvertRect(dc, &rect); break;
    case MetaOp::PatBlt: PatBlt(dc, a[0], a[1], a[2], a[3], r.extra); break;
    case MetaOp::SetPixel: SetPixel(dc, a[0], a[1], r.extra); break;
    case MetaOp::StretchBlt: PlayBlit(dc, r); break;
    case MetaOp::TextOut:
      ExtTextOut(dc, a[0], a[1], r.options, r.hasRect ? &r.rect : nullptr, r.text.data(),
                 static_cast<int>(r.text.size()), r.dx.empty() ? nullptr : r.dx.data());
      break;
  }
}

}  // namespace

bool RecordMetaCall(DcRecord& dc, MetaOp op, int a, int b, int c, int d, DWORD extra, HBRUSH brush) {
  // The presence of a record list is what marks a metafile DC; false tells the caller that nothing
  // was recorded.
  if (dc.metafile == nullptr) return false;
  MetaRecord record;
  record.op = op;
  record.args[0] = a;
  record.args[1] = b;
  record.args[2] = c;
  record.args[3] = d;
  record.extra = extra;
  // State calls go without the snapshot, as Play applies it to drawing operations alone.
  if (IsDrawing(op)) TakeState(dc, record);
  if (op == MetaOp::FillRect || op == MetaOp::FrameRect) record.argumentBrush = BrushValueOf(brush);
  dc.metafile->push_back(std::move(record));
  return true;
}

// Takes the pixels at recording time, so later drawing on the source, or its deletion, does not
// change what the metafile plays. The destination stays logical and is mapped at playback, while
// the source rectangle is resolved to device pixels here.
bool RecordMetaBlit(DcRecord& dc, int x, int y, int width, int height, const DcRecord& source, int sourceX,
                    int sourceY, int sourceWidth, int sourceHeight, DWORD rop) {
  if (dc.metafile == nullptr || source.device == nullptr) return false;
  const Surface* pixels = source.device->Pixels();
  if (pixels == nullptr) return false;
  const DevRect corners = ToDeviceRect(source, sourceX, sourceY, sourceX + sourceWidth, sourceY + sourceHeight);
  // With a mapping whose y axis grows upwards the converted top lies below the bottom; the copy
  // needs a positive width and height.
  const DevRect area = NormaliseDevRect(corners.left, corners.top, corners.right, corners.bottom);
  // Counts as handled although no record is added, as there are no pixels to copy.
  if (area.Empty()) return true;
  auto copy = std::make_shared<Surface>();
  copy->Reset(area.right - area.left, area.bottom - area.top, 0);
  for (int row = 0; row < copy->height; ++row) {
    for (int column = 0; column < copy->width; ++column) {
      // The mapping yields coordinates relative to the DC's origin, and the surface may be shared
      // with other DCs. With area.left 10, column 2 and originX 100 the pixel is read from surface
      // column 112.
      const int sx = area.left + column + source.originX;
      const int sy = area.top + row + source.originY;
      // Parts of the rectangle outside the surface are skipped, so those pixels stay as Reset left
      // them.
      if (sx < 0 || sy < 0 || sx >= pixels->width || sy >= pixels->height) continue;
      copy->pixels[static_cast<std::size_t>(row * copy->width + column)] =
          pixels->pixels[static_cast<std::size_t>(sy) * static_cast<std::size_t>(pixels->width) +
                         static_cast<std::size_t>(sx)];
    }
  }
  MetaRecord record;
  record.op = MetaOp::StretchBlt;
  record.args[0] = x;
  record.args[1] = y;
  record.args[2] = width;
  record.args[3] = height;
  record.extra = rop;
  TakeState(dc, record);
  record.source = std::move(copy);
  // Decides whether PlayBlit rebuilds the source as a 1-bit or a 32-bit bitmap.
  record.sourceMono = source.device->Caps().bitsPixel == 1;
  record.sourceBackground = source.attributes.bkColor;
  dc.metafile->push_back(std::move(record));
  return true;
}

// Copies the text and the advances, so the caller's buffers may go away afterwards. `text` needs
// no terminator, but it and a non-null `dx` must both hold `count` elements.
bool RecordMetaText(DcRecord& dc, int x, int y, UINT options, const RECT* rect, const char* text, int count,
                    const int* dx) {
  if (dc.metafile == nullptr) return false;
  MetaRecord record;
  record.op = MetaOp::TextOut;
  record.args[0] = x;
  record.args[1] = y;
  TakeState(dc, record);
  record.text.assign(text, text + count);
  if (dx != nullptr) record.dx.assign(dx, dx + count);
  record.options = options;
  record.hasRect = rect != nullptr;
  if (rect != nullptr) record.rect = *rect;
  dc.metafile->push_back(std::move(record));
  return true;
}

// The file name is ignored: recording is kept in memory. The DC is based on the screen's
// capabilities, with the technology changed to DT_METAFILE.
HDC CreateMetaFile(const char*) {
  DcRecord record;
  DeviceCaps caps = ScreenCaps();
  caps.technology = DT_METAFILE;
  record.device = std::make_shared<InfoDevice>(caps, std::vector<PrinterFace>{}, false);
  record.metafile = std::make_shared<MetaRecords>();
  return AllocateDc(std::move(record));
}

// Moves the recording from the DC to a metafile object by sharing the record list, without copying
// it. `record` is not used after the allocation, which may move the table.
HMETAFILE CloseMetaFile(HDC dc) {
  DcRecord* record = FindDc(dc);
  if (record == nullptr || record->metafile == nullptr) return 0;
  GdiObject object;
  object.kind = GdiKind::Metafile;
  object.metafile = record->metafile;
  const HMETAFILE metafile = AllocateGdiObject(std::move(object));
  // When the table is full the DC survives with its recording, so closing can be tried again.
  if (metafile != 0) EraseGdiObject(dc);
  return metafile;
}

BOOL PlayMetaFile(HDC dc, HMETAFILE metafile) {
  DcRecord* record = FindDc(dc);
  const GdiObject* object = FindGdiObject(metafile);
  if (record == nullptr || object == nullptr || object->kind != GdiKind::Metafile) return FALSE;
  const std::shared_ptr<MetaRecords> records = object->metafile;  // playing may move the table
  // The handles are copied now because `record`, too, may dangle once playback has added objects
  // to the table.
  const HPEN pen = record->attributes.pen;
  const HBRUSH brush = record->attributes.brush;
  const HFONT font = record->attributes.font;
  PlayObjects objects;
  for (const MetaRecord& call : *records) Play(dc, call, objects);
  // Just the three objects are put back; colours, modes, mapping and clip remain as the records
  // left them. This has to precede DeleteAll, so that the objects being deleted are no longer the
  // ones selected.
  SelectObject(dc, pen);
  SelectObject(dc, brush);
  SelectObject(dc, font);
  objects.DeleteAll();
  return TRUE;
}

BOOL DeleteMetaFile(HMETAFILE metafile) {
  const GdiObject* object = FindGdiObject(metafile);
  if (object == nullptr || object->kind != GdiKind::Metafile) return FALSE;
  // Drops the table's share of the records; a PlayMetaFile in progress holds its own share and can
  // finish.
  EraseGdiObject(metafile);
  return TRUE;
}

// ---- Metafile bits ---------------------------------------------------------------------------
// The bytes of a metafile: "QMF1", the record count, then each record's fields little-endian, a
// blit's source pixels included. Read back with every length checked against what is left.

namespace {

constexpr char kMetaMagic[4] = {'Q', 'M', 'F', '1'};
// Upper bounds that SetMetaFileBitsEx applies: 1,048,576 records for a metafile and 16,777,216
// pixels for each blit, for instance 4096 x 4096.
constexpr std::uint32_t kMetaRecordLimit = 1u << 20;
constexpr std::uint32_t kMetaPixelLimit = 1u << 24;

struct MetaWriter {
  std::vector<BYTE> out;
  void U32(std::uint32_t value) {
    // Lowest byte first, independent of the machine: 0x12345678 is written as 78 56 34 12.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(value >> (8 * i)));
  }
  void I32(int value) { U32(static_cast<std::uint32_t>(value)); }
  void Bytes(const void* data, std::size_t size) {
    // An empty vector may give a null data pointer, which is not worth doing arithmetic on.
    if (size == 0) return;
    const auto* bytes = static_cast<const BYTE*>(data);
    out.insert(out.end(), bytes, bytes + size);
  }
  // Writes all 64 cells for non-pattern brushes too, so a brush always takes 69 values, or 276
  // bytes. MetaReader::Brush must read the same fields in the same order.
  void Brush(const BrushValue& brush) {
    I32(brush.sysColor);
    U32(brush.logBrush.lbStyle);
    U32(brush.logBrush.lbColor);
    I32(brush.logBrush.lbHatch);
    U32(brush.patternMono ? 1u : 0u);
    for (COLORREF color : brush.pattern) U32(color);
  }
};

// Reads go through U32 and Bytes, which clear `ok` instead of running past the end, and nothing
// sets it again. Callers can therefore read several fields and test once, but must test before
// using a value as a length. `at` stays at or below `size`, so `size - at` cannot wrap.
struct MetaReader {
  const BYTE* data;
  std::size_t size;
  std::size_t at = 0;
  bool ok = true;
  std::uint32_t U32() {
    if (size - at < 4) {
      ok = false;
      return 0;
    }
    std::uint32_t value = static_cast<std::uint32_t>(data[at]) | (static_cast<std::uint32_t>(data[at + 1]) << 8) |
                          (static_cast<std::uint32_t>(data[at + 2]) << 16) |
                          (static_cast<std::uint32_t>(data[at + 3]) << 24);
    at += 4;
    return value;
  }
  int I32() { return static_cast<int>(U32()); }
  void Bytes(void* target, std::size_t count) {
    if (size - at < count) {
      ok = false;
      return;
    }
    if (count > 0) std::memcpy(target, data + at, count);
    at += count;
  }
  void Brush(BrushValue& brush) {
    brush.sysColor = I32();
    brush.logBrush.lbStyle = static_cast<UINT>(U32());
    brush.logBrush.lbColor = U32();
    brush.logBrush.lbHatch = static_cast<std::int16_t>(I32());
    brush.patternMono = U32() != 0;
    for (COLORREF& color : brush.pattern) color = U32();
  }
};

}  // namespace

// Returns the number of bytes needed, so a caller can ask with a null buffer first and then call
// again with enough room.
DWORD GetMetaFileBitsEx(HMETAFILE metafile, DWORD size, void* buffer) {
  const GdiObject* object = FindGdiObject(metafile);
  if (object == nullptr || object->kind != GdiKind::Metafile) return 0;
  MetaWriter w;
  w.Bytes(kMetaMagic, sizeof kMetaMagic);
  w.U32(static_cast<std::uint32_t>(object->metafile->size()));
  for (const MetaRecord& r : *object->metafile) {
    w.U32(static_cast<std::uint32_t>(r.op));
    for (int arg : r.args) w.I32(arg);
    w.U32(r.extra);
    w.U32(r.pen.lopnStyle);
    w.I32(r.pen.lopnWidth.x);
    w.I32(r.pen.lopnWidth.y);
    w.U32(r.pen.lopnColor);
    w.Brush(r.brush);
    w.Brush(r.argumentBrush);
    // The font goes out as raw memory, unlike the other fields, so the layout of LOGFONT is part
    // of the format.
    w.Bytes(&r.font, sizeof r.font);
    w.U32(r.textColor);
    w.U32(r.bkColor);
    w.I32(r.bkMode);
    w.I32(r.rop2);
    w.U32(r.textAlign);
    w.I32(r.charExtra);
    w.U32(static_cast<std::uint32_t>(r.text.size()));
    w.Bytes(r.text.data(), r.text.size());
    w.U32(static_cast<std::uint32_t>(r.dx.size()));
    for (int dx : r.dx) w.I32(dx);
    w.U32(r.options);
    w.U32(r.hasRect ? 1u : 0u);
    // Written even when hasRect is false, which keeps the field order the same for all records.
    w.I32(r.rect.left);
    w.I32(r.rect.top);
    w.I32(r.rect.right);
    w.I32(r.rect.bottom);
    w.U32(r.source != nullptr ? 1u : 0u);
    if (r.source != nullptr) {
      w.I32(r.source->width);
      w.I32(r.source->height);
      for (std::uint32_t pixel : r.source->pixels) w.U32(pixel);
      w.U32(r.sourceMono ? 1u : 0u);
      w.U32(r.sourceBackground);
    }
  }
  const auto total = static_cast<DWORD>(w.out.size());
  // A buffer that is too small is left untouched while the full size is still returned, so the
  // caller has to compare it with the size it passed.
  if (buffer != nullptr && size >= total) std::memcpy(buffer, w.out.data(), total);
  return total;
}

// Rebuilds the records in exactly the order GetMetaFileBitsEx writes them. Any malformed field
// gives 0, and the partly built list is freed with its shared pointer.
HMETAFILE SetMetaFileBitsEx(DWORD size, const void* bytes) {
  // 8 bytes are the signature and the record count, the smallest valid input: a metafile without
  // records.
  if (bytes == nullptr || size < 8 || std::memcmp(bytes, kMetaMagic, sizeof kMetaMagic) != 0) return 0;
  MetaReader r{static_cast<const BYTE*>(bytes), size};
  r.at = sizeof kMetaMagic;
  const std::uint32_t count = r.U32();
  if (count > kMetaRecordLimit) return 0;
  auto records = std::make_shared<MetaRecords>();
  for (std::uint32_t i = 0; i < count && r.ok; ++i) {
    MetaRecord m;
    const std::uint32_t op = r.U32();
    // StretchBlt is the last MetaOp; an operation added after it would be rejected until this
    // bound moves too.
    if (op > static_cast<std::uint32_t>(MetaOp::StretchBlt)) return 0;
    m.op = static_cast<MetaOp>(op);
    for (int& arg : m.args) arg = r.I32();
    m.extra = r.U32();
    m.pen.lopnStyle = static_cast<UINT>(r.U32());
    m.pen.lopnWidth.x = static_cast<std::int16_t>(r.I32());
    m.pen.lopnWidth.y = static_cast<std::int16_t>(r.I32());
    m.pen.lopnColor = r.U32();
    r.Brush(m.brush);
    r.Brush(m.argumentBrush);
    r.Bytes(&m.font, sizeof m.font);
    // The face name came in as raw bytes and may lack a terminator, which string functions would
    // run past.
    m.font.lfFaceName[LF_FACESIZE - 1] = '\0';
    m.textColor = r.U32();
    m.bkColor = r.U32();
    m.bkMode = r.I32();
    m.rop2 = r.I32();
    m.textAlign = static_cast<UINT>(r.U32());
    m.charExtra = r.I32();
    const std::uint32_t textLength = r.U32();
    // Checked before the resize, so a false length cannot cause a huge allocation.
    if (!r.ok || textLength > size - r.at) return 0;
    m.text.resize(textLength);
    r.Bytes(m.text.data(), textLength);
    const std::uint32_t dxCount = r.U32();
    // Dividing what is left avoids multiplying the count, which could wrap in 32 bits: 0x40000001
    // * 4 would give 4.
    if (!r.ok || dxCount > (size - r.at) / 4) return 0;
    m.dx.resize(dxCount);
    for (int& dx : m.dx) dx = r.I32();
    // Playback passes `dx` along with the text length, so a shorter list would be read past its
    // end.
    if (!m.dx.empty() && m.dx.size() != m.text.size()) return 0;
    m.options = static_cast<UINT>(r.U32());
    m.hasRect = r.U32() != 0;
    m.rect.left = static_cast<std::int16_t>(r.I32());
    m.rect.top = static_cast<std::int16_t>(r.I32());
    m.rect.right = static_cast<std::int16_t>(r.I32());
    m.rect.bottom = static_cast<std::int16_t>(r.I32());
    if (r.U32() != 0) {
      auto surface = std::make_shared<Surface>();
      surface->width = r.I32();
      surface->height = r.I32();
      if (!r.ok || surface->width < 0 || surface->height < 0) return 0;
      // Multiplied in 64 bits: 65536 x 65536 would come out as 0 in 32 bits and pass the limit.
      const std::uint64_t pixels = static_cast<std::uint64_t>(surface->width) * static_cast<std::uint64_t>(surface->height);
      if (pixels > kMetaPixelLimit || pixels > (size - r.at) / 4) return 0;
      surface->pixels.resize(static_cast<std::size_t>(pixels));
      for (std::uint32_t& pixel : surface->pixels) pixel = r.U32();
      m.source = std::move(surface);
      m.sourceMono = r.U32() != 0;
      m.sourceBackground = r.U32();
    }
    if (m.op == MetaOp::StretchBlt && m.source == nullptr) return 0;
    records->push_back(std::move(m));
  }
  // Catches input that ended within the last record read, where the loop stops without returning.
  if (!r.ok) return 0;
  GdiObject object;
  object.kind = GdiKind::Metafile;
  object.metafile = std::move(records);
  return AllocateGdiObject(std::move(object));
}

HMETAFILE CopyMetaFile(HMETAFILE source, const char*) {
  const GdiObject* object = FindGdiObject(source);
  if (object == nullptr || object->kind != GdiKind::Metafile) return 0;
  GdiObject copy;
  copy.kind = GdiKind::Metafile;
  // Copies the records, so the two metafiles can be deleted independently. The surfaces of
  // recorded blits remain shared between them, which works because PlayBlit just reads them. The
  // file name is ignored here as well.
  copy.metafile = std::make_shared<MetaRecords>(*object->metafile);
  return AllocateGdiObject(std::move(copy));
}
