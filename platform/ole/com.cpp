// The component object base: the task allocator, GUID texts, class objects and server libraries,
// external locks and the start count.
#include "platform/ole/com.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/kernel/library.h"
#include "platform/ole/oleInt.h"
#include "platform/ole/regdb.h"

namespace qmxole {

// Backs object creation for the process. A class request is answered first from the registered
// class objects, then from a server library that the registration database names and that stays
// loaded for later requests. The registrations, libraries, external locks and start count share
// one ComState, and the last CoUninitialize takes it apart in a fixed order. Strings handed to
// callers come from a single task allocator that hides a header in front of each block. GUID
// parsing and formatting link the two halves, since database keys are built from the braced text
// of a class id.
LONG liveObjects = 0;

namespace {

// Blocks of the task allocator carry their size in front.
struct TaskHeader {
  std::size_t size;
  std::size_t magic;
};
constexpr std::size_t kTaskMagic = 0x51'4D'58'54u;

// Steps back one header from the caller's pointer, so `block` must be null or exactly what Alloc
// or Realloc returned, not an address inside a block.
TaskHeader* HeaderOf(void* block) {
  return block == nullptr ? nullptr : static_cast<TaskHeader*>(block) - 1;
}

class TaskAllocator final : public IMalloc {
 public:
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMalloc)) {
      *object = static_cast<IMalloc*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The allocator lives as long as the process: its count is not kept.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  // The caller gets the address just past the header. A request for 0 bytes still yields a
  // non-null block, because the header is allocated in any case.
  void* Alloc(ULONG size) override {
    auto* header = static_cast<TaskHeader*>(std::malloc(sizeof(TaskHeader) + size));
    if (header == nullptr) return nullptr;
    header->size = size;
    header->magic = kTaskMagic;
    return header + 1;
  }
  // Follows the realloc pattern: a null block allocates and size 0 frees and returns null.
  void* Realloc(void* block, ULONG size) override {
    if (block == nullptr) return Alloc(size);
    if (size == 0) {
      Free(block);
      return nullptr;
    }
    auto* header = static_cast<TaskHeader*>(std::realloc(HeaderOf(block), sizeof(TaskHeader) + size));
    // On failure the old block is still valid and still belongs to the caller, with its recorded
    // size unchanged.
    if (header == nullptr) return nullptr;
    // realloc carried the old header along, mark included, so only the size needs updating.
    header->size = size;
    return header + 1;
  }
  void Free(void* block) override {
    if (block == nullptr) return;
    TaskHeader* header = HeaderOf(block);
    header->magic = 0;
    std::free(header);
  }
  // Gives the size last requested, without the header; null yields all bits set, which keeps it
  // distinct from a block of size 0.
  ULONG GetSize(void* block) override {
    return block == nullptr ? 0xFFFFFFFFu : static_cast<ULONG>(HeaderOf(block)->size);
  }
  int DidAlloc(void* block) override {
    return block == nullptr ? -1 : (HeaderOf(block)->magic == kTaskMagic ? 1 : 0);
  }
  void HeapMinimize() override {}
};

TaskAllocator taskAllocator;

struct RegisteredClass {
  CLSID clsid;
  IUnknown* object;
  DWORD context;
  DWORD flags;
};

struct ServerLibrary {
  std::string path;
  HINSTANCE instance;
  DllCanUnloadNowProc canUnload;
};

// Numbers in `classes` start at 1 and rise with each registration, so walking the map visits the
// oldest registration first. Each entry in `classes` and `locks` owns one reference to its object.
struct ComState {
  int startCount = 0;
  DWORD nextRegistration = 1;
  std::map<DWORD, RegisteredClass> classes;
  std::vector<ServerLibrary> libraries;
  // External locks: the count of each locked object and whether its reference is held.
  std::map<IUnknown*, ULONG> locks;
};

// Built on first use, so a call made during static initialisation elsewhere still finds a
// constructed state.
ComState& State() {
  static ComState state;
  return state;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Parses `count` hexadecimal digits at text[at].
bool ParseHex(const char* text, std::size_t at, int count, DWORD& value) {
  value = 0;
  for (int i = 0; i < count; ++i) {
    int digit = HexDigit(text[at + static_cast<std::size_t>(i)]);
    if (digit < 0) return false;
    // Each digit shifts the earlier ones up by four bits: "1F" gives 1, then (1 << 4) | 15 = 31.
    // Eight digits fill a DWORD exactly.
    value = (value << 4) | static_cast<DWORD>(digit);
  }
  return true;
}

// Accepts only the 38-character braced form, with hex digits in either case. The length test comes
// first, so the fixed positions read afterwards all lie inside the text.
bool ParseGuid(const char* text, GUID& guid) {
  if (text == nullptr || std::strlen(text) != 38 || text[0] != '{' || text[37] != '}' || text[9] != '-' ||
      text[14] != '-' || text[19] != '-' || text[24] != '-')
    return false;
  DWORD value = 0;
  GUID parsed{};
  if (!ParseHex(text, 1, 8, value)) return false;
  parsed.Data1 = value;
  if (!ParseHex(text, 10, 4, value)) return false;
  parsed.Data2 = static_cast<WORD>(value);
  if (!ParseHex(text, 15, 4, value)) return false;
  parsed.Data3 = static_cast<WORD>(value);
  // Start of each two-digit byte of Data4. The jump from 22 to 25 steps over the hyphen at 24.
  static constexpr std::size_t kByteAt[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!ParseHex(text, kByteAt[i], 2, value)) return false;
    parsed.Data4[i] = static_cast<BYTE>(value);
  }
  // The result is assigned only after every field has parsed, so a malformed text leaves the
  // caller's `guid` untouched.
  guid = parsed;
  return true;
}

// The class object a server library gives, loading the library from its registered path.
HRESULT ClassObjectFromServer(REFCLSID clsid, REFIID riid, void** object) {
  std::string path;
  if (!QueryClassesValue(ClassKey(clsid) + "\\InprocServer", path) || path.empty()) return REGDB_E_CLASSNOTREG;
  // Only a library the database names by its absolute path loads: never one found by a search.
  if (path[0] != '/') return CO_E_DLLNOTFOUND;
  // Libraries are matched by exact path, so several classes served from one path share a single
  // load and a single entry.
  ComState& state = State();
  ServerLibrary* library = nullptr;
  for (ServerLibrary& loaded : state.libraries)
    if (loaded.path == path) library = &loaded;
  if (library == nullptr) {
    HINSTANCE instance = LoadLibrary(path.c_str());
    // LoadLibrary reports failure as a value below HINSTANCE_ERROR rather than only as zero.
    if (instance < HINSTANCE_ERROR) return CO_E_DLLNOTFOUND;
    auto canUnload = reinterpret_cast<DllCanUnloadNowProc>(GetProcAddress(instance, "DllCanUnloadNow"));
    state.libraries.push_back({path, instance, canUnload});
    // The pointer is taken after push_back, because growing the vector may move its elements.
    library = &state.libraries.back();
  }
  auto entry = reinterpret_cast<DllGetClassObjectProc>(GetProcAddress(library->instance, "DllGetClassObject"));
  // A library without the export stays in the list, so the next request for it finds it there and
  // fails here again without loading it twice.
  if (entry == nullptr) return CO_E_ERRORINDLL;
  return entry(clsid, riid, object);
}

}  // namespace

