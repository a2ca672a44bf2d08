// Fuzz target of the registration database's reader of REGEDIT text (REG.DAT). Input: the file's
// bytes. What is read is written out again and read back, which must give the same text; the
// lookups OLE makes through it must not fail in other ways than by their codes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ole/ole.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ParseRegistrationText(reinterpret_cast<const char*>(data), static_cast<DWORD>(size));
  DWORD length = GetRegistrationText(nullptr, 0);
  std::vector<char> first(length + 1);
  GetRegistrationText(first.data(), static_cast<DWORD>(first.size()));
  ParseRegistrationText(first.data(), length);
  std::vector<char> second(GetRegistrationText(nullptr, 0) + 1);
  GetRegistrationText(second.data(), static_cast<DWORD>(second.size()));
  if (std::string(first.data()) != std::string(second.data())) std::abort();
  // Every ProgID the text names, and its class, through the calls that read them.
  char name[256];
  for (DWORD index = 0; RegEnumKey(HKEY_CLASSES_ROOT, index, name, sizeof name) == ERROR_SUCCESS && index < 64; ++index) {
    CLSID clsid{};
    if (CLSIDFromProgID(name, &clsid) != S_OK) continue;
    char* type = nullptr;
    if (OleRegGetUserType(clsid, USERCLASSTYPE_SHORT, &type) == S_OK && type == nullptr) std::abort();
    CoTaskMemFree(type);
    IEnumOLEVERB* verbs = nullptr;
    if (OleRegEnumVerbs(clsid, &verbs) == S_OK) {
      OLEVERB verb{};
      while (verbs->Next(1, &verb, nullptr) == S_OK) CoTaskMemFree(verb.lpszVerbName);
      verbs->Release();
    }
    DWORD status = 0;
    OleRegGetMiscStatus(clsid, DVASPECT_CONTENT, &status);
    // No server loads by a name that is not an absolute path (absolute ones are not tried here).
    char* text = nullptr;
    if (StringFromCLSID(clsid, &text) != S_OK) std::abort();
    std::string key = std::string("CLSID\\") + text + "\\InprocServer";
    CoTaskMemFree(text);
    char path[256] = {};
    LONG pathSize = sizeof path;
    if (RegQueryValue(HKEY_CLASSES_ROOT, key.c_str(), path, &pathSize) == ERROR_SUCCESS && path[0] != '/') {
      IUnknown* object = nullptr;
      HRESULT result = CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                        reinterpret_cast<void**>(&object));
      if (result != CO_E_DLLNOTFOUND && result != REGDB_E_CLASSNOTREG) std::abort();
    }
  }
  if (CountOleObjectsForTests() != 0) std::abort();
  return 0;
}
