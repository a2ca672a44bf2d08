// Structured storage: compound files in memory, read and written by libgsf, over global memory
// blocks and disk files.
#include "platform/ole/storage.h"

#include <fcntl.h>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-output.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/kernel/memory.h"
#include "platform/kernel/names.h"
#include "platform/ole/enumInt.h"
#include "platform/ole/oleInt.h"
#include "platform/ole/storageInt.h"
#include "platform/user/atom.h"

namespace qmxole {

// Counts down the CreateILockBytesOnHGlobal calls left until one is made to fail. Zero or less
// means that no failure is pending.
int lockBytesFailureCountdown = 0;

namespace {

// The bytes an image must begin with. ParseImage refuses an image without them, and
// StgIsStorageFile and StgIsStorageILockBytes look at nothing else.
constexpr BYTE kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// Counted in bytes of the ANSI name, without the NUL. A compound file keeps 32 UTF-16 units for a
// name, the last one for the terminator.
constexpr std::size_t kNameLimit = 31;

// ---- Elements ------------------------------------------------------------------------------

struct Node;
using NodePtr = std::shared_ptr<Node>;

// One storage or stream in memory; a compound file is a tree of these. ReadTree builds the tree
// from an image, the storage and stream objects edit its nodes, and WriteTree turns it back into
// an image. Nodes are shared because an open object can outlast its element's place in the tree:
// after RemoveChild the object still holds its node, but what it changes there no longer reaches
// the image.
struct Node {
  std::string name;
  bool storage = true;
  // The bytes of a stream. For a storage it stays empty, and FillStat reports size 0 without
  // looking at it.
  std::vector<BYTE> data;
  CLSID clsid = CLSID_NULL;
  DWORD stateBits = 0;
  // Kept in the order of creation or reading. Names are looked up without regard to case, and the
  // creating and renaming methods keep two children from sharing one.
  std::vector<NodePtr> children;
};

// Copies the node and everything below it, so that the two trees share no node and an edit in one
// cannot show in the other. Transacted storages rest on this.
NodePtr DeepCopy(const Node& node) {
  auto copy = std::make_shared<Node>();
  copy->name = node.name;
  copy->storage = node.storage;
  copy->data = node.data;
  copy->clsid = node.clsid;
  copy->stateBits = node.stateBits;
  for (const NodePtr& child : node.children) copy->children.push_back(DeepCopy(*child));
  return copy;
}

// Makes `target` hold what `source` holds, keeping `target`'s name.
void AssignContent(Node& target, const Node& source) {
  // The content is replaced inside the existing node instead of swapping the node itself, because
  // the parent's child list and open objects point to that node. The copy is complete before the
  // first field of the target changes.
  NodePtr copy = DeepCopy(source);
  target.storage = copy->storage;
  target.data = std::move(copy->data);
  target.clsid = copy->clsid;
  target.stateBits = copy->stateBits;
  target.children = std::move(copy->children);
}

// Returns a shared pointer, so the caller's element stays alive even when it is removed from the
// parent afterwards. Null means that no child has the name.
NodePtr FindChild(const Node& parent, const std::string& name) {
  for (const NodePtr& child : parent.children)
    if (EqualNoCase(child->name, name)) return child;
  return nullptr;
}

// Takes the child out of the list and does nothing when there is none. The node itself lives on
// while an open stream or storage still holds it.
void RemoveChild(Node& parent, const std::string& name) {
  auto& children = parent.children;
  children.erase(std::remove_if(children.begin(), children.end(),
                                [&](const NodePtr& child) { return EqualNoCase(child->name, name); }),
                 children.end());
}

// Accepts names of 1 to 31 bytes without slash, backslash, colon or exclamation mark. Control
// characters pass, which the "\1CompObj" stream needs. Names read from an image do not go through
// this test.
bool ValidName(LPCSTR name) {
  if (name == nullptr) return false;
  std::size_t length = std::strlen(name);
  if (length == 0 || length > kNameLimit) return false;
  return std::strpbrk(name, "/\\:!") == nullptr;
}

// Lays the class id out in the byte order used in files, the integer fields with their low byte
// first whatever the host's order is. A Data1 of 0x12345678 becomes 78 56 34 12; Data4 is already
// a byte array and is copied as it stands.
void ClassBytes(REFCLSID clsid, BYTE bytes[16]) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<BYTE>(clsid.Data1 >> (8 * i));
  bytes[4] = static_cast<BYTE>(clsid.Data2);
  bytes[5] = static_cast<BYTE>(clsid.Data2 >> 8);
  bytes[6] = static_cast<BYTE>(clsid.Data3);
  bytes[7] = static_cast<BYTE>(clsid.Data3 >> 8);
  std::memcpy(bytes + 8, clsid.Data4, 8);
}

// The reverse of ClassBytes: 78 56 34 12 gives a Data1 of 0x12345678. The first four bytes are
// widened to DWORD before the shift, so that a high byte of 0x80 or more is not shifted into the
// sign bit of an int.
CLSID ClassFromBytes(const BYTE bytes[16]) {
  CLSID clsid{};
  clsid.Data1 = static_cast<DWORD>(bytes[0]) | (static_cast<DWORD>(bytes[1]) << 8) |
                (static_cast<DWORD>(bytes[2]) << 16) | (static_cast<DWORD>(bytes[3]) << 24);
  clsid.Data2 = static_cast<WORD>(bytes[4] | (bytes[5] << 8));
  clsid.Data3 = static_cast<WORD>(bytes[6] | (bytes[7] << 8));
  std::memcpy(clsid.Data4, bytes + 8, 8);
  return clsid;
}

// ---- The compound-file image ---------------------------------------------------------------

bool ReadTree(GsfInfile* directory, Node& node) {
  // Fills the node from the directory, depth first, and copies all stream bytes out, so the tree
  // needs neither libgsf nor the image afterwards. It stops at the first damaged element and
  // leaves the node partly filled; the caller must then drop the tree.
  BYTE clsid[16];
  if (GSF_IS_INFILE_MSOLE(directory) && gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(directory), clsid))
    node.clsid = ClassFromBytes(clsid);
  int count = gsf_infile_num_children(directory);
  for (int i = 0; i < count; ++i) {
    const char* utf8Name = gsf_infile_name_by_index(directory, i);
    GsfInput* child = gsf_infile_child_by_index(directory, i);
    if (child == nullptr || utf8Name == nullptr) {
      if (child != nullptr) g_object_unref(child);
      return false;
    }
    auto element = std::make_shared<Node>();
    std::string name;
    // A name that has no ANSI form keeps its UTF-8 bytes, so the element stays in the tree instead
    // of making the whole file unreadable.
    if (!Utf8ToAnsi(utf8Name, name)) name = utf8Name;
    element->name = name;
    bool ok = true;
    // libgsf hands out streams of a compound file as infile objects too, and reports a negative
    // child count for what cannot have children. An empty storage has 0 and is still taken as a
    // storage.
    if (GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0) {
      element->storage = true;
      ok = ReadTree(GSF_INFILE(child), *element);
    } else {
      element->storage = false;
      gsf_off_t size = gsf_input_size(child);
      // The size comes from the file, so it is bounded before memory is reserved for it.
      if (size < 0 || size > static_cast<gsf_off_t>(GLOBAL_MAX_BLOCK) * 4) {
        ok = false;
      } else {
        element->data.resize(static_cast<std::size_t>(size));
        // With a buffer given, libgsf reads into it and returns null on failure. An empty stream
        // is not read at all, so it cannot be mistaken for a failed one.
        if (size > 0 && gsf_input_read(child, static_cast<std::size_t>(size), element->data.data()) == nullptr)
          ok = false;
      }
    }
    // Released before the result is looked at, so that the failing path gives back its reference
    // as well.
    g_object_unref(child);
    if (!ok) return false;
    node.children.push_back(element);
  }
  return true;
}

