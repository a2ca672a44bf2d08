// The atom table of the USER stand-in: one table serves GlobalAddAtom, RegisterWindowMessage,
// RegisterClipboardFormat and the atoms of window classes, so that no two names ever share a
// number.
//
// A string atom is a number from 0xC000 to 0xFFFF; names compare without regard to case (the
// platform's ANSI rules) and keep the case of their first registration. Each atom counts its
// references: GlobalAddAtom and RegisterClass add one, GlobalDeleteAtom and UnregisterClass take one,
// and the atom is free again at zero. Window messages and clipboard formats are registered for
// good (their numbers must not change while the system runs). An integer atom "#n" or
// MAKEINTATOM(n) with 1 <= n < 0xC000 is the number itself and is never stored.
#pragma once

#include "platform/types.h"

QMX_PLATFORM_API_BEGIN
// Adds a reference to the name's atom, registering it when new. 0 for a null or empty name, a name
// of more than 255 characters, "#0" or an integer at or above 0xC000, or a full table.
ATOM GlobalAddAtom(const char* name);
// The atom of the name without adding a reference, or 0 when it is not registered.
ATOM GlobalFindAtom(const char* name);
// Takes a reference away; returns 0 when done (or for an integer atom), else the atom (unknown).
ATOM GlobalDeleteAtom(ATOM atom);
// Copies the name (at most max − 1 bytes and a NUL; "#n" for an integer atom); returns its length,
// 0 for an unknown atom.
UINT GlobalGetAtomName(ATOM atom, char* buffer, int max);

// A message number 0xC000..0xFFFF unique to the name (the same for every call with that name); 0
// when the name is invalid or the table is full.
UINT RegisterWindowMessage(const char* name);
// A clipboard format number 0xC000..0xFFFF unique to the name, likewise.
UINT RegisterClipboardFormat(const char* name);
// Copies the name of a registered clipboard format; 0 for a standard or unknown format.
int GetClipboardFormatName(UINT format, char* buffer, int max);

// Between the USER files: the atom of a name as a permanent registration (messages, formats).
ATOM AddPermanentAtom(const char* name);
// Tests: how many references the atom holds (0 when free, -1 for a permanent registration).
int GetAtomReferenceCount(ATOM atom);
// Tests: empties the table.
void ResetAtoms();

QMX_PLATFORM_API_END
