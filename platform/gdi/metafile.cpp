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
  bool operator==(const BrushValue& other) const {
    return sysColor == other.sysColor && logBrush.lbStyle == other.logBrush.lbStyle &&
           logBrush.lbColor == other.logBrush.lbColor && logBrush.lbHatch == other.logBrush.lbHatch &&
           patternMono == other.patternMono && pattern == other.pattern;
  }
};

struct MetaRecord {
  MetaOp op = MetaOp::MoveTo;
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

BrushValue BrushValueOf(HBRUSH brush) {
  BrushValue value;
  if (brush >= 1 && brush <= kSystemColorBrushes) {
    value.sysColor = brush - 1;
    return value;
  }
  value.logBrush = LOGBRUSH{BS_NULL, 0, 0};
  if (const GdiObject* object = FindGdiObject(brush); object != nullptr && object->kind == GdiKind::Brush) {
    value.logBrush = object->brush;
    value.patternMono = object->patternMono;
    value.pattern = object->pattern;
    if (value.logBrush.lbStyle == BS_PATTERN) value.logBrush.lbHatch = 0;  // the bitmap does not travel
  }
  return value;
}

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

bool IsDrawing(MetaOp op) { return op >= MetaOp::MoveTo; }

// The objects made while playing one metafile, by value.
struct PlayObjects {
  std::vector<std::pair<LOGPEN, HPEN>> pens;
  std::vector<std::pair<BrushValue, HBRUSH>> brushes;
  std::vector<std::pair<LOGFONT, HFONT>> fonts;

  HPEN Pen(const LOGPEN& value) {
    for (const auto& [known, handle] : pens) {
      if (std::memcmp(&known, &value, sizeof value) == 0) return handle;
    }
    const HPEN pen = CreatePenIndirect(&value);
    pens.emplace_back(value, pen);
    return pen;
  }
  HBRUSH Brush(const BrushValue& value) {
    if (value.sysColor >= 0) return static_cast<HBRUSH>(value.sysColor + 1);
    for (const auto& [known, handle] : brushes) {
      if (known == value) return handle;
    }
    HBRUSH brush = 0;
    if (value.logBrush.lbStyle == BS_PATTERN) {
      HBITMAP bitmap = 0;
      if (value.patternMono) {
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
  GdiObject* object = FindGdiObject(bitmap);
  if (object == nullptr) return;
  *object->bitmap = *r.source;
  const HDC memory = CreateCompatibleDC(dc);
  const HGDIOBJ old = SelectObject(memory, bitmap);
  SetBkColor(memory, r.sourceBackground);
  StretchBlt(dc, r.args[0], r.args[1], r.args[2], r.args[3], memory, 0, 0, r.source->width, r.source->height,
             r.extra);
  SelectObject(memory, old);
  DeleteDC(memory);
  DeleteObject(bitmap);
}

void Play(HDC dc, const MetaRecord& r, PlayObjects& objects) {
  const int* a = r.args;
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
  if (dc.metafile == nullptr) return false;
  MetaRecord record;
  record.op = op;
  record.args[0] = a;
  record.args[1] = b;
  record.args[2] = c;
  record.args[3] = d;
  record.extra = extra;
  if (IsDrawing(op)) TakeState(dc, record);
  if (op == MetaOp::FillRect || op == MetaOp::FrameRect) record.argumentBrush = BrushValueOf(brush);
  dc.metafile->push_back(std::move(record));
  return true;
}

bool RecordMetaBlit(DcRecord& dc, int x, int y, int width, int height, const DcRecord& source, int sourceX,
                    int sourceY, int sourceWidth, int sourceHeight, DWORD rop) {
  if (dc.metafile == nullptr || source.device == nullptr) return false;
  const Surface* pixels = source.device->Pixels();
  if (pixels == nullptr) return false;
  const DevRect corners = ToDeviceRect(source, sourceX, sourceY, sourceX + sourceWidth, sourceY + sourceHeight);
  const DevRect area = NormaliseDevRect(corners.left, corners.top, corners.right, corners.bottom);
  if (area.Empty()) return true;
  auto copy = std::make_shared<Surface>();
  copy->Reset(area.right - area.left, area.bottom - area.top, 0);
  for (int row = 0; row < copy->height; ++row) {
    for (int column = 0; column < copy->width; ++column) {
      const int sx = area.left + column + source.originX;
      const int sy = area.top + row + source.originY;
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
  record.sourceMono = source.device->Caps().bitsPixel == 1;
  record.sourceBackground = source.attributes.bkColor;
  dc.metafile->push_back(std::move(record));
  return true;
}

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

HDC CreateMetaFile(const char*) {
  DcRecord record;
  DeviceCaps caps = ScreenCaps();
  caps.technology = DT_METAFILE;
  record.device = std::make_shared<InfoDevice>(caps, std::vector<PrinterFace>{}, false);
  record.metafile = std::make_shared<MetaRecords>();
  return AllocateDc(std::move(record));
}

HMETAFILE CloseMetaFile(HDC dc) {
  DcRecord* record = FindDc(dc);
  if (record == nullptr || record->metafile == nullptr) return 0;
  GdiObject object;
  object.kind = GdiKind::Metafile;
  object.metafile = record->metafile;
  const HMETAFILE metafile = AllocateGdiObject(std::move(object));
  if (metafile != 0) EraseGdiObject(dc);
  return metafile;
}

BOOL PlayMetaFile(HDC dc, HMETAFILE metafile) {
  DcRecord* record = FindDc(dc);
  const GdiObject* object = FindGdiObject(metafile);
  if (record == nullptr || object == nullptr || object->kind != GdiKind::Metafile) return FALSE;
  const std::shared_ptr<MetaRecords> records = object->metafile;  // playing may move the table
  const HPEN pen = record->attributes.pen;
  const HBRUSH brush = record->attributes.brush;
  const HFONT font = record->attributes.font;
  PlayObjects objects;
  for (const MetaRecord& call : *records) Play(dc, call, objects);
  SelectObject(dc, pen);
  SelectObject(dc, brush);
  SelectObject(dc, font);
  objects.DeleteAll();
  return TRUE;
}

BOOL DeleteMetaFile(HMETAFILE metafile) {
  const GdiObject* object = FindGdiObject(metafile);
  if (object == nullptr || object->kind != GdiKind::Metafile) return FALSE;
  EraseGdiObject(metafile);
  return TRUE;
}