// libgsf's own reports of damaged files: the caller hears of the damage by the result.
void QuietGsfLog(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

HRESULT ParseImage(const std::vector<BYTE>& bytes, Node& root) {
  // The initializer of a function-local static runs once, so the log handler is installed at the
  // first parse and not again at later ones.
  static const bool quiet = [] {
    g_log_set_handler("libgsf:msole", static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK), QuietGsfLog, nullptr);
    return true;
  }();
  (void)quiet;
  // The header of a compound file takes 512 bytes, so anything shorter is refused before libgsf
  // sees it. This also covers an empty medium and keeps memcmp within the buffer.
  if (bytes.size() < 512 || std::memcmp(bytes.data(), kSignature, sizeof kSignature) != 0)
    return STG_E_INVALIDHEADER;
  // FALSE leaves the bytes with the caller: libgsf neither copies nor frees them. The vector must
  // therefore outlive the input, which holds because both libgsf objects are released before this
  // function returns.
  GsfInput* input = gsf_input_memory_new(bytes.data(), static_cast<gsf_off_t>(bytes.size()), FALSE);
  if (input == nullptr) return STG_E_INSUFFICIENTMEMORY;
  GError* error = nullptr;
  GsfInfile* ole = gsf_infile_msole_new(input, &error);
  // The infile keeps its own hold on the input, so this reference can go at once, whether or not
  // the opening worked.
  g_object_unref(input);
  // The error object only has to be freed; success is judged by the returned pointer.
  if (error != nullptr) g_error_free(error);
  if (ole == nullptr) return STG_E_INVALIDHEADER;
  root.children.clear();
  root.storage = true;
  bool ok = ReadTree(ole, root);
  g_object_unref(ole);
  return ok ? S_OK : STG_E_INVALIDHEADER;
}

// Writes the children in list order and recurses into storages, so each child is filled and closed
// before its parent is. The first failure ends the walk.
bool WriteTree(GsfOutfile* directory, const Node& node) {
  BYTE clsid[16];
  ClassBytes(node.clsid, clsid);
  // A null class id is not written, and ReadTree starts from CLSID_NULL as well, so the two agree.
  if (!IsEqualCLSID(node.clsid, CLSID_NULL) && GSF_IS_OUTFILE_MSOLE(directory))
    gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(directory), clsid);
  bool ok = true;
  for (const NodePtr& child : node.children) {
    std::string name = AnsiToUtf8(child->name);
    GsfOutput* output = gsf_outfile_new_child(directory, name.c_str(), child->storage ? TRUE : FALSE);
    if (output == nullptr) return false;
    if (child->storage)
      ok = WriteTree(GSF_OUTFILE(output), *child) && ok;
    else if (!child->data.empty())
      ok = gsf_output_write(output, child->data.size(), child->data.data()) && ok;
    // A child has to be closed before its reference is dropped, and the close can fail too, so its
    // result counts.
    ok = gsf_output_close(output) && ok;
    g_object_unref(output);
    if (!ok) return false;
  }
  return ok;
}

// Builds the whole image in memory first and sets `bytes` only on success. Root::Flush therefore
// touches the medium only once a complete image exists.
HRESULT MakeImage(const Node& root, std::vector<BYTE>& bytes) {
  GsfOutput* sink = gsf_output_memory_new();
  if (sink == nullptr) return STG_E_INSUFFICIENTMEMORY;
  GsfOutfile* ole = gsf_outfile_msole_new(sink);
  bool ok = ole != nullptr && WriteTree(ole, root);
  if (ole != nullptr) {
    // Closing the outfile is what completes the compound file in the sink, so it happens before
    // the bytes are fetched, and also after a failed WriteTree.
    ok = gsf_output_close(GSF_OUTPUT(ole)) && ok;
    g_object_unref(ole);
  }
  if (!gsf_output_is_closed(sink)) ok = gsf_output_close(sink) && ok;
  if (ok) {
    const guint8* data = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink));
    gsf_off_t size = gsf_output_size(sink);
    // The memory belongs to the sink, so the bytes are copied out before the sink is released.
    bytes.assign(data, data + size);
  }
  g_object_unref(sink);
  return ok ? S_OK : STG_E_WRITEFAULT;
}

// ---- Media -----------------------------------------------------------------------------------

// How often each medium was committed to: an opening remembers the count it saw.
std::map<std::string, DWORD>& MediumGenerations() {
  // One table for the process, keyed by Medium::Identity. Two openings of the same path or the
  // same ILockBytes share a count, and that is how one notices the other's commit. Only writes
  // that go through Root::Flush are counted.
  static std::map<std::string, DWORD> generations;
  return generations;
}

// Where an image is kept. Images are read and written whole, so a medium needs no notion of
// sectors or positions. Identity must give the same text for every opening of the same place, as
// it is the key into MediumGenerations.
class Medium {
 public:
  virtual ~Medium() = default;
  virtual HRESULT ReadAll(std::vector<BYTE>& bytes) = 0;
  virtual HRESULT WriteAll(const std::vector<BYTE>& bytes) = 0;
  virtual std::string Identity() const = 0;
};

class LockBytesMedium final : public Medium {
 public:
  // Holds a reference for as long as the root lives, so the caller may release its own pointer
  // while the storage is still open.
  explicit LockBytesMedium(ILockBytes* lockBytes) : lockBytes_(lockBytes) { lockBytes_->AddRef(); }
  ~LockBytesMedium() override { lockBytes_->Release(); }
  HRESULT ReadAll(std::vector<BYTE>& bytes) override {
    STATSTG stat{};
    HRESULT result = lockBytes_->Stat(&stat, STATFLAG_NONAME);
    if (FAILED(result)) return result;
    // The bound also keeps the size within the ULONG that ReadAt takes.
    if (stat.cbSize.QuadPart > 0x7FFFFFFFu) return STG_E_INSUFFICIENTMEMORY;
    bytes.resize(static_cast<std::size_t>(stat.cbSize.QuadPart));
    ULONG read = 0;
    if (bytes.empty()) return S_OK;
    result = lockBytes_->ReadAt({0}, bytes.data(), static_cast<ULONG>(bytes.size()), &read);
    if (FAILED(result)) return result;
    // Cut to what was really read, so a short read hands the parser fewer bytes and not a tail of
    // zeros.
    bytes.resize(read);
    return S_OK;
  }
  HRESULT WriteAll(const std::vector<BYTE>& bytes) override {
    // Setting the size first cuts off the tail of a longer old image, and a medium that cannot
    // grow reports it before any byte is overwritten.
    HRESULT result = lockBytes_->SetSize({bytes.size()});
    if (FAILED(result)) return result;
    ULONG written = 0;
    result = lockBytes_->WriteAt({0}, bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    if (FAILED(result)) return result;
    // ReadAt and WriteAt may succeed with fewer bytes than asked, so the count is checked; a
    // partial image is reported as a full medium.
    return written == bytes.size() ? lockBytes_->Flush() : STG_E_MEDIUMFULL;
  }
  // The address identifies the object while this medium holds its reference.
  std::string Identity() const override {
    char text[32];
    std::snprintf(text, sizeof text, "lockbytes:%p", static_cast<void*>(lockBytes_));
    return text;
  }

 private:
  ILockBytes* lockBytes_;
};

// A disk file given by its Linux path. The file is opened for each read or write and closed again,
// so no descriptor stays open between commits.
class FileMedium final : public Medium {
 public:
  FileMedium(std::string path, bool deleteOnRelease) : path_(std::move(path)), deleteOnRelease_(deleteOnRelease) {}
  ~FileMedium() override {
    // Runs when the last storage or stream lets go of the Root, which comes after a direct root's
    // final write in ~StorageObject.
    if (deleteOnRelease_) unlink(path_.c_str());
  }
  HRESULT ReadAll(std::vector<BYTE>& bytes) override {
    std::ifstream file(path_, std::ios::binary);
    if (!file) return STG_E_FILENOTFOUND;
    std::ostringstream content;
    content << file.rdbuf();
    std::string text = content.str();
    bytes.assign(text.begin(), text.end());
    return S_OK;
  }
  HRESULT WriteAll(const std::vector<BYTE>& bytes) override {
    // Truncating drops the rest of a longer old image.
    std::ofstream file(path_, std::ios::binary | std::ios::trunc);
    if (!file) return STG_E_ACCESSDENIED;
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return file.flush() ? S_OK : STG_E_WRITEFAULT;
  }
  std::string Identity() const override { return "file:" + path_; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  bool deleteOnRelease_;
};

// ---- Storage objects -------------------------------------------------------------------------

class StorageObject;

// The root of an open compound file: the medium and the tree, shared by its storages and
// streams.
struct Root {
  // Owned here and shared through the Root, so an open stream keeps the medium alive after its
  // storage has been released.
  std::unique_ptr<Medium> medium;
  // The committed state. Direct storages edit it in place; a transacted root edits a copy and puts
  // it here on Commit.
  NodePtr tree;
  // The medium's commit count when this root last read or wrote it; Current compares it with the
  // count of now.
  DWORD seenGeneration = 0;
  bool transacted = false;
  bool writable = false;
  std::string fileName;  // for Stat of a file root
  // Writes the whole tree, however small the change was. The count goes up only after the write
  // succeeded: at count 2 a flush makes it 3 and remembers 3, while another root that still
  // remembers 2 is no longer current.
  HRESULT Flush() {
    std::vector<BYTE> bytes;
    HRESULT result = MakeImage(*tree, bytes);
    if (FAILED(result)) return result;
    result = medium->WriteAll(bytes);
    if (FAILED(result)) return result;
    seenGeneration = ++MediumGenerations()[medium->Identity()];
    return S_OK;
  }
  bool Current() const {
    auto& generations = MediumGenerations();
    auto found = generations.find(medium->Identity());
    // A medium missing from the table has had no commit, so nothing can have overtaken this root.
    return found == generations.end() || found->second == seenGeneration;
  }
};
using RootPtr = std::shared_ptr<Root>;

// Fills the record for storages, streams and enumerated elements alike. Unless STATFLAG_NONAME is
// given, the name is task memory, which the receiver must free with CoTaskMemFree.
void FillStat(const Node& node, DWORD mode, DWORD flag, STATSTG* stat) {
  *stat = STATSTG{};
  if (flag != STATFLAG_NONAME) stat->pwcsName = TaskString(node.name);
  stat->type = node.storage ? STGTY_STORAGE : STGTY_STREAM;
  stat->cbSize.QuadPart = node.storage ? 0 : node.data.size();
  stat->grfMode = mode;
  stat->clsid = node.clsid;
  stat->grfStateBits = node.stateBits;
}

// A position over the bytes of one node. Several streams may share the node, and each sees the
// others' writes at once because nothing is buffered here. Writing changes the tree only; the
// medium gets the bytes when the root is flushed.
class StreamObject final : public ComObject<IStream, IID_IStream> {
 public:
  StreamObject(RootPtr root, NodePtr node, DWORD mode) : root_(std::move(root)), node_(std::move(node)), mode_(mode) {}

