// File, item and generic composite monikers, bind contexts and the running-object table.
#include "platform/ole/moniker.h"

#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/kernel/names.h"
#include "platform/ole/enumInt.h"
#include "platform/ole/oleInt.h"
#include "platform/ole/regdb.h"

namespace qmxole {
namespace {

// ---- The running-object table ---------------------------------------------------------------

struct RunningEntry {
  // Both pointers own a reference, taken in Register and given back in Revoke or Clear, so a
  // registered object stays alive until its entry goes.
  IUnknown* object;
  IMoniker* name;
  // Zero until NoteChangeTime sets it.
  FILETIME changed;
};

// Entries are keyed by registration number but looked up by moniker equality, so a different
// moniker object that spells the same name finds the same entry.
class RunningObjectTable final : public IRunningObjectTable {
 public:
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IRunningObjectTable)) {
      *object = static_cast<IRunningObjectTable*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // One table for the process: its count is not kept.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }

  // A second registration under an equal name is accepted: it gets its own number and entry, and
  // the caller learns of the clash only from the success code MK_S_MONIKERALREADYREGISTERED. The
  // returned number is what Revoke and NoteChangeTime need.
  HRESULT Register(DWORD, IUnknown* object, IMoniker* name, DWORD* registration) override {
    if (object == nullptr || name == nullptr || registration == nullptr) return E_INVALIDARG;
    // Must be asked before the insertion below, or the new entry would find itself.
    bool already = IsRunning(name) == S_OK;
    object->AddRef();
    name->AddRef();
    DWORD number = next_++;
    entries_[number] = {object, name, {0, 0}};
    *registration = number;
    return already ? MK_S_MONIKERALREADYREGISTERED : S_OK;
  }
  HRESULT Revoke(DWORD registration) override {
    auto found = entries_.find(registration);
    if (found == entries_.end()) return E_INVALIDARG;
    // The entry is copied and erased before the two releases. A release can run a destructor that
    // calls back into the table, and by then this registration is already gone.
    RunningEntry entry = found->second;
    entries_.erase(found);
    entry.name->Release();
    entry.object->Release();
    return S_OK;
  }
  HRESULT IsRunning(IMoniker* name) override { return Find(name) != nullptr ? S_OK : S_FALSE; }
  HRESULT GetObject(IMoniker* name, IUnknown** object) override {
    if (object == nullptr) return E_INVALIDARG;
    RunningEntry* entry = Find(name);
    *object = entry != nullptr ? entry->object : nullptr;
    if (entry == nullptr) return MK_E_UNAVAILABLE;
    // The caller gets a reference of its own, so the object outlasts a later Revoke for as long as
    // the caller holds it.
    entry->object->AddRef();
    return S_OK;
  }
  HRESULT NoteChangeTime(DWORD registration, FILETIME* time) override {
    auto found = entries_.find(registration);
    if (found == entries_.end() || time == nullptr) return E_INVALIDARG;
    found->second.changed = *time;
    return S_OK;
  }
  // With several entries under an equal name, the time comes from the one Find picks, the lowest
  // registration number.
  HRESULT GetTimeOfLastChange(IMoniker* name, FILETIME* time) override {
    RunningEntry* entry = Find(name);
    if (entry == nullptr || time == nullptr) return MK_E_UNAVAILABLE;
    *time = entry->changed;
    return S_OK;
  }
  HRESULT EnumRunning(IEnumMoniker** names) override;

  // Gives back all references in one sweep. Numbers handed out earlier then fail in Revoke with
  // E_INVALIDARG, and since next_ is not reset, an old number does not match the entries
  // registered next.
  void Clear() {
    // The entries are moved to a local map first, so an object that calls Revoke while being
    // destroyed works on the emptied table and cannot disturb the loop below.
    std::map<DWORD, RunningEntry> entries = std::move(entries_);
    entries_.clear();
    for (auto& [number, entry] : entries) {
      entry.name->Release();
      entry.object->Release();
    }
  }

 private:
  // Linear search in registration order, so the oldest of several equal names wins. With equal
  // names under 1 and 2, GetObject returns the object of 1, and that of 2 once 1 is revoked. The
  // pointer is into the map and is valid only until that entry is erased.
  RunningEntry* Find(IMoniker* name) {
    if (name == nullptr) return nullptr;
    for (auto& [number, entry] : entries_)
      if (entry.name->IsEqual(name) == S_OK) return &entry;
    return nullptr;
  }
  std::map<DWORD, RunningEntry> entries_;
  DWORD next_ = 1;
};

RunningObjectTable runningObjects;

using MonikerEnumerator =
    ListEnumerator<IEnumMoniker, IID_IEnumMoniker, CopiedItems<IMoniker*, AddRefItem<IMoniker>, ReleaseItem<IMoniker>>>;

// Lists the names as they stand at the time of the call; later registrations do not appear in the
// enumerator.
HRESULT RunningObjectTable::EnumRunning(IEnumMoniker** names) {
  if (names == nullptr) return E_INVALIDARG;
  std::vector<IMoniker*> items;
  for (auto& [number, entry] : entries_) items.push_back(entry.name);
  *names = new MonikerEnumerator(items);
  return S_OK;
}

// ---- Monikers ---------------------------------------------------------------------------------

class Moniker : public ComObject<IMoniker, IID_IMoniker, IID_IPersistStream, IID_IPersist> {
 public:
  HRESULT IsDirty() override { return S_FALSE; }
  HRESULT GetSizeMax(ULARGE_INTEGER* size) override {
    if (size == nullptr) return E_INVALIDARG;
    size->QuadPart = 1024;
    return S_OK;
  }
  // Storage and object binding share one path; the requested interface alone tells them apart.
  HRESULT BindToStorage(IBindCtx* context, IMoniker* left, REFIID riid, void** object) override {
    return BindToObject(context, left, riid, object);
  }
  HRESULT Reduce(IBindCtx*, DWORD, IMoniker**, IMoniker** reduced) override {
    if (reduced == nullptr) return E_INVALIDARG;
    AddRef();
    *reduced = this;
    return MK_S_REDUCED_TO_SELF;
  }
  HRESULT ComposeWith(IMoniker* right, BOOL onlyIfNotGeneric, IMoniker** composite) override {
    if (composite == nullptr) return E_INVALIDARG;
    *composite = nullptr;
    // No moniker class here has a composition of its own kind, so a caller that refuses a generic
    // composite gets nothing else.
    if (onlyIfNotGeneric) return MK_E_NEEDGENERIC;
    return CreateGenericComposite(this, right, composite);
  }
  // A moniker without parts reports success with a null enumerator, so callers must test the
  // pointer as well as the result. CompositeMoniker overrides this.
  HRESULT Enum(BOOL, IEnumMoniker** parts) override {
    if (parts == nullptr) return E_INVALIDARG;
    *parts = nullptr;
    return S_OK;
  }
  HRESULT IsRunning(IBindCtx*, IMoniker* left, IMoniker* newlyRunning) override {
    // A moniker that has just been registered settles the question without a search of the table.
    if (newlyRunning != nullptr && newlyRunning->IsEqual(this) == S_OK) return S_OK;
    IMoniker* whole = nullptr;
    if (left != nullptr) {
      // The table holds whole names, so a moniker with something to its left is looked up as the
      // composite of both.
      if (FAILED(CreateGenericComposite(left, this, &whole))) return S_FALSE;
    } else {
      whole = this;
      // Balances the Release below, which serves both branches.
      AddRef();
    }
    HRESULT result = runningObjects.IsRunning(whole);
    whole->Release();
    return result;
  }
  HRESULT GetTimeOfLastChange(IBindCtx*, IMoniker*, FILETIME* time) override {
    return runningObjects.GetTimeOfLastChange(this, time);
  }
  HRESULT Inverse(IMoniker** inverse) override {
    if (inverse != nullptr) *inverse = nullptr;
    return MK_E_NOINVERSE;
  }
  HRESULT CommonPrefixWith(IMoniker* other, IMoniker** prefix) override {
    if (prefix == nullptr) return E_INVALIDARG;
    *prefix = nullptr;
    if (other != nullptr && IsEqual(other) == S_OK) {
      AddRef();
      *prefix = this;
      return MK_S_US;
    }
    return MK_E_NOPREFIX;
  }
  HRESULT RelativePathTo(IMoniker*, IMoniker** path) override {
    if (path != nullptr) *path = nullptr;
    return E_NOTIMPL;
  }
  HRESULT ParseDisplayName(IBindCtx* context, IMoniker*, LPSTR name, ULONG* eaten, IMoniker** out) override {
    return MkParseDisplayName(context, name, eaten, out);
  }
  // FNV-1a over the display name. The text is upper-cased first because names are compared without
  // regard to case: "a.doc" and "A.DOC" must give the same hash. The product wraps modulo 2^32,
  // which is part of the algorithm.
  HRESULT Hash(DWORD* hash) override {
    if (hash == nullptr) return E_INVALIDARG;
    std::string text = UpperAscii(Display());
    DWORD value = 2166136261u;
    // The cast to BYTE keeps characters above 127 from being sign-extended, which would flip the
    // upper 24 bits.
    for (char c : text) value = (value ^ static_cast<BYTE>(c)) * 16777619u;
    *hash = value;
    return S_OK;
  }
  HRESULT GetDisplayName(IBindCtx*, IMoniker* left, LPSTR* name) override {
    if (name == nullptr) return E_INVALIDARG;
    std::string text = Display();
    if (left != nullptr) {
      LPSTR leftName = nullptr;
      // The left name is put in front when it can be had; if the left moniker fails to give one,
      // this moniker's own name is returned alone.
      if (SUCCEEDED(left->GetDisplayName(nullptr, nullptr, &leftName)) && leftName != nullptr) text = leftName + text;
      CoTaskMemFree(leftName);
    }
    *name = TaskString(text);
    return *name == nullptr ? E_OUTOFMEMORY : S_OK;
  }

