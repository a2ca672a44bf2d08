// What the registration database says of a class: user types, misc status, verbs and formats.
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ole/dataInt.h"
#include "platform/ole/oleInt.h"
#include "platform/ole/regdb.h"
#include "platform/user/atom.h"
#include "platform/user/clipboard.h"

namespace {

// Answers questions about a class from the text values below its CLSID key, reading the database
// anew on each call. NumberedValues collects the sub-keys named by numbers, SplitCommas cuts a
// value into trimmed fields and ParseNumber reads those. The OleReg functions turn the result into
// a string, a status word or an enumerator. Each clears its result before looking anything up, so
// a failed call leaves null or 0 there.
std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t begin = 0;
  while (true) {
    std::size_t comma = text.find(',', begin);
    std::string part = text.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin);
    std::size_t first = part.find_first_not_of(' ');
    std::size_t last = part.find_last_not_of(' ');
    parts.push_back(first == std::string::npos ? "" : part.substr(first, last - first + 1));
    if (comma == std::string::npos) break;
    begin = comma + 1;
  }
  return parts;
}

// The whole text must be a number. Base 0 takes the C spellings: "16", "0x10" and "020" all give
// 16. An empty text leaves `value` alone, but "3a" fails after setting it to 3.
bool ParseNumber(const std::string& text, long& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtol(text.c_str(), &end, 0);
  return end != nullptr && *end == '\0';
}

// Numbers are tried first, so "3" is CF_METAFILEPICT. A name not listed here is registered and
// gets a format number even if nobody used it before.
CLIPFORMAT FormatOfName(const std::string& name) {
  long number = 0;
  if (ParseNumber(name, number)) return static_cast<CLIPFORMAT>(number);
  if (name == "CF_TEXT") return CF_TEXT;
  if (name == "CF_BITMAP") return CF_BITMAP;
  if (name == "CF_METAFILEPICT") return CF_METAFILEPICT;
  if (name == "CF_DIB") return CF_DIB;
  return static_cast<CLIPFORMAT>(RegisterClipboardFormat(name.c_str()));
}

// The values of the numbered sub-keys of `path` (0, 1, 2, ... as far as they go, and then any
// other numbers up to 32).
std::vector<std::pair<long, std::string>> NumberedValues(const std::string& path) {
  std::vector<std::pair<long, std::string>> values;
  HKEY key = 0;
  if (RegOpenKey(HKEY_CLASSES_ROOT, path.c_str(), &key) != ERROR_SUCCESS) return values;
  char name[256];
  // The results keep the order of the enumeration, and sub-keys whose names are not numbers are
  // passed over.
  for (DWORD index = 0; RegEnumKey(key, index, name, sizeof name) == ERROR_SUCCESS; ++index) {
    long number = 0;
    std::string value;
    if (ParseNumber(name, number) && qmxole::QueryClassesValue(path + "\\" + name, value))
      values.emplace_back(number, value);
  }
  RegCloseKey(key);
  return values;
}

}  // namespace

using namespace qmxole;

HRESULT OleRegGetUserType(REFCLSID clsid, DWORD form, LPSTR* userType) {
  if (userType == nullptr) return E_INVALIDARG;
  *userType = nullptr;
  std::string key = ClassKey(clsid);
  std::string value;
  if (!QueryClassesValue(key, value)) return REGDB_E_CLASSNOTREG;
  std::string aux;
  if (form == USERCLASSTYPE_SHORT || form == USERCLASSTYPE_APPNAME) {
    // An AuxUserType entry that is missing or empty leaves the full name in `value`, so short
    // forms fall back to it.
    if (QueryClassesValue(key + "\\AuxUserType\\" + std::to_string(form), aux) && !aux.empty()) value = aux;
  }
  *userType = TaskString(value);
  // The string comes from the task allocator and belongs to the caller.
  return *userType == nullptr ? E_OUTOFMEMORY : S_OK;
}

HRESULT OleRegGetMiscStatus(REFCLSID clsid, DWORD aspect, DWORD* status) {
  if (status == nullptr) return E_INVALIDARG;
  *status = 0;
  std::string key = ClassKey(clsid);
  std::string value;
  if (!QueryClassesValue(key, value)) return REGDB_E_CLASSNOTREG;
  // The entry for the aspect wins over the general one: aspect 1 looks at MiscStatus\1 and then at
  // MiscStatus. With neither, the status is 0 and the call still succeeds.
  if (!QueryClassesValue(key + "\\MiscStatus\\" + std::to_string(aspect), value) &&
      !QueryClassesValue(key + "\\MiscStatus", value))
    return S_OK;
  long number = 0;
  if (ParseNumber(value, number)) *status = static_cast<DWORD>(number);
  return S_OK;
}

HRESULT OleRegEnumVerbs(REFCLSID clsid, IEnumOLEVERB** verbs) {
  if (verbs == nullptr) return E_INVALIDARG;
  *verbs = nullptr;
  std::vector<std::string> names;
  std::vector<OLEVERB> list;
  auto values = NumberedValues(ClassKey(clsid) + "\\Verb");
  if (values.empty()) return OLEOBJ_E_NOVERBS;
  std::vector<std::string> keep;
  // `list` points at the characters of the strings in `keep`. Without the reserve a growing vector
  // would move them, and short strings store their characters inside the object.
  keep.reserve(values.size());
  for (auto& [number, value] : values) {
    std::vector<std::string> parts = SplitCommas(value);
    long flags = 0;
    long attributes = 0;
    // "&Edit,0,2" gives flags 0 and attributes 2. Missing fields count as 0; parts[0] exists even
    // for an empty value.
    if (parts.size() > 1) ParseNumber(parts[1], flags);
    if (parts.size() > 2) ParseNumber(parts[2], attributes);
    keep.push_back(parts[0]);
    list.push_back({static_cast<LONG>(number), keep.back().data(), static_cast<DWORD>(flags),
                    static_cast<DWORD>(attributes)});
  }
  *verbs = NewVerbEnumerator(list);
  return S_OK;
}

HRESULT OleRegEnumFormatEtc(REFCLSID clsid, DWORD direction, IEnumFORMATETC** formats) {
  if (formats == nullptr) return E_INVALIDARG;
  *formats = nullptr;
  std::vector<FORMATETC> list;
  for (auto& [number, value] : NumberedValues(ClassKey(clsid) + "\\DataFormats\\GetSet")) {
    std::vector<std::string> parts = SplitCommas(value);
    if (parts.size() < 4) continue;
    long aspect = 0;
    long tymed = 0;
    long directions = 0;
    // An entry is format, aspect, medium, direction: "CF_METAFILEPICT,1,32,1" is content as
    // TYMED_MFPICT, for getting. Entries with bad or missing fields are skipped.
    if (!ParseNumber(parts[1], aspect) || !ParseNumber(parts[2], tymed) || !ParseNumber(parts[3], directions)) continue;
    // The direction is a set of bits, so an entry with 3 is listed for both getting and setting.
    if ((static_cast<DWORD>(directions) & direction) == 0) continue;
    list.push_back({FormatOfName(parts[0]), nullptr, static_cast<DWORD>(aspect), -1, static_cast<DWORD>(tymed)});
  }
  if (list.empty()) return REGDB_E_KEYMISSING;
  *formats = NewFormatEnumerator(list);
  return S_OK;
}
