// The number-format table: built-in codes and the date order, currency templates, categories,
// user codes in their three id spaces, searches, rendering for callers, packing and merging.
#include "numfmt/formattable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/subheap.h"
#include "numfmt/formatcode.h"
#include "numfmt/formatpack.h"
#include "numfmt/tests/numfmt_fixture.h"
#include "platform/kernel/memory.h"

namespace {

// Each test works on a format client registered and selected in SetUp, after a global reset and
// under US settings. The helpers reach the table through the currently selected client, so a test
// that selects another client must select its own again before using them. Ids 0 to 29 are
// built-ins, ids from 30 up are map slots of user codes plus 30, and General and "no format" lie
// above both. The packing tests turn a client's table into one byte block and merge it into a
// client, which overwrites the block with a translation from old ids to new ones.
const TextAttributes DEFAULTS = {0, 10, 0, 0, 0, 0, 0, {}};
// Hands the runs back unchanged, so a test can index the returned list as an array.
FontRun* LinkRuns(FontRun* runs, std::int16_t) { return runs; }
const FontCallbackTable CALLBACKS = {nullptr, nullptr, LinkRuns, nullptr, &DEFAULTS};

class FormatTableTest : public NumFmtTest {
 protected:
  // Registration has to come before selection, which takes the index it returns; 255 means that no
  // client was given. A failed assertion here keeps the test body from running.
  void SetUp() override {
    NumFmtTest::SetUp();
    ResetNumberFormatState();
    UseUs();
    client = RegisterFormatClient(&CALLBACKS);
    ASSERT_NE(client, 255);
    ASSERT_EQ(SelectFormatClient(client), 1);
  }
  // Some tests leave a second client registered and one ends with none at all, so the cleanup is a
  // global reset and not an unregistration of this client.
  void TearDown() override {
    ResetNumberFormatState();
    NumFmtTest::TearDown();
  }

  // Returns the map slot, not a FormatId: the caller adds FMT_FIRST_USER to get the id, and 255
  // means refused.
  static BYTE Add(const char* code) { return AddUserFormatCode(code, static_cast<int>(std::strlen(code))); }
  // Goes from id to slot to node: id 33 is slot 3, userMap[3] holds a node id, and the ring is
  // searched for that node. The id must be a user id whose slot exists, since the subtraction and
  // the index are not checked here.
  static FormatCodeNode* NodeOf(BYTE formatId) {
    const FormatClient* c = CurrentFormatClient();
    return FindFormatCodeNode(c->codeRing, c->nodeCount, c->userMap[formatId - FMT_FIRST_USER], nullptr);
  }
  // Gives the rendered text, or "<fail>" when the call returns 0, so that a refusal can't be
  // mistaken for an empty text.
  static std::string Show(double value, int id) {
    char buffer[64];
    WORD length = sizeof buffer;
    if (BXFORMATNUMERICDATA(value, static_cast<std::int16_t>(id), buffer, &length, nullptr, 12) == 0) return "<fail>";
    return buffer;
  }
  // The codes of the ring in ring order.
  static std::vector<std::string> Ring() {
    std::vector<std::string> codes;
    const FormatClient* c = CurrentFormatClient();
    const FormatCodeNode* node = c->codeRing;
    // The ring is circular and has no null end, so the node count bounds the walk; with a count of
    // 0 the start pointer is not read.
    for (int i = 0; i < c->nodeCount; ++i, node = node->next) codes.emplace_back(node->code);
    return codes;
  }