  // The text that GetDisplayName and Hash work from, without any left part.
  virtual std::string Display() const = 0;
};

// Reads what WriteText wrote: a DWORD byte count, then that many bytes with no terminator. "abc"
// takes 4 + 3 = 7 bytes. A short read counts as failure, and text may already have been resized by
// then.
bool ReadText(IStream* stream, std::string& text) {
  DWORD length = 0;
  ULONG read = 0;
  // The limit is checked before the resize, so a damaged count cannot ask for a huge buffer.
  if (FAILED(stream->Read(&length, sizeof length, &read)) || read != sizeof length || length > 4096) return false;
  text.resize(length);
  if (length > 0 && (FAILED(stream->Read(text.data(), length, &read)) || read != length)) return false;
  return true;
}

// An empty string is stored as its zero count alone, which ReadText accepts.
HRESULT WriteText(IStream* stream, const std::string& text) {
  auto length = static_cast<DWORD>(text.size());
  HRESULT result = stream->Write(&length, sizeof length, nullptr);
  if (SUCCEEDED(result) && length > 0) result = stream->Write(text.data(), length, nullptr);
  return result;
}

// Records the bound object in the bind context, when there is one.
void NoteBound(IBindCtx* context, void* object, REFIID riid) {
  (void)riid;
  // The context takes a reference and so keeps the object alive for the rest of the bind. A null
  // object, as left by a failed QueryInterface, is skipped.
  if (context != nullptr && object != nullptr) context->RegisterObjectBound(static_cast<IUnknown*>(object));
}

// Names a file by its path. It is the leftmost part of a name, where the chain of BindToObject
// calls made by composites and items ends.
class FileMoniker final : public Moniker {
 public:
  explicit FileMoniker(std::string path) : path_(std::move(path)) {}
  const std::string& Path() const { return path_; }

