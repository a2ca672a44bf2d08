// The PDF printer: documents spooled page by page into a PDF file through cairo's PDF surface.
#include "platform/gdi/pdfdevice.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <vector>

#include "platform/gdi/fontengine.h"
#include "platform/kernel/files.h"
#include "platform/kernel/profile.h"

namespace {

// Process-wide knobs for tests, read by StartDocument and NewFrame. The defaults switch every knob
// off. nextTemporary is also used by ordinary printing, where it numbers the spool files.
struct SpoolTests {
  PrinterBandHook bandHook = nullptr;
  void* bandContext = nullptr;
  // A countdown of 3 lets two calls through and fails the third; at 0 it is spent and no longer
  // fails anything.
  int startDocCountdown = 0;
  int newFrameCountdown = 0;
  unsigned nextTemporary = 0;
};
SpoolTests spool;

// True when the countdown reaches this call.
bool CountDown(int& countdown) {
  if (countdown <= 0) return false;
  return --countdown == 0;
}

// How often NewFrame calls the band hook and the abort procedure for each page. Drawing is not
// split into bands; it goes to cairo as it arrives.
constexpr int kBands = 4;

// A COLORREF holds red in its low byte, so 0x000000FF becomes (1, 0, 0).
void SetColour(cairo_t* cr, COLORREF colour) {
  cairo_set_source_rgb(cr, (colour & 0xFFu) / 255.0, ((colour >> 8) & 0xFFu) / 255.0, ((colour >> 16) & 0xFFu) / 255.0);
}

// Cairo's native ARGB32 pixel of an opaque COLORREF.
std::uint32_t Argb(COLORREF colour) {
  // Red and blue change places and green stays put: RGB(1, 2, 3) is 0x00030201 and becomes
  // 0xFF010203.
  return 0xFF000000u | ((colour & 0xFFu) << 16) | (colour & 0xFF00u) | ((colour >> 16) & 0xFFu);
}

// How a binary raster operation paints with `colour`: 1 with the colour to paint, 0 for nothing
// to paint, -1 when it needs the page's pixels.
int PaperRop2(int rop2, COLORREF colour, COLORREF* out) {
  // `out` is written only when the result is 1. The mask on the inverted colour keeps the top byte
  // zero: red, 0x0000FF, gives 0xFFFF00.
  switch (rop2) {
    case R2_BLACK: *out = RGB(0, 0, 0); return 1;
    case R2_WHITE: *out = RGB(255, 255, 255); return 1;
    case R2_COPYPEN: *out = colour; return 1;
    case R2_NOTCOPYPEN: *out = ~colour & 0x00FFFFFFu; return 1;
    case R2_NOP: return 0;
    default: return -1;
  }
}

// The ternary operation's truth-table byte.
unsigned RopByte(DWORD rop) { return (rop >> 16) & 0xFFu; }
// Neighbouring bits of the table differ only in the destination's value, so the page matters when
// an odd bit differs from the even bit below it. SRCCOPY, 0xCC, gives 0x44 on both sides and does
// not read it; DSTINVERT, 0x55, gives 0 against 0x55 and does.
bool RopReadsDestination(DWORD rop) {
  const unsigned b = RopByte(rop);
  return ((b >> 1) & 0x55u) != (b & 0x55u);
}

// One, two or three bytes, enough for codes below 0x10000: 0xE9 gives C3 A9 and 0x20AC gives E2 82
// AC.
std::string Utf8Of(BYTE character) {
  const std::uint32_t code = UnicodeOfAnsi(character);
  std::string out;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
  return out;
}

FT_Library FreeTypeLibrary() {
  // Kept for the life of the process: cairo's font cache may hold faces made from it.
  static FT_Library library = [] {
    FT_Library made = nullptr;
    // A failed start is remembered as null and not tried again; Face then reports no face, and
    // Text falls back to a font chosen by name.
    if (FT_Init_FreeType(&made) != 0) made = nullptr;
    return made;
  }();
  return library;
}

// Cairo compares user data keys by address, so Face and Text must both use this one object.
const cairo_user_data_key_t kFaceKey{};

// Cairo calls this when the font face it is attached to is finally destroyed, which may be later
// than the end of the document.
void DoneFace(void* face) { FT_Done_Face(static_cast<FT_Face>(face)); }

bool FileExists(const std::string& name) {
  // OF_EXIST leaves no handle open. A failure of any kind counts as "no such file".
  OFSTRUCT info{};
  return OpenFile(name.c_str(), &info, OF_EXIST) != HFILE_ERROR;
}

void DeleteFileNamed(const std::string& name) {
  OFSTRUCT info{};
  OpenFile(name.c_str(), &info, OF_DELETE);
}

// A drive such as "C:" gets no backslash and so stays relative to that drive's current folder;
// "C:\OUT" and "A.pdf" give "C:\OUT\A.pdf".
std::string InFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  const char last = folder.back();
  return (last == '\\' || last == '/' || last == ':') ? folder + name : folder + "\\" + name;
}