  // A position at or past the end gives S_OK with 0 bytes, so callers recognise the end by the
  // count. With 10 bytes, position 8 and a count of 5, it reads 2 and moves to 10.
  HRESULT Read(void* buffer, ULONG count, ULONG* read) override {
    if (buffer == nullptr && count > 0) return STG_E_INVALIDPOINTER;
    std::size_t size = node_->data.size();
    std::size_t available = position_ < size ? size - static_cast<std::size_t>(position_) : 0;
    std::size_t taken = std::min<std::size_t>(available, count);
    if (taken > 0) std::memcpy(buffer, node_->data.data() + position_, taken);
    position_ += taken;
    if (read != nullptr) *read = static_cast<ULONG>(taken);
    return S_OK;
  }
  HRESULT Write(const void* buffer, ULONG count, ULONG* written) override {
    if (written != nullptr) *written = 0;
    if (!Writable()) return STG_E_ACCESSDENIED;
    if (buffer == nullptr && count > 0) return STG_E_INVALIDPOINTER;
    // Returning here keeps an empty write past the end from growing the stream.
    if (count == 0) return S_OK;
    std::uint64_t end = position_ + count;
    if (end > 0x7FFFFFFFu) return STG_E_MEDIUMFULL;
    // The vector fills new bytes with zeros. With 10 bytes and position 15, a write of 5 makes the
    // size 20, and bytes 10 to 14 read as zero.
    if (end > node_->data.size()) node_->data.resize(static_cast<std::size_t>(end));
    std::memcpy(node_->data.data() + position_, buffer, count);
    position_ = end;
    if (written != nullptr) *written = count;
    return S_OK;
  }
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
    std::int64_t base = 0;
    switch (origin) {
      case STREAM_SEEK_SET: base = 0; break;
      case STREAM_SEEK_CUR: base = static_cast<std::int64_t>(position_); break;
      case STREAM_SEEK_END: base = static_cast<std::int64_t>(node_->data.size()); break;
      default: return STG_E_INVALIDFUNCTION;
    }
    std::int64_t target = base + move.QuadPart;
    // A target before the start is refused and the position stays where it was. A target past the
    // end is accepted; the stream grows only when something is written there.
    if (target < 0) return STG_E_INVALIDFUNCTION;
    position_ = static_cast<std::uint64_t>(target);
    if (newPosition != nullptr) newPosition->QuadPart = position_;
    return S_OK;
  }
  // Cuts or zero-extends the data and leaves the position alone, so the position may lie past the
  // end afterwards.
  HRESULT SetSize(ULARGE_INTEGER size) override {
    if (!Writable()) return STG_E_ACCESSDENIED;
    if (size.QuadPart > 0x7FFFFFFFu) return STG_E_MEDIUMFULL;
    node_->data.resize(static_cast<std::size_t>(size.QuadPart));
    return S_OK;
  }
  HRESULT CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override {
    if (target == nullptr) return STG_E_INVALIDPOINTER;
    std::size_t size = node_->data.size();
    std::size_t available = position_ < size ? size - static_cast<std::size_t>(position_) : 0;
    // The minimum is taken in 64 bits, so a count of all ones, as CopyElement passes, means
    // everything up to the end.
    std::size_t taken = static_cast<std::size_t>(std::min<std::uint64_t>(available, count.QuadPart));
    std::vector<BYTE> chunk(node_->data.begin() + static_cast<std::ptrdiff_t>(position_),
                            node_->data.begin() + static_cast<std::ptrdiff_t>(position_ + taken));
    position_ += taken;
    ULONG put = 0;
    // Written from the chunk and not from the node's vector: the target may be another stream on
    // the same node, whose Write can resize that vector and move its bytes.
    HRESULT result = taken > 0 ? target->Write(chunk.data(), static_cast<ULONG>(taken), &put) : S_OK;
    if (read != nullptr) read->QuadPart = taken;
    if (written != nullptr) written->QuadPart = put;
    return result;
  }
  // Writes go straight into the node, so a stream has nothing to commit or revert; that belongs to
  // its storage.
  HRESULT Commit(DWORD) override { return S_OK; }
  HRESULT Revert() override { return S_OK; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT Stat(STATSTG* stat, DWORD flag) override {
    if (stat == nullptr) return STG_E_INVALIDPOINTER;
    FillStat(*node_, mode_, flag, stat);
    return S_OK;
  }
  HRESULT Clone(IStream** copy) override {
    if (copy == nullptr) return STG_E_INVALIDPOINTER;
    // The clone shares the node, and so the data, but moves its own position from here on.
    auto* clone = new StreamObject(root_, node_, mode_);
    clone->position_ = position_;
    *copy = clone;
    return S_OK;
  }

 private:
  // Read access is the absence of both bits, so there is no bit to test for it.
  bool Writable() const { return (mode_ & (STGM_WRITE | STGM_READWRITE)) != 0; }
  RootPtr root_;
  NodePtr node_;
  DWORD mode_;
  std::uint64_t position_ = 0;
};

// The elements of a storage, each handed out as its STATSTG with its name.
struct ElementStats {
  using Kept = NodePtr;
  using Given = STATSTG;
  static constexpr HRESULT kNoPointer = STG_E_INVALIDPOINTER;
  // Keep and Drop have nothing to do because the shared pointer counts the references itself.
  static void Keep(NodePtr&) {}
  static void Drop(NodePtr&) {}
  // Each record carries its own copy of the name, which the caller of Next frees, as CopyStorageTo
  // does.
  static void Give(const NodePtr& node, STATSTG& stat) { FillStat(*node, 0, STATFLAG_DEFAULT, &stat); }
};
using ElementEnumerator = ListEnumerator<IEnumSTATSTG, IID_IEnumSTATSTG, ElementStats>;

// A storage over one node. Direct storages edit the parent's tree in place; transacted ones edit a
// copy that Commit carries one level up. The change reaches the medium when a root is flushed: by
// its Commit, by the Commit of a direct child below direct parents, or when a direct writable root
// is destroyed.
class StorageObject final : public ComObject<IStorage, IID_IStorage> {
 public:
  // `base` is the node the storage stands for in its parent's tree (the root's tree for a root).
  // A transacted storage works on a copy and gives it back on Commit.
  StorageObject(RootPtr root, NodePtr base, DWORD mode, StorageObject* parent, bool isRoot)
      : root_(std::move(root)), base_(std::move(base)), mode_(mode), isRoot_(isRoot), parent_(parent) {
    // The reference keeps the parent, and through it the chain up to the root, alive while the
    // child is open, because Commit calls into it.
    if (parent_ != nullptr) parent_->AddRef();
    // Set in the body and not in the initializer list: Transacted reads mode_, which is declared
    // after node_ and would not yet be set there.
    node_ = Transacted() ? DeepCopy(*base_) : base_;
  }