  HRESULT GetClassID(CLSID* clsid) override {
    if (clsid == nullptr) return E_INVALIDARG;
    *clsid = CLSID_FileMoniker;
    return S_OK;
  }
  HRESULT Load(IStream* stream) override { return stream != nullptr && ReadText(stream, path_) ? S_OK : E_FAIL; }
  HRESULT Save(IStream* stream, BOOL) override { return stream == nullptr ? E_INVALIDARG : WriteText(stream, path_); }
  // A running object is preferred; otherwise the file's class is found, an instance is created,
  // and the file is loaded into it through IPersistFile.
  HRESULT BindToObject(IBindCtx* context, IMoniker* left, REFIID riid, void** object) override {
    if (object == nullptr) return E_INVALIDARG;
    *object = nullptr;
    // A path is complete in itself, so nothing may stand to its left.
    if (left != nullptr) return MK_E_SYNTAX;
    IUnknown* running = nullptr;
    if (runningObjects.GetObject(this, &running) == S_OK) {
      HRESULT result = running->QueryInterface(riid, object);
      running->Release();
      NoteBound(context, *object, riid);
      return result;
    }
    CLSID clsid{};
    HRESULT result = GetClassFile(path_.c_str(), &clsid);
    if (FAILED(result)) return result;
    IPersistFile* file = nullptr;
    result = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistFile, reinterpret_cast<void**>(&file));
    if (FAILED(result)) return result;
    result = file->Load(path_.c_str(), STGM_READWRITE | STGM_SHARE_DENY_NONE);
    if (SUCCEEDED(result)) result = file->QueryInterface(riid, object);
    // On success the reference from QueryInterface keeps the object alive; on failure this release
    // drops the half-loaded instance.
    file->Release();
    // A missing interface is reported as such, while other failures of loading are folded into one
    // error for the caller.
    if (FAILED(result)) return result == E_NOINTERFACE ? result : MK_E_CANTOPENFILE;
    NoteBound(context, *object, riid);
    return S_OK;
  }
  HRESULT IsEqual(IMoniker* other) override {
    auto* file = dynamic_cast<FileMoniker*>(other);
    return file != nullptr && EqualNoCase(file->path_, path_) ? S_OK : S_FALSE;
  }
  HRESULT IsSystemMoniker(DWORD* mksys) override {
    if (mksys == nullptr) return E_INVALIDARG;
    *mksys = MKSYS_FILEMONIKER;
    return S_OK;
  }
  std::string Display() const override { return path_; }

