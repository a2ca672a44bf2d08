// Screenshots of the screen's surface as PNG files (libpng).
#include <png.h>

#include <cstdio>
#include <vector>

#include "platform/gdi/gdi.h"

// Copies a rectangle of the screen into an 8-bit RGB PNG, one reused row buffer at a time, and
// returns TRUE only once the file has also closed without an error.
BOOL SaveScreenPng(const char* path, int x, int y, int width, int height) {
  if (path == nullptr || width <= 0 || height <= 0) return FALSE;
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return FALSE;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return FALSE;
  }
  // Built before setjmp, so the vector is alive wherever an error jump lands and its destructor
  // runs on return.
  std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
  // libpng reports errors by longjmp; nothing here owns anything that a jump would skip.
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return FALSE;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      COLORREF pixel = GetScreenPixel(x + c, y + r);
      // CLR_INVALID has all its low bits set and would come out white; black stands for it.
      if (pixel == CLR_INVALID) pixel = 0;
      // COLORREF holds red in the low byte: 0x00112233 is written as 33 22 11.
      row[static_cast<std::size_t>(c) * 3] = static_cast<png_byte>(pixel & 0xFFu);
      row[static_cast<std::size_t>(c) * 3 + 1] = static_cast<png_byte>((pixel >> 8) & 0xFFu);
      row[static_cast<std::size_t>(c) * 3 + 2] = static_cast<png_byte>((pixel >> 16) & 0xFFu);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // fclose flushes what is still buffered, so a full disk may show only here.
  return std::fclose(file) == 0 ? TRUE : FALSE;
}