// The title as a file name: characters that a name cannot hold become "_"; an empty title is
// "Document".
std::string FileTitle(const char* title, int count) {
  std::string name;
  if (title != nullptr) {
    // A positive count bounds a title that may lack a terminator; otherwise at most 127 characters
    // are read. A terminator ends the title in both cases.
    const std::size_t limit = count > 0 ? static_cast<std::size_t>(count) : 127;
    for (std::size_t i = 0; i < limit && title[i] != '\0'; ++i) {
      const char c = title[i];
      // Without the cast, accented characters would be negative where char is signed and would be
      // taken for control characters.
      const bool bad = static_cast<unsigned char>(c) < 0x20 || std::strchr("\\/:*?\"<>|", c) != nullptr;
      name += bad ? '_' : c;
    }
  }
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
  return name.empty() ? std::string("Document") : name;
}

}  // namespace

// One document being spooled: the open file, the cairo objects that write into it and the fonts it
// uses. Cairo keeps this object's address for Write, so it must not move while the surface lives.
// Unless Close has run, destroying it also deletes the temporary file.
struct PdfPrinterDevice::Output {
  HFILE file = HFILE_ERROR;
  std::string temporary;  // DOS name of the file being written
  std::string title;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  // Once set it stays set, so a failure in the middle of a page is still seen when the page or the
  // document ends.
  bool writeFailed = false;
  bool discarding = false;  // the document is abandoned: what cairo still writes is dropped
  int page = 0;             // pages spooled
  // Each non-null entry owns one cairo reference. A null entry records a font that could not be
  // loaded, so the attempt is not repeated for each piece of text.
  std::map<std::string, cairo_font_face_t*> faces;

  // Cairo's stream callback, with the Output as its closure. It writes in pieces of at most 64K:
  // 150000 bytes go out as 65536, 65536 and 18928.
  static cairo_status_t Write(void* closure, const unsigned char* data, unsigned int length) {
    auto* self = static_cast<Output*>(closure);
    // Reporting success lets cairo finish an abandoned document normally while nothing more
    // reaches the file.
    if (self->discarding) return CAIRO_STATUS_SUCCESS;
    if (self->writeFailed) return CAIRO_STATUS_WRITE_ERROR;
    while (length > 0) {
      const unsigned int chunk = std::min(length, 0x10000u);
      // A short write, as on a full disk, counts as a failure just like an error result.
      if (_hwrite(self->file, data, static_cast<LONG>(chunk)) != static_cast<LONG>(chunk)) {
        self->writeFailed = true;
        return CAIRO_STATUS_WRITE_ERROR;
      }
      data += chunk;
      length -= chunk;
    }
    return CAIRO_STATUS_SUCCESS;
  }

  // Cairo keeps the first error of a surface or context, so one check after a whole page covers
  // all the drawing on it.
  bool Failed() const {
    return writeFailed || (surface != nullptr && cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) ||
           (cr != nullptr && cairo_status(cr) != CAIRO_STATUS_SUCCESS);
  }

  // The cairo face of a font file, made once per document.
  cairo_font_face_t* Face(const FontFile& font) {
    // The synthetic styles belong in the key because they are set on the cairo face itself: a
    // plain and a bold use of the same file need two faces, "|0|" and "|0|b" after the path.
    const std::string key = font.path + "|" + std::to_string(font.index) + (font.syntheticBold ? "|b" : "|") +
                            (font.syntheticItalic ? "i" : "");
    auto found = faces.find(key);
    if (found != faces.end()) return found->second;
    FT_Face face = nullptr;
    if (FreeTypeLibrary() == nullptr || FT_New_Face(FreeTypeLibrary(), font.path.c_str(), font.index, &face) != 0) {
      faces[key] = nullptr;
      return nullptr;
    }
    cairo_font_face_t* made = cairo_ft_font_face_create_for_ft_face(face, 0);
    // Cairo does not own the FreeType face it is given. Attaching it as user data ties its life to
    // the cairo face and lets Text get it back. If attaching fails, DoneFace was not registered,
    // so both are released here by hand.
    if (cairo_font_face_set_user_data(made, &kFaceKey, face, DoneFace) != CAIRO_STATUS_SUCCESS) {
      cairo_font_face_destroy(made);
      FT_Done_Face(face);
      faces[key] = nullptr;
      return nullptr;
    }
    unsigned synthesize = 0;
    if (font.syntheticBold) synthesize |= CAIRO_FT_SYNTHESIZE_BOLD;
    if (font.syntheticItalic) synthesize |= CAIRO_FT_SYNTHESIZE_OBLIQUE;
    if (synthesize != 0) cairo_ft_font_face_set_synthesize(made, synthesize);
    faces[key] = made;
    return made;
  }

  // Ends cairo's work; with `keep` false whatever it still writes is dropped. Closes the file.
  void Close(bool keep) {
    // The order matters. `discarding` must be set before cairo can write again, the surface must
    // be finished while the file is still open because the end of the PDF is written then, and the
    // file is closed last.
    discarding = !keep;
    if (cr != nullptr) cairo_destroy(cr);
    cr = nullptr;
    if (surface != nullptr) {
      cairo_surface_finish(surface);
      // Finishing can fail on its own, for instance when the last bytes do not fit, so EndDocument
      // must read writeFailed after this and not before.
      if (keep && cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) writeFailed = true;
      cairo_surface_destroy(surface);
    }
    surface = nullptr;
    for (auto& entry : faces) {
      // This drops the reference that Face kept; cairo frees the face once its own references are
      // gone too.
      if (entry.second != nullptr) cairo_font_face_destroy(entry.second);
    }
    faces.clear();
    if (file != HFILE_ERROR) _lclose(file);
    file = HFILE_ERROR;
  }