 private:
  std::string path_;
};

class ItemMoniker final : public Moniker {
 public:
  ItemMoniker(std::string delimiter, std::string item) : delimiter_(std::move(delimiter)), item_(std::move(item)) {}

  HRESULT GetClassID(CLSID* clsid) override {
    if (clsid == nullptr) return E_INVALIDARG;
    *clsid = CLSID_ItemMoniker;
    return S_OK;
  }
  // The order, delimiter then item, must match Save: the stream carries no field tags.
  HRESULT Load(IStream* stream) override {
    return stream != nullptr && ReadText(stream, delimiter_) && ReadText(stream, item_) ? S_OK : E_FAIL;
  }
  HRESULT Save(IStream* stream, BOOL) override {
    if (stream == nullptr) return E_INVALIDARG;
    HRESULT result = WriteText(stream, delimiter_);
    return SUCCEEDED(result) ? WriteText(stream, item_) : result;
  }
  // An item has no meaning alone. The left moniker is bound to a container first, and the
  // container then looks up the item by its name.
  HRESULT BindToObject(IBindCtx* context, IMoniker* left, REFIID riid, void** object) override {
    if (object == nullptr) return E_INVALIDARG;
    *object = nullptr;
    if (left == nullptr) return MK_E_SYNTAX;
    IOleItemContainer* container = nullptr;
    // The left moniker is passed no left of its own, so it must already be the whole name before
    // this item.
    HRESULT result = left->BindToObject(context, nullptr, IID_IOleItemContainer, reinterpret_cast<void**>(&container));
    if (FAILED(result)) return result;
    // GetObject takes a writable string, so it gets a terminated copy rather than the moniker's
    // own text.
    std::vector<char> item(item_.begin(), item_.end());
    item.push_back('\0');
    result = container->GetObject(item.data(), BINDSPEED_INDEFINITE, context, riid, object);
    container->Release();
    if (SUCCEEDED(result)) NoteBound(context, *object, riid);
    return result;
  }
  HRESULT IsEqual(IMoniker* other) override {
    auto* item = dynamic_cast<ItemMoniker*>(other);
    return item != nullptr && EqualNoCase(item->item_, item_) ? S_OK : S_FALSE;
  }
  HRESULT IsSystemMoniker(DWORD* mksys) override {
    if (mksys == nullptr) return E_INVALIDARG;
    *mksys = MKSYS_ITEMMONIKER;
    return S_OK;
  }
  std::string Display() const override { return delimiter_ + item_; }