  HRESULT CreateStream(LPCSTR name, DWORD mode, DWORD, DWORD, IStream** stream) override {
    if (stream == nullptr) return STG_E_INVALIDPOINTER;
    *stream = nullptr;
    if (!ValidName(name)) return STG_E_INVALIDNAME;
    if (!Writable()) return STG_E_ACCESSDENIED;
    NodePtr existing = FindChild(*node_, name);
    if (existing != nullptr) {
      if ((mode & STGM_CREATE) == 0) return STG_E_FILEALREADYEXISTS;
      // STGM_CREATE replaces whatever has the name, a storage as well as a stream. Streams already
      // open on the old element keep the old node and are cut off from the tree.
      RemoveChild(*node_, name);
    }
    auto element = std::make_shared<Node>();
    element->name = name;
    element->storage = false;
    node_->children.push_back(element);
    *stream = new StreamObject(root_, element, mode);
    return S_OK;
  }
  HRESULT OpenStream(LPCSTR name, void*, DWORD mode, DWORD, IStream** stream) override {
    if (stream == nullptr) return STG_E_INVALIDPOINTER;
    *stream = nullptr;
    if (!ValidName(name)) return STG_E_INVALIDNAME;
    NodePtr element = FindChild(*node_, name);
    if (element == nullptr || element->storage) return STG_E_FILENOTFOUND;
    // A writable child needs a writable parent, here and in OpenStorage. That is why a child's
    // Commit can pass upward without being refused for access.
    if ((mode & (STGM_WRITE | STGM_READWRITE)) != 0 && !Writable()) return STG_E_ACCESSDENIED;
    *stream = new StreamObject(root_, element, mode);
    return S_OK;
  }
  HRESULT CreateStorage(LPCSTR name, DWORD mode, DWORD, DWORD, IStorage** storage) override {
    if (storage == nullptr) return STG_E_INVALIDPOINTER;
    *storage = nullptr;
    if (!ValidName(name)) return STG_E_INVALIDNAME;
    if (!Writable()) return STG_E_ACCESSDENIED;
    NodePtr existing = FindChild(*node_, name);
    if (existing != nullptr) {
      if ((mode & STGM_CREATE) == 0) return STG_E_FILEALREADYEXISTS;
      RemoveChild(*node_, name);
    }
    // A new Node is a storage by default, so the flag needs no setting here, unlike in
    // CreateStream.
    auto element = std::make_shared<Node>();
    element->name = name;
    node_->children.push_back(element);
    *storage = new StorageObject(root_, element, mode, this, false);
    return S_OK;
  }
  HRESULT OpenStorage(LPCSTR name, IStorage* priority, DWORD mode, SNB exclude, DWORD,
                      IStorage** storage) override {
    if (storage == nullptr) return STG_E_INVALIDPOINTER;
    *storage = nullptr;
    if (priority != nullptr || exclude != nullptr) return STG_E_INVALIDPARAMETER;
    if (!ValidName(name)) return STG_E_INVALIDNAME;
    NodePtr element = FindChild(*node_, name);
    if (element == nullptr || !element->storage) return STG_E_FILENOTFOUND;
    if ((mode & (STGM_WRITE | STGM_READWRITE)) != 0 && !Writable()) return STG_E_ACCESSDENIED;
    *storage = new StorageObject(root_, element, mode, this, false);
    return S_OK;
  }
  HRESULT CopyTo(DWORD excludedIidCount, const IID* excludedIids, SNB excludedNames, IStorage* target) override {
    if (target == nullptr) return STG_E_INVALIDPOINTER;
    if (target == this) return STG_E_ACCESSDENIED;
    return CopyStorageTo(this, excludedIidCount, excludedIids, excludedNames, target);
  }
  HRESULT MoveElementTo(LPCSTR name, IStorage* target, LPCSTR newName, DWORD flags) override {
    if (target == nullptr) return STG_E_INVALIDPOINTER;
    if (!ValidName(name) || !ValidName(newName)) return STG_E_INVALIDNAME;
    NodePtr element = FindChild(*node_, name);
    if (element == nullptr) return STG_E_FILENOTFOUND;
    // Copies under the new name through the public interfaces, so the target may be any IStorage.
    // The stored spelling of the name is used, not the caller's.
    HRESULT result = CopyElement(this, element->name.c_str(), element->storage, target, newName);
    if (FAILED(result)) return result;
    if (flags == STGMOVE_MOVE) {
      if (!Writable()) return STG_E_ACCESSDENIED;
      RemoveChild(*node_, name);
    }
    return S_OK;
  }
  // With a direct root, committing a transacted child copies its tree into the root's tree and
  // writes the medium at once. With a transacted root, the same call stops in the root's working
  // copy until the root itself is committed.
  HRESULT Commit(DWORD flags) override {
    // A read-only root has nothing to write and reports success; a read-only child is refused.
    if (!Writable()) return isRoot_ ? S_OK : STG_E_ACCESSDENIED;
    if (isRoot_) {
      // Tested before the tree is touched, so after STG_E_NOTCURRENT the base is unchanged and the
      // working copy still holds the edits.
      if ((flags & STGC_ONLYIFCURRENT) != 0 && !root_->Current()) return STG_E_NOTCURRENT;
      if (Transacted()) AssignContent(*base_, *node_);
      return root_->Flush();
    }
    if (Transacted()) AssignContent(*base_, *node_);
    // A direct parent passes the change on at once.
    if (parent_ != nullptr && !parent_->Transacted()) return parent_->Commit(flags & ~STGC_ONLYIFCURRENT);
    return S_OK;
  }
  HRESULT Revert() override {
    // Puts the last committed content back into the working copy. The children become new nodes,
    // so objects opened below this storage before the call keep the discarded ones. A direct
    // storage has no second copy, so nothing is undone.
    if (Transacted()) AssignContent(*node_, *base_);
    return S_OK;
  }
  HRESULT EnumElements(DWORD, void*, DWORD, IEnumSTATSTG** elements) override {
    if (elements == nullptr) return STG_E_INVALIDPOINTER;
    *elements = new ElementEnumerator(node_->children);
    return S_OK;
  }
  HRESULT DestroyElement(LPCSTR name) override {
    if (!ValidName(name)) return STG_E_INVALIDNAME;
    if (!Writable()) return STG_E_ACCESSDENIED;
    if (FindChild(*node_, name) == nullptr) return STG_E_FILENOTFOUND;
    RemoveChild(*node_, name);
    return S_OK;
  }
  HRESULT RenameElement(LPCSTR oldName, LPCSTR newName) override {
    if (!ValidName(oldName) || !ValidName(newName)) return STG_E_INVALIDNAME;
    if (!Writable()) return STG_E_ACCESSDENIED;
    NodePtr element = FindChild(*node_, oldName);
    if (element == nullptr) return STG_E_FILENOTFOUND;
    // A change of case alone would find the element itself, so it is let through before the search
    // for a clash.
    if (!EqualNoCase(oldName, newName) && FindChild(*node_, newName) != nullptr) return STG_E_ACCESSDENIED;
    element->name = newName;
    return S_OK;
  }
  HRESULT SetElementTimes(LPCSTR, const FILETIME*, const FILETIME*, const FILETIME*) override { return S_OK; }
  HRESULT SetClass(REFCLSID clsid) override {
    if (!Writable()) return STG_E_ACCESSDENIED;
    node_->clsid = clsid;
    return S_OK;
  }
  HRESULT SetStateBits(DWORD stateBits, DWORD mask) override {
    if (!Writable()) return STG_E_ACCESSDENIED;
    // Changes just the bits set in the mask. With bits 0x0F, new bits 0xF0 and mask 0x3C, the
    // result is 0x03 | 0x30 = 0x33.
    node_->stateBits = (node_->stateBits & ~mask) | (stateBits & mask);
    return S_OK;
  }
  HRESULT Stat(STATSTG* stat, DWORD flag) override {
    if (stat == nullptr) return STG_E_INVALIDPOINTER;
    FillStat(*node_, mode_, flag, stat);
    if (isRoot_ && flag != STATFLAG_NONAME) {
      // FillStat gave the name of the tree's root node; callers are to see the file name instead,
      // so the first string is freed before it is replaced.
      CoTaskMemFree(stat->pwcsName);
      stat->pwcsName = TaskString(root_->fileName);
    }
    return S_OK;
  }

