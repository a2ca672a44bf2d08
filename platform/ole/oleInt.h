// Inside the OLE library: the count of live objects, a reference-counted base for its own
// objects, the task allocator's string helpers and the hooks one part gives another.
#pragma once

#include <atomic>
#include <string>

#include "platform/ole/ole.h"

namespace qmxole {

// Objects of the library alive (CountOleObjectsForTests).
extern LONG liveObjects;

// One interface with its reference count: QueryInterface answers IUnknown and the listed ids
// with the interface itself. Made with a count of 1; the last Release deletes it.
template <class Interface, const IID&... Ids>
class ComObject : public Interface {
 public:
  ComObject() { ++liveObjects; }
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || (IsEqualIID(riid, Ids) || ...)) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~ComObject() { --liveObjects; }

 private:
  ULONG refs_ = 1;
};

// Releases and clears an interface pointer.
template <class T>
void SafeRelease(T*& pointer) {
  if (pointer != nullptr) {
    T* held = pointer;
    pointer = nullptr;
    held->Release();
  }
}

// A copy of `text` in the task allocator (null when it cannot be made).
char* TaskString(const std::string& text);
// The ASCII upper case of a text.
std::string UpperAscii(const std::string& text);
// Equal without regard to ASCII case.
bool EqualNoCase(const std::string& a, const std::string& b);

// The registration database's value of `path` below HKEY_CLASSES_ROOT; false when missing.
bool QueryClassesValue(const std::string& path, std::string& value);
// "CLSID\{...}" of a class.
std::string ClassKey(REFCLSID clsid);
// The braced text of a GUID.
std::string GuidText(REFGUID guid);

// Storage: the class id of a storage (Stat), CLSID_NULL when it has none.
CLSID StorageClass(IStorage* storage);

// Ends the parts of OLE that OleUninitialize ends (clipboard, drop targets).
void EndOleClipboardAndDrag();
// Forgets the running-object table, releasing what it holds.
void ClearRunningObjectTable();
// Ends the component base whatever its count: class objects, locks and server libraries go.
void ResetComForTests();

}  // namespace qmxole