 private:
  std::string delimiter_;
  std::string item_;
};

// An ordered list of at least two parts, leftmost first. The list is flat: both places that build
// a composite start from parts that are not composites themselves. Binding and comparison rely on
// this.
class CompositeMoniker final : public Moniker {
 public:
  // Takes the references of `parts`.
  explicit CompositeMoniker(std::vector<IMoniker*> parts) : parts_(std::move(parts)) {}
  const std::vector<IMoniker*>& Pieces() const { return parts_; }

  HRESULT GetClassID(CLSID* clsid) override {
    if (clsid == nullptr) return E_INVALIDARG;
    *clsid = CLSID_CompositeMoniker;
    return S_OK;
  }
  HRESULT Load(IStream*) override { return E_NOTIMPL; }
  HRESULT Save(IStream*, BOOL) override { return E_NOTIMPL; }
  // Peels off the last part and lets it bind against the rest, which repeats until one part is
  // left. For [file, !x, !y], !y binds with [file, !x] as its left; to reach its container it
  // binds that composite, where !x binds with the file as its left, and the file binds by itself.
  HRESULT BindToObject(IBindCtx* context, IMoniker* left, REFIID riid, void** object) override {
    if (object == nullptr) return E_INVALIDARG;
    *object = nullptr;
    // Only a name with nothing to its left is complete and can be looked up in the table. A hit
    // here skips the walk through the containers.
    if (left == nullptr) {
      IUnknown* running = nullptr;
      if (runningObjects.GetObject(this, &running) == S_OK) {
        HRESULT result = running->QueryInterface(riid, object);
        running->Release();
        return result;
      }
    }
    // The last part binds with everything before it as its left.
    IMoniker* rest = nullptr;
    HRESULT result = S_OK;
    // With two parts the rest is a single moniker and is used as it is, which keeps composites
    // from shrinking to one part.
    if (parts_.size() == 2) {
      rest = parts_[0];
      rest->AddRef();
    } else {
      std::vector<IMoniker*> head(parts_.begin(), parts_.end() - 1);
      // The new composite takes over these references and releases them in its destructor,
      // independently of this one.
      for (IMoniker* part : head) part->AddRef();
      rest = new CompositeMoniker(head);
    }
    if (left != nullptr) {
      IMoniker* joined = nullptr;
      result = CreateGenericComposite(left, rest, &joined);
      // The joined composite holds its own references to the parts, so this one can go whether or
      // not the call succeeded.
      rest->Release();
      if (FAILED(result)) return result;
      rest = joined;
    }
    result = parts_.back()->BindToObject(context, rest, riid, object);
    rest->Release();
    return result;
  }
  HRESULT Enum(BOOL forward, IEnumMoniker** parts) override {
    if (parts == nullptr) return E_INVALIDARG;
    // Reversed in a copy, since the order of parts_ is the name itself.
    std::vector<IMoniker*> items = parts_;
    if (!forward) std::reverse(items.begin(), items.end());
    *parts = new MonikerEnumerator(items);
    return S_OK;
  }
  // Compares part by part in order. Because the lists are flat, a composite of (a, b) with c
  // equals one of a with (b, c).
  HRESULT IsEqual(IMoniker* other) override {
    auto* composite = dynamic_cast<CompositeMoniker*>(other);
    if (composite == nullptr || composite->parts_.size() != parts_.size()) return S_FALSE;
    for (std::size_t i = 0; i < parts_.size(); ++i)
      if (parts_[i]->IsEqual(composite->parts_[i]) != S_OK) return S_FALSE;
    return S_OK;
  }
  HRESULT IsSystemMoniker(DWORD* mksys) override {
    if (mksys == nullptr) return E_INVALIDARG;
    *mksys = MKSYS_GENERICCOMPOSITE;
    return S_OK;
  }
  std::string Display() const override {
    std::string text;
    for (IMoniker* part : parts_) text += dynamic_cast<Moniker*>(part) != nullptr ? dynamic_cast<Moniker*>(part)->Display() : "";
    return text;
  }

