// PDF.DRV from the system folder: its set-up screen writes the paper, orientation and folder to
// WIN.INI [PDF], which the next PDF printer takes.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/gdi/pdfdevice.h"
#include "platform/tests/test_folder.h"
#include "platform/windows.h"

namespace {

using DeviceMode = int (*)(HWND owner, HINSTANCE library, const char* device, const char* port);

// Puts the driver on a temporary C: drive, loads it by its DOS path and runs its exported
// DEVICEMODE dialog twice, ended first with OK and then with Cancel. The dialog is modal, so the
// user's steps are queued before deviceMode is called and play while it waits. The profile strings
// and PdfDriverConfig then show what was kept.
TEST(PdfDriverTest, TheSetupScreenWritesThePaperOrientationAndFolder) {
  ResetPlatformForTests();
  TestFolder drive;
  SetSettingsFolder(drive.path.c_str());
  // The same folder is the root of C:, so the C:\OUT typed into the dialog is the OUT directory
  // made below.
  SetDriveRoot('C', drive.path.c_str());
  std::filesystem::create_directories(drive.File("WINDOWS/SYSTEM"));
  std::filesystem::create_directories(drive.File("OUT"));
  std::filesystem::copy_file(QMX_PDF_DRIVER, drive.File("WINDOWS/SYSTEM/PDF.DRV"));
  char system[32];
  // The length leaves out the closing zero: 2 + 1 + 7 + 1 + 6 = 17.
  ASSERT_EQ(GetSystemDirectory(system, sizeof system), 17u);
  EXPECT_STREQ(system, "C:\\WINDOWS\\SYSTEM");
  const HINSTANCE driver = LoadLibrary("C:\\WINDOWS\\SYSTEM\\PDF.DRV");
  // LoadLibrary reports a failure as a value below HINSTANCE_ERROR, not only as 0.
  ASSERT_GE(driver, HINSTANCE_ERROR);
  auto deviceMode = reinterpret_cast<DeviceMode>(GetProcAddress(driver, "DEVICEMODE"));
  ASSERT_NE(deviceMode, nullptr);

  ScriptCall([](void*) {
    const HWND dialog = GetActiveWindow();
    EXPECT_EQ(SendDlgItemMessage(dialog, 101, CB_GETCURSEL, 0, 0), 0);  // Letter, the default
    EXPECT_EQ(IsDlgButtonChecked(dialog, 102), 1u);
    SendDlgItemMessage(dialog, 101, CB_SETCURSEL, 1, 0);  // A4
    SetDlgItemText(dialog, 104, "C:\\OUT");
  }, nullptr);
  ScriptPressButton("PDF Printer Setup", 103);  // Landscape
  ScriptPressButton("PDF Printer Setup", IDOK);
  EXPECT_EQ(deviceMode(0, driver, "PDF", "FILE:"), IDOK);
  char value[32];
  GetProfileString("PDF", "Paper", "", value, sizeof value);
  EXPECT_STREQ(value, "A4");
  GetProfileString("PDF", "Orientation", "", value, sizeof value);
  EXPECT_STREQ(value, "Landscape");
  const PrinterConfig config = PdfDriverConfig();
  // A4 is 595 x 842 points upright; Landscape swaps the sides, so the width is 842.
  EXPECT_EQ(config.pageWidth, 842);
  EXPECT_EQ(config.pageHeight, 595);
  EXPECT_EQ(config.pdfFolder, "C:\\OUT");

  // Cancel keeps what was there.
  ScriptPressButton("PDF Printer Setup", IDCANCEL);
  EXPECT_EQ(deviceMode(0, driver, "PDF", "FILE:"), IDCANCEL);
  GetProfileString("PDF", "Paper", "", value, sizeof value);
  EXPECT_STREQ(value, "A4");
  FreeLibrary(driver);
  ResetPlatformForTests();
}

}  // namespace
