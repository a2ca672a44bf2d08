// The painter's clip stack: at most four entries, each {logical rectangle, DC, saved flag}; an
// entry with the saved flag owns one SaveDC of its DC and its pop restores it. Pushing keeps the
// cells from being painted under embedded objects; the stack is empty between paints, and a pop
// only follows a push for the same DC.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/types.h"

inline constexpr int CLIP_STACK_SIZE = 4;

struct ClipEntry {
  RECT rect;
  HDC dc;
  WORD saved;
};

struct ClipStackState {
  ClipEntry entries[CLIP_STACK_SIZE] = {};
  int depth = 0;
};
extern ClipStackState clipStack;
void ResetClipStackState();  // tests only

// 0 when the stack is full, else 1. A null rectangle stands for the cell area.
int PushObjectClip(HDC dc, const RECT* rect);
// 0 when the stack is empty or its top belongs to another DC.
int PopObjectClip(HDC dc);
int PushCellAreaClip(HDC dc);