  ~Output() {
    // After Close both are empty, so a finished document keeps its file. If the file could not
    // even be created, there is nothing to delete.
    if (file != HFILE_ERROR || surface != nullptr) {
      Close(false);
      DeleteFileNamed(temporary);
    }
  }
};

namespace {

// Cairo state for one call: clipped to the DC's visible clip; false when nothing is visible.
class Paper {
 public:
  // Opens a cairo_save that the destructor undoes, so colour, dash, font and clip set during one
  // call do not leak into the next. With a null context, no clip or nothing visible it saves
  // nothing, and callers must check Open before drawing.
  Paper(cairo_t* cr, const PaintState& state, const DevRect* extraClip = nullptr) : cr_(cr) {
    if (cr_ == nullptr || state.clip == nullptr) return;
    RectList visible = *state.clip;
    if (extraClip != nullptr) visible.IntersectWith(*extraClip);
    if (visible.Empty()) return;
    cairo_save(cr_);
    // Cairo's path is not part of the saved state; a leftover path would be added to the clip.
    cairo_new_path(cr_);
    // All the rectangles go into one path because successive clips intersect: clipping one by one
    // would leave only what they have in common.
    for (const DevRect& rect : visible.Rects()) {
      cairo_rectangle(cr_, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    }
    cairo_clip(cr_);
    open_ = true;
  }
  ~Paper() {
    if (open_) cairo_restore(cr_);
  }
  // A copy would restore the context a second time.
  Paper(const Paper&) = delete;
  Paper& operator=(const Paper&) = delete;
  bool Open() const { return open_; }
  cairo_t* Cr() const { return cr_; }

 private:
  cairo_t* cr_;
  bool open_ = false;
};

// Paints the image over the rectangle, stretched to it, pixel for pixel without smoothing: as an
// image of the page (PDF viewers draw it on the pixel grid) rather than as a pattern fill.
void PaintImage(cairo_t* cr, cairo_surface_t* image, const DevRect& rect) {
  // Image and rectangle must not be empty, since the sizes are divided below and cairo rejects a
  // zero scale. The callers check this first.
  const int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
  cairo_save(cr);
  cairo_rectangle(cr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  cairo_clip(cr);
  cairo_translate(cr, rect.left, rect.top);
  // A 10 by 10 image on a 20 by 30 rectangle is scaled by 2 and 3.
  cairo_scale(cr, static_cast<double>(rect.right - rect.left) / w, static_cast<double>(rect.bottom - rect.top) / h);
  cairo_set_source_surface(cr, image, 0, 0);
  // The filter belongs to the source pattern, which the call above has just made, so it cannot be
  // set earlier.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_restore(cr);
}

// Paints with the current source colour. Empty boxes are skipped, so callers may pass the sides of
// a frame that has no height left.
void FillBox(cairo_t* cr, const DevRect& rect) {
  if (rect.Empty()) return;
  cairo_rectangle(cr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  cairo_fill(cr);
}

// Fills the rectangle with the brush through the binary operation. A hatched or patterned brush
// is painted as an image of the rectangle's pixels, each the brush's cell at that pixel of the
// surface (so the pattern repeats from the brush origin, as on the screen). `unsupported` is set
// when the operation needs the page's pixels.
void FillWithBrush(cairo_t* cr, const PaintState& state, const BrushPaint& paint, int rop2, const DevRect& rect,
                   bool* unsupported) {
  if (paint.null || rect.Empty()) return;
  COLORREF probe = 0;
  // Whether an operation can be done depends on the operation alone, so any colour serves for the
  // test. Asking first means that a patterned brush is not built in vain.
  if (PaperRop2(rop2, 0, &probe) < 0) {
    *unsupported = true;
    return;
  }
  if (rop2 == R2_NOP) return;
  // A negative hatch together with no pattern means a solid brush, which is painted as a plain
  // vector box.
  if (paint.hatch < 0 && !paint.patterned) {
    COLORREF colour = 0;
    PaperRop2(rop2, paint.color, &colour);
    SetColour(cr, colour);
    FillBox(cr, rect);
    return;
  }
  // Only the visible part is made into pixels.
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // The extents are in device pixels, as the context is scaled that way. The casts drop fractions,
  // so the area is widened by one on each side: 10.4 to 20.6 becomes 9 to 21, and no visible edge
  // is lost.
  cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
  const DevRect area = IntersectDevRects(
      rect, DevRect{static_cast<int>(x0) - 1, static_cast<int>(y0) - 1, static_cast<int>(x1) + 1, static_cast<int>(y1) + 1});
  if (area.Empty()) return;
  const int w = area.right - area.left, h = area.bottom - area.top;
  cairo_surface_t* cells = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  auto* data = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(cells));
  // Cairo gives the stride in bytes; the loop indexes 32-bit pixels, and a row may be longer than
  // `w`.
  const int stride = cairo_image_surface_get_stride(cells) / 4;
  cairo_surface_flush(cells);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      COLORREF colour = 0;
      std::uint32_t pixel = 0;  // transparent
      // Where the brush has no colour the pixel stays transparent and what is already on the page
      // shows through.
      if (paint.ColourAt(area.left + x + state.originX, area.top + y + state.originY, &colour)) {
        COLORREF painted = 0;
        PaperRop2(rop2, colour, &painted);
        pixel = Argb(painted);
      }
      data[y * stride + x] = pixel;
    }
  }
  // The pixels were written directly into memory, so cairo must be told before it reads the image.
  cairo_surface_mark_dirty(cells);
  PaintImage(cr, cells, area);
  cairo_surface_destroy(cells);
}

// Notes in the journal a drawing that could not be put on the page, with the original call as the
// first value. It comes in addition to the record that RecordingDevice makes of the call.
void JournalUnsupported(const PaintState& state, GdiOp op, DWORD rop, const DevRect& rect) {
  GdiCallRecord record = MakeRecord(state, GdiOp::Unsupported, static_cast<int>(op), rect.left, rect.top, rect.right);
  record.rop = rop;
  AppendGdiRecord(std::move(record));
}

// Lengths are in device pixels, on and off by turns, and do not grow with the pen: PS_DASHDOT is
// 18 on, 6 off, 3 on, 3 off. Butt caps keep a line from reaching past its end points.
void SetPenStyle(cairo_t* cr, const PenPaint& pen) {
  cairo_set_line_width(cr, pen.width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  static const double dash[] = {18, 6};
  static const double dot[] = {3, 3};
  static const double dashDot[] = {18, 6, 3, 3};
  static const double dashDotDot[] = {18, 6, 3, 3, 3, 3};
  static const double alternate[] = {1, 1};
  switch (pen.style) {
    case PS_DASH: cairo_set_dash(cr, dash, 2, 0); break;
    case PS_DOT: cairo_set_dash(cr, dot, 2, 0); break;
    case PS_DASHDOT: cairo_set_dash(cr, dashDot, 4, 0); break;
    case PS_DASHDOTDOT: cairo_set_dash(cr, dashDotDot, 6, 0); break;
    case kAlternatePenStyle: cairo_set_dash(cr, alternate, 2, 0); break;
    default: cairo_set_dash(cr, nullptr, 0, 0); break;
  }
}

// Pens with gaps, which Rectangle has to stroke; a solid frame can be filled as boxes instead.
bool Styled(const PenPaint& pen) { return pen.style != PS_SOLID && pen.style != PS_INSIDEFRAME; }

}  // namespace

// An empty folder is allowed: documents then start, step through pages and end as usual, but no
// file is made and drawing is only recorded.
PdfPrinterDevice::PdfPrinterDevice(const DeviceCaps& caps, const PrinterConfig& config)
    : PrinterDevice(caps, config.faces), folder_(config.pdfFolder) {}

// Defined here because deleting the Output needs its full type. A document still open is dropped
// together with its file.
PdfPrinterDevice::~PdfPrinterDevice() = default;

// Like the other drawing methods, it records the call first, document or not, and then paints only
// if there is an output.
void PdfPrinterDevice::Line(const PaintState& state, int x0, int y0, int x1, int y1) {
  RecordingDevice::Line(state, x0, y0, x1, y1);
  if (output_ == nullptr || state.penPaint.null) return;
  COLORREF colour = 0;
  const int how = PaperRop2(state.rop2, state.penPaint.color, &colour);
  if (how < 0) JournalUnsupported(state, GdiOp::LineTo, static_cast<DWORD>(state.rop2), DevRect{x0, y0, x1, y1});
  if (how <= 0 || (x0 == x1 && y0 == y1)) return;
  Paper paper(output_->cr, state);
  if (!paper.Open()) return;
  cairo_t* cr = paper.Cr();
  SetColour(cr, colour);
  SetPenStyle(cr, state.penPaint);
  // Along an axis the line covers the pixels from the first up to, not including, the last.
  double sx = x0 + 0.5, sy = y0 + 0.5, ex = x1 + 0.5, ey = y1 + 0.5;
  // From x 10 to 20 the stroke runs from 10 to 20 and covers pixels 10 to 19. Drawn backwards,
  // from 20 to 10, it runs from 21 to 11 and covers 20 down to 11, so the first pixel is still in
  // and the last still out. Slanted lines run between pixel centres.
  if (y0 == y1) {
    sx = x0 + (x1 < x0 ? 1 : 0);
    ex = x1 + (x1 < x0 ? 1 : 0);
  } else if (x0 == x1) {
    sy = y0 + (y1 < y0 ? 1 : 0);
    ey = y1 + (y1 < y0 ? 1 : 0);
  }
  cairo_move_to(cr, sx, sy);
  cairo_line_to(cr, ex, ey);
  cairo_stroke(cr);
}

void PdfPrinterDevice::Rectangle(const PaintState& state, const DevRect& rect) {
  RecordingDevice::Rectangle(state, rect);
  if (output_ == nullptr || rect.Empty()) return;
  Paper paper(output_->cr, state);
  if (!paper.Open()) return;
  cairo_t* cr = paper.Cr();
  bool unsupported = false;
  if (state.penPaint.null) {
    // Without a pen the filled area is one pixel smaller at the right and bottom: a rectangle from
    // 10 to 20 fills pixels 10 to 18.
    FillWithBrush(cr, state, state.brushPaint, state.rop2, DevRect{rect.left, rect.top, rect.right - 1, rect.bottom - 1},
                  &unsupported);
  } else {
    // The frame lies wholly inside the rectangle, so its width is held to half the shorter side,
    // rounded up. A pen of 10 on a rectangle 5 wide becomes 3, which fills it and leaves no
    // interior for the brush.
    const int w = std::min({state.penPaint.width, (rect.right - rect.left + 1) / 2, (rect.bottom - rect.top + 1) / 2});
    FillWithBrush(cr, state, state.brushPaint, state.rop2,
                  DevRect{rect.left + w, rect.top + w, rect.right - w, rect.bottom - w}, &unsupported);
    COLORREF colour = 0;
    const int how = PaperRop2(state.rop2, state.penPaint.color, &colour);
    if (how < 0) unsupported = true;
    if (how > 0) {
      SetColour(cr, colour);
      if (Styled(state.penPaint)) {
        SetPenStyle(cr, state.penPaint);
        // A stroke spreads to both sides of its path, so the path is moved in by half the width:
        // with a width of 2, sides at 0 and 10 are stroked at 1 and 9.
        cairo_rectangle(cr, rect.left + w / 2.0, rect.top + w / 2.0, rect.right - rect.left - w,
                        rect.bottom - rect.top - w);
        cairo_stroke(cr);
      } else {
        // Top and bottom take the full width, and the two sides fill only the height between them.
        FillBox(cr, DevRect{rect.left, rect.top, rect.right, rect.top + w});
        FillBox(cr, DevRect{rect.left, rect.bottom - w, rect.right, rect.bottom});
        FillBox(cr, DevRect{rect.left, rect.top + w, rect.left + w, rect.bottom - w});
        FillBox(cr, DevRect{rect.right - w, rect.top + w, rect.right, rect.bottom - w});
      }
    }
  }
  // Brush and pen share the operation, so one record stands for both.
  if (unsupported) JournalUnsupported(state, GdiOp::Rectangle, static_cast<DWORD>(state.rop2), rect);
}

void PdfPrinterDevice::FillRect(const PaintState& state, const DevRect& rect, HBRUSH brush, const BrushPaint& paint) {
  RecordingDevice::FillRect(state, rect, brush, paint);
  if (output_ == nullptr) return;
  Paper paper(output_->cr, state);
  bool unsupported = false;
  // The state's binary operation is ignored here; the brush is copied, which needs no page pixels.
  if (paper.Open()) FillWithBrush(paper.Cr(), state, paint, R2_COPYPEN, rect, &unsupported);
}

void PdfPrinterDevice::PatBlt(const PaintState& state, const DevRect& rect, DWORD rop) {
  RecordingDevice::PatBlt(state, rect, rop);
  if (output_ == nullptr) return;
  // Cairo's PDF surface offers no pixels to combine with, so such operations are noted and leave
  // the page as it is.
  if (RopReadsDestination(rop)) {
    JournalUnsupported(state, GdiOp::PatBlt, rop, rect);
    return;
  }
  Paper paper(output_->cr, state);
  if (!paper.Open()) return;
  bool unsupported = false;
  // Black, white, the brush and the inverted brush are the four results that depend on neither
  // page nor source. What reaches the default reads the source, such as 0xCC.
  switch (RopByte(rop)) {
    case 0x00: SetColour(paper.Cr(), RGB(0, 0, 0)); FillBox(paper.Cr(), rect); break;
    case 0xFF: SetColour(paper.Cr(), RGB(255, 255, 255)); FillBox(paper.Cr(), rect); break;
    case 0xF0:
      FillWithBrush(paper.Cr(), state, state.brushPaint, R2_COPYPEN, rect, &unsupported);
      break;
    case 0x0F:
      FillWithBrush(paper.Cr(), state, state.brushPaint, R2_NOTCOPYPEN, rect, &unsupported);
      break;
    default: JournalUnsupported(state, GdiOp::PatBlt, rop, rect); break;
  }
}

void PdfPrinterDevice::SetPixel(const PaintState& state, int x, int y, COLORREF color) {
  RecordingDevice::SetPixel(state, x, y, color);
  if (output_ == nullptr) return;
  Paper paper(output_->cr, state);
  if (!paper.Open()) return;
  SetColour(paper.Cr(), color);
  // The pixel becomes a square one device unit wide, whatever the state's binary operation is.
  FillBox(paper.Cr(), DevRect{x, y, x + 1, y + 1});
}

void PdfPrinterDevice::Text(const PaintState& state, const TextDraw& text) {
  RecordingDevice::Text(state, text);
  if (output_ == nullptr || text.font == nullptr) return;
  // The clip rectangle, when given, limits the background box and the underline as well as the
  // glyphs.
  Paper paper(output_->cr, state, text.clipped ? &text.clipRect : nullptr);
  if (!paper.Open()) return;
  cairo_t* cr = paper.Cr();
  // The background must go first, or it would cover the text.
  if (text.opaque) {
    SetColour(cr, state.bkColor);
    FillBox(cr, text.opaqueRect);
  }
  SetColour(cr, state.textColor);
  if (text.count > 0) {
    FontFile file;
    // If no font file is known or it cannot be loaded, a named font stands in; the characters
    // still keep the spacing given in the text record.
    cairo_font_face_t* face = FontFileOf(*text.font, &file) ? output_->Face(file) : nullptr;
    if (face != nullptr) {
      cairo_set_font_face(cr, face);
    } else {
      cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    }
    cairo_set_font_size(cr, text.font->emHeight);
    std::string utf8;
    std::vector<cairo_glyph_t> glyphs;
    std::vector<cairo_text_cluster_t> clusters;
    FT_Face ft = face != nullptr ? static_cast<FT_Face>(cairo_font_face_get_user_data(face, &kFaceKey)) : nullptr;
    // Must come after the face and size are set. The context owns it, so it is not released here.
    cairo_scaled_font_t* scaled = cairo_get_scaled_font(cr);
    double penX = text.x;
    for (int i = 0; i < text.count; ++i) {
      const auto character = static_cast<BYTE>(text.text[i]);
      const std::string bytes = Utf8Of(character);
      unsigned long index = 0;
      if (ft != nullptr) {
        // FreeType answers 0 for a character that the font lacks, which is the font's "missing"
        // glyph.
        index = FT_Get_Char_Index(ft, UnicodeOfAnsi(character));
      } else {
        cairo_glyph_t* made = nullptr;
        int made_count = 0;
        if (cairo_scaled_font_text_to_glyphs(scaled, 0, 0, bytes.c_str(), static_cast<int>(bytes.size()), &made,
                                             &made_count, nullptr, nullptr, nullptr) == CAIRO_STATUS_SUCCESS &&
            made_count > 0) {
          index = made[0].index;
        }
        cairo_glyph_free(made);
      }
      glyphs.push_back(cairo_glyph_t{index, penX, static_cast<double>(text.y)});
      // Ties each glyph to its UTF-8 bytes, so that the PDF's text can be searched and copied. The
      // clusters must add up to exactly the bytes and glyphs passed below, or cairo reports an
      // error.
      clusters.push_back(cairo_text_cluster_t{static_cast<int>(bytes.size()), 1});
      utf8 += bytes;
      // The pen moves by the caller's advances and not by the font's own widths, so the line
      // breaks and columns the program worked out still hold on paper.
      penX += text.advances[static_cast<std::size_t>(i)];
    }
    cairo_show_text_glyphs(cr, utf8.c_str(), static_cast<int>(utf8.size()), glyphs.data(),
                           static_cast<int>(glyphs.size()), clusters.data(), static_cast<int>(clusters.size()),
                           static_cast<cairo_text_cluster_flags_t>(0));
  }
  if (text.font->underline) {
    // Offsets count down from text.y: with y 100, a top of 2 and a height of 1, the line fills row
    // 102.
    FillBox(cr, DevRect{text.x, text.y + text.font->underlineTop, text.x + text.width,
                        text.y + text.font->underlineTop + text.font->underlineHeight});
  }
  if (text.font->strikeOut) {
    FillBox(cr, DevRect{text.x, text.y + text.font->strikeTop, text.x + text.width,
                        text.y + text.font->strikeTop + text.font->strikeHeight});
  }
}

void PdfPrinterDevice::Blit(const PaintState& state, const DevRect& rect, const BlitSource& source, DWORD rop) {
  RecordingDevice::Blit(state, rect, source, rop);
  if (output_ == nullptr) return;
  // With no source needed this is a plain pattern fill, so PatBlt decides whether it can be
  // painted.
  if (!RopReadsSource(rop)) {
    PatBlt(state, rect, rop);
    return;
  }
  const unsigned byte = RopByte(rop);
  const DevRect from = NormaliseDevRect(source.rect.left, source.rect.top, source.rect.right, source.rect.bottom);
  // Only a straight copy, 0xCC, and an inverted copy, 0x33, can be made from the source alone.
  if ((byte != 0xCC && byte != 0x33) || source.surface == nullptr || from.Empty() || rect.Empty()) {
    JournalUnsupported(state, GdiOp::BitBlt, rop, rect);
    return;
  }
  Paper paper(output_->cr, state);
  if (!paper.Open()) return;
  const int w = from.right - from.left, h = from.bottom - from.top;
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  auto* data = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(image));
  const int stride = cairo_image_surface_get_stride(image) / 4;
  cairo_surface_flush(image);
  const Surface& pixels = *source.surface;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int sx = from.left + x + source.originX, sy = from.top + y + source.originY;
      // Positions outside the source's pixels count as white, so an inverted copy turns them
      // black.
      COLORREF colour = RGB(255, 255, 255);
      if (sx >= 0 && sy >= 0 && sx < pixels.width && sy < pixels.height) {
        colour = pixels.pixels[static_cast<std::size_t>(sy) * static_cast<std::size_t>(pixels.width) +
                               static_cast<std::size_t>(sx)] &
                 0x00FFFFFFu;
        // In a monochrome source 0 stands for the text colour and anything else for the background
        // colour. This comes before the inversion, which then works on the resulting colour.
        if (source.mono) colour = colour == 0 ? state.textColor : state.bkColor;
      }
      if (byte == 0x33) colour = ~colour & 0x00FFFFFFu;
      data[y * stride + x] = Argb(colour);
    }
  }
  cairo_surface_mark_dirty(image);
  PaintImage(paper.Cr(), image, rect);
  cairo_surface_destroy(image);
}