 protected:
  ~StorageObject() override {
    // A direct root writes its medium when it goes.
    if (isRoot_ && !Transacted() && Writable()) root_->Flush();
    // Released last, after this object's own work: it may be the last reference, and a direct root
    // then writes its tree, with this storage's changes in it.
    if (parent_ != nullptr) parent_->Release();
  }

 private:
  bool Transacted() const { return (mode_ & STGM_TRANSACTED) != 0; }
  bool Writable() const { return (mode_ & (STGM_WRITE | STGM_READWRITE)) != 0; }

  RootPtr root_;
  // Also listed in the parent's children, so its content may change but the pointer must stay. For
  // a direct storage node_ is the same pointer.
  NodePtr base_;
  // What every method reads and edits; a copy of base_ when the storage is transacted.
  NodePtr node_;
  DWORD mode_;
  bool isRoot_;
  StorageObject* parent_;
};

// The common end of the four creating and opening functions: builds the Root, fills its tree from
// the medium unless it is new, and wraps it in a root storage. `*storage` is set only on success,
// so callers clear it beforehand.
HRESULT OpenRoot(std::unique_ptr<Medium> medium, bool create, DWORD mode, std::string fileName,
                 IStorage** storage) {
  auto root = std::make_shared<Root>();
  root->tree = std::make_shared<Node>();
  root->tree->name = "Root Entry";
  root->transacted = (mode & STGM_TRANSACTED) != 0;
  root->writable = (mode & (STGM_WRITE | STGM_READWRITE)) != 0;
  root->fileName = std::move(fileName);
  root->medium = std::move(medium);
  if (!create) {
    std::vector<BYTE> bytes;
    HRESULT result = root->medium->ReadAll(bytes);
    if (FAILED(result)) return result;
    result = ParseImage(bytes, *root->tree);
    if (FAILED(result)) return result;
  }
  auto& generations = MediumGenerations();
  // An unknown medium gets the count 0 here. After an earlier commit the count stands higher, and
  // this opening starts as current with that value.
  root->seenGeneration = generations[root->medium->Identity()];
  if (create) {
    // A new file gets the image of an empty storage at once, so it is a valid compound file before
    // the first Commit, and a medium that cannot be written is noticed here.
    HRESULT result = root->Flush();
    if (FAILED(result)) return result;
  }
  *storage = new StorageObject(root, root->tree, mode, nullptr, true);
  return S_OK;
}

// ---- Global memory -------------------------------------------------------------------------

// The bytes of a global block, read and written at offsets; the block's size is the data's size.
class GlobalBytes {
 public:
  GlobalBytes(HGLOBAL block, bool deleteOnRelease) : block_(block), deleteOnRelease_(deleteOnRelease) {}
  // Without the flag the block stays with the caller, who can use it after the memory object is
  // gone.
  ~GlobalBytes() {
    if (deleteOnRelease_) GlobalFree(block_);
  }
  HGLOBAL Block() const { return block_; }
  DWORD Size() const { return GlobalSize(block_); }
  HRESULT ReadAt(std::uint64_t offset, void* buffer, ULONG count, ULONG* read) {
    if (read != nullptr) *read = 0;
    if (buffer == nullptr && count > 0) return STG_E_INVALIDPOINTER;
    DWORD size = Size();
    // Reading at or past the end is no error and gives 0 bytes; the block is not locked for it.
    if (offset >= size || count == 0) return S_OK;
    ULONG taken = static_cast<ULONG>(std::min<std::uint64_t>(size - offset, count));
    auto* bytes = static_cast<BYTE*>(GlobalLock(block_));
    if (bytes == nullptr) return STG_E_READFAULT;
    std::memcpy(buffer, bytes + offset, taken);
    GlobalUnlock(block_);
    if (read != nullptr) *read = taken;
    return S_OK;
  }
  HRESULT WriteAt(std::uint64_t offset, const void* buffer, ULONG count, ULONG* written) {
    if (written != nullptr) *written = 0;
    if (buffer == nullptr && count > 0) return STG_E_INVALIDPOINTER;
    if (count == 0) return S_OK;
    std::uint64_t end = offset + count;
    if (end > GLOBAL_MAX_BLOCK) return STG_E_MEDIUMFULL;
    // The block grows to exactly the end of the write, since its size is the data's size. With 10
    // bytes, a write of 4 at offset 8 makes it 12; a write inside the block leaves the size alone.
    if (end > Size()) {
      HRESULT result = SetSize(end);
      if (FAILED(result)) return result;
    }
    // Locked only after the resize, because a moveable block may get a new address when it is
    // reallocated.
    auto* bytes = static_cast<BYTE*>(GlobalLock(block_));
    if (bytes == nullptr) return STG_E_WRITEFAULT;
    std::memcpy(bytes + offset, buffer, count);
    GlobalUnlock(block_);
    if (written != nullptr) *written = count;
    return S_OK;
  }
  HRESULT SetSize(std::uint64_t size) {
    if (size > GLOBAL_MAX_BLOCK) return STG_E_MEDIUMFULL;
    if (size == Size()) return S_OK;
    return GlobalReAlloc(block_, static_cast<DWORD>(size), GMEM_MOVEABLE) != 0 ? S_OK : STG_E_MEDIUMFULL;
  }

 private:
  HGLOBAL block_;
  bool deleteOnRelease_;
};

class HGlobalLockBytes final : public ComObject<ILockBytes, IID_ILockBytes> {
 public:
  // Holds the block by value, as there is no clone to share it with; the block is freed together
  // with this object if deleteOnRelease asks for it.
  HGlobalLockBytes(HGLOBAL block, bool deleteOnRelease) : bytes_(block, deleteOnRelease) {}
  HRESULT ReadAt(ULARGE_INTEGER offset, void* buffer, ULONG count, ULONG* read) override {
    return bytes_.ReadAt(offset.QuadPart, buffer, count, read);
  }
  HRESULT WriteAt(ULARGE_INTEGER offset, const void* buffer, ULONG count, ULONG* written) override {
    return bytes_.WriteAt(offset.QuadPart, buffer, count, written);
  }
  // Writes are already in the block, so there is nothing left to bring out.
  HRESULT Flush() override { return S_OK; }
  HRESULT SetSize(ULARGE_INTEGER size) override { return bytes_.SetSize(size.QuadPart); }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT Stat(STATSTG* stat, DWORD) override {
    if (stat == nullptr) return STG_E_INVALIDPOINTER;
    *stat = STATSTG{};
    stat->type = STGTY_LOCKBYTES;
    stat->cbSize.QuadPart = bytes_.Size();
    return S_OK;
  }
  HGLOBAL Block() const { return bytes_.Block(); }