  // Holds the failure value of registration until SetUp stores a real index.
  BYTE client = 255;
};

TEST_F(FormatTableTest, BuiltinCodesFollowTheirCategories) {
  // Indexed by built-in id: 0 to 7 number, 8 to 11 currency, 12 to 17 date, 18 to 23 time, 24 to
  // 27 percent, 28 and 29 scientific.
  const FormatCategory expected[] = {FMTCAT_NUMBER, FMTCAT_NUMBER, FMTCAT_NUMBER, FMTCAT_NUMBER, FMTCAT_NUMBER,
                                     FMTCAT_NUMBER, FMTCAT_NUMBER, FMTCAT_NUMBER, FMTCAT_CURRENCY, FMTCAT_CURRENCY,
                                     FMTCAT_CURRENCY, FMTCAT_CURRENCY, FMTCAT_DATE, FMTCAT_DATE, FMTCAT_DATE,
                                     FMTCAT_DATE, FMTCAT_DATE, FMTCAT_DATE, FMTCAT_TIME, FMTCAT_TIME, FMTCAT_TIME,
                                     FMTCAT_TIME, FMTCAT_TIME, FMTCAT_TIME, FMTCAT_PERCENT, FMTCAT_PERCENT,
                                     FMTCAT_PERCENT, FMTCAT_PERCENT, FMTCAT_SCIENTIFIC, FMTCAT_SCIENTIFIC};
  // The date order replaces codes 12 and 18, so the categories are checked again under each order.
  for (int iDate = 0; iDate <= 2; ++iDate) {
    UseIntl("iDate=" + std::to_string(iDate));
    ReloadDateOrderFormats();
    for (int id = 0; id < BUILTIN_FORMAT_COUNT; ++id) {
      const char* code = GetFormatCode(static_cast<BYTE>(id), nullptr);
      ASSERT_NE(code, nullptr) << id;
      EXPECT_LT(std::strlen(code), 80u);
      EXPECT_EQ(ClassifyFormatCode(code), expected[id]) << id << " " << code;
      EXPECT_EQ(GetFormatCategory(static_cast<BYTE>(id)), expected[id]) << id;
      char text[300];
      WORD length = sizeof text;
      EXPECT_EQ(FormatNumber(36526.75, code, nullptr, &DEFAULTS, &CALLBACKS, nullptr, text, &length), -1) << code;
    }
    // The stored currency codes are templates: two sections and no "$". The sign is put in when
    // the code is read, which is why GetFormatCode above still yields codes that classify as
    // currency.
    for (int id = 8; id <= 11; ++id) {
      EXPECT_NE(std::strchr(numberFormats.builtinById[id]->code, ';'), nullptr) << id;
      EXPECT_EQ(std::strchr(numberFormats.builtinById[id]->code, '$'), nullptr) << id;
    }
  }
  EXPECT_EQ(GetFormatCategory(FMT_GENERAL), FMTCAT_NUMBER);
  // With no user codes yet, 30 is the first id without a slot.
  EXPECT_EQ(GetFormatCategory(30), FMTCAT_INVALID);
  EXPECT_EQ(CheckFormatClient(client), nullptr);
}

TEST_F(FormatTableTest, DateOrderChoosesCodes12And18) {
  const auto string = [](WORD id) { return std::string(GetSuiteString(id)); };
  // The US settings of the fixture have order 0, so starting with 1 shows that a reload really
  // exchanges the codes.
  UseIntl("iDate=1");
  ReloadIntlSettings(&intl.settings);
  EXPECT_EQ(GetFormatCode(12, nullptr), string(500));
  EXPECT_EQ(GetFormatCode(18, nullptr), string(502));
  UseIntl("iDate=0");
  ReloadIntlSettings(&intl.settings);
  EXPECT_EQ(GetFormatCode(12, nullptr), string(419));
  EXPECT_EQ(GetFormatCode(18, nullptr), string(425));
  UseIntl("iDate=2");
  ReloadIntlSettings(&intl.settings);
  EXPECT_EQ(GetFormatCode(12, nullptr), string(501));
  EXPECT_EQ(GetFormatCode(18, nullptr), string(503));
  // Has to follow the case for order 2: an unknown order keeps the previous codes, and string 501
  // is expected just because of that case.
  UseIntl("iDate=7");
  ReloadIntlSettings(&intl.settings);
  EXPECT_EQ(GetFormatCode(12, nullptr), string(501));  // left as it was
}

TEST_F(FormatTableTest, CurrencyTemplates) {
  char buffer[64];
  UseIntl("iCurrency=3\niNegCurr=8");
  ASSERT_EQ(ExpandCurrencyCode("#,##0.00;#,##0.00", buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "#,##0.00 $;-#,##0.00 $");
  // Indexed by iNegCurr, with N standing for the second section of the template.
  const char* const negatives[] = {"($N)", "-$N", "$-N", "$N-", "(N$)", "-N$", "N-$", "N$-", "-N $", "-$ N", "N $-"};
  // Indexed by iCurrency, with P standing for the first section.
  const char* const positives[] = {"$P", "P$", "$ P", "P $"};
  for (int position = 0; position < 4; ++position) {
    for (int negative = 0; negative <= 10; ++negative) {
      UseIntl("iCurrency=" + std::to_string(position) + "\niNegCurr=" + std::to_string(negative));
      // Letters in place of digits make the two sections easy to tell apart: position 1 with
      // negative 5 gives "P$;-N$".
      ASSERT_EQ(ExpandCurrencyCode("P;N", buffer, sizeof buffer), 1);
      EXPECT_EQ(std::string(buffer), std::string(positives[position]) + ";" + negatives[negative]);
    }
  }
  // 11 is one past the last negative pattern; a setting outside the tables refuses the expansion
  // instead of falling back to a default.
  UseIntl("iNegCurr=11");
  EXPECT_EQ(ExpandCurrencyCode("0;0", buffer, sizeof buffer), 0);
  UseIntl("iCurrency=-1");
  EXPECT_EQ(ExpandCurrencyCode("0;0", buffer, sizeof buffer), 0);
  UseUs();
  // A template needs both sections, so an empty code and one without ";" are refused.
  EXPECT_EQ(ExpandCurrencyCode("", buffer, sizeof buffer), 0);
  EXPECT_EQ(ExpandCurrencyCode("0.00", buffer, sizeof buffer), 0);
  // The US result "$0;($0)" takes 7 characters and a NUL. The sum of 8 must stay below the size,
  // so 9 is the smallest size accepted.
  EXPECT_EQ(ExpandCurrencyCode("0;0", buffer, 8), 0);  // 3 + 5 reaches the size
  EXPECT_EQ(ExpandCurrencyCode("0;0", buffer, 9), 1);
  EXPECT_EQ(Show(-1234.5, 9), "($1,234.50)");
  EXPECT_EQ(Show(1234.5, 9), "$1,234.50");
}

TEST_F(FormatTableTest, ClassifyFormatCode) {
  // The cases fix which character decides. "h:mm" is a time but "mm:ss" a date, because the first
  // date or time letter counts. A "D" after a digit changes nothing, while "%" or "E" after one
  // does, and an "E" before any digit does not. Quoted and escaped letters are passed over. An
  // unclosed quote or bracket, or a backslash at the end, gives the category "other".
  struct {
    const char* code;
    FormatCategory category;
  } const cases[] = {
      {"h:mm", FMTCAT_TIME},       {"mm:ss", FMTCAT_DATE},        {"0.00E+00", FMTCAT_SCIENTIFIC},
      {"\"abc", FMTCAT_OTHER},     {"abc", FMTCAT_OTHER},         {"$#,##0", FMTCAT_CURRENCY},
      {"0%", FMTCAT_PERCENT},      {"0", FMTCAT_NUMBER},          {"[/c:red]0", FMTCAT_NUMBER},
      {"0\\", FMTCAT_OTHER},       {"E+0", FMTCAT_NUMBER},        {"[<0]0", FMTCAT_NUMBER},
      {"[/b", FMTCAT_OTHER},       {"\"d\"0", FMTCAT_NUMBER},     {"\\d0", FMTCAT_NUMBER},
      {"s:mm", FMTCAT_TIME},       {"0 D", FMTCAT_NUMBER},        {"$0%", FMTCAT_CURRENCY},
  };
  for (const auto& c : cases) EXPECT_EQ(ClassifyFormatCode(c.code), c.category) << c.code;
}

// Three codes, the second deleted, a fourth added: node ids are reused, map slots never move.
TEST_F(FormatTableTest, UserCodesInTheirThreeIdSpaces) {
  EXPECT_EQ(Add("0.0 \"A\""), 0);
  EXPECT_EQ(Add("0.0 \"B\""), 1);
  EXPECT_EQ(Add("0.0 \"C\""), 2);
  // Id 31 is slot 1, the code "B".
  ASSERT_EQ(DeleteUserFormatCode(NodeOf(31)), 1);
  EXPECT_EQ(Add("0.0 \"D\""), 3);
  // The new code takes the freed node id 1 but a new slot, 3. The ring follows node ids, so "D"
  // stands between "A" and "C" although it was added last.
  EXPECT_EQ(NodeOf(33)->id, 1);
  EXPECT_EQ(Ring(), (std::vector<std::string>{"0.0 \"A\"", "0.0 \"D\"", "0.0 \"C\""}));
  EXPECT_EQ(FindFormatByCode("0.0 \"d\""), 33);
  EXPECT_EQ(FindFormatByCode("0.0 \"C\""), 32);
  // Takes a node id and looks for the slot that holds it: node 1 is now in slot 3, node 2 is still
  // in slot 2, and the unused id 3 gives 255.
  EXPECT_EQ(MapIndexOfUserCode(1), 3);
  EXPECT_EQ(MapIndexOfUserCode(2), 2);
  EXPECT_EQ(MapIndexOfUserCode(3), 255);
  // A deleted slot reports the category of General, in line with how it renders.
  EXPECT_EQ(GetFormatCategory(31), FMTCAT_NUMBER);
  EXPECT_EQ(Show(2.5, 31), "2.5");  // a deleted code renders as General
  EXPECT_EQ(Show(2.5, 33), "2.5 D");
  EXPECT_EQ(DeleteUserFormatCode(nullptr), 0);
  EXPECT_EQ(CheckFormatClient(client), nullptr);
  char text[32];
  EXPECT_STREQ(GetUserCodeText(31, text, sizeof text), "#Inv. format");
  // The outer quotes are simply put around the code; quotes inside it are not doubled.
  EXPECT_STREQ(GetQuotedFormatCode(33), "\"0.0 \"D\"\"");
  EXPECT_STREQ(GetQuotedFormatCode(FMT_GENERAL), "\"General\"");
  EXPECT_STREQ(GetQuotedFormatCode(200), "\"General\"");
}

TEST_F(FormatTableTest, TheHundredSeventyFirstCodeIsRefused) {
  for (int i = 0; i < MAX_USER_CODES; ++i) {
    const std::string code = "0 \"" + std::to_string(i) + "\"";
    ASSERT_EQ(Add(code.c_str()), i) << i;
  }
  // This limit counts the live codes, unlike the slot limit tested next.
  EXPECT_EQ(Add("0 \"x\""), 255);
  // The refusal must be translated before FMT_FIRST_USER is added: 255 + 30 in a byte would wrap
  // to 29, the id of a built-in.
  EXPECT_EQ(GetFormatIdFromCode("0 \"y\""), FMT_NONE);
  EXPECT_EQ(CurrentFormatClient()->nodeCount, MAX_USER_CODES);
  EXPECT_EQ(CheckFormatClient(client), nullptr);
}

// Slots are only appended: after enough additions and deletions no FormatId below 254 is left, and
// a new code must be refused rather than given id 254 (General) or 255.
TEST_F(FormatTableTest, MapSlotsStopBeforeGeneral) {
  // Ids 30 to 253 leave room for 224 slots. Each round deletes what it added, so one code at most
  // is live and the limit on live codes can't end the loop early.
  for (int i = 0; i < MAX_MAP_SLOTS; ++i) {
    const BYTE slot = Add("0.000");
    ASSERT_EQ(slot, i);
    ASSERT_EQ(DeleteUserFormatCode(NodeOf(static_cast<BYTE>(FMT_FIRST_USER + slot))), 1);
  }
  EXPECT_EQ(CurrentFormatClient()->mapCount, MAX_MAP_SLOTS);
  EXPECT_EQ(Add("0.000"), 255);
  EXPECT_EQ(GetFormatIdFromCode("0.000"), FMT_NONE);
  // The table is empty and still refuses, which shows that the used-up map is the cause.
  EXPECT_EQ(CurrentFormatClient()->nodeCount, 0);
  EXPECT_EQ(CheckFormatClient(client), nullptr);
}

TEST_F(FormatTableTest, FindAndAddCodes) {
  EXPECT_EQ(FindFormatByCode("general"), FMT_GENERAL);
  EXPECT_EQ(FindFormatByCode("#,##0.00"), 3);
  // Searches compare the text as the current settings expand it, so the bare template on the next
  // line is not found.
  EXPECT_EQ(FindFormatByCode("$#,##0.00;($#,##0.00)"), 9);  // the expansion, not the template
  EXPECT_EQ(FindFormatByCode("#,##0.00;#,##0.00"), FMT_NONE);
  // The first call adds the code in slot 0; the second finds it and must return the same id
  // without using another slot.
  EXPECT_EQ(GetFormatIdFromCode("0.0;"), 30);
  EXPECT_EQ(GetFormatIdFromCode("0.0;"), 30);
  EXPECT_EQ(GetFormatIdFromCode("\"open"), FMT_NONE);
  EXPECT_EQ(GetFormatIdFromCode("yyy"), FMT_NONE);
  EXPECT_EQ(GetFormatIdFromCode("H:MM am/pm"), 18);  // iDate 0: code 18 is string 425
}

TEST_F(FormatTableTest, MatchFormatShape) {
  // The stored code may offer more than the inferred one: "0.00" matches "##", but "0" does not
  // match "#.0". The same holds for thousands separators, AM/PM and a second section, but not for
  // seconds. The lengths of digit groups and of date letters don't count, so "m/d/yy" matches
  // "mm/dd/yyyy", whereas the order of the parts does. An empty code on either side matches
  // nothing.
  struct {
    const char* stored;
    const char* inferred;
    int match;
  } const cases[] = {
      {"#,##0.00", "#,###.##", 1}, {"0%", "#", 0},          {"m/d/yy", "d/m/yyyy", 0},
      {"m/d/yy", "m/d/yy", 1},     {"m/d/yy", "mm/dd/yyyy", 1}, {"0", "##", 1},
      {"0.00", "#.0", 1},          {"0.00", "##", 1},       {"0", "#.0", 0},
      {"0%", "##%", 1},            {"$#,##0", "$##", 1},    {"0.00E+00", "#E-0", 1},
      {"0.00E+00", "#.0E+0", 1},   {"h:mm AM/PM", "h:m", 1}, {"h:mm AM/PM", "h:m AM/PM", 1},
      {"0", "", 0},                {"", "0", 0},            {"#,##0", "#,###,###", 1},
      {"0", "#,###", 0},           {"#,##0;(#,##0)", "##", 1}, {"h:mm:ss", "h:m", 0},
      {"d-mmm-yy", "d mmm", 0},    {"0", "## \"kg\"", 0},
      {"h:mm am/pm", "h:m AM/PM", 1}, {"H:MM", "h:m", 1},     {"MMM D", "mmm d", 1},
      {"mmm d", "MMM D", 1},       {"0 \"KG\"", "# \"kg\"", 1}, {"D-MMM", "m/d", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchFormatShape(c.stored, c.inferred), c.match) << c.stored << " ~ " << c.inferred;
  EXPECT_EQ(FindFormatByShape("#,###.##"), 3);
  // Several percent codes fit this shape; the lowest id wins.
  EXPECT_EQ(FindFormatByShape("##%"), 24);
  EXPECT_EQ(FindFormatByShape("#.0 \"kg\""), FMT_NONE);
  EXPECT_EQ(Add("0.0 \"kg\""), 0);
  EXPECT_EQ(FindFormatByShape("#.0 \"kg\""), 30);  // user codes first; the answer above is not kept
  // The same shape is asked for after a change of client, a deletion and a new date order. An
  // answer remembered across any of these would be wrong, so each change must drop it.
  const BYTE other = RegisterFormatClient(&CALLBACKS);
  ASSERT_EQ(SelectFormatClient(other), 1);
  EXPECT_EQ(FindFormatByShape("#.0 \"kg\""), FMT_NONE);
  ASSERT_EQ(SelectFormatClient(client), 1);
  EXPECT_EQ(FindFormatByShape("#.0 \"kg\""), 30);
  ASSERT_EQ(DeleteUserFormatCode(NodeOf(30)), 1);
  EXPECT_EQ(FindFormatByShape("#.0 \"kg\""), FMT_NONE);
  EXPECT_EQ(FindFormatByShape("d/m/yy"), FMT_NONE);  // US: code 12 is "m/d/yy"
  UseIntl("iDate=1");
  ReloadDateOrderFormats();
  EXPECT_EQ(FindFormatByShape("d/m/yy"), 12);
}

// The exact search finds codes in any letter case, so a typed code can reuse a stored one in
// other capitals; what is typed afterwards must then still find it by its shape.
TEST_F(FormatTableTest, AReusedCodeInOtherCapitalsKeepsItsShape) {
  ASSERT_EQ(Add("MMM D"), 0);
  EXPECT_EQ(GetFormatIdFromCode("mmm d"), 30);
  EXPECT_EQ(FindFormatByShape("mmm d"), 30);
  // Add does not search first: under US settings this text equals built-in 18 apart from case, yet
  // it gets a slot of its own. The shape search then returns 31, as user codes come before
  // built-ins.
  ASSERT_EQ(Add("h:mm am/pm"), 1);
  EXPECT_EQ(FindFormatByShape("h:m AM/PM"), 31);
}

TEST_F(FormatTableTest, RenderingForCallers) {
  EXPECT_EQ(Show(1234.5, 3), "1,234.50");
  EXPECT_EQ(Show(1234.5, FMT_GENERAL), "1234.5");
  EXPECT_EQ(Show(1234.5, 99), "1234.5");  // invalid: General
  EXPECT_EQ(Show(-7, 255), "-7");
  EXPECT_EQ(Show(0, 3), "0.00");
  // Zero through the built-in percentages, as a second spreadsheet program shows it too.
  const char* const zeroPercent[] = {"0%", "0.00%", "0%", "0.00%"};
  for (int id = 24; id <= 27; ++id) EXPECT_EQ(Show(0, id), zeroPercent[id - 24]) << id;
  EXPECT_EQ(Show(0.125, 25), "12.50%");
  // Infinities, NaN and magnitudes below the smallest normal double, about 2.2e-308, are refused.
  const double bad[] = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::quiet_NaN(), 1e-310, -4e-320};
  for (double value : bad) {
    char buffer[24] = "xx";
    WORD length = sizeof buffer;
    // A pointer that is not null but is no run list either: the call must clear it, and must
    // refuse the value before reading attributes through it.
    FontRun* runs = reinterpret_cast<FontRun*>(&length);
    EXPECT_EQ(BXFORMATNUMERICDATA(value, 3, buffer, &length, &runs, 12), 0) << value;
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(runs, nullptr);
  }
  // The largest double has 309 digits; 102 separators and ".00" bring the text to 414 characters.
  EXPECT_EQ(Show(std::numeric_limits<double>::max(), 3), "<fail>");  // more than 256 characters
}

// A caller without a length has a 24-byte buffer: the text and its NUL stay inside it.
TEST_F(FormatTableTest, TheDefaultBufferHoldsTheNul) {
  // Pads 5 with more zeros than a 24-byte buffer can hold, so the text is cut to 23 characters.
  ASSERT_EQ(Add("0000000000000000000000000000"), 0);
  char buffer[32];
  std::memset(buffer, 'z', sizeof buffer);
  EXPECT_EQ(BXFORMATNUMERICDATA(5, 30, buffer, nullptr, nullptr, 12), 1);
  EXPECT_EQ(std::strlen(buffer), 23u);
  EXPECT_EQ(buffer[24], 'z');
  // On entry the length is the capacity including the NUL, on return the characters written
  // without it: "123,456.00" cut to 4 bytes is "123" and 3. Cutting still counts as success.
  WORD length = 4;
  EXPECT_EQ(BXFORMATNUMERICDATA(123456, 3, buffer, &length, nullptr, 12), 1);
  EXPECT_STREQ(buffer, "123");
  EXPECT_EQ(length, 3);
  // Not even the NUL fits into a capacity of 0, so the call fails.
  length = 0;
  EXPECT_EQ(BXFORMATNUMERICDATA(1, 3, buffer, &length, nullptr, 12), 0);
}

TEST_F(FormatTableTest, RunListsComeFromTheCallbacks) {
  ASSERT_EQ(Add("[/c:red]0"), 0);
  char buffer[32];
  WORD length = sizeof buffer;
  FontRun* runs = nullptr;
  ASSERT_EQ(BXFORMATNUMERICDATA(12, 30, buffer, &length, &runs, 12), 1);
  ASSERT_NE(runs, nullptr);
  // The bracket's colour starts with the second run. Red is in the low byte, as in a Windows
  // COLORREF, and the size comes from DEFAULTS.
  EXPECT_EQ(runs[1].attributes.colour, 0x0000FFu);
  EXPECT_EQ(runs[1].attributes.pointSize, 10);
  FontRun start{};
  start.attributes.pointSize = 14;
  // The run argument works both ways: on entry it may point to a run whose attributes replace the
  // defaults, on return it is the new list.
  runs = &start;
  // The previous call stored the text length here, so the capacity must be set again.
  length = sizeof buffer;
  ASSERT_EQ(BXFORMATNUMERICDATA(12, 30, buffer, &length, &runs, 12), 1);
  EXPECT_EQ(runs[0].attributes.pointSize, 14);  // the first run's attributes are the defaults
  runs = &start;
  length = sizeof buffer;
  ASSERT_EQ(BXFORMATNUMERICDATA(12, 3, buffer, &length, &runs, 12), 1);
  // A code without attributes gives no list, and the caller's own pointer is cleared rather than
  // left in place.
  EXPECT_EQ(runs, nullptr);
}

TEST_F(FormatTableTest, ClientsAreSeparate) {
  ASSERT_EQ(Add("0 \"one\""), 0);
  const BYTE other = RegisterFormatClient(&CALLBACKS);
  ASSERT_NE(other, client);
  ASSERT_EQ(SelectFormatClient(other), 1);
  EXPECT_EQ(FindFormatByCode("0 \"one\""), FMT_NONE);
  // Id 30 has no slot in this client, so the value is shown as General.
  EXPECT_EQ(Show(5, 30), "5");
  ASSERT_EQ(SelectFormatClient(client), 1);
  EXPECT_EQ(Show(5, 30), "5 one");
  // Unregistering a client that is not selected leaves the selection alone; unregistering the
  // selected one, below, leaves no current client.
  UnregisterFormatClient(other);
  EXPECT_EQ(SelectFormatClient(other), 0);
  UnregisterFormatClient(client);
  EXPECT_EQ(CurrentFormatClient(), nullptr);
  // Rendering works without a client, with user ids shown as General.
  EXPECT_EQ(Show(5, 30), "5");
  EXPECT_EQ(RegisterFormatClient(&CALLBACKS), 0);  // the freed slot is reused
}

// ---- packing and merging ---------------------------------------------------------------------

struct Packed {
  std::vector<BYTE> bytes;
};

// Copies the block and frees it, since the caller owns the global memory that PackFormatTable
// returns. On failure the result is empty; EXPECT is used because the ASSERT forms need a void
// function.
Packed Pack(BYTE clientIndex) {
  WORD size = 0;
  BYTE* block = PackFormatTable(clientIndex, &size);
  EXPECT_NE(block, nullptr);
  Packed packed;
  if (block == nullptr) return packed;
  packed.bytes.assign(block, block + size);
  const HGLOBAL handle = GlobalHandle(block);
  // The block comes back locked, so it is unlocked before it is freed.
  GlobalUnlock(handle);
  GlobalFree(handle);
  return packed;
}

TEST_F(FormatTableTest, PackingWithoutUserCodes) {
  const Packed packed = Pack(client);
  const std::vector<BYTE>& b = packed.bytes;
  // The layout is a 2-byte size with the low byte first, the built-in count, n, n index bytes, k,
  // k locale records of 21 bytes, then the entries. Here n is 30 and k is 1, so the entries start
  // at 5 + 30 + 21 = 56.
  ASSERT_GE(b.size(), 5u + 30 + 21);
  EXPECT_EQ(b[0] | (b[1] << 8), static_cast<int>(b.size()));
  EXPECT_EQ(b[2], 30);
  EXPECT_EQ(b[3], 30);
  EXPECT_EQ(b[4 + 30], 1);
  int at = 5 + 30 + 21;
  for (int i = 0; i < 30; ++i) {
    // An entry is a locale index, a text length and the text, so the next one starts 2 + length
    // bytes on.
    EXPECT_EQ(b[at], 0);
    at += 2 + b[at + 1];
  }
  EXPECT_EQ(at, static_cast<int>(b.size()));
  std::vector<BYTE> block = b;
  WORD size = static_cast<WORD>(block.size());
  ASSERT_EQ(MergeFormatTable(client, block.data(), &size), 1);
  // The merge has overwritten the block with the translation: byte i is the new id of old id i,
  // and one extra byte follows for General, making n + 1.
  EXPECT_EQ(size, 31);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(block[i], i);
  EXPECT_EQ(block[30], FMT_GENERAL);  // an id equal to n maps to General
  EXPECT_EQ(CurrentFormatClient()->nodeCount, 0);
  EXPECT_EQ(CurrentFormatClient()->mapCount, 0);
}

TEST_F(FormatTableTest, PackAndMergeCompactsUserCodes) {
  ASSERT_EQ(Add("0 \"a\""), 0);
  ASSERT_EQ(Add("0 \"b\""), 1);
  ASSERT_EQ(Add("0 \"c\""), 2);
  ASSERT_EQ(DeleteUserFormatCode(NodeOf(31)), 1);
  // A code made under other settings, as a merge from a German file leaves it.
  UseGerman();
  // The record captures the settings in force, so it is made between the two switches. US must be
  // back before packing, or the German record would count as the current one.
  LocaleRecord german;
  MakeLocaleRecord(&german);
  UseUs();
  {
    const BYTE slot = Add("#,##0.0 $");
    ASSERT_EQ(slot, 3);
    FormatClient* cl = CurrentFormatClient();
    // Taken from the table's own heap because the client owns the array from here on.
    cl->locales = static_cast<LocaleRecord*>(AllocHeapBlock(numberFormats.heap, sizeof(LocaleRecord)));
    cl->locales[0] = german;
    cl->localeCount = 1;
    NodeOf(33)->localeIndex = 0;
  }
  ASSERT_EQ(CheckFormatClient(client), nullptr);
  // The node's own record governs the rendering: "$" becomes "DM" and the separators are German
  // although US settings are in force.
  EXPECT_EQ(Show(1234.5, 33), "1.234,5 DM");
  const Packed packed = Pack(client);
  // 30 built-ins and 4 slots; the deleted slot is packed as well, so that old ids keep their
  // positions.
  EXPECT_EQ(packed.bytes[3], 34);
  EXPECT_EQ(packed.bytes[4 + 34], 2);  // k: the current settings and the German record

  const BYTE fresh = RegisterFormatClient(&CALLBACKS);
  std::vector<BYTE> block = packed.bytes;
  WORD size = static_cast<WORD>(block.size());
  ASSERT_EQ(MergeFormatTable(fresh, block.data(), &size), 1);
  ASSERT_EQ(size, 35);
  EXPECT_EQ(block[30], 30);
  EXPECT_EQ(block[31], FMT_GENERAL);  // the deleted slot
  // Old slots 0, 2 and 3 become 0, 1 and 2, so old id 32 is now 31 and old id 33 is now 32.
  EXPECT_EQ(block[32], 31);
  EXPECT_EQ(block[33], 32);
  EXPECT_EQ(block[34], FMT_GENERAL);
  ASSERT_EQ(SelectFormatClient(fresh), 1);
  EXPECT_EQ(CheckFormatClient(fresh), nullptr);
  EXPECT_EQ(CurrentFormatClient()->mapCount, 3);
  // Codes made under the current settings need no record, so just the German one is stored.
  EXPECT_EQ(CurrentFormatClient()->localeCount, 1);
  EXPECT_EQ(Show(1234.5, 32), "1.234,5 DM");
  EXPECT_EQ(Show(7, 31), "7 c");
  // Merging the same block again finds every code of the current settings.
  block = packed.bytes;
  size = static_cast<WORD>(block.size());
  ASSERT_EQ(MergeFormatTable(fresh, block.data(), &size), 1);
  EXPECT_EQ(block[30], 30);
  EXPECT_EQ(block[32], 31);
  EXPECT_EQ(CheckFormatClient(fresh), nullptr);
}

TEST_F(FormatTableTest, MergeUnderAnotherCurrencyTranslatesTheCurrencyBuiltins) {
  const Packed packed = Pack(client);  // US: "$"
  UseIntl("sCurrency=EUR\niCurrency=3\niNegCurr=8");
  std::vector<BYTE> block = packed.bytes;
  WORD size = static_cast<WORD>(block.size());
  ASSERT_EQ(MergeFormatTable(client, block.data(), &size), 1);
  for (int i = 0; i < 30; ++i) {
    if (i >= 8 && i <= 11) {
      EXPECT_GE(block[i], 30) << i;  // "$#,##0;($#,##0)" is no expansion here: a user code
    } else {
      EXPECT_EQ(block[i], i);
    }
  }
  // The four translated codes share a single record of the US settings.
  EXPECT_EQ(CurrentFormatClient()->nodeCount, 4);
  EXPECT_EQ(CurrentFormatClient()->localeCount, 1);
  // The code keeps its "$" and parentheses although the current settings say EUR and a minus sign.
  EXPECT_EQ(Show(-5, block[8]), "($5)");
  EXPECT_EQ(CheckFormatClient(client), nullptr);
}

TEST_F(FormatTableTest, MergeWithTheSameCurrencyKeepsBuiltins) {
  const Packed packed = Pack(client);
  UseIntl("sThousand=.\nsDecimal=,");  // another record, the same "$"
  std::vector<BYTE> block = packed.bytes;
  WORD size = static_cast<WORD>(block.size());
  ASSERT_EQ(MergeFormatTable(client, block.data(), &size), 1);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(block[i], i);
}

// A block is refused whole when any count or length inside it does not fit its size.
TEST_F(FormatTableTest, MalformedBlocksAreRefused) {
  // One user code makes n 31 and gives a refused merge something it could have left behind.
  ASSERT_EQ(Add("0 \"a\""), 0);
  const Packed packed = Pack(client);
  const BYTE fresh = RegisterFormatClient(&CALLBACKS);
  for (std::size_t cut = 0; cut < packed.bytes.size(); ++cut) {
    std::vector<BYTE> block(packed.bytes.begin(), packed.bytes.begin() + static_cast<long>(cut));
    // The bytes are padded back to full length, so the passed size alone tells the merge where the
    // block ends.
    block.resize(packed.bytes.size());
    WORD size = static_cast<WORD>(cut);
    ASSERT_EQ(MergeFormatTable(fresh, block.data(), &size), 0) << cut;
  }
  // Each case starts from a fresh copy with one byte changed, so a refusal can be due to that byte
  // alone.
  const auto refuse = [&](const char* what, auto change) {
    std::vector<BYTE> block = packed.bytes;
    change(block);
    WORD size = static_cast<WORD>(block.size());
    EXPECT_EQ(MergeFormatTable(fresh, block.data(), &size), 0) << what;
  };
  const int n = packed.bytes[3];
  refuse("n beyond the block", [](std::vector<BYTE>& b) { b[3] = 250; });
  refuse("n below 30", [](std::vector<BYTE>& b) { b[3] = 10; });
  refuse("k beyond the block", [n](std::vector<BYTE>& b) { b[4 + n] = 200; });
  refuse("k zero", [n](std::vector<BYTE>& b) { b[4 + n] = 0; });
  refuse("built-in count", [](std::vector<BYTE>& b) { b[2] = 31; });
  // The index byte of a built-in must equal its id; here id 5 claims to be 6.
  refuse("built-in index", [](std::vector<BYTE>& b) { b[4 + 5] = 6; });
  // With a single record, 0 is the one valid locale index.
  refuse("entry locale", [n](std::vector<BYTE>& b) { b[5 + n + 21] = 1; });
  refuse("entry length", [n](std::vector<BYTE>& b) {
    int at = 5 + n + 21;
    // Steps over the first n - 1 entries to the last one, whose length of 200 then runs past the
    // end of the block.
    for (int i = 0; i < n - 1; ++i) at += 2 + b[at + 1];
    b[at + 1] = 200;
  });
  WORD size = 100;
  EXPECT_EQ(MergeFormatTable(fresh, nullptr, &size), 0);
  EXPECT_EQ(MergeFormatTable(77, std::vector<BYTE>(packed.bytes).data(), &size), 0);
  // A refusal must come before anything is added: after all these attempts the client has neither
  // codes nor slots.
  ASSERT_EQ(SelectFormatClient(fresh), 1);
  EXPECT_EQ(CurrentFormatClient()->nodeCount, 0);
  EXPECT_EQ(CurrentFormatClient()->mapCount, 0);
}

}  // namespace