int PdfPrinterDevice::Escape(const PaintState& state, int escape, int count, const void* in, void* out) {
  int result = 0;
  switch (escape) {
    case SETABORTPROC:
      // `in` is the procedure itself.
      std::memcpy(&abortProc_, &in, sizeof abortProc_);
      result = 1;
      break;
    case STARTDOC: result = StartDocument(static_cast<const char*>(in), count); break;
    case NEWFRAME: result = NewFrame(state); break;
    case ENDDOC: result = EndDocument(); break;
    case ABORTDOC:
      // The answer is taken first because AbandonDocument clears inDocument_.
      result = inDocument_ ? 1 : SP_ERROR;
      AbandonDocument();
      break;
    // Other escapes return straight from the base class and skip the record below.
    default: return PrinterDevice::Escape(state, escape, count, in, out);
  }
  AppendGdiRecord(MakeRecord(state, GdiOp::Escape, escape, result, 0, 0));
  return result;
}

int PdfPrinterDevice::StartDocument(const char* title, int count) {
  // The test order matters: a start refused because a document is open does not use up the
  // countdown.
  if (inDocument_ || CountDown(spool.startDocCountdown)) return SP_ERROR;
  if (!folder_.empty()) {
    auto output = std::make_unique<Output>();
    output->title = FileTitle(title, count);
    // The counter runs on from document to document, giving ~PDF0000.TMP, ~PDF0001.TMP and so on,
    // and wraps after FFFF. Names that exist already are passed over.
    for (int attempt = 0; attempt < 0x10000; ++attempt) {
      char name[16];
      std::snprintf(name, sizeof name, "~PDF%04X.TMP", spool.nextTemporary++ & 0xFFFFu);
      output->temporary = InFolder(folder_, name);
      if (!FileExists(output->temporary)) break;
    }
    OFSTRUCT info{};
    output->file = OpenFile(output->temporary.c_str(), &info, OF_CREATE | OF_WRITE);
    if (output->file == HFILE_ERROR) return SP_ERROR;
    const DeviceCaps& caps = Caps();
    // PDF pages are measured in points, 72 to the inch: 2550 pixels at 300 to the inch are 2550 *
    // 72 / 300 = 612 points.
    const double sx = 72.0 / caps.logPixelsX, sy = 72.0 / caps.logPixelsY;
    output->surface = cairo_pdf_surface_create_for_stream(&Output::Write, output.get(), caps.pageWidth * sx,
                                                          caps.pageHeight * sy);
    output->cr = cairo_create(output->surface);
    if (output->Failed()) return SP_OUTOFDISK;  // the destructor removes the file
    cairo_pdf_surface_set_metadata(output->surface, CAIRO_PDF_METADATA_TITLE, output->title.c_str());
    // From here on the drawing methods can use device pixels unchanged. Scaling before moving
    // makes the offset count in pixels too, so pixel (0, 0) lands at the corner of the printable
    // area.
    cairo_scale(output->cr, sx, sy);
    cairo_translate(output->cr, caps.offsetX, caps.offsetY);
    // Moving the pointer leaves the Output where it is, so the address that cairo holds stays
    // good.
    output_ = std::move(output);
  }
  // Set last, so that a failed start leaves no document open.
  inDocument_ = true;
  return 1;
}

