// The one atom table: names, reference counts and permanent registrations.
#include "platform/user/atom.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/user/text.h"

namespace {

// Names are looked up in two linked structures: a vector of slots indexed by atom number, and a
// map from the upper-cased name to that number. Integer atoms are sorted out first and pass
// straight through without touching either. Add fills a slot and its map entry together and counts
// the reference, and GlobalDeleteAtom drops both when the count reaches zero. A reference count of
// zero is what marks a slot as free, so lookups by number test it.
constexpr ATOM kFirstStringAtom = 0xC000;
constexpr std::size_t kMaxAtomName = 255;
constexpr int kPermanent = -1;  // a reference count that never reaches zero

struct AtomEntry {
  std::string name;  // empty: free
  int references = 0;
};

struct AtomState {
  std::vector<AtomEntry> entries = std::vector<AtomEntry>(0x10000 - kFirstStringAtom);  // index atom - 0xC000
  std::unordered_map<std::string, ATOM> byName;  // upper-cased name -> atom, for the live entries
  std::size_t nextFree = 0;                      // where the search for a free entry starts
};

AtomState atoms;

// The integer value of "#n" or of an integer pointer; -1 when the name is a text of another kind.
long IntegerAtom(const char* name) {
  // Must come before name[0] is read: a value this small is a number carried in a pointer, not an
  // address that can be read.
  if (reinterpret_cast<std::uintptr_t>(name) < 0x10000u) return static_cast<long>(reinterpret_cast<std::uintptr_t>(name));
  if (name[0] != '#') return -1;
  long value = 0;
  const char* digit = name + 1;
  if (*digit == '\0') return -1;
  for (; *digit != '\0'; ++digit) {
    if (*digit < '0' || *digit > '9') return -1;
    value = value * 10 + (*digit - '0');
    // Stopping here keeps long digit strings from overflowing. The result is still non-negative,
    // so callers refuse "#70000" as an integer out of range and do not store it as a name.
    if (value > 0xFFFF) return 0x10000;
  }
  return value;
}

// Null for an integer atom. A free slot still gives a pointer, so callers check its count.
AtomEntry* Entry(ATOM atom) { return atom >= kFirstStringAtom ? &atoms.entries[atom - kFirstStringAtom] : nullptr; }

std::string Key(const char* name) {
  std::string key = name;
  AnsiUpper(key.data());
  return key;
}

ATOM Find(const char* name) {
  auto found = atoms.byName.find(Key(name));
  return found != atoms.byName.end() ? found->second : 0;
}

// Adds one reference (or makes the entry permanent); 0 when the name cannot be an atom.
ATOM Add(const char* name, bool permanent) {
  if (name == nullptr) return 0;
  long integer = IntegerAtom(name);
  if (integer >= 0) return (integer >= 1 && integer < kFirstStringAtom) ? static_cast<ATOM>(integer) : 0;
  std::size_t length = std::string(name).size();
  if (length == 0 || length > kMaxAtomName) return 0;
  ATOM atom = Find(name);
  if (atom == 0) {
    const std::size_t size = atoms.entries.size();
    for (std::size_t tries = 0; tries < size && atom == 0; ++tries) {
      // The search resumes after the last slot handed out and wraps. If 0xC000 is added and then
      // deleted, the next new name still gets 0xC001, so a freed number is not reused at once.
      std::size_t i = (atoms.nextFree + tries) % size;
      if (atoms.entries[i].references == 0) {
        atom = static_cast<ATOM>(kFirstStringAtom + i);
        atoms.nextFree = (i + 1) % size;
      }
    }
    if (atom == 0) return 0;
    Entry(atom)->name = name;
    atoms.byName[Key(name)] = atom;
  }
  AtomEntry* entry = Entry(atom);
  // Permanence replaces whatever count there was. Later adds must skip the increment, since -1 + 1
  // would give 0 and mark the slot free.
  if (permanent) {
    entry->references = kPermanent;
  } else if (entry->references != kPermanent) {
    ++entry->references;
  }
  return atom;
}

}  // namespace

ATOM GlobalAddAtom(const char* name) { return Add(name, false); }

ATOM GlobalFindAtom(const char* name) {
  if (name == nullptr) return 0;
  long integer = IntegerAtom(name);
  if (integer >= 0) return (integer >= 1 && integer < kFirstStringAtom) ? static_cast<ATOM>(integer) : 0;
  return Find(name);
}

ATOM GlobalDeleteAtom(ATOM atom) {
  AtomEntry* entry = Entry(atom);
  if (entry == nullptr) return 0;
  if (entry->references == 0) return atom;
  if (entry->references != kPermanent && --entry->references == 0) {
    // Erased before the name is cleared, because the key is rebuilt from it.
    atoms.byName.erase(Key(entry->name.c_str()));
    entry->name.clear();
  }
  return 0;
}

UINT GlobalGetAtomName(ATOM atom, char* buffer, int max) {
  if (buffer == nullptr || max <= 0) return 0;
  buffer[0] = '\0';
  std::string name;
  if (atom >= 1 && atom < kFirstStringAtom) {
    name = "#" + std::to_string(atom);
  } else {
    AtomEntry* entry = Entry(atom);
    if (entry == nullptr || entry->references == 0) return 0;
    name = entry->name;
  }
  lstrcpyn(buffer, name.c_str(), max);
  // Measured after the copy, so it is the truncated length: atom 12 with max 3 gives "#1" and 2.
  return static_cast<UINT>(lstrlen(buffer));
}

ATOM AddPermanentAtom(const char* name) {
  if (name == nullptr || IntegerAtom(name) >= 0) return 0;  // messages and formats are names
  return Add(name, true);
}

UINT RegisterWindowMessage(const char* name) { return AddPermanentAtom(name); }

UINT RegisterClipboardFormat(const char* name) { return AddPermanentAtom(name); }

int GetClipboardFormatName(UINT format, char* buffer, int max) {
  // Without this test a number below 0xC000 would come back as "#n" text.
  if (format < kFirstStringAtom) return 0;
  return static_cast<int>(GlobalGetAtomName(static_cast<ATOM>(format), buffer, max));
}

int GetAtomReferenceCount(ATOM atom) {
  AtomEntry* entry = Entry(atom);
  return entry != nullptr ? entry->references : 0;
}

void ResetAtoms() { atoms = AtomState{}; }
