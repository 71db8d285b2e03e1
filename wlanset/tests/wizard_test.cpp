// The wizard frame, its text table and the route choice pages, driven as a
// user drives them.
#include <gtest/gtest.h>
#include <plat/gditest.h>
#include <plat/process.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "layout_check.h"
#include "painted_pixels.h"
#include "run_output.h"
#include "ui_text.h"
#include "ui_text_table.h"
#include "wizard_fixture.h"

namespace {

using wltest::WizardTest;

// A bitmap resource's pixels as 0x00RRGGBB, rows from the top.
plat::gdi::WindowPixels BitmapPixels(HMODULE module, UINT id) {
  return plat::uitest::BitmapResourcePixels(module, MAKEINTRESOURCEW(id));
}

// The share of a picture's pixels found in the painted window at the
// picture's place: its top-left corner at the client's logical origin,
// which a mirrored window has at its right edge; drawn unmirrored.
double PictureInPlace(HWND window, const plat::gdi::WindowPixels& picture, bool mirrored) {
  plat::gdi::WindowPixels painted;
  if (!plat::gdi::ReadWindowPixels(window, &painted) || picture.rgb.empty()) return 0;
  RECT w, client;
  GetWindowRect(window, &w);
  GetClientRect(window, &client);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  int left = (mirrored ? origin.x - client.right : origin.x) - w.left, top = origin.y - w.top;
  int shift = mirrored ? client.right - picture.width : 0;
  // White is what an unpainted window holds: only the picture's other pixels count.
  long same = 0, coloured = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      if (picture.At(x, y) == 0xFFFFFF) continue;
      ++coloured;
      int px = left + shift + x, py = top + y;
      same += px >= 0 && px < painted.width && py < painted.height && painted.At(px, py) == picture.At(x, y);
    }
  return coloured ? static_cast<double>(same) / static_cast<double>(coloured) : 0;
}

// Dark pixels (text) inside a control's rectangle as its window was painted.
int InkIn(HWND window, HWND control) {
  return plat::uitest::CountPixelsIn(window, control, [](unsigned p) { return plat::uitest::IsDark(p); });
}

TEST(UiTexts, SixteenBlocksOfSeventyTwoWithTheSharedTextsAlike) {
  for (int block = 0; block < kUiTextBlocks; ++block) {
    SCOPED_TRACE(block);
    for (int n = 0; n < kUiTextCount; ++n) {
      std::u16string text = UiTextInBlock(block, n);
      EXPECT_FALSE(text.empty()) << n;
      EXPECT_LT(text.size(), kUiTextSlot) << n;
    }
    for (int same : {7, 33, 34, 63, 64, 65, 66}) EXPECT_EQ(UiTextInBlock(block, same), UiTextInBlock(2, same)) << same;
  }
  EXPECT_EQ(UiTextInBlock(2, 65), u"频段");
  // The lookup by UI language: one block per named language, English for the rest.
  struct Case {
    int language;
    int block;
    const char16_t* back;
  };
  const Case cases[] = {{0, 0, u"上一步"}, {1, 2, u"Back"},      {8, 3, u"Zurück"}, {9, 4, u"Indietro"},
                        {10, 11, u"السابق"}, {11, 7, u"Geri"},    {12, 2, u"Back"},   {20, 10, u"הקודם"},
                        {21, 1, u"上一步"},  {19, 2, u"Back"},      {4, 15, u"Voltar"}};
  for (const Case& c : cases) {
    UiLanguageIndex = c.language;
    EXPECT_EQ(UiTextBlockOf(c.language), c.block) << c.language;
    EXPECT_EQ(GetUiText(46), c.back) << c.language;
    EXPECT_EQ(GetUiText(-1), u"");
    EXPECT_EQ(GetUiText(72), u"");
  }
  UiLanguageIndex = 1;
}