 private:
  GlobalBytes bytes_;
};

// A stream right on a global block, with no compound file around it. Clones share one GlobalBytes,
// so a block to be deleted on release is freed when the last of them goes.
class HGlobalStream final : public ComObject<IStream, IID_IStream> {
 public:
  HGlobalStream(std::shared_ptr<GlobalBytes> bytes) : bytes_(std::move(bytes)) {}
  // The count goes through a local because the caller's pointer may be null, while the position
  // needs the number either way.
  HRESULT Read(void* buffer, ULONG count, ULONG* read) override {
    ULONG taken = 0;
    HRESULT result = bytes_->ReadAt(position_, buffer, count, &taken);
    position_ += taken;
    if (read != nullptr) *read = taken;
    return result;
  }
  HRESULT Write(const void* buffer, ULONG count, ULONG* written) override {
    ULONG put = 0;
    HRESULT result = bytes_->WriteAt(position_, buffer, count, &put);
    position_ += put;
    if (written != nullptr) *written = put;
    return result;
  }
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
    std::int64_t base = origin == STREAM_SEEK_SET ? 0
                        : origin == STREAM_SEEK_CUR ? static_cast<std::int64_t>(position_)
                        : origin == STREAM_SEEK_END ? static_cast<std::int64_t>(bytes_->Size())
                                                    : -1;
    // An unknown origin leaves here, so the placeholder base of -1 is never added to the move.
    if (origin > STREAM_SEEK_END) return STG_E_INVALIDFUNCTION;
    std::int64_t target = base + move.QuadPart;
    if (target < 0) return STG_E_INVALIDFUNCTION;
    position_ = static_cast<std::uint64_t>(target);
    if (newPosition != nullptr) newPosition->QuadPart = position_;
    return S_OK;
  }
  HRESULT SetSize(ULARGE_INTEGER size) override { return bytes_->SetSize(size.QuadPart); }
  HRESULT CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override {
    if (target == nullptr) return STG_E_INVALIDPOINTER;
    DWORD size = bytes_->Size();
    std::uint64_t available = position_ < size ? size - position_ : 0;
    // The available bytes come from a DWORD size, so the minimum fits into a ULONG even when the
    // count is all ones.
    auto taken = static_cast<ULONG>(std::min<std::uint64_t>(available, count.QuadPart));
    std::vector<BYTE> chunk(taken);
    ULONG got = 0;
    // Read into a separate buffer first: the target may write to the same block, and growing that
    // block can move it.
    bytes_->ReadAt(position_, chunk.data(), taken, &got);
    position_ += got;
    ULONG put = 0;
    HRESULT result = got > 0 ? target->Write(chunk.data(), got, &put) : S_OK;
    if (read != nullptr) read->QuadPart = got;
    if (written != nullptr) written->QuadPart = put;
    return result;
  }
  HRESULT Commit(DWORD) override { return S_OK; }
  HRESULT Revert() override { return S_OK; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT Stat(STATSTG* stat, DWORD) override {
    if (stat == nullptr) return STG_E_INVALIDPOINTER;
    *stat = STATSTG{};
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = bytes_->Size();
    return S_OK;
  }
  HRESULT Clone(IStream** copy) override {
    if (copy == nullptr) return STG_E_INVALIDPOINTER;
    auto* clone = new HGlobalStream(bytes_);
    clone->position_ = position_;
    *copy = clone;
    return S_OK;
  }
  HGLOBAL Block() const { return bytes_->Block(); }

 private:
  std::shared_ptr<GlobalBytes> bytes_;
  std::uint64_t position_ = 0;
};

// Fails one call and then switches itself off. With a countdown of 2, the first call makes it 1
// and passes, the second makes it 0 and fails, and later calls pass because the counter is no
// longer positive.
bool InjectedLockBytesFailure() {
  if (lockBytesFailureCountdown > 0 && --lockBytesFailureCountdown == 0) return true;
  return false;
}

std::string TemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset; otherwise the temporary would land in the root folder.
  return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

}  // namespace

// Copies one element through the interfaces alone, so either side may be an implementation from
// elsewhere. For a storage it and CopyStorageTo call each other down the tree. An element of the
// new name in a target made here is replaced, because STGM_CREATE is passed.
HRESULT CopyElement(IStorage* source, LPCSTR name, bool isStorage, IStorage* target, LPCSTR newName) {
  const DWORD kWrite = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
  const DWORD kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;
  if (isStorage) {
    IStorage* from = nullptr;
    HRESULT result = source->OpenStorage(name, nullptr, kRead, nullptr, 0, &from);
    if (FAILED(result)) return result;
    IStorage* to = nullptr;
    result = target->CreateStorage(newName, kWrite, 0, 0, &to);
    if (SUCCEEDED(result)) {
      result = CopyStorageTo(from, 0, nullptr, nullptr, to);
      // Committed before the release, so that a target which holds changes back until Commit takes
      // the copy. For a direct storage made here this also writes the medium when its parents up
      // to the root are direct.
      if (SUCCEEDED(result)) result = to->Commit(STGC_DEFAULT);
      to->Release();
    }
    from->Release();
    return result;
  }
  IStream* from = nullptr;
  HRESULT result = source->OpenStream(name, nullptr, kRead, 0, &from);
  if (FAILED(result)) return result;
  IStream* to = nullptr;
  result = target->CreateStream(newName, kWrite, 0, 0, &to);
  if (SUCCEEDED(result)) {
    // All ones as the count copies everything; the stream was just opened and stands at its start.
    result = from->CopyTo(to, {~0ull}, nullptr, nullptr);
    to->Release();
  }
  from->Release();
  return result;
}

// Copies class, state bits and elements into the target. Target elements with other names stay, so
// this merges and does not replace. On a failure part of the copy may already be in the target.
HRESULT CopyStorageTo(IStorage* source, DWORD excludedIidCount, const IID* excludedIids, SNB excludedNames,
                      IStorage* target) {
  bool skipStorages = false;
  bool skipStreams = false;
  // A null list excludes nothing whatever the count says, and interfaces other than IStorage and
  // IStream have no effect.
  for (DWORD i = 0; excludedIids != nullptr && i < excludedIidCount; ++i) {
    if (IsEqualIID(excludedIids[i], IID_IStorage)) skipStorages = true;
    if (IsEqualIID(excludedIids[i], IID_IStream)) skipStreams = true;
  }
  STATSTG own{};
  HRESULT result = source->Stat(&own, STATFLAG_NONAME);
  if (FAILED(result)) return result;
  result = target->SetClass(own.clsid);
  if (FAILED(result)) return result;
  // A mask of all ones replaces every state bit of the target with the source's.
  target->SetStateBits(own.grfStateBits, 0xFFFFFFFFu);
  IEnumSTATSTG* elements = nullptr;
  result = source->EnumElements(0, nullptr, 0, &elements);
  if (FAILED(result)) return result;
  STATSTG element{};
  // The loop ends with the first failed copy or when Next has no more elements; either way the
  // last name has been freed and the enumerator is released below.
  while (SUCCEEDED(result) && elements->Next(1, &element, nullptr) == S_OK) {
    bool excluded = false;
    for (SNB name = excludedNames; name != nullptr && *name != nullptr; ++name)
      if (EqualNoCase(*name, element.pwcsName)) excluded = true;
    bool isStorage = element.type == STGTY_STORAGE;
    if (!excluded && !(isStorage ? skipStorages : skipStreams))
      result = CopyElement(source, element.pwcsName, isStorage, target, element.pwcsName);
    // Freed for excluded elements too, since Next gave out the name in either case.
    CoTaskMemFree(element.pwcsName);
  }
  elements->Release();
  return result;
}

// Gives CLSID_NULL both for a storage without a class and for one that is null or cannot be asked,
// so callers need no error path.
CLSID StorageClass(IStorage* storage) {
  STATSTG stat{};
  if (storage == nullptr || FAILED(storage->Stat(&stat, STATFLAG_NONAME))) return CLSID_NULL;
  return stat.clsid;
}

}  // namespace qmxole