int PdfPrinterDevice::NewFrame(const PaintState& state) {
  if (!inDocument_) return SP_ERROR;
  if (CountDown(spool.newFrameCountdown)) {
    AbandonDocument();
    return SP_ERROR;
  }
  // Pages count from 1, and the hook gets 0 when no file is being made. The number is read before
  // any callback, since a callback may end the document and take output_ away.
  const int page = output_ != nullptr ? output_->page + 1 : 0;
  for (int band = 0; band < kBands; ++band) {
    if (spool.bandHook != nullptr) spool.bandHook(state.dc, page, band, spool.bandContext);
    if (!inDocument_) return SP_ERROR;  // the hook ended the document
    // The abort procedure returns zero to cancel; the 0 passed to it says that there is no error.
    // It may also end the document itself, hence the second check after it.
    if (abortProc_ != nullptr && !abortProc_(state.dc, 0)) {
      AbandonDocument();
      return SP_APPABORT;
    }
    if (!inDocument_) return SP_ERROR;  // the abort procedure ended the document
  }
  if (output_ != nullptr) {
    // Writes out the page and begins an empty one; scale and offset carry over to it.
    cairo_show_page(output_->cr);
    ++output_->page;
    if (output_->Failed()) {
      AbandonDocument();
      return SP_OUTOFDISK;
    }
  }
  return 1;
}

