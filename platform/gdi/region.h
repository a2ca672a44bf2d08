// Sets of device pixels as lists of disjoint rectangles: the clip of a DC, the content of a region
// object. Rectangles are half-open ([left, right) x [top, bottom)), 32-bit, never empty inside a
// list, and pairwise disjoint (CheckRectList); operations keep that.
#pragma once

#include <vector>
#include "platform/types.h"

QMX_PLATFORM_API_BEGIN
struct DevRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool Empty() const { return right <= left || bottom <= top; }
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

DevRect IntersectDevRects(const DevRect& a, const DevRect& b);
// The rectangle with left <= right and top <= bottom.
DevRect NormaliseDevRect(int left, int top, int right, int bottom);

class RectList {
 public:
  RectList() = default;
  explicit RectList(const DevRect& rect);

  const std::vector<DevRect>& Rects() const { return rects_; }
  bool Empty() const { return rects_.empty(); }
  bool Contains(int x, int y) const;
  bool Overlaps(const DevRect& rect) const;
  DevRect Box() const;
  // NULLREGION, SIMPLEREGION or COMPLEXREGION.
  int Type() const;

  void IntersectWith(const DevRect& rect);
  void IntersectWith(const RectList& other);
  void Subtract(const DevRect& rect);
  void Subtract(const RectList& other);
  void Unite(const RectList& other);
  void Offset(int dx, int dy);
  // The same pixels, whatever the rectangles.
  bool SamePixels(const RectList& other) const;

 private:
  std::vector<DevRect> rects_;
};

// TRUE when no rectangle is empty and no two overlap.
bool CheckRectList(const RectList& list);

QMX_PLATFORM_API_END