using namespace qmxole;

// With 1 the next CreateILockBytesOnHGlobal call fails, with 0 a pending failure is cancelled.
void SetLockBytesFailureCountdownForTests(int n) { lockBytesFailureCountdown = n; }

namespace {

// `block`, or a new empty block when it is 0 (0 when none can be had).
HGLOBAL BlockOrNew(HGLOBAL block) { return block != 0 ? block : GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, 0); }

// The block under a memory object made here (`Own`); E_INVALIDARG for any other object.
template <class Own, class Interface>
HRESULT BlockUnder(Interface* object, HGLOBAL* block) {
  if (block == nullptr) return E_INVALIDARG;
  *block = 0;
  // The cast finds out whether the object is one of this implementation's own; it gives null for a
  // foreign object and for a null pointer, and both end in E_INVALIDARG.
  auto* own = dynamic_cast<Own*>(object);
  if (own == nullptr) return E_INVALIDARG;
  *block = own->Block();
  return S_OK;
}

}  // namespace

HRESULT CreateILockBytesOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, ILockBytes** lockBytes) {
  if (lockBytes == nullptr) return E_INVALIDARG;
  *lockBytes = nullptr;
  // Asked before a block is allocated, so the injected failure leaves no block behind.
  if (InjectedLockBytesFailure()) return E_OUTOFMEMORY;
  // A new block starts with 0 bytes and grows with the writes. When deleteOnRelease is false, the
  // caller can fetch its handle with GetHGlobalFromILockBytes and has to free it.
  block = BlockOrNew(block);
  if (block == 0) return E_OUTOFMEMORY;
  *lockBytes = new HGlobalLockBytes(block, deleteOnRelease != FALSE);
  return S_OK;
}

HRESULT GetHGlobalFromILockBytes(ILockBytes* lockBytes, HGLOBAL* block) {
  return BlockUnder<HGlobalLockBytes>(lockBytes, block);
}

HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, IStream** stream) {
  if (stream == nullptr) return E_INVALIDARG;
  *stream = nullptr;
  // As for the lock bytes, 0 asks for a new block, here reachable through GetHGlobalFromStream.
  block = BlockOrNew(block);
  if (block == 0) return E_OUTOFMEMORY;
  *stream = new HGlobalStream(std::make_shared<GlobalBytes>(block, deleteOnRelease != FALSE));
  return S_OK;
}

HRESULT GetHGlobalFromStream(IStream* stream, HGLOBAL* block) { return BlockUnder<HGlobalStream>(stream, block); }

HRESULT StgCreateDocfile(LPCSTR name, DWORD mode, DWORD, IStorage** storage) {
  if (storage == nullptr) return STG_E_INVALIDPOINTER;
  *storage = nullptr;
  // Creating writes an image at once, so a mode without write access makes no sense here.
  if ((mode & (STGM_WRITE | STGM_READWRITE)) == 0) return STG_E_INVALIDFLAG;
  std::string path;
  bool temporary = name == nullptr;
  if (temporary) {
    // A temporary is made by exclusive create under a name nobody can guess beforehand.
    std::string pattern = TemporaryFolder() + "/~DFXXXXXX.TMP";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // The 4 is the length of ".TMP", the part after the six X that mkstemps leaves alone. The call
    // writes the chosen name into the buffer, which is why a writable copy of the pattern is
    // passed.
    int descriptor = mkstemps(buffer.data(), 4);
    if (descriptor < 0) return STG_E_ACCESSDENIED;
    // Only the existence of the file matters here; FileMedium opens it again by its path.
    close(descriptor);
    path = buffer.data();
  } else {
    ResolvedName resolved;
    if (ResolveDosName(name, resolved) != 0) return STG_E_PATHNOTFOUND;
    path = resolved.linuxPath;
    // Without STGM_CREATE, O_EXCL makes the test for an existing file and its creation one step,
    // and EEXIST becomes STG_E_FILEALREADYEXISTS. With STGM_CREATE an existing file is emptied.
    int flags = O_WRONLY | O_CREAT | ((mode & STGM_CREATE) != 0 ? O_TRUNC : O_EXCL);
    int descriptor = open(path.c_str(), flags, 0644);
    if (descriptor < 0) return errno == EEXIST ? STG_E_FILEALREADYEXISTS : STG_E_ACCESSDENIED;
    close(descriptor);
  }
  // A temporary goes when its last user does, even if the mode did not ask for it.
  bool deleteOnRelease = (mode & STGM_DELETEONRELEASE) != 0 || temporary;
  HRESULT result = OpenRoot(std::make_unique<FileMedium>(path, deleteOnRelease), true, mode,
                            temporary ? path : std::string(name), storage);
  return result;
}

HRESULT StgCreateDocfileOnILockBytes(ILockBytes* lockBytes, DWORD mode, DWORD, IStorage** storage) {
  if (storage == nullptr) return STG_E_INVALIDPOINTER;
  *storage = nullptr;
  if (lockBytes == nullptr) return STG_E_INVALIDPOINTER;
  if ((mode & (STGM_WRITE | STGM_READWRITE)) == 0) return STG_E_INVALIDFLAG;
  // Without STGM_CREATE, bytes that already hold something are not overwritten; empty ones, such
  // as those of a new block, are accepted.
  if ((mode & STGM_CREATE) == 0) {
    STATSTG stat{};
    if (SUCCEEDED(lockBytes->Stat(&stat, STATFLAG_NONAME)) && stat.cbSize.QuadPart > 0)
      return STG_E_FILEALREADYEXISTS;
  }
  return OpenRoot(std::make_unique<LockBytesMedium>(lockBytes), true, mode, "", storage);
}

HRESULT StgOpenStorage(LPCSTR name, IStorage* priority, DWORD mode, SNB exclude, DWORD, IStorage** storage) {
  if (storage == nullptr) return STG_E_INVALIDPOINTER;
  *storage = nullptr;
  if (priority != nullptr || exclude != nullptr) return STG_E_INVALIDPARAMETER;
  if (name == nullptr) return STG_E_INVALIDNAME;
  ResolvedName resolved;
  if (ResolveDosName(name, resolved) != 0) return STG_E_PATHNOTFOUND;
  if (access(resolved.linuxPath.c_str(), F_OK) != 0) return STG_E_FILENOTFOUND;
  // The file is reached by its Linux path, but Stat reports the name as the caller gave it.
  return OpenRoot(std::make_unique<FileMedium>(resolved.linuxPath, (mode & STGM_DELETEONRELEASE) != 0), false,
                  mode, name, storage);
}

HRESULT StgOpenStorageOnILockBytes(ILockBytes* lockBytes, IStorage* priority, DWORD mode, SNB exclude, DWORD,
                                   IStorage** storage) {
  if (storage == nullptr) return STG_E_INVALIDPOINTER;
  *storage = nullptr;
  if (lockBytes == nullptr) return STG_E_INVALIDPOINTER;
  if (priority != nullptr || exclude != nullptr) return STG_E_INVALIDPARAMETER;
  return OpenRoot(std::make_unique<LockBytesMedium>(lockBytes), false, mode, "", storage);
}

// Looks at the first eight bytes and no further, so S_OK does not promise that StgOpenStorage will
// succeed. S_FALSE is a success code as well: callers must compare with S_OK and not use
// SUCCEEDED.
HRESULT StgIsStorageFile(LPCSTR name) {
  ResolvedName resolved;
  if (name == nullptr || ResolveDosName(name, resolved) != 0) return STG_E_PATHNOTFOUND;
  std::ifstream file(resolved.linuxPath, std::ios::binary);
  if (!file) return STG_E_FILENOTFOUND;
  BYTE head[8] = {};
  file.read(reinterpret_cast<char*>(head), sizeof head);
  // A file shorter than eight bytes gives a smaller count and so S_FALSE, not an error.
  return file.gcount() == 8 && std::memcmp(head, kSignature, 8) == 0 ? S_OK : S_FALSE;
}