 protected:
  ~CompositeMoniker() override {
    for (IMoniker* part : parts_) part->Release();
  }

 private:
  std::vector<IMoniker*> parts_;
};

// The parts of a moniker, each with a reference: a composite's parts, else the moniker itself.
void AppendParts(IMoniker* moniker, std::vector<IMoniker*>& parts) {
  // Splicing in the parts, rather than the composite, is what keeps the lists flat; one level is
  // enough because the parts are never composites.
  if (auto* composite = dynamic_cast<CompositeMoniker*>(moniker)) {
    for (IMoniker* part : composite->Pieces()) {
      part->AddRef();
      parts.push_back(part);
    }
    return;
  }
  moniker->AddRef();
  parts.push_back(moniker);
}

// State shared by the steps of one bind: the objects bound so far, which it keeps alive, named
// parameters and the options. Whatever is still held is released with the context.
class BindContext final : public ComObject<IBindCtx, IID_IBindCtx> {
 public:
  // The same object may be registered several times; each call adds an entry with its own
  // reference, and RevokeObjectBound removes one entry at a time.
  HRESULT RegisterObjectBound(IUnknown* object) override {
    if (object == nullptr) return E_INVALIDARG;
    object->AddRef();
    bound_.push_back(object);
    return S_OK;
  }
  HRESULT RevokeObjectBound(IUnknown* object) override {
    for (auto it = bound_.begin(); it != bound_.end(); ++it) {
      if (*it == object) {
        bound_.erase(it);
        object->Release();
        return S_OK;
      }
    }
    return MK_E_NOTBOUND;
  }
  HRESULT ReleaseBoundObjects() override {
    std::vector<IUnknown*> bound;
    // The list is emptied before the releases, so an object that calls back into the context while
    // going away does not change the vector being walked.
    bound.swap(bound_);
    for (IUnknown* object : bound) object->Release();
    return S_OK;
  }
  HRESULT SetBindOptions(BIND_OPTS* options) override {
    if (options == nullptr) return E_INVALIDARG;
    options_ = *options;
    return S_OK;
  }
  HRESULT GetBindOptions(BIND_OPTS* options) override {
    if (options == nullptr) return E_INVALIDARG;
    *options = options_;
    return S_OK;
  }
  HRESULT GetRunningObjectTable(IRunningObjectTable** table) override { return ::GetRunningObjectTable(0, table); }
  HRESULT RegisterObjectParam(LPSTR key, IUnknown* object) override {
    if (key == nullptr || object == nullptr) return E_INVALIDARG;
    // Drops an earlier object under the same key, whose reference would otherwise be lost when the
    // entry is overwritten. The S_FALSE for an unknown key is of no interest here.
    RevokeObjectParam(key);
    object->AddRef();
    params_[key] = object;
    return S_OK;
  }
  // Keys match exactly, case included. An unknown key gives E_FAIL and a null object.
  HRESULT GetObjectParam(LPSTR key, IUnknown** object) override {
    if (key == nullptr || object == nullptr) return E_INVALIDARG;
    auto found = params_.find(key);
    *object = found != params_.end() ? found->second : nullptr;
    if (*object == nullptr) return E_FAIL;
    (*object)->AddRef();
    return S_OK;
  }
  HRESULT EnumObjectParam(IEnumString** keys) override {
    if (keys != nullptr) *keys = nullptr;
    return E_NOTIMPL;
  }
  HRESULT RevokeObjectParam(LPSTR key) override {
    if (key == nullptr) return E_INVALIDARG;
    auto found = params_.find(key);
    if (found == params_.end()) return S_FALSE;
    IUnknown* object = found->second;
    params_.erase(found);
    object->Release();
    return S_OK;
  }