int PdfPrinterDevice::EndDocument() {
  if (!inDocument_) return SP_ERROR;
  inDocument_ = false;
  if (output_ == nullptr) return 1;
  // Taking the output out of the device first means that later drawing is only recorded, and that
  // the Output is destroyed on whichever path returns.
  std::unique_ptr<Output> output = std::move(output_);
  // The end of the PDF is written here, so success cannot be judged earlier, and the file must be
  // closed before it is renamed.
  output->Close(true);
  if (output->writeFailed) {
    DeleteFileNamed(output->temporary);
    return SP_OUTOFDISK;
  }
  std::string target = InFolder(folder_, output->title + ".pdf");
  // A title already in use gets a number: "Report.pdf", then "Report (2).pdf", "Report (3).pdf",
  // up to 9999.
  for (int n = 2; FileExists(target) && n < 10000; ++n) {
    target = InFolder(folder_, output->title + " (" + std::to_string(n) + ").pdf");
  }
  if (!RenameDosFile(output->temporary.c_str(), target.c_str())) {
    DeleteFileNamed(output->temporary);
    return SP_ERROR;
  }
  return 1;
}

// May be called with no document open, when it changes nothing.
void PdfPrinterDevice::AbandonDocument() {
  inDocument_ = false;
  output_.reset();  // closes and removes the file
}