TEST_F(WizardTest, FrameHostsTwelvePagesAndEnablesButtonsByMask) {
  RunWizard([&](CMyWizard& w) {
    for (int i = 0; i < kPageCount; ++i) {
      ASSERT_NE(w.Page(i), nullptr) << i;
      EXPECT_EQ(GetParent(w.Page(i)->m_hWnd), w.m_hWnd);
      EXPECT_EQ(Visible(w.Page(i)->m_hWnd), i == 0) << i;
    }
    EXPECT_EQ(w.CurrentIndex(), 0);
    EXPECT_EQ(Buttons(w), "-NC-");
    EXPECT_EQ(Text(Button(w, kIdNext)), u"Next");
    struct Mask {
      int mask;
      bool back, next, done;
    };
    const Mask masks[] = {{0, false, false, false}, {1, true, false, false}, {2, false, true, false},
                          {4, false, false, true},  {7, true, true, true},   {5, true, false, true}};
    for (const Mask& m : masks) {
      w.EnableNavButtons(m.mask);
      EXPECT_EQ(IsWindowEnabled(Button(w, kIdBack)) != 0, m.back) << m.mask;
      EXPECT_EQ(IsWindowEnabled(Button(w, kIdNext)) != 0, m.next) << m.mask;
      EXPECT_EQ(IsWindowEnabled(Button(w, kIdDone)) != 0, m.done) << m.mask;
    }
    w.EnableNavButtons(kNavNext);
    // Enter and Escape do nothing, on the frame and on a page's control.
    SetFocus(Button(w, kIdNext));
    plat::uitest::PressKey(VK_RETURN);
    plat::uitest::PressKey(VK_ESCAPE);
    SetFocus(PageItem(w, 0, 1031));
    plat::uitest::PressKey(VK_RETURN);
    plat::uitest::PressKey(VK_ESCAPE);
    EXPECT_FALSE(w.HasEnded());
    EXPECT_EQ(w.CurrentIndex(), 0);
    EXPECT_TRUE(Boxes().empty());
    // Dragging the background moves the window.
    RECT before, after;
    GetWindowRect(w.m_hWnd, &before);
    POINT from{before.left + 200, before.top + 8}, to{before.left + 260, before.top + 48};
    ASSERT_TRUE(plat::uitest::Drag(w.m_hWnd, from, to));
    GetWindowRect(w.m_hWnd, &after);
    EXPECT_EQ(after.left - before.left, 60);
    EXPECT_EQ(after.top - before.top, 40);
    // Closing before a success asks; Cancel keeps the wizard, OK ends it.
    plat::ScriptMessageBox(IDCANCEL);
    SendMessageW(w.m_hWnd, WM_CLOSE, 0, 0);
    EXPECT_FALSE(w.HasEnded());
    plat::ScriptMessageBox(IDOK);
    ASSERT_TRUE(plat::uitest::Click(Button(w, kIdClose)));
    EXPECT_TRUE(w.HasEnded());
  });
  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], "|Are you sure you want to cancel?|00000021");
}