 protected:
  ~BindContext() override {
    ReleaseBoundObjects();
    for (auto& [key, object] : params_) object->Release();
  }

 private:
  std::vector<IUnknown*> bound_;
  std::map<std::string, IUnknown*> params_;
  // Starts with its own size, no flags, read-write access and no deadline.
  BIND_OPTS options_{sizeof(BIND_OPTS), 0, STGM_READWRITE, 0};
};

// The DOS name is mapped to a Linux path first; a name that cannot be mapped counts as absent.
// F_OK asks only for existence, not for access rights or the kind of file.
bool FileExists(const std::string& name) {
  ResolvedName resolved;
  if (ResolveDosName(name.c_str(), resolved) != 0) return false;
  return access(resolved.linuxPath.c_str(), F_OK) == 0;
}

}  // namespace

// For use outside this unit, where the table itself is not visible.
void ClearRunningObjectTable() { runningObjects.Clear(); }

}  // namespace qmxole

using namespace qmxole;

HRESULT CreateFileMoniker(LPCSTR path, IMoniker** moniker) {
  if (moniker == nullptr) return E_INVALIDARG;
  *moniker = nullptr;
  if (path == nullptr) return E_INVALIDARG;
  *moniker = new FileMoniker(path);
  return S_OK;
}

HRESULT CreateItemMoniker(LPCSTR delimiter, LPCSTR item, IMoniker** moniker) {
  if (moniker == nullptr) return E_INVALIDARG;
  *moniker = nullptr;
  if (item == nullptr) return E_INVALIDARG;
  *moniker = new ItemMoniker(delimiter != nullptr ? delimiter : "", item);
  return S_OK;
}

// With one side null the other is returned itself, with a new reference, and no composite is made.
// Otherwise the parts of both sides are joined in order: [a, b] and [c] give [a, b, c]. The inputs
// keep their references, so the caller still releases its own.
HRESULT CreateGenericComposite(IMoniker* first, IMoniker* rest, IMoniker** composite) {
  if (composite == nullptr) return E_INVALIDARG;
  *composite = nullptr;
  if (first == nullptr && rest == nullptr) return E_INVALIDARG;
  if (first == nullptr || rest == nullptr) {
    *composite = first != nullptr ? first : rest;
    (*composite)->AddRef();
    return S_OK;
  }
  std::vector<IMoniker*> parts;
  AppendParts(first, parts);
  AppendParts(rest, parts);
  *composite = new CompositeMoniker(std::move(parts));
  return S_OK;
}

HRESULT CreateBindCtx(DWORD, IBindCtx** context) {
  if (context == nullptr) return E_INVALIDARG;
  *context = new BindContext;
  return S_OK;
}