// Sizes are upright and in points: Letter is 612 / 72 = 8.5 by 792 / 72 = 11 inches. The name's
// case does not matter. For a null or unknown name the result is false and the outputs keep their
// values.
bool PdfPaperSize(const char* paper, int* width, int* height) {
  struct Size {
    const char* name;
    int width, height;
  };
  static const Size sizes[] = {{"Letter", 612, 792}, {"A4", 595, 842}, {"Legal", 612, 1008}, {"A3", 842, 1191}};
  for (const Size& size : sizes) {
    if (paper != nullptr && SameNameNoCase(paper, size.name)) {
      *width = size.width;
      *height = size.height;
      return true;
    }
  }
  return false;
}

namespace {

// The XDG documents folder: XDG_DOCUMENTS_DIR of user-dirs.dirs, else ~/Documents.
std::string DocumentsFolder() {
  const char* home = std::getenv("HOME");
  const std::string homeDir = home != nullptr ? home : "";
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // An empty XDG_CONFIG_HOME counts as unset.
  const std::string dirs = (config != nullptr && config[0] != '\0' ? std::string(config) : homeDir + "/.config") +
                           "/user-dirs.dirs";
  std::ifstream in(dirs);
  std::string line;
  while (std::getline(in, line)) {
    const std::string key = "XDG_DOCUMENTS_DIR=\"";
    // The key must stand at the very start of the line, so commented-out entries are passed over.
    if (line.rfind(key, 0) != 0) continue;
    std::string value = line.substr(key.size());
    if (!value.empty() && value.back() == '"') value.pop_back();
    // The file is meant for a shell, so $HOME is replaced by hand: with a home of /home/u,
    // "$HOME/Papers" becomes "/home/u/Papers".
    if (value.rfind("$HOME", 0) == 0) value = homeDir + value.substr(5);
    // A value that is not an absolute path is ignored and the search goes on with the next line.
    if (!value.empty() && value[0] == '/') {
      std::string ansi;
      // The folder is handled as ANSI text from here on, so a path with characters outside that
      // set gives way to ~/Documents.
      return Utf8ToAnsi(value, ansi) ? ansi : homeDir + "/Documents";
    }
  }
  return homeDir.empty() ? std::string("C:\\") : homeDir + "/Documents";
}

}  // namespace

