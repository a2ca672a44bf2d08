// A fixture for the number-format tests: a fresh platform with its own settings folder, the
// module's resource script, and helpers that write WIN.INI section "intl" and re-read it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "numfmt/intl.h"
#include "numfmt/textattr.h"
#include "platform/tests/test_folder.h"
#include "core/mapping.h"
#include "platform/windows.h"

class NumFmtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPlatformForTests();
    SetSettingsFolder(folder.path.c_str());
    ResetIntlState();
    ResetAttributeState();
    ResetMappingState();
    ReadIntlSettings(&intl.settings);
  }
  void TearDown() override {
    ResetPlatformForTests();
    SetSettingsFolder(nullptr);
  }

  // Writes WIN.INI with these lines in section [intl] (e.g. "sDecimal=,\nsThousand=.") and reads
  // the settings again.
  void UseIntl(const std::string& lines) {
    folder.Write("WIN.INI", "[intl]\n" + lines + "\n");
    ReadIntlSettings(&intl.settings);
  }
  void UseUs() { UseIntl("iCountry=1\niDate=0\nsDecimal=.\nsThousand=,\nsDate=/\nsTime=:\nsCurrency=$"); }
  void UseGerman() {
    UseIntl("iCountry=49\niDate=1\nsDecimal=,\nsThousand=.\nsDate=.\nsTime=:\nsCurrency=DM\niCurrency=3\n"
            "iNegCurr=8\nsList=;");
  }

  TestFolder folder;
};