// Splits a name into a file and the items that follow it. For "C:\a.xls!Sheet1!R1", where only
// C:\a.xls exists, the prefixes of length 18, 15 and 8 are tried; 8 fits, and the result is
// [C:\a.xls, !Sheet1, !R1] with eaten at 18.
HRESULT MkParseDisplayName(IBindCtx*, LPCSTR name, ULONG* eaten, IMoniker** moniker) {
  if (eaten != nullptr) *eaten = 0;
  if (moniker == nullptr) return E_INVALIDARG;
  *moniker = nullptr;
  if (name == nullptr || *name == '\0') return MK_E_SYNTAX;
  std::string text = name;
  // The file part: the longest prefix ending before a delimiter (or at the end) that names a file.
  std::size_t fileLength = std::string::npos;
  // Goes from the longest prefix down, so a file whose own name contains "!" is taken whole before
  // a shorter match is tried.
  for (std::size_t end = text.size(); end > 0; --end) {
    if (end < text.size() && text[end] != '!' && text[end] != '\\') continue;
    if (FileExists(text.substr(0, end))) {
      fileLength = end;
      break;
    }
  }
  // No prefix exists on disk, so the file part is taken to end at the first "!": "C:\new.doc!x"
  // gives a length of 10. Backslashes do not split the name here.
  if (fileLength == std::string::npos) {
    std::size_t bang = text.find('!');
    fileLength = bang == std::string::npos ? text.size() : bang;
  }
  // The name begins with "!" and nothing in it names a file, so there is no file part to start
  // from.
  if (fileLength == 0) return MK_E_SYNTAX;
  IMoniker* result = new FileMoniker(text.substr(0, fileLength));
  std::size_t at = fileLength;
  while (at < text.size()) {
    char delimiter = text[at];
    std::size_t next = text.find_first_of("!\\", at + 1);
    if (next == std::string::npos) next = text.size();
    std::string item = text.substr(at + 1, next - at - 1);
    // Parsing stops at an empty item but keeps what it has: for "C:\a.xls!" the file moniker is
    // returned and eaten is 8, which tells the caller that the final "!" was not used.
    if (item.empty()) break;
    IMoniker* itemMoniker = new ItemMoniker(std::string(1, delimiter), item);
    IMoniker* joined = nullptr;
    CreateGenericComposite(result, itemMoniker, &joined);
    // The composite holds its own references to the parts, so both inputs are released and the
    // joined moniker becomes the left side for the next item.
    result->Release();
    itemMoniker->Release();
    result = joined;
    at = next;
  }
  *moniker = result;
  if (eaten != nullptr) *eaten = static_cast<ULONG>(at);
  return S_OK;
}

// Binds a complete name with a context that lives for this call only.
HRESULT BindMoniker(IMoniker* moniker, DWORD, REFIID riid, void** object) {
  if (object == nullptr) return E_INVALIDARG;
  *object = nullptr;
  if (moniker == nullptr) return E_INVALIDARG;
  IBindCtx* context = nullptr;
  HRESULT result = CreateBindCtx(0, &context);
  if (FAILED(result)) return result;
  result = moniker->BindToObject(context, nullptr, riid, object);
  // Dropping the context also drops the references it noted during the bind; the caller's object
  // survives through the reference returned in object.
  context->Release();
  return result;
}

// No reference is added, as the table lives as long as the process and does not count them.
HRESULT GetRunningObjectTable(DWORD, IRunningObjectTable** table) {
  if (table == nullptr) return E_INVALIDARG;
  *table = &runningObjects;
  return S_OK;
}

// Finds the class by extension through the registry first, and falls back to the class recorded
// inside the file when that is a structured storage.
HRESULT GetClassFile(LPCSTR fileName, CLSID* clsid) {
  if (fileName == nullptr || clsid == nullptr) return E_INVALIDARG;
  *clsid = CLSID_NULL;
  std::string name = fileName;
  std::size_t slash = name.find_last_of("\\/");
  std::size_t dot = name.find_last_of('.');
  // The dot counts only after the last separator. In "C:\v1.2\readme" the dot is at 5 and the last
  // backslash at 7, so the name has no extension.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    std::string progId;
    // The lookup key is the extension with its dot, in upper case: ".xls" is asked for as ".XLS".
    // Its value is a ProgID, which is then turned into the CLSID.
    if (QueryClassesValue(UpperAscii(name.substr(dot)), progId) && !progId.empty() &&
        CLSIDFromProgID(progId.c_str(), clsid) == S_OK)
      return S_OK;
  }
  if (StgIsStorageFile(fileName) == S_OK) {
    IStorage* storage = nullptr;
    if (SUCCEEDED(StgOpenStorage(fileName, nullptr, STGM_READ | STGM_SHARE_DENY_NONE, nullptr, 0, &storage))) {
      ReadClassStg(storage, clsid);
      storage->Release();
      // A storage may carry no class, in which case the CLSID is null and the file counts as
      // unknown.
      if (!IsEqualCLSID(*clsid, CLSID_NULL)) return S_OK;
    }
  }
  return MK_E_INVALIDEXTENSION;
}