HRESULT StgIsStorageILockBytes(ILockBytes* lockBytes) {
  if (lockBytes == nullptr) return STG_E_INVALIDPOINTER;
  BYTE head[8] = {};
  ULONG read = 0;
  HRESULT result = lockBytes->ReadAt({0}, head, sizeof head, &read);
  if (FAILED(result)) return result;
  return read == 8 && std::memcmp(head, kSignature, 8) == 0 ? S_OK : S_FALSE;
}

HRESULT ReadClassStg(IStorage* storage, CLSID* clsid) {
  if (storage == nullptr || clsid == nullptr) return E_INVALIDARG;
  STATSTG stat{};
  HRESULT result = storage->Stat(&stat, STATFLAG_NONAME);
  *clsid = SUCCEEDED(result) ? stat.clsid : CLSID_NULL;
  return result;
}

HRESULT WriteClassStg(IStorage* storage, REFCLSID clsid) {
  if (storage == nullptr) return E_INVALIDARG;
  return storage->SetClass(clsid);
}

// Takes 16 bytes at the stream's current position and moves past them. The class id is left
// untouched when the read fails or comes up short.
HRESULT ReadClassStm(IStream* stream, CLSID* clsid) {
  if (stream == nullptr || clsid == nullptr) return E_INVALIDARG;
  BYTE bytes[16];
  ULONG read = 0;
  HRESULT result = stream->Read(bytes, sizeof bytes, &read);
  if (FAILED(result)) return result;
  if (read != sizeof bytes) return STG_E_READFAULT;
  *clsid = ClassFromBytes(bytes);
  return S_OK;
}

HRESULT WriteClassStm(IStream* stream, REFCLSID clsid) {
  if (stream == nullptr) return E_INVALIDARG;
  BYTE bytes[16];
  ClassBytes(clsid, bytes);
  return stream->Write(bytes, sizeof bytes, nullptr);
}

namespace {

// The octal escape ends before the C, which is no octal digit, so the name is a byte of value 1
// followed by seven letters.
const char kCompObj[] = "\1CompObj";

// Low byte first whatever the host's order is: 0x00000A03 is stored as 03 0A 00 00.
void PutDword(std::vector<BYTE>& out, DWORD value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(value >> (8 * i)));
}

// The length counts the closing NUL: "abc" becomes 04 00 00 00 61 62 63 00, and an empty text is a
// length of 1 with a single NUL.
void PutString(std::vector<BYTE>& out, const std::string& text) {
  PutDword(out, static_cast<DWORD>(text.size() + 1));
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

// Reads at `at` and moves it on by four, or leaves it where it was when fewer than four bytes
// remain.
bool TakeDword(const std::vector<BYTE>& in, std::size_t& at, DWORD& value) {
  if (at + 4 > in.size()) return false;
  value = static_cast<DWORD>(in[at]) | (static_cast<DWORD>(in[at + 1]) << 8) |
          (static_cast<DWORD>(in[at + 2]) << 16) | (static_cast<DWORD>(in[at + 3]) << 24);
  at += 4;
  return true;
}

bool TakeString(const std::vector<BYTE>& in, std::size_t& at, std::string& text) {
  DWORD length = 0;
  if (!TakeDword(in, at, length)) return false;
  // TakeDword has left `at` within the buffer, so the subtraction cannot wrap, whereas adding the
  // length to `at` might. The length comes from the file and is also capped at 4096.
  if (length > in.size() - at || length > 4096) return false;
  text.assign(reinterpret_cast<const char*>(in.data() + at), length);
  at += length;
  // PutString counts the NUL in the length, so it is taken off here; a text stored without one is
  // accepted as well.
  if (!text.empty() && text.back() == '\0') text.pop_back();
  return true;
}

}  // namespace

// Writes the stream that ReadFmtUserTypeStg reads: 28 bytes of three numbers and the class id,
// then the user type, the format and a closing zero. An existing stream of that name is replaced.
HRESULT WriteFmtUserTypeStg(IStorage* storage, CLIPFORMAT format, LPCSTR userType) {
  if (storage == nullptr) return E_INVALIDARG;
  std::vector<BYTE> bytes;
  PutDword(bytes, 0xFFFE0001u);
  PutDword(bytes, 0x00000A03u);
  PutDword(bytes, 0xFFFFFFFFu);
  BYTE clsid[16];
  // The class is taken from the storage as it is now, so WriteClassStg has to come before this
  // call for the stream to carry the new class.
  ClassBytes(StorageClass(storage), clsid);
  bytes.insert(bytes.end(), clsid, clsid + 16);
  PutString(bytes, userType != nullptr ? userType : "");
  // Format 0 is stored as a single zero. A number below 0xC000 is stored as the marker 0xFFFFFFFF
  // and the number, so format 1 gives FF FF FF FF 01 00 00 00.
  if (format == 0) {
    PutDword(bytes, 0);
  } else if (format < 0xC000) {
    PutDword(bytes, 0xFFFFFFFFu);
    PutDword(bytes, format);
  } else {
    // Formats from 0xC000 up are registered by name, and their numbers hold only for the running
    // session, so the name is stored. The buffer starts zeroed, so a failed lookup stores an empty
    // name.
    char name[256] = {};
    GetClipboardFormatName(format, name, sizeof name);
    PutString(bytes, name);
  }
  PutDword(bytes, 0);
  IStream* stream = nullptr;
  HRESULT result = storage->CreateStream(kCompObj, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream);
  if (FAILED(result)) return result;
  result = stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
  stream->Release();
  return result;
}

HRESULT ReadFmtUserTypeStg(IStorage* storage, CLIPFORMAT* format, LPSTR* userType) {
  if (storage == nullptr) return E_INVALIDARG;
  // The outputs are cleared first and filled only after everything has been parsed, so a failing
  // call leaves 0 and null. Either pointer may be null.
  if (format != nullptr) *format = 0;
  if (userType != nullptr) *userType = nullptr;
  IStream* stream = nullptr;
  HRESULT result = storage->OpenStream(kCompObj, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream);
  if (FAILED(result)) return result;
  std::vector<BYTE> bytes(4096);
  ULONG read = 0;
  // The result is not needed here: after a failed read the count stays 0, and the length check
  // below then reports STG_E_READFAULT. At most the first 4096 bytes are looked at.
  stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
  stream->Release();
  bytes.resize(read);
  // Three numbers of 4 bytes and a class id of 16 are skipped: 12 + 16 = 28, the place where
  // WriteFmtUserTypeStg puts the user type.
  std::size_t at = 28;
  std::string type;
  DWORD marker = 0;
  if (bytes.size() < at || !TakeString(bytes, at, type) || !TakeDword(bytes, at, marker)) return STG_E_READFAULT;
  CLIPFORMAT taken = 0;
  if (marker == 0xFFFFFFFFu || marker == 0xFFFFFFFEu) {
    DWORD standard = 0;
    if (!TakeDword(bytes, at, standard)) return STG_E_READFAULT;
    taken = static_cast<CLIPFORMAT>(standard);
  } else if (marker > 0) {
    // Any other marker above 0 is itself the length of a format name, so the position goes back
    // for TakeString to read it again.
    at -= 4;
    std::string name;
    if (!TakeString(bytes, at, name)) return STG_E_READFAULT;
    // Registering the name gives the number it has in this session, which may differ from the one
    // at the time of writing.
    taken = static_cast<CLIPFORMAT>(RegisterClipboardFormat(name.c_str()));
  }
  if (format != nullptr) *format = taken;
  // A copy in task memory, which the caller frees with CoTaskMemFree.
  if (userType != nullptr) *userType = TaskString(type);
  return S_OK;
}