// Copies the text with its terminating NUL into a block the receiver must free through the task
// allocator; null means the allocation failed.
char* TaskString(const std::string& text) {
  auto* copy = static_cast<char*>(taskAllocator.Alloc(static_cast<ULONG>(text.size() + 1)));
  if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// Changes only a to z, independent of the locale; accented Windows-1252 letters keep their case,
// and so EqualNoCase treats their two cases as different.
std::string UpperAscii(const std::string& text) {
  std::string upper = text;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

bool EqualNoCase(const std::string& a, const std::string& b) { return UpperAscii(a) == UpperAscii(b); }

std::string GuidText(REFGUID guid) {
  char text[40];
  StringFromGUID2(guid, text, sizeof text);
  return text;
}

std::string ClassKey(REFCLSID clsid) { return "CLSID\\" + GuidText(clsid); }

// Returns false on any failed query and then leaves `value` as it was.
bool QueryClassesValue(const std::string& path, std::string& value) {
  char buffer[256];
  LONG size = sizeof buffer;
  if (RegQueryValue(HKEY_CLASSES_ROOT, path.c_str(), buffer, &size) != ERROR_SUCCESS) return false;
  value = buffer;
  return true;
}

}  // namespace qmxole

using namespace qmxole;

DWORD CoBuildVersion() { return (23u << 16) | 1u; }

// Besides null, the library's own allocator, as CoGetMalloc gives it, is accepted. S_FALSE is
// still a success and adds to the count, so it needs its own CoUninitialize.
HRESULT CoInitialize(IMalloc* malloc) {
  if (malloc != nullptr && malloc != &taskAllocator) return E_INVALIDARG;
  return State().startCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
  ComState& state = State();
  // A surplus call is ignored, which keeps the count from going negative.
  if (state.startCount == 0) return;
  if (--state.startCount > 0) return;
  ClearRunningObjectTable();
  std::map<DWORD, RegisteredClass> classes;
  // The map is emptied into a local before anything is released, since a Release can run object
  // code that calls back into these functions and would change the map during the loop. The locks
  // below are handled the same way.
  classes.swap(state.classes);
  for (auto& [number, entry] : classes) entry.object->Release();
  std::map<IUnknown*, ULONG> locks;
  locks.swap(state.locks);
  for (auto& [object, count] : locks) object->Release();
  // Comes last because a library can agree to unload only once its objects are gone, and the
  // releases above may have dropped the last ones. A library that declines stays loaded.
  CoFreeUnusedLibraries();
}

HRESULT CoGetMalloc(DWORD context, IMalloc** malloc) {
  if (malloc == nullptr) return E_INVALIDARG;
  if (context != MEMCTX_TASK) {
    *malloc = nullptr;
    return E_INVALIDARG;
  }
  *malloc = &taskAllocator;
  return S_OK;
}

void* CoTaskMemAlloc(ULONG size) { return taskAllocator.Alloc(size); }
void CoTaskMemFree(void* block) { taskAllocator.Free(block); }

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void*, REFIID riid, void** object) {
  if (object == nullptr) return E_INVALIDARG;
  *object = nullptr;
  // The oldest registration whose context shares a bit with the request wins. Its QueryInterface
  // result is final: if it lacks `riid`, the server library is not tried.
  for (auto& [number, entry] : State().classes)
    if (IsEqualCLSID(entry.clsid, clsid) && (entry.context & context) != 0)
      return entry.object->QueryInterface(riid, object);
  if ((context & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
  return ClassObjectFromServer(clsid, riid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object) {
  if (object == nullptr) return E_INVALIDARG;
  *object = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT result = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(result)) return result;
  result = factory->CreateInstance(outer, riid, object);
  // The factory was needed only for this one call; the new object carries its own reference.
  factory->Release();
  if (FAILED(result)) *object = nullptr;
  return result;
}

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* classObject, DWORD context, DWORD flags,
                              DWORD* registration) {
  if (classObject == nullptr || registration == nullptr) return E_INVALIDARG;
  ComState& state = State();
  DWORD number = state.nextRegistration++;
  classObject->AddRef();
  state.classes[number] = {clsid, classObject, context, flags};
  *registration = number;
  return S_OK;
}

HRESULT CoRevokeClassObject(DWORD registration) {
  ComState& state = State();
  auto found = state.classes.find(registration);
  if (found == state.classes.end()) return E_INVALIDARG;
  // The pointer is saved first because erasing invalidates `found`. Releasing after the erase
  // means code run by the object's destruction no longer sees the registration.
  IUnknown* object = found->second.object;
  state.classes.erase(found);
  object->Release();
  return S_OK;
}

HRESULT CoLockObjectExternal(IUnknown* object, BOOL lock, BOOL lastUnlockReleases) {
  if (object == nullptr) return E_INVALIDARG;
  ComState& state = State();
  auto found = state.locks.find(object);
  if (lock) {
    if (found == state.locks.end()) {
      // Only the first lock takes a reference; nested locks just raise the count. Two locks and
      // two unlocks run 1, 2, 1, 0 and need a single Release.
      object->AddRef();
      state.locks[object] = 1;
    } else {
      ++found->second;
    }
    return S_OK;
  }
  // Unlocking an object that has no entry counts as success and changes nothing.
  if (found == state.locks.end()) return S_OK;
  if (--found->second > 0) return S_OK;
  if (lastUnlockReleases) {
    state.locks.erase(found);
    object->Release();
  }
  return S_OK;
}

HRESULT CoDisconnectObject(IUnknown* object, DWORD) {
  if (object == nullptr) return E_INVALIDARG;
  ComState& state = State();
  auto found = state.locks.find(object);
  // Drops the entry whatever its count; one Release is enough because the entry holds one
  // reference however often it was locked.
  if (found != state.locks.end()) {
    state.locks.erase(found);
    object->Release();
  }
  return S_OK;
}

void CoFreeUnusedLibraries() {
  ComState& state = State();
  for (std::size_t i = 0; i < state.libraries.size();) {
    ServerLibrary& library = state.libraries[i];
    // A library that does not export DllCanUnloadNow cannot say it is idle, so it is kept.
    if (library.canUnload != nullptr && library.canUnload() == S_OK) {
      // Must precede the erase: afterwards `library` would refer to the next element, or to none.
      // The index then stays put, because the next library has moved into slot i.
      FreeLibrary(library.instance);
      state.libraries.erase(state.libraries.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

HRESULT CoCreateGuid(GUID* guid) {
  if (guid == nullptr) return E_INVALIDARG;
  static std::random_device device;
  static std::mt19937_64 generator(device());
  std::uint64_t high = generator();
  std::uint64_t low = generator();
  guid->Data1 = static_cast<DWORD>(high >> 32);
  guid->Data2 = static_cast<WORD>(high >> 16);
  // Keeps 12 random bits and sets the version digit to 4: low bits 0xABCD become 0x4BCD.
  guid->Data3 = static_cast<WORD>((high & 0x0FFFu) | 0x4000u);
  for (int i = 0; i < 8; ++i) guid->Data4[i] = static_cast<BYTE>(low >> (8 * i));
  // Forces the top two bits to binary 10, the standard variant, so this byte falls in 0x80 to
  // 0xBF; 0xFF becomes 0xBF.
  guid->Data4[0] = static_cast<BYTE>((guid->Data4[0] & 0x3Fu) | 0x80u);
  return S_OK;
}

int StringFromGUID2(REFGUID guid, LPSTR buffer, int size) {
  // 38 characters plus the NUL make 39; a smaller buffer is left unwritten.
  if (buffer == nullptr || size < 39) return 0;
  std::snprintf(buffer, static_cast<std::size_t>(size), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
                guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return 39;
}

HRESULT StringFromCLSID(REFCLSID clsid, LPSTR* text) {
  if (text == nullptr) return E_INVALIDARG;
  *text = TaskString(GuidText(clsid));
  return *text == nullptr ? E_OUTOFMEMORY : S_OK;
}

HRESULT StringFromIID(REFIID iid, LPSTR* text) { return StringFromCLSID(iid, text); }

// A null text is valid and means the null id. A leading brace commits to the GUID form, so a
// malformed one is not retried as a ProgID.
HRESULT CLSIDFromString(LPCSTR text, CLSID* clsid) {
  if (clsid == nullptr) return E_INVALIDARG;
  if (text == nullptr) {
    *clsid = CLSID_NULL;
    return S_OK;
  }
  if (text[0] == '{') {
    if (ParseGuid(text, *clsid)) return S_OK;
    *clsid = CLSID_NULL;
    return CO_E_CLASSSTRING;
  }
  HRESULT result = CLSIDFromProgID(text, clsid);
  // An unknown ProgID is reported as a bad class string; other results, such as
  // REGDB_E_INVALIDVALUE for an unparsable database entry, pass through.
  return result == REGDB_E_CLASSNOTREG ? CO_E_CLASSSTRING : result;
}

// Takes only the braced form; unlike CLSIDFromString there is no lookup by name.
HRESULT IIDFromString(LPCSTR text, IID* iid) {
  if (iid == nullptr) return E_INVALIDARG;
  if (text == nullptr) {
    *iid = IID_NULL;
    return S_OK;
  }
  if (ParseGuid(text, *iid)) return S_OK;
  *iid = IID_NULL;
  return CO_E_IIDSTRING;
}

HRESULT CLSIDFromProgID(LPCSTR progId, CLSID* clsid) {
  if (progId == nullptr || clsid == nullptr) return E_INVALIDARG;
  *clsid = CLSID_NULL;
  std::string text;
  // An empty ProgID is rejected before the lookup, which would otherwise query the path "\CLSID".
  if (progId[0] == '\0' || !QueryClassesValue(std::string(progId) + "\\CLSID", text)) return REGDB_E_CLASSNOTREG;
  return ParseGuid(text.c_str(), *clsid) ? S_OK : REGDB_E_INVALIDVALUE;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPSTR* progId) {
  if (progId == nullptr) return E_INVALIDARG;
  *progId = nullptr;
  std::string text;
  if (!QueryClassesValue(ClassKey(clsid) + "\\ProgID", text)) return REGDB_E_CLASSNOTREG;
  *progId = TaskString(text);
  return *progId == nullptr ? E_OUTOFMEMORY : S_OK;
}

LONG CountOleObjectsForTests() { return liveObjects; }

namespace qmxole {

void ResetComForTests() {
  ComState& state = State();
  // Setting the count to 1 makes the next call the final one, so the full teardown runs however
  // many starts were outstanding, even none.
  state.startCount = 1;
  CoUninitialize();
  // Libraries that declined to unload, or could not be asked, are freed here regardless, so no
  // objects from them may still be in use.
  for (ServerLibrary& library : state.libraries) FreeLibrary(library.instance);
  state.libraries.clear();
}

}  // namespace qmxole