// Reads the profile anew on each call. The default for the folder is empty, which PdfDriverConfig
// takes to mean the documents folder.
PdfDriverSettings ReadPdfDriverSettings() {
  PdfDriverSettings settings;
  GetProfileString("PDF", "Paper", "Letter", settings.paper, sizeof settings.paper);
  GetProfileString("PDF", "Orientation", "Portrait", settings.orientation, sizeof settings.orientation);
  GetProfileString("PDF", "Folder", "", settings.folder, sizeof settings.folder);
  return settings;
}

PrinterConfig PdfDriverConfig() {
  const PdfDriverSettings settings = ReadPdfDriverSettings();
  const char* folder = settings.folder;
  int width = 612, height = 792;
  // An unknown paper name in the profile falls back to Letter.
  if (!PdfPaperSize(settings.paper, &width, &height)) PdfPaperSize("Letter", &width, &height);
  // Any orientation other than "Landscape", in either case, leaves the page upright.
  if (SameNameNoCase(settings.orientation, "Landscape")) std::swap(width, height);
  PrinterConfig config;
  // At 72 to the inch one device pixel is one point, so the paper sizes serve directly as pixel
  // sizes.
  config.dpiX = config.dpiY = 72;
  config.pageWidth = width;
  config.pageHeight = height;
  config.offsetX = config.offsetY = 18;  // a quarter inch
  // The margin of 18 comes off both sides: Letter keeps 612 - 36 = 576 across and 792 - 36 = 756
  // down.
  config.printableWidth = width - 36;
  config.printableHeight = height - 36;
  config.bitsPixel = 32;
  config.faces = {};
  config.pdfFolder = folder[0] != '\0' ? std::string(folder) : DocumentsFolder();
  return config;
}

// A null hook turns the calls off; the context is handed back to the hook as given.
void SetPrinterBandHookForTests(PrinterBandHook hook, void* context) {
  spool.bandHook = hook;
  spool.bandContext = context;
}
// 1 fails the next start; zero or a negative number turns the failure off.
void SetStartDocFailureCountdown(int n) { spool.startDocCountdown = std::max(n, 0); }
// The failing call also abandons the document, so the caller has to start a new one.
void SetNewFrameFailureCountdown(int n) { spool.newFrameCountdown = std::max(n, 0); }
// This also starts the numbering of temporary files again from 0.
void ResetPdfPrintingForTests() { spool = SpoolTests{}; }
