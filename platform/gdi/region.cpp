// Rectangle lists: intersection and difference rectangle by rectangle (a difference leaves at most
// four pieces of each rectangle: the bands above and below, the parts left and right).
#include "platform/gdi/region.h"

#include <algorithm>

#include "platform/gdi/gdi.h"

// Keeps a set of pixels as rectangles that are neither empty nor overlapping, and builds each set
// operation from the intersection of two rectangles. Intersecting and subtracting collect the
// surviving pieces in a new vector, which then replaces the list. Unite and SamePixels are built
// on Subtract, so its way of cutting decides how their pieces look. The same pixels can be held as
// different lists, so callers compare with SamePixels and not rectangle by rectangle.
DevRect IntersectDevRects(const DevRect& a, const DevRect& b) {
  DevRect out{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
  return out.Empty() ? DevRect{} : out;
}

DevRect NormaliseDevRect(int left, int top, int right, int bottom) {
  return DevRect{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

// An empty rectangle gives an empty list, which keeps empty rectangles out from the start.
RectList::RectList(const DevRect& rect) {
  if (!rect.Empty()) rects_.push_back(rect);
}

bool RectList::Contains(int x, int y) const {
  return std::any_of(rects_.begin(), rects_.end(), [&](const DevRect& r) { return r.Contains(x, y); });
}

bool RectList::Overlaps(const DevRect& rect) const {
  return std::any_of(rects_.begin(), rects_.end(),
                     [&](const DevRect& r) { return !IntersectDevRects(r, rect).Empty(); });
}

// The box may cover pixels that are not in the set. Starting from the first rectangle keeps (0, 0)
// from being drawn into it.
DevRect RectList::Box() const {
  if (rects_.empty()) return DevRect{};
  DevRect box = rects_.front();
  for (const DevRect& r : rects_) {
    box.left = std::min(box.left, r.left);
    box.top = std::min(box.top, r.top);
    box.right = std::max(box.right, r.right);
    box.bottom = std::max(box.bottom, r.bottom);
  }
  return box;
}

// Counts rectangles, not shape: a plain rectangle held as two pieces is COMPLEXREGION.
int RectList::Type() const {
  if (rects_.empty()) return NULLREGION;
  return rects_.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

void RectList::IntersectWith(const DevRect& rect) {
  std::vector<DevRect> kept;
  for (const DevRect& r : rects_) {
    DevRect part = IntersectDevRects(r, rect);
    if (!part.Empty()) kept.push_back(part);
  }
  rects_ = std::move(kept);
}

// Both lists are disjoint, so the pairwise parts are too and need no further cutting.
void RectList::IntersectWith(const RectList& other) {
  std::vector<DevRect> kept;
  for (const DevRect& r : rects_) {
    for (const DevRect& o : other.rects_) {
      DevRect part = IntersectDevRects(r, o);
      if (!part.Empty()) kept.push_back(part);
    }
  }
  rects_ = std::move(kept);
}

void RectList::Subtract(const DevRect& cut) {
  if (cut.Empty()) return;
  std::vector<DevRect> kept;
  for (const DevRect& r : rects_) {
    DevRect inner = IntersectDevRects(r, cut);
    if (inner.Empty()) {
      kept.push_back(r);
      continue;
    }
    // The bands above and below take the full width of r; the side parts take only the height of
    // inner, so corners are not held twice. Cutting {3,4,6,20} from {0,0,10,10} gives inner
    // {3,4,6,10} and leaves {0,0,10,4}, {0,4,3,10} and {6,4,10,10}.
    if (r.top < inner.top) kept.push_back(DevRect{r.left, r.top, r.right, inner.top});
    if (inner.bottom < r.bottom) kept.push_back(DevRect{r.left, inner.bottom, r.right, r.bottom});
    if (r.left < inner.left) kept.push_back(DevRect{r.left, inner.top, inner.left, inner.bottom});
    if (inner.right < r.right) kept.push_back(DevRect{inner.right, inner.top, r.right, inner.bottom});
  }
  rects_ = std::move(kept);
}

void RectList::Subtract(const RectList& other) {
  for (const DevRect& o : other.rects_) Subtract(o);
}

// Only the pixels not yet held are appended, which keeps the list disjoint without touching the
// existing rectangles.
void RectList::Unite(const RectList& other) {
  RectList added = other;
  added.Subtract(*this);
  rects_.insert(rects_.end(), added.rects_.begin(), added.rects_.end());
}

void RectList::Offset(int dx, int dy) {
  for (DevRect& r : rects_) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
  }
}

// Two sets are equal when neither has a pixel outside the other, so both differences must be
// empty.
bool RectList::SamePixels(const RectList& other) const {
  RectList a = *this;
  a.Subtract(other);
  RectList b = other;
  b.Subtract(*this);
  return a.Empty() && b.Empty();
}

bool CheckRectList(const RectList& list) {
  const auto& rects = list.Rects();
  for (std::size_t i = 0; i < rects.size(); ++i) {
    if (rects[i].Empty()) return false;
    // Starting at i + 1 tests each pair once.
    for (std::size_t j = i + 1; j < rects.size(); ++j) {
      if (!IntersectDevRects(rects[i], rects[j]).Empty()) return false;
    }
  }
  return true;
}
