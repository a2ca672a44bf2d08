// Libraries over dlopen and the instance handles of the system's modules.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <string>

#include "platform/kernel/kernel.h"
#include "platform/user/text.h"

namespace {

// Loads system libraries, looks up their entries and frees them again, then does the same kind of
// lookup on instances created by name alone. Both kinds share one set of handles that
// GetModuleHandle searches by module name in any case. Handles and reference counts persist
// between calls, so each load needs its own FreeLibrary, and TearDown resets what a test leaves
// behind.
class LibraryTest : public ::testing::Test {
 protected:
  void TearDown() override { ResetLibrariesForTests(); }
};

TEST_F(LibraryTest, LoadsFindsEntriesAndCountsReferences) {
  HINSTANCE math = LoadLibrary("libm.so.6");
  ASSERT_GE(math, HINSTANCE_ERROR);
  EXPECT_EQ(LoadLibrary("libm.so.6"), math);
  auto cosine = reinterpret_cast<double (*)(double)>(GetProcAddress(math, "cos"));
  ASSERT_NE(cosine, nullptr);
  EXPECT_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(GetProcAddress(math, "no_such_entry"), nullptr);
  // An ordinal arrives as a small number in place of a name pointer, so it must not be read as a
  // string.
  EXPECT_EQ(GetProcAddress(math, reinterpret_cast<const char*>(std::uintptr_t{12})), nullptr);  // ordinal
  char path[256];
  EXPECT_GT(GetModuleFileName(math, path, sizeof path), 0);
  EXPECT_NE(std::string(path).find("libm"), std::string::npos);
  FreeLibrary(math);
  EXPECT_NE(GetProcAddress(math, "cos"), nullptr);  // one reference left
  FreeLibrary(math);
  EXPECT_EQ(GetProcAddress(math, "cos"), nullptr);
  // A failed load returns 2, below HINSTANCE_ERROR, rather than 0.
  EXPECT_EQ(LoadLibrary("/no/such/library.so"), 2);
  EXPECT_EQ(LoadLibrary(""), 2);
}

// DOS names reach libraries through the name layer, in any case; a Linux library's module name has
// no "lib"; an injected open failure makes the load fail.
TEST_F(LibraryTest, DosNamesModuleNamesAndInjectedFailure) {
  HINSTANCE math = LoadLibrary("libm.so.6");
  ASSERT_GE(math, HINSTANCE_ERROR);
  EXPECT_STREQ(GetModuleNameOfInstance(math), "M");
  EXPECT_EQ(GetModuleHandle("m"), math);
  char path[PATH_MAX];
  GetModuleFileName(math, path, sizeof path);
  // With Z: standing for "/", a path such as /lib/libm.so.6 becomes Z:\LIB\LIBM.SO.6, which tests
  // drive, separators and case at once.
  std::string dosName = std::string("Z:") + path;
  for (char& c : dosName) c = c == '/' ? '\\' : static_cast<char>(AnsiUpperChar(c));
  EXPECT_EQ(LoadLibrary(dosName.c_str()), math);  // the same library: one more reference
  FreeLibrary(math);
  EXPECT_EQ(LoadLibrary("C:\\NO\\SUCH.DLL"), 2);

  // The countdown of 1 hits the next open only, so the second load of the same library succeeds.
  SetFileOpenFailureCountdown(1);
  EXPECT_EQ(LoadLibrary("libdl.so.2"), 2);
  HINSTANCE dl = LoadLibrary("libdl.so.2");
  EXPECT_GE(dl, HINSTANCE_ERROR);
  FreeLibrary(dl);
  FreeLibrary(math);
  ResetFilesForTests();
}

TEST_F(LibraryTest, InstancesNameTheModulesOfTheSystem) {
  HINSTANCE module = CreateModuleInstance("QMXSPS50", "/opt/qmx/libqmxsps50.so");
  ASSERT_GE(module, HINSTANCE_ERROR);
  // Creating a known name again returns the existing handle, and the null path does not replace
  // the stored one, as the 23 characters read below show.
  EXPECT_EQ(CreateModuleInstance("qmxsps50", nullptr), module);
  EXPECT_EQ(GetModuleHandle("QmxSps50"), module);
  EXPECT_STREQ(GetModuleNameOfInstance(module), "QMXSPS50");
  char path[PATH_MAX];
  EXPECT_EQ(GetModuleFileName(module, path, sizeof path), 23);
  EXPECT_STREQ(path, "/opt/qmx/libqmxsps50.so");
  // A buffer of 5 holds 4 characters and the terminator; the result counts the characters copied.
  EXPECT_EQ(GetModuleFileName(module, path, 5), 4);
  EXPECT_STREQ(path, "/opt");

  char self[PATH_MAX] = {};
  // readlink writes no terminator, so the array starts zeroed and its last byte is held back.
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  HINSTANCE host = CreateModuleInstance("PLEXGRPH", nullptr);
  // Handle 0, a module created without a path and an unknown handle all give the path of the
  // running program.
  for (HINSTANCE instance : {HINSTANCE{0}, host, HINSTANCE{999}}) {
    EXPECT_GT(GetModuleFileName(instance, path, sizeof path), 0);
    EXPECT_STREQ(path, self);
  }
  EXPECT_EQ(GetModuleHandle("NOTHERE"), 0);
}

}  // namespace