TEST_F(WizardTest, CaptionFromTheArgumentElseFromTheSettingsFile) {
  CreateDirectoryW(u"C:\\Tool", nullptr);
  plat::SetProgramImagePath(u"C:\\Tool\\wlanset.exe");
  HANDLE h = CreateFileW(u"C:\\Tool\\wifi.ini", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  const char ini[] = "<Title>Veltrix Wi-Fi\r\nUSBPRINT\\VXZX5531B7 ZX5531B7\r\n";
  DWORD n = 0;
  WriteFile(h, ini, sizeof ini - 1, &n, nullptr);
  CloseHandle(h);
  for (const char16_t* caption : {u"ZX5531B7", u""}) {
    CMyWizard wizard;
    wizard.SetCaption(caption);
    RunWizard(
        [&](CMyWizard& w) {
          EXPECT_EQ(Text(w.m_hWnd), *caption ? caption : u"Veltrix Wi-Fi");
          EXPECT_EQ(GetWindowLongW(w.m_hWnd, GWL_STYLE) & WS_CAPTION, 0);
          w.EndAsCancelled();
        },
        &wizard);
  }
}

TEST_F(WizardTest, RightToLeftMirrorsTheFrameAndPlacesTheButtons) {
  // Per layout at 96 dots per inch: the share of the background picture's
  // coloured pixels painted in place, and the dark (text) pixels of the
  // first page.
  double shown[2] = {0, 0};
  int pageInk[2] = {0, 0};
  for (int dpi : {96, 120})
    for (bool rtl : {false, true}) {
      SCOPED_TRACE(testing::Message() << dpi << " dpi, " << (rtl ? "right to left" : "left to right"));
      plat::SetMachineSetting("ScreenDpi", std::to_string(dpi));
      RightToLeftUi = rtl;
      UiLanguageIndex = rtl ? 10 : 1;
      plat::JournalClear();
      RunWizard([&](CMyWizard& w) {
        EXPECT_EQ((GetWindowLongW(w.m_hWnd, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0, rtl);
        EXPECT_EQ((GetWindowLongW(w.Page(0)->m_hWnd, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0, rtl) << "pages follow";
        auto placeOf = [&](int id) {
          RECT r;
          GetWindowRect(Button(w, id), &r);
          MapWindowPoints(nullptr, w.m_hWnd, reinterpret_cast<POINT*>(&r), 2);
          // The mirrored x counts from the right edge.
          return POINT{std::min(r.left, r.right), std::min(r.top, r.bottom)};
        };
        if (rtl) {
          // The fixed places of the frame at 96 dots per inch, whose picture
          // the background is, grown as the picture is stretched over the
          // frame; the buttons keep their sizes.
          const plat::gdi::WindowPixels picture = BitmapPixels(resources_, 161);
          RECT client;
          GetClientRect(w.m_hWnd, &client);
          if (dpi == 96) EXPECT_EQ(client.right, picture.width) << "the picture is the frame at 96 dots per inch";
          else EXPECT_GT(client.right, picture.width);
          auto scaled = [&](int at96) { return MulDiv(at96, std::max<int>(client.right, picture.width), picture.width); };
          auto scaledY = [&](int at96) {
            return MulDiv(at96, std::max<int>(client.bottom, picture.height), picture.height);
          };
          RECT done;
          GetWindowRect(Button(w, kIdDone), &done);
          int width = done.right - done.left;
          EXPECT_EQ(placeOf(kIdDone).x, scaled(560));
          EXPECT_EQ(placeOf(kIdCancel).x, scaled(560));
          EXPECT_EQ(placeOf(kIdNext).x, scaled(540) - width);
          EXPECT_EQ(placeOf(kIdBack).x, scaled(520) - 2 * width);
          EXPECT_EQ(placeOf(kIdClose).x, scaled(650));
          EXPECT_EQ(placeOf(kIdClose).y, scaledY(20));
          EXPECT_EQ(placeOf(kIdNext).y, placeOf(kIdDone).y) << "one row";
          EXPECT_EQ(Text(Button(w, kIdNext)), u"التالي");
        }
        const std::string png =
            plat::MachineRoot() + "/page0_" + (rtl ? "arabic_" : "english_") + std::to_string(dpi) + ".png";
        RedrawWindow(w.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        plat::uitest::PumpUntilIdle();
        ASSERT_TRUE(plat::gdi::SaveWindowPng(w.m_hWnd, png));
        EXPECT_GT(std::filesystem::file_size(png), 2000u);
        // The background picture in its place (the right-to-left one drawn as
        // it is, from the mirrored origin; stretched on a screen of more dots
        // per inch), and the texts drawn.
        if (dpi == 96) {
          shown[rtl] = PictureInPlace(w.m_hWnd, BitmapPixels(resources_, rtl ? 161 : 157), rtl);
          pageInk[rtl] = InkIn(w.m_hWnd, w.Page(0)->m_hWnd);
        }
        EXPECT_GT(InkIn(w.m_hWnd, Button(w, kIdNext)), 0) << "the Next button's text";
        plat::ScriptMessageBox(IDOK);
        ASSERT_TRUE(plat::uitest::Click(Button(w, kIdCancel)));
      });
      auto boxes = Boxes();
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].substr(boxes[0].size() - 8), rtl ? "00180021" : "00000021")
          << "right to left reading and alignment";
    }
  EXPECT_GT(shown[0], 0.5) << "left to right: the background picture";
  EXPECT_GT(shown[1], 0.5) << "right to left: the background picture in place";
  EXPECT_GT(pageInk[0], 0);
  EXPECT_GT(pageInk[1], pageInk[0] / 2) << "right to left: the first page's texts are drawn";
}

// Every page of the wizard in every language of the tool (one language
// index for each of the 16 blocks), at 96 and 120 dots per inch, painted to
// PNG in the build tree: no text is cut by its control, none lies on
// another; the result page with the outcomes whose texts differ. The
// pictures show in their places, and the two lights of the push-button
// question differ.
TEST_F(WizardTest, EveryPageShowsWholeInEveryLanguageAtBothResolutions) {
  const struct {
    int index;
    const char* name;
  } languages[] = {{0, "zhcn"}, {21, "zhtw"}, {1, "en"}, {8, "de"},  {9, "it"},  {6, "fr"},
                   {3, "ru"},   {11, "tr"},   {7, "pl"}, {5, "es"},  {20, "he"}, {10, "ar"},
                   {2, "ja"},   {16, "no"},   {17, "sv"}, {4, "pt"}};
  const std::filesystem::path folder = plat::test::RunOutputFolder("page_pictures");
  PcNetwork.found = 1;
  PcNetwork.ssid = u"Office & Lab";
  for (const auto& l : languages)
    for (int dpi : {96, 120}) {
      plat::SetMachineSetting("ScreenDpi", std::to_string(dpi));
      UiLanguageIndex = l.index;
      RightToLeftUi = l.index == 10 || l.index == 20;
      const std::string prefix = std::string(l.name) + "_" + std::to_string(dpi) + "_";
      RunWizard([&](CMyWizard& w) {
        auto look = [&](int page, const std::string& name) {
          RedrawWindow(w.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
          plat::uitest::PumpUntilIdle();
          EXPECT_TRUE(plat::gdi::SaveWindowPng(w.m_hWnd, (folder / (prefix + name + ".png")).string()));
          for (const std::string& f : plat::uitest::LayoutFaults(w.Page(page)->m_hWnd))
            ADD_FAILURE() << prefix << name << ": " << f;
        };
        for (int page : {kPageAskUsb, kPageUseCurrent, kPageList, kPageManual, kPageAskWps, kPageWps01, kPageWps02,
                         kPageWps03, kPageWps04}) {
          w.ShowPage(page);
          look(page, "page" + std::to_string(page));
        }
        // The frame's picture covers the frame: its band behind the close
        // button, beside it on both sides, and its foot in the corners.
        {
          plat::gdi::WindowPixels px;
          ASSERT_TRUE(plat::gdi::ReadWindowPixels(w.m_hWnd, &px));
          RECT frame, close;
          GetWindowRect(w.m_hWnd, &frame);
          GetWindowRect(Button(w, kIdClose), &close);
          auto band = [](unsigned p) { return (p & 0xFF) > ((p >> 16) & 0xFF) + 0x40; };
          const int y = (close.top + close.bottom) / 2 - frame.top;
          EXPECT_TRUE(band(px.At(close.left - frame.left - 3, y))) << prefix << "left of the close button";
          EXPECT_TRUE(band(px.At(close.right - frame.left + 2, y))) << prefix << "right of the close button";
          const unsigned foot = BitmapPixels(resources_, RightToLeftUi ? 161 : 157).At(2, 540);
          EXPECT_EQ(px.At(3, px.height - 4), foot) << prefix;
          EXPECT_EQ(px.At(px.width - 4, px.height - 4), foot) << prefix;
        }
        // The progress page as it shows its text, without starting a run.
        w.ShowPage(-1);
        w.Page(kPageProgress)->ShowWindow(SW_SHOW);
        look(kPageProgress, "page3");
        w.Page(kPageProgress)->ShowWindow(SW_HIDE);
        for (int result : {1, 2, 3}) {
          GetWifiSettings().result = result;
          w.ShowPage(kPageResult);
          look(kPageResult, "page4_result" + std::to_string(result));
        }
        GetWifiSettings().result = 2;
        plat::ScriptMessageBox(IDOK);
        ASSERT_TRUE(plat::uitest::Click(Button(w, kIdCancel)));
      });
    }
  printf("pictures in %s\n", folder.string().c_str());
}

// The pages' pictures: each shows something (not a flat fill) and each
// differs from the others; the push-button question's two lights differ
// where the light is.
TEST_F(WizardTest, ThePagesPicturesShowDifferentThings) {
  const UINT ids[] = {138, 148, 152, 154, 155, 157, 158, 159, 161};
  std::vector<plat::gdi::WindowPixels> pictures;
  for (UINT id : ids) {
    pictures.push_back(BitmapPixels(resources_, id));
    const auto& p = pictures.back();
    ASSERT_FALSE(p.rgb.empty()) << id;
    std::set<unsigned> colours(p.rgb.begin(), p.rgb.end());
    EXPECT_GT(colours.size(), 12u) << id;
  }
  for (size_t a = 0; a < pictures.size(); ++a)
    for (size_t b = a + 1; b < pictures.size(); ++b)
      EXPECT_FALSE(pictures[a].width == pictures[b].width && pictures[a].height == pictures[b].height &&
                   pictures[a].rgb == pictures[b].rgb)
          << ids[a] << " and " << ids[b];
  // Pages 7 and 9 share picture 152, and page 9 is the route of a printer
  // without a Wi-Fi button: the picture shows the printer's Wi-Fi light
  // shining, in the lit light's blue of picture 155, and no fingertip on a
  // button.
  auto count = [](const plat::gdi::WindowPixels& p, unsigned rgb) {
    return std::count(p.rgb.begin(), p.rgb.end(), rgb);
  };
  const unsigned kLitLight = 0x39B0FF, kFingertip = 0xF0C29E;
  ASSERT_GT(count(pictures[4], kLitLight), 40) << "picture 155's lit light";
  EXPECT_GT(count(pictures[2], kLitLight), 40) << "the Wi-Fi light in picture 152";
  EXPECT_EQ(count(pictures[2], kFingertip), 0) << "a finger in picture 152";
  // The right-to-left frame is the left-to-right one mirrored, but for the
  // mark on its band.
  const auto &ltr = pictures[5], &rtl = pictures[8];
  ASSERT_EQ(ltr.width, rtl.width);
  long same = 0;
  for (int y = 60; y < ltr.height; ++y)
    for (int x = 0; x < ltr.width; ++x) same += ltr.At(x, y) == rtl.At(ltr.width - 1 - x, y);
  EXPECT_EQ(same, static_cast<long>(ltr.width) * (ltr.height - 60));
}

// The result page's picture (result 3, no USB printer) is picture 138
// stretched over its control, white showing the page behind it: in both
// layouts and at both resolutions. Right to left the control takes its
// mirrored place and the picture stands in it as it is, as the other pages'
// pictures do, so that the printer keeps its tray and socket where the
// printer has them.
TEST_F(WizardTest, ResultPagesPictureIsItsBitmapStretchedOverTheControl) {
  const plat::gdi::WindowPixels picture = BitmapPixels(resources_, 138);
  ASSERT_FALSE(picture.rgb.empty());
  for (int dpi : {96, 120})
    for (bool rtl : {false, true}) {
      SCOPED_TRACE(testing::Message() << dpi << " dpi, " << (rtl ? "right to left" : "left to right"));
      plat::SetMachineSetting("ScreenDpi", std::to_string(dpi));
      RightToLeftUi = rtl;
      UiLanguageIndex = rtl ? 20 : 1;
      RunWizard([&](CMyWizard& w) {
        GetWifiSettings().result = 3;
        w.ShowPage(kPageResult);
        RedrawWindow(w.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        plat::uitest::PumpUntilIdle();
        HWND control = PageItem(w, kPageResult, 1021);
        ASSERT_TRUE(Visible(control));
        plat::gdi::WindowPixels painted;
        ASSERT_TRUE(plat::gdi::ReadWindowPixels(w.m_hWnd, &painted));
        RECT frame, place, client;
        GetWindowRect(w.m_hWnd, &frame);
        GetWindowRect(control, &place);
        GetClientRect(control, &client);
        const int cw = client.right, ch = client.bottom;
        ASSERT_GT(cw, picture.width * dpi / 96 - 4);
        // Every pixel that the picture or the painted control has coloured
        // must agree (white is the page behind the picture); a stretch may
        // take its pixel from a neighbouring column or row of the picture.
        long coloured = 0, same = 0;
        for (int y = 0; y < ch; ++y)
          for (int x = 0; x < cw; ++x) {
            const int sx = x * picture.width / cw, sy = y * picture.height / ch;
            const unsigned got = painted.At(place.left - frame.left + x, place.top - frame.top + y);
            if (picture.At(sx, sy) == 0xFFFFFF && got == 0xFFFFFF) continue;
            ++coloured;
            bool near = false;
            for (int dy = -1; dy <= 1; ++dy)
              for (int dx = -1; dx <= 1; ++dx) {
                const int px = std::clamp(sx + dx, 0, picture.width - 1);
                const int py = std::clamp(sy + dy, 0, picture.height - 1);
                near = near || picture.At(px, py) == got;
              }
            same += near;
          }
        ASSERT_GT(coloured, cw * ch / 10);
        EXPECT_GT(static_cast<double>(same) / static_cast<double>(coloured), 0.97) << same << " of " << coloured;
        GetWifiSettings().result = 2;
        plat::ScriptMessageBox(IDOK);
        ASSERT_TRUE(plat::uitest::Click(Button(w, kIdCancel)));
      });
    }
}

TEST_F(WizardTest, PushButtonRoutesEndOnlyThroughTheirResultQuestion) {
  struct Case {
    int radio;  // page 6
    std::vector<int> pages;
  };
  const Case cases[] = {{1030, {6, 7, 8}}, {1031, {6, 9, 10}}};
  for (const Case& c : cases) {
    RunWizard([&](CMyWizard& w) {
      ASSERT_TRUE(plat::uitest::Click(PageItem(w, 0, 1031)));
      ASSERT_TRUE(Press(w, kIdNext));
      EXPECT_EQ(w.CurrentIndex(), c.pages[0]);
      EXPECT_EQ(Buttons(w), "BNC-");
      ASSERT_TRUE(plat::uitest::Click(PageItem(w, 6, c.radio)));
      ASSERT_TRUE(Press(w, kIdNext));
      EXPECT_EQ(w.CurrentIndex(), c.pages[1]);
      ASSERT_TRUE(Press(w, kIdNext));
      int last = c.pages[2];
      EXPECT_EQ(w.CurrentIndex(), last);
      EXPECT_EQ(Buttons(w), "bnC-") << "nothing until the printer's answer is chosen";
      ASSERT_TRUE(plat::uitest::Click(PageItem(w, last, 1030)));
      EXPECT_EQ(Buttons(w), "BnC-") << "failed: only Back";
      ASSERT_TRUE(Press(w, kIdBack));
      EXPECT_EQ(w.CurrentIndex(), c.pages[1]);
      ASSERT_TRUE(Press(w, kIdNext));
      EXPECT_EQ(IsDlgButtonChecked(w.Page(last)->m_hWnd, 1030), 0u) << "asked afresh";
      ASSERT_TRUE(plat::uitest::Click(PageItem(w, last, 1031)));
      EXPECT_EQ(Buttons(w), "---D") << "succeeded: only Done";
      ASSERT_TRUE(Press(w, kIdDone));
      EXPECT_TRUE(w.HasEnded());
    });
  }
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(WizardTest, CableRouteWithTheComputersNetworkOrTheList) {
  HomeNetwork();
  RunWizard([&](CMyWizard& w) {
    EXPECT_FALSE(Visible(PageItem(w, 0, 1032))) << "the hotspot choice stays hidden";
    ASSERT_TRUE(Press(w, kIdNext));
    ASSERT_EQ(w.CurrentIndex(), 1) << "the computer's own network is in the list";
    EXPECT_EQ(Text(PageItem(w, 1, 1036)), u"Home");
    EXPECT_EQ(Buttons(w), "BNC-");
    ASSERT_TRUE(plat::uitest::Click(PageItem(w, 1, 1031)));
    ASSERT_TRUE(Press(w, kIdNext));
    ASSERT_EQ(w.CurrentIndex(), 2);
    ASSERT_TRUE(Press(w, kIdBack));
    EXPECT_EQ(w.CurrentIndex(), 1);
    EXPECT_EQ(IsDlgButtonChecked(w.Page(1)->m_hWnd, 1031), 1u) << "the choice is kept";
    ASSERT_TRUE(Press(w, kIdBack));
    EXPECT_EQ(w.CurrentIndex(), 0);
    plat::ScriptMessageBox(IDOK);
    ASSERT_TRUE(Press(w, kIdCancel));
  });
}

TEST_F(WizardTest, AnEmptyScanLeadsToTheManualEntry) {
  for (bool adapter : {false, true}) {
    SCOPED_TRACE(adapter);
    if (adapter) plat::SetWlanAdapters({wltest::Adapter(wltest::kAdapterA)});
    RunWizard([&](CMyWizard& w) {
      ASSERT_TRUE(Press(w, kIdNext));
      EXPECT_EQ(w.CurrentIndex(), 5);
      EXPECT_EQ(Buttons(w), "BnC-") << "no SSID yet";
      ASSERT_TRUE(Press(w, kIdBack));
      EXPECT_EQ(w.CurrentIndex(), 0);
      plat::ScriptMessageBox(IDOK);
      ASSERT_TRUE(Press(w, kIdCancel));
    });
  }
}

}  // namespace

namespace {

// The switch as the program starts with it, before any test sets it.
const bool kHotspotRouteAtLoad = HotspotRouteEnabled;

TEST(HotspotRoute, TheDeliveredBuildLeavesTheRouteOff) { EXPECT_FALSE(kHotspotRouteAtLoad); }

TEST_F(WizardTest, HotspotChoiceAndPageWithTheSwitchOn) {
  HotspotRouteEnabled = true;
  // The computer is on "Home-direct", so the hotspot chosen first is its own
  // network and the route ends at once, without leaving it.
  plat::SetWlanAdapters({wltest::Adapter(wltest::kAdapterA)});
  plat::SetWlanNetworks(wltest::kAdapterA, {wltest::Network("Home-direct", 100), wltest::Network("VX-Direct", 60),
                                            wltest::Network("Office", 80)});
  ASSERT_TRUE(plat::AddWlanProfile(wltest::kAdapterA, wltest::ProfileXml("Home-direct", "Home-direct", "passw0rd!")));
  wltest::Connect(wltest::kAdapterA, u"Home-direct", "Home-direct");
  RunWizard([&](CMyWizard& w) {
    HWND choice = PageItem(w, 0, 1032);
    ASSERT_TRUE(Visible(choice));
    ASSERT_TRUE(plat::uitest::Click(choice));
    ASSERT_TRUE(Press(w, kIdNext));
    ASSERT_EQ(w.CurrentIndex(), kPageHotspot);
    HWND page = w.Page(kPageHotspot)->m_hWnd;
    HWND combo = GetDlgItem(page, 1040);
    ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 2) << "the rows with \"direct\" in any letter case";
    EXPECT_EQ(Text(GetDlgItem(page, 1041)), u"90817263");
    EXPECT_EQ(Buttons(w), "BNC-");
    ASSERT_TRUE(Press(w, kIdNext));
    ASSERT_TRUE(plat::uitest::PumpUntil([&] { return w.CurrentIndex() == kPageResult; }, 5000));
    EXPECT_EQ(GetWifiSettings().result, 6);
    EXPECT_EQ(HotspotSsid, u"Home-direct");
    EXPECT_EQ(GetCurProfileName(), u"Home-direct");
    ASSERT_TRUE(Press(w, kIdBack));
    EXPECT_EQ(w.CurrentIndex(), kPageHotspot);
    plat::ScriptMessageBox(IDOK);
    ASSERT_TRUE(Press(w, kIdCancel));
  });
  EXPECT_TRUE(plat::JournalEntries("http").empty());
  HotspotRouteEnabled = false;
}

// The hotspot's key goes into a profile of the computer as a WPA2
// passphrase: one that no profile holds (a control character, half a
// surrogate pair, letters beyond printable ASCII, too short or too long) is
// refused on the page, before the computer leaves its network.
TEST_F(WizardTest, HotspotKeyThatNoProfileHoldsIsRefusedOnThePage) {
  HotspotRouteEnabled = true;
  plat::SetWlanAdapters({wltest::Adapter(wltest::kAdapterA)});
  plat::SetWlanNetworks(wltest::kAdapterA, {wltest::Network("Home", 100), wltest::Network("VX-Direct", 60)});
  ASSERT_TRUE(plat::AddWlanProfile(wltest::kAdapterA, wltest::ProfileXml("Home", "Home", "passw0rd!")));
  wltest::Connect(wltest::kAdapterA, u"Home", "Home");
  HotspotPassword.clear();
  plat::JournalClear();
  const std::u16string keys[] = {u"9081\t7263", u"90817263\xDE00", u"пароль12", u"\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0",
                                 u"9081726", std::u16string(64, u'x')};
  RunWizard([&](CMyWizard& w) {
    ASSERT_TRUE(plat::uitest::Click(PageItem(w, 0, 1032)));
    ASSERT_TRUE(Press(w, kIdNext));
    ASSERT_EQ(w.CurrentIndex(), kPageHotspot);
    for (const std::u16string& key : keys) {
      SCOPED_TRACE(plat::Utf8(key));
      SetWindowTextW(PageItem(w, kPageHotspot, 1041), key.c_str());
      plat::ScriptMessageBox(IDOK);
      ASSERT_TRUE(Press(w, kIdNext));
      EXPECT_EQ(w.CurrentIndex(), kPageHotspot);
    }
    plat::ScriptMessageBox(IDOK);
    ASSERT_TRUE(Press(w, kIdCancel));
  });
  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), std::size(keys) + 1);
  for (size_t i = 0; i < std::size(keys); ++i) EXPECT_EQ(boxes[i], plat::Utf8(u"|" + GetUiText(44) + u"|00000000"));
  EXPECT_TRUE(HotspotPassword.empty()) << "nothing taken for the profile";
  EXPECT_EQ(GetCurProfileName(), u"Home");
  HotspotRouteEnabled = false;
}

}  // namespace
