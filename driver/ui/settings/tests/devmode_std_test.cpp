/*
 * Checks how printer settings structures are defaulted, accepted from outside, converted between
 * layouts and read field by field, and how paper sizes are looked up. Most tests start from a
 * default devmode, damage or change one thing, pass it through one entry point and compare the
 * result with literal values. Defaults depend on the machine's "Locale" setting, which the tests
 * share, so a test that changes it sets "0409" again at its end. The paper test also goes through
 * the settings file to prove that a saved custom size is found. The last test feeds altered
 * headers into the same entry points and checks the bounds.
 */
#include "devmode_std.h"

#include <gtest/gtest.h>
#include <plat/machine.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "paper_table.h"
#include "settings_store.h"
#include "ui_test_util.h"

namespace {

// Uses EXPECT because the ASSERT macros cannot be used in a function that returns a value. The
// paper in the result follows the "Locale" in force at the time of the call.
std::unique_ptr<DriverDevmode> Defaults() {
  auto dm = std::make_unique<DriverDevmode>();
  EXPECT_TRUE(InitDefaultDevmode(dm.get(), u"VX ZX5531B7"));
  return dm;
}

// A foreign standard devmode that passes the acceptance tests.
DEVMODEW Foreign() {
  DEVMODEW s;
  // Zeroing leaves dmDriverExtra at 0, so the devmode claims no private part. It also leaves most
  // settings 0 although dmFields may announce them; tests that need valid values fill them in.
  memset(&s, 0, sizeof(s));
  lstrcpyW(s.dmDeviceName, u"App");
  s.dmSpecVersion = 0x401;
  s.dmSize = 220;
  s.dmFields = kDefaultDevmodeFields;
  return s;
}

TEST(DevmodeStd, DefaultsFollowTheCountry) {
  struct Case {
    const char* locale;
    SHORT paper, width, length;
    const char16_t* form;
  };
  // Sizes are in tenths of a millimetre: 2159 by 2794 is 8.5 by 11 inches. Mexico and Brazil
  // expect Letter although their country codes have two digits, while Portugal expects A4; an
  // unreadable locale falls to Letter.
  const Case cases[] = {{"0409", 1, 2159, 2794, u"Letter"}, {"1009", 1, 2159, 2794, u"Letter"},
                        {"0407", 9, 2100, 2970, u"A4"},     {"080A", 1, 2159, 2794, u"Letter"},  // Mexico, 52
                        {"0416", 1, 2159, 2794, u"Letter"},  // Brazil, 55
                        {"0816", 9, 2100, 2970, u"A4"},      // Portugal, 351
                        {"0000", 1, 2159, 2794, u"Letter"}};  // unreadable
  for (const Case& c : cases) {
    plat::SetMachineSetting("Locale", c.locale);
    DEVMODEW dm;
    ASSERT_EQ(InitStandardDevmode(&dm, u"A driver name of forty characters, long!"), kDevmodeOk);
    EXPECT_EQ(dm.dmPaperSize, c.paper) << c.locale;
    EXPECT_EQ(dm.dmPaperWidth, c.width) << c.locale;
    EXPECT_EQ(dm.dmPaperLength, c.length) << c.locale;
    EXPECT_EQ(std::u16string(dm.dmFormName), c.form) << c.locale;
    // The device name field holds 32 characters with its NUL, so the 40-character name must come
    // back cut to 31 and terminated.
    EXPECT_EQ(std::u16string(dm.dmDeviceName), u"A driver name of forty characte");
  }
  plat::SetMachineSetting("Locale", "0409");
  DEVMODEW dm;
  // A null device name is accepted; only a null devmode fails, as the last call of this test
  // shows.
  InitStandardDevmode(&dm, nullptr);
  EXPECT_EQ(dm.dmSpecVersion, 0x401);
  EXPECT_EQ(dm.dmDriverVersion, 0x600);
  EXPECT_EQ(dm.dmSize, 220);
  EXPECT_EQ(dm.dmDriverExtra, 4848);
  EXPECT_EQ(dm.dmFields, 0xBF1Fu);
  EXPECT_EQ(dm.dmDefaultSource, 7);
  EXPECT_EQ(dm.dmPrintQuality, 600);
  EXPECT_EQ(dm.dmYResolution, 600);
  EXPECT_EQ(dm.dmMediaType, 1u);
  EXPECT_EQ(dm.dmTTOption, 1);
  EXPECT_EQ(InitStandardDevmode(nullptr, nullptr), (HRESULT)0x80004005);
  // Ties the literal sizes above to the real structure. The sum, 5068, is the full size that the
  // conversion and copy tests count on.
  static_assert(sizeof(DriverDevmode) == 220 + 4848);
}

TEST(DevmodeStd, SpecVersionBySize) {
  DEVMODEW dm = Foreign();
  // Sizes 192 and 216 stand for older versions. The other three expect 0x401, even 156 and 224,
  // which AcceptDevmode refuses as sizes.
  const std::pair<WORD, WORD> cases[] = {{192, 0x320}, {216, 0x400}, {224, 0x401}, {220, 0x401}, {156, 0x401}};
  for (auto [size, version] : cases) {
    dm.dmSize = size;
    EXPECT_EQ(SpecVersionForSize(&dm), version) << size;
  }
  EXPECT_EQ(SpecVersionForSize(nullptr), 0);
}

TEST(DevmodeStd, MergeTakesOnlyValidSettings) {
  // With this locale the default paper is A4 (code 9, 2100 wide), so a refused paper shows up as 9
  // in the cases below.
  plat::SetMachineSetting("Locale", "0407");
  struct Case {
    const char* what;
    // Plain function pointers: the lambdas capture nothing, so all they work on comes in through
    // their arguments.
    void (*set)(DEVMODEW&);
    void (*check)(const DriverDevmode&, const DEVMODEW&);
  };
  // A bad value is dropped on its own, and the rest of the devmode is still accepted. Media type
  // is taken even without its field bit, unless it is 0. Scale and print quality go through with
  // no range check.
  const Case cases[] = {
      {"copies 0 ignored", [](DEVMODEW& s) { s.dmCopies = 0; },
       [](const DriverDevmode& t, const DEVMODEW&) { EXPECT_EQ(t.dmPublic.dmCopies, 1); }},
      {"copies 1000 ignored", [](DEVMODEW& s) { s.dmCopies = 1000; },
       [](const DriverDevmode& t, const DEVMODEW&) { EXPECT_EQ(t.dmPublic.dmCopies, 1); }},
      {"copies 999 taken", [](DEVMODEW& s) { s.dmCopies = 999; },
       [](const DriverDevmode& t, const DEVMODEW&) { EXPECT_EQ(t.dmPublic.dmCopies, 999); }},
      {"1200 dpi gives 600", [](DEVMODEW& s) { s.dmYResolution = 1200; },
       [](const DriverDevmode& t, const DEVMODEW& s) {
         EXPECT_EQ(t.dmPublic.dmYResolution, 600);
         // The source must come out unchanged: the correction to 600 belongs in the target alone.
         EXPECT_EQ(s.dmYResolution, 1200);
       }},
      {"duplex 4 ignored", [](DEVMODEW& s) { s.dmDuplex = 4; },
       [](const DriverDevmode& t, const DEVMODEW&) { EXPECT_EQ(t.dmPublic.dmDuplex, 1); }},
      {"duplex 3 taken", [](DEVMODEW& s) { s.dmDuplex = 3; },
       [](const DriverDevmode& t, const DEVMODEW&) { EXPECT_EQ(t.dmPublic.dmDuplex, 3); }},
      {"duplex 5 without private part ignored", [](DEVMODEW& s) { s.dmDuplex = 5; },
       [](const DriverDevmode& t, const DEVMODEW&) { EXPECT_EQ(t.dmPublic.dmDuplex, 1); }},
      {"paper in table", [](DEVMODEW& s) { s.dmPaperSize = 5; },
       [](const DriverDevmode& t, const DEVMODEW&) {
         EXPECT_EQ(t.dmPublic.dmPaperSize, 5);
         // The source leaves width and length at 0, so 2159 by 3556 can only have come from the
         // paper table.
         EXPECT_EQ(t.dmPublic.dmPaperWidth, 2159);
         EXPECT_EQ(t.dmPublic.dmPaperLength, 3556);
       }},
      {"paper 256 in range", [](DEVMODEW& s) { s.dmPaperSize = 256, s.dmPaperWidth = 2000, s.dmPaperLength = 3000; },
       [](const DriverDevmode& t, const DEVMODEW&) {
         EXPECT_EQ(t.dmPublic.dmPaperSize, 256);
         EXPECT_EQ(t.dmPublic.dmPaperWidth, 2000);
       }},
      {"paper 256 too wide", [](DEVMODEW& s) { s.dmPaperSize = 256, s.dmPaperWidth = 2200, s.dmPaperLength = 3000; },
       [](const DriverDevmode& t, const DEVMODEW&) {
         // One dimension out of range refuses the paper as a whole: code and width both stay at
         // the A4 default, with no clamping to a limit.
         EXPECT_EQ(t.dmPublic.dmPaperSize, 9);
         EXPECT_EQ(t.dmPublic.dmPaperWidth, 2100);
       }},
      {"paper 0", [](DEVMODEW& s) { s.dmPaperSize = 0, s.dmPaperWidth = 2000, s.dmPaperLength = 3000; },
       [](const DriverDevmode& t, const DEVMODEW&) { EXPECT_EQ(t.dmPublic.dmPaperSize, 9); }},
      {"colour is always monochrome", [](DEVMODEW& s) { s.dmColor = 2; },
       [](const DriverDevmode& t, const DEVMODEW&) { EXPECT_EQ(t.dmPublic.dmColor, 1); }},
      {"orientation 3 ignored", [](DEVMODEW& s) { s.dmOrientation = 3; },
       [](const DriverDevmode& t, const DEVMODEW&) { EXPECT_EQ(t.dmPublic.dmOrientation, 1); }},
      {"media type without its field bit", [](DEVMODEW& s) { s.dmFields = DM_COPIES, s.dmMediaType = 7; },
       [](const DriverDevmode& t, const DEVMODEW&) { EXPECT_EQ(t.dmPublic.dmMediaType, 7u); }},
      {"default source 0 ignored", [](DEVMODEW& s) { s.dmDefaultSource = 0; },
       [](const DriverDevmode& t, const DEVMODEW&) { EXPECT_EQ(t.dmPublic.dmDefaultSource, 7); }},
      {"default source 4 taken", [](DEVMODEW& s) { s.dmDefaultSource = 4; },
       [](const DriverDevmode& t, const DEVMODEW&) { EXPECT_EQ(t.dmPublic.dmDefaultSource, 4); }},
      {"collate 2 and -1 ignored, 1 taken",
       [](DEVMODEW& s) { s.dmCollate = 2; },
       [](const DriverDevmode& t, const DEVMODEW& s) {
         EXPECT_EQ(t.dmPublic.dmCollate, 0);
         // The remaining two values need calls of their own. The same target serves both: -1 must
         // leave it at 0, so the 1 seen afterwards comes from the last call.
         auto again = Defaults();
         DEVMODEW other = s;
         other.dmCollate = -1;
         EXPECT_TRUE(AcceptDevmode(again.get(), &other));
         EXPECT_EQ(again->dmPublic.dmCollate, 0);
         other.dmCollate = 1;
         EXPECT_TRUE(AcceptDevmode(again.get(), &other));
         EXPECT_EQ(again->dmPublic.dmCollate, 1);
       }},
      {"scale taken unchanged, even outside the page's range", [](DEVMODEW& s) { s.dmScale = 1000; },
       [](const DriverDevmode& t, const DEVMODEW&) { EXPECT_EQ(t.dmPublic.dmScale, 1000); }},
      {"print quality taken unchanged", [](DEVMODEW& s) { s.dmPrintQuality = -3; },
       [](const DriverDevmode& t, const DEVMODEW&) { EXPECT_EQ(t.dmPublic.dmPrintQuality, -3); }},
      {"media type 0 ignored", [](DEVMODEW& s) { s.dmMediaType = 0; },
       [](const DriverDevmode& t, const DEVMODEW&) { EXPECT_EQ(t.dmPublic.dmMediaType, 1u); }},
      {"fields not in both are left", [](DEVMODEW& s) { s.dmFields = DM_COPIES, s.dmCopies = 5, s.dmScale = 50; },
       [](const DriverDevmode& t, const DEVMODEW&) {
         // Only the copies bit is set in the source, so its scale of 50 is passed over and the
         // default 100 stays.
         EXPECT_EQ(t.dmPublic.dmCopies, 5);
         EXPECT_EQ(t.dmPublic.dmScale, 100);
       }},
  };
  for (const Case& c : cases) {
    auto t = Defaults();
    DEVMODEW s = Foreign();
    // Gives the checked settings valid values, so that the one change made by `set` is what the
    // case tests.
    s.dmCopies = 1, s.dmDuplex = 1, s.dmOrientation = 1, s.dmPaperSize = 9, s.dmYResolution = 600, s.dmScale = 100;
    c.set(s);
    EXPECT_TRUE(AcceptDevmode(t.get(), &s)) << c.what;
    // The checks run inside lambdas that do not know the case, so the trace puts its name into
    // their failure messages.
    SCOPED_TRACE(c.what);
    c.check(*t, s);
  }
  plat::SetMachineSetting("Locale", "0409");
}

TEST(DevmodeStd, AcceptanceRefusesForeignShapes) {
  auto t = Defaults();
  DEVMODEW s = Foreign();
  // A marker: the target's copies must still be 1 at the end, which proves that none of the
  // refused calls merged anything.
  s.dmCopies = 9;
  for (WORD size : {156, 224}) {
    s.dmSize = size;
    EXPECT_FALSE(AcceptDevmode(t.get(), &s)) << size;
  }
  s.dmSize = 220;
  s.dmFields = 0;
  EXPECT_FALSE(AcceptDevmode(t.get(), &s));
  // The fields are made valid again first, so the empty device name is the one reason left for the
  // refusal. The direct call below shows that the merge tests the name itself.
  s.dmFields = DM_COPIES;
  s.dmDeviceName[0] = 0;
  EXPECT_FALSE(AcceptDevmode(t.get(), &s));
  EXPECT_FALSE(MergeStandardFields(t.get(), &s));
  EXPECT_EQ(t->dmPublic.dmCopies, 1);
  // No devmode at all counts as success: there is nothing to merge.
  EXPECT_TRUE(AcceptDevmode(t.get(), nullptr));
}

TEST(DevmodeStd, PrivatePartTakenOnlyWhenSound) {
  auto source = Defaults();
  source->dmPublic.dmDuplex = 5;
  source->dmPrivate.Duplex = 5;
  source->dmPrivate.MultipleUp = 4;
  source->dmPrivate.FavoriteIndex = 40;  // validated on the way in
  {
    auto t = Defaults();
    // The pointer is to the public part, but the private part lies right behind it in the same
    // object, where dmSize and dmDriverExtra say it is.
    ASSERT_TRUE(AcceptDevmode(t.get(), &source->dmPublic));
    EXPECT_EQ(t->dmPublic.dmDuplex, 5);
    EXPECT_EQ(t->dmPrivate.Duplex, 5);
    EXPECT_EQ(t->dmPrivate.MultipleUp, 4);
    // The index 40 set above is out of range and comes back as 26, so the private part was
    // validated and not just copied.
    EXPECT_EQ(t->dmPrivate.FavoriteIndex, 26);
  }
  // Spoils the signature. The devmode is still accepted, but its private part is treated as
  // absent.
  memcpy(&source->dmPrivate.signature, "PRIX", 4);
  {
    auto t = Defaults();
    ASSERT_TRUE(AcceptDevmode(t.get(), &source->dmPublic));
    EXPECT_EQ(t->dmPublic.dmDuplex, 1);  // no private part: duplex 5 has nothing to go with
    EXPECT_EQ(t->dmPrivate.MultipleUp, 1);
    EXPECT_EQ(t->dmPublic.dmSize, 220);
    EXPECT_EQ(t->dmPublic.dmDriverExtra, 4848);
  }
}

TEST(DevmodeStd, ConvertKeepsTheTargetHeaderAndItsCapacity) {
  auto context = Defaults();
  context->dmPublic.dmCopies = 4;
  context->dmPrivate.MultipleUp = 2;
  // Into an older, smaller devmode: the target's header stays, private bytes are zeroed.
  std::vector<BYTE> small(156 + 16, 0xEE);
  auto* out = reinterpret_cast<DEVMODEW*>(small.data());
  out->dmSpecVersion = 0x320;
  out->dmDriverVersion = 0x100;
  out->dmSize = 156;
  out->dmDriverExtra = 16;
  // The result is 156, not 172: the 16 private bytes were zeroed, not converted, and are not
  // counted.
  EXPECT_EQ(ConvertDevmode(out, (DWORD)small.size(), &context->dmPublic), 156u);
  EXPECT_EQ(out->dmSize, 156);
  EXPECT_EQ(out->dmDriverVersion, 0x100);
  EXPECT_EQ(out->dmCopies, 4);
  for (int i = 156; i < 172; ++i) EXPECT_EQ(small[i], 0);
  // A header that asks for more than the buffer holds writes nothing.
  std::vector<BYTE> tight(200, 0xEE);
  // The first 72 bytes bring along the header with its 16 extra bytes. With dmSize raised to 220
  // the target asks for 236 bytes, more than the 200 given.
  memcpy(tight.data(), small.data(), 72);
  reinterpret_cast<DEVMODEW*>(tight.data())->dmSize = 220;
  EXPECT_EQ(ConvertDevmode(reinterpret_cast<DEVMODEW*>(tight.data()), 200, &context->dmPublic), 0u);
  EXPECT_EQ(tight[100], 0xEE);
  // A blank target takes the source's header.
  auto blank = std::make_unique<DriverDevmode>();
  memset(blank.get(), 0, sizeof(*blank));
  blank->dmPublic.dmSpecVersion = 0x401;
  // Size and extra are both 0 here, so the source's layout is used and the count covers both
  // parts: 220 + 4848 = 5068.
  EXPECT_EQ(ConvertDevmode(&blank->dmPublic, sizeof(DriverDevmode), &context->dmPublic), 5068u);
  EXPECT_EQ(blank->dmPrivate.MultipleUp, 2);
  // Versions that imply nothing refuse.
  DEVMODEW zero;
  memset(&zero, 0, sizeof(zero));
  EXPECT_EQ(ConvertDevmode(&zero, sizeof(zero), &context->dmPublic), 0u);
}

// A kept size that ends inside the header (72 bytes) is refused, the target
// left as it was: the private bytes would land on the header.
TEST(DevmodeStd, SizesInsideTheHeaderAreRefused) {
  auto context = Defaults();
  // The values cover no size at all, sizes inside the device name, and 71, the last one below the
  // 72-byte header.
  for (WORD size : {0, 1, 40, 71}) {
    SCOPED_TRACE(size);
    auto target = std::make_unique<DriverDevmode>();
    memset(target.get(), 0xEE, sizeof(*target));
    target->dmPublic.dmSpecVersion = 0x401;
    target->dmPublic.dmDriverVersion = 0x100;
    target->dmPublic.dmSize = size;
    target->dmPublic.dmDriverExtra = kPrivateDevmodeSize;
    // A snapshot taken after the header is set up, so the comparison below covers all bytes, the
    // header included.
    const auto before = std::make_unique<DriverDevmode>(*target);
    EXPECT_EQ(ConvertDevmode(&target->dmPublic, sizeof(DriverDevmode), &context->dmPublic), 0u);
    EXPECT_EQ(memcmp(target.get(), before.get(), sizeof(DriverDevmode)), 0);

    // The same bad size reached by the other way in: here it stands in the caller's layout that
    // CopyDevmodeOut is asked to follow.
    DEVMODEW input = context->dmPublic;
    input.dmSize = size;
    auto out = std::make_unique<DriverDevmode>();
    memset(out.get(), 0xEE, sizeof(*out));
    EXPECT_FALSE(CopyDevmodeOut(context.get(), &input, &out->dmPublic, sizeof(DriverDevmode)));
  }
}

TEST(DevmodeStd, CopyOutTakesTheSmallerLayout) {
  auto context = Defaults();
  context->dmPublic.dmCopies = 6;
  auto out = std::make_unique<DriverDevmode>();
  // Without an input layout the context is copied byte for byte. That needs all 5068 bytes, so one
  // byte less is refused below.
  EXPECT_TRUE(CopyDevmodeOut(context.get(), nullptr, &out->dmPublic, sizeof(DriverDevmode)));
  EXPECT_EQ(memcmp(out.get(), context.get(), sizeof(DriverDevmode)), 0);
  EXPECT_FALSE(CopyDevmodeOut(context.get(), nullptr, &out->dmPublic, 5067));

  DEVMODEW input = Foreign();
  input.dmDriverVersion = 0x100;
  input.dmDriverExtra = 0;
  DEVMODEW plain;
  memset(&plain, 0xEE, sizeof(plain));
  // The input has no private bytes, so the public part alone is written and a bare DEVMODEW is
  // room enough. The version is the input's, the copies are the context's.
  ASSERT_TRUE(CopyDevmodeOut(context.get(), &input, &plain, sizeof(plain)));
  EXPECT_EQ(plain.dmDriverExtra, 0);
  EXPECT_EQ(plain.dmDriverVersion, 0x100);
  EXPECT_EQ(plain.dmCopies, 6);
  // The caller's layout needs more room than the buffer has: nothing is written.
  std::vector<BYTE> tiny(100, 0xEE);
  EXPECT_FALSE(CopyDevmodeOut(context.get(), &context->dmPublic, reinterpret_cast<DEVMODEW*>(tiny.data()), 100));
  for (BYTE b : tiny) ASSERT_EQ(b, 0xEE);
}

TEST(DevmodeStd, SingleFieldReadsResetWhatIsOutOfRange) {
  auto dm = Defaults();
  UiContext ui;
  // The context holds a plain pointer, so `dm` must outlive its use here.
  ui.devmode = dm.get();
  BuildPrivateFieldTable(&ui);
  struct Case {
    DWORD code;
    void (*set)(DriverDevmode&);
    INT32 expect;
    INT32 (*stored)(const DriverDevmode&);
  };
  // The cases share one devmode and run in order. Not all odd values are reset: orientation 0 and
  // duplex 5 are returned as stored, while orientation 3 and duplex 6 become 1.
  const Case cases[] = {
      {DM_ORIENTATION, [](DriverDevmode& d) { d.dmPublic.dmOrientation = 3; }, 1,
       [](const DriverDevmode& d) { return (INT32)d.dmPublic.dmOrientation; }},
      {DM_ORIENTATION, [](DriverDevmode& d) { d.dmPublic.dmOrientation = 0; }, 0,
       [](const DriverDevmode& d) { return (INT32)d.dmPublic.dmOrientation; }},
      {DM_COPIES, [](DriverDevmode& d) { d.dmPublic.dmCopies = 0; }, 1,
       [](const DriverDevmode& d) { return (INT32)d.dmPublic.dmCopies; }},
      {DM_DUPLEX, [](DriverDevmode& d) { d.dmPublic.dmDuplex = 5; }, 5,
       [](const DriverDevmode& d) { return (INT32)d.dmPublic.dmDuplex; }},
      {DM_DUPLEX, [](DriverDevmode& d) { d.dmPublic.dmDuplex = 6; }, 1,
       [](const DriverDevmode& d) { return (INT32)d.dmPublic.dmDuplex; }},
      {DM_COLLATE, [](DriverDevmode& d) { d.dmPublic.dmCollate = -2; }, 0,
       [](const DriverDevmode& d) { return (INT32)d.dmPublic.dmCollate; }},
      {DM_SCALE, [](DriverDevmode& d) { d.dmPublic.dmScale = 50; }, 100,
       [](const DriverDevmode& d) { return (INT32)d.dmPublic.dmScale; }},
      {DM_MEDIATYPE, [](DriverDevmode& d) { d.dmPublic.dmMediaType = 290; }, 1,
       [](const DriverDevmode& d) { return (INT32)d.dmPublic.dmMediaType; }},
      {kStandardFieldReverseOrder, [](DriverDevmode& d) { d.dmPrivate.ReverseOrder = -1; }, 0,
       [](const DriverDevmode& d) { return (INT32)d.dmPrivate.ReverseOrder; }},
  };
  for (const Case& c : cases) {
    c.set(*dm);
    // A value no case expects, so a read that writes nothing is noticed.
    INT32 v = -99;
    EXPECT_EQ(GetStandardField(&ui, c.code, &v), 0);
    EXPECT_EQ(v, c.expect) << std::hex << c.code;
    // For scale the test looks at the value handed back only; for the other codes the devmode
    // itself must hold the corrected value too.
    if (c.code != DM_SCALE) {
      EXPECT_EQ(c.stored(*dm), c.expect) << std::hex << c.code;
    }
  }
  INT32 untouched = -99;
  // A code the function does not serve also returns 0 and leaves the output alone, so the return
  // value does not tell a caller whether a value was written.
  EXPECT_EQ(GetStandardField(&ui, DM_PRINTQUALITY, &untouched), 0);
  EXPECT_EQ(untouched, -99);
}

TEST(PaperTable, RowsShortListAndCustomSizes) {
  EXPECT_EQ(PaperTable()[26].code, 279);
  EXPECT_EQ(PaperTable()[26].nameListCode, 73);
  const SHORT order[] = {9, 13, 11, 28, 37, 20, 27, 1, 5, 14, 7};
  for (int i = 0; i < kShortPaperListRows; ++i) EXPECT_EQ(ShortPaperList()[i].code, order[i]);
  // All -1, so that a lookup that finds nothing can be seen to have left the structure alone.
  PaperDimensions d{-1, -1, {-1, -1, -1, -1}};
  GetPaperDimensions(nullptr, 256, &d, false);
  EXPECT_EQ(d.width, -1);  // unknown code: untouched
  // The last argument limits the search to the short list. Code 43 is missing there but is found
  // in the full table two lines on.
  GetPaperDimensions(nullptr, 43, &d, true);
  EXPECT_EQ(d.width, -1);  // not in the short list
  GetPaperDimensions(nullptr, 43, &d, false);
  EXPECT_EQ(d.width, 2362);
  EXPECT_EQ(d.length, 3496);
  EXPECT_EQ(d.margins[3], 95);

  // Must come before the save: a store returns 0 when its list is not in the file yet.
  ASSERT_EQ(CheckSettingsFile(), 1);
  CustomPaperStore papers;
  CustomPaperEntry e;
  memset(&e, 0, sizeof(e));
  e.Width = 3000, e.Length = 4000, e.PaperCode = 290;
  // The size of 0 is fine because this store uses the size of CustomPaperEntry whatever is passed.
  ASSERT_EQ(papers.Save(u"Card", &e, 0), 1);
  auto priv = std::make_unique<PrivateDevmode>();
  GetPaperDimensions(priv.get(), 290, &d, false);
  EXPECT_EQ(d.width, 3000);
  EXPECT_EQ(d.length, 4000);
  GetPaperDimensions(nullptr, 290, &d, false);  // without a private part: the default size
  EXPECT_EQ(d.width, 4960);
  // No size is saved under 291, so the default size is given here too, even with a private part.
  GetPaperDimensions(priv.get(), 291, &d, false);
  EXPECT_EQ(d.length, 7015);
  EXPECT_EQ(d.margins[0], 95);
  // At 600 dpi, 5100 pixels are 8.5 inches, which is 2159 tenths of a millimetre.
  EXPECT_EQ(PixelsToTenthMillimetres(5100), 2159);
}

// Bounded mutation fuzzing of the conversion: devmodes with arbitrary
// headers are converted and accepted; nothing is read or written outside
// the buffers (the sanitizers watch), and a result never exceeds the room.
TEST(DevmodeFuzz, ConversionStaysInsideItsBuffers) {
  auto context = Defaults();
  // The seed is fixed, so a failing iteration can be run again.
  TestRandom rnd(11);
  for (int iter = 0; iter < 3000; ++iter) {
    auto src = Defaults();
    BYTE* bytes = reinterpret_cast<BYTE*>(src.get());
    // The range covers the 220 public bytes and the first 8 of the private part, so damage falls
    // on the header and settings and on the start of the private data.
    for (int e = 0; e < 8; ++e) bytes[rnd.Below(228)] = (BYTE)rnd.Next();
    if (rnd.Below(4) == 0) memset(bytes + 220, (int)rnd.Below(256), 4);
    // The source claims what its buffer holds.
    if ((DWORD)src->dmPublic.dmSize + src->dmPublic.dmDriverExtra > sizeof(DriverDevmode)) {
      // AcceptDevmode is given no buffer size and has to go by the header. A header claiming more
      // than the object holds would make the test itself cause reads past its end.
      src->dmPublic.dmDriverExtra = 0;
      if (src->dmPublic.dmSize > sizeof(DriverDevmode)) src->dmPublic.dmSize = 220;
    }
    auto target = Defaults();
    // The result is ignored since either answer is allowed; what counts is that the target keeps
    // its own size and signature.
    AcceptDevmode(target.get(), &src->dmPublic);
    EXPECT_EQ(target->dmPublic.dmSize, 220);
    EXPECT_EQ(target->dmPrivate.signature, kPrivateSignature);

    DWORD capacity = rnd.Below(sizeof(DriverDevmode) + 1);
    // At least one byte, so data() is a usable pointer even when the capacity is 0.
    std::vector<BYTE> out(capacity ? capacity : 1);
    // Puts the altered header into the output buffer, where ConvertDevmode reads the target's
    // layout from.
    memcpy(out.data(), src.get(), capacity < 220 ? capacity : 220);
    // Below 72 bytes the buffer does not hold a whole header, so there is no layout to read.
    if (capacity >= 72) {
      DWORD n = ConvertDevmode(reinterpret_cast<DEVMODEW*>(out.data()), capacity, &context->dmPublic);
      EXPECT_LE(n, capacity);
      CopyDevmodeOut(context.get(), &src->dmPublic, reinterpret_cast<DEVMODEW*>(out.data()), capacity);
    }
  }
}

}  // namespace
