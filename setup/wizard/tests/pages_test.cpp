// The licence, USB-only, finish, wait and guide pages, driven in the frame's
// modal loop as a user drives them, on the machine clock, with the journal's
// boxes, started programs, spooler jobs and registry values as the outcome.
#include <plat/devices.h>
#include <plat/gditest.h>
#include <plat/spooler.h>
#include <strsafe.h>

#include <string>
#include <vector>

#include "agreement.h"
#include "config.h"
#include "devices_fixture.h"
#include "gif_show_dialog.h"
#include "install_complete.h"
#include "install_one_key.h"
#include "only_usb_install.h"
#include "show_wait.h"
#include "ui_text.h"
#include "wizard_fixture.h"
#include "word_size.h"

namespace {

using namespace wizard_test;

// The package with a USB model pattern and a package version.
std::string PagesConfig(bool withVersion = true) {
  // Extends the basic wizard package. Without a version the element is left out altogether, not
  // left empty; the finish test uses that to show that nothing is then recorded in the registry.
  std::string config = WizardConfig();
  std::string extra = R"(  <USB><USB_Info ID="ZX5531B7">USBPRINT\VXZX5531B7</USB_Info></USB>
  <INF><Infinpackage ID="PRINTER">Driver\%Systembit%\printer.inf</Infinpackage></INF>
)";
  if (withVersion) extra += "  <DrvPackageVer>1.0.2.5</DrvPackageVer>\n";
  // The last closing tag is that of the root, so the additions become its last children. If the
  // tag were not found, insert would throw for a position past the end.
  config.insert(config.rfind("</SERTUP_INFO>"), extra);
  return config;
}

// A frame that records the pages it is asked for and opens every page but
// the install page, whose installation is not these tests' business.
class PagesFrame : public CDlg_MainManage {
 public:
  using CDlg_MainManage::CDlg_MainManage;
  // The state is noted before the page opens, and the install state is noted without opening
  // anything, so a test can still see that the route led there. The licence page at the start does
  // not pass through here: the list is empty while it is up.
  void ShowPage(int state) override {
    shown.push_back(state);
    if (state != kStateInstalling) CDlg_MainManage::ShowPage(state);
  }
  std::vector<int> shown;
};

std::u16string TextOf(HWND hwnd) {
  // The zeroed buffer makes the result an empty string when no text can be read. A text of more
  // than 1023 characters comes back cut.
  WCHAR text[1024] = {};
  GetWindowTextW(hwnd, text, 1024);
  return text;
}

bool LiesOverPageArea(HWND frame, HWND page) {
  // Both rectangles are in screen coordinates, so the comparison also works for a page that is a
  // pop-up and no child of the frame. All four edges must agree.
  RECT area, placed;
  GetWindowRect(GetDlgItem(frame, IDC_PAGE_AREA), &area);
  GetWindowRect(page, &placed);
  return EqualRect(&area, &placed) != FALSE;
}

// The system keeps an owned pop-up above its owner whatever the owner's
// place in the Z order; the layer does not yet, so the frame's bringing
// itself to the front would cover the pop-up pages.
void KeepAboveOwner(HWND popup) {
  // Only the place in the Z order changes. Without SWP_NOACTIVATE the call could also move the
  // activation, which the key tests depend on.
  SetWindowPos(popup, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void SetClipboardText(const std::u16string& text) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  // The clipboard takes only movable memory for text, and the size must include the terminator.
  // After SetClipboardData the system owns the block, so it is not freed here.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(WCHAR));
  memcpy(GlobalLock(memory), text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  GlobalUnlock(memory);
  SetClipboardData(CF_UNICODETEXT, memory);
  CloseClipboard();
}

std::u16string ClipboardText() {
  // The marker tells a clipboard that could not be opened from one that holds no Unicode text,
  // which gives an empty string.
  if (!OpenClipboard(nullptr)) return u"<closed>";
  std::u16string text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    // The text is copied out while the clipboard is still open; the handle belongs to the
    // clipboard and must not be used after it is closed.
    text = static_cast<const WCHAR*>(GlobalLock(data));
    GlobalUnlock(data);
  }
  CloseClipboard();
  return text;
}

void SavePng(HWND window, const std::string& name) {
  EXPECT_TRUE(plat::gdi::SaveWindowPng(window, plat::MachineRoot() + "/" + name + ".png")) << name;
}

class Pages : public WizardTest {
 protected:
  // The base set-up goes first because the package is written onto the drives of its test machine.
  // The journal is cleared last, so that a test finds only its own boxes and processes in it.
  void SetUp() override {
    WizardTest::SetUp();
    WritePackage(PagesConfig());
    WriteBytes(OnDrive('d', ForWordSize("Driver/x64/printer.inf")), "[Version]\r\n");
    plat::JournalClear();
  }
};

// ---- Licence page ------------------------------------------------------------------

TEST_F(Pages, LicenceDeclineCancelStaysDeclineOkEndsWithoutTheFramesQuestion) {
  HWND licence = nullptr;
  // The callback is registered before the program runs and is called from inside its modal loop.
  // The frame is made by the program itself here, so it is looked up from its window and not held
  // by the test.
  plat::uitest::OnModalIdle([&](HWND dialog) {
    CDlg_MainManage* frame = FrameOf(dialog);
    ASSERT_TRUE(frame && frame->m_pAgreement);
    licence = frame->m_pAgreement->m_hWnd;
    EXPECT_TRUE(LiesOverPageArea(dialog, licence));
    EXPECT_FALSE(GetWindowLongW(licence, GWL_STYLE) & WS_CHILD);
    EXPECT_EQ(TextOf(GetDlgItem(licence, IDC_LICENCE_TEXT)), u"English licence");
    EXPECT_EQ(TextOf(GetDlgItem(licence, IDC_LICENCE_AGREE)), u"I agree");
    EXPECT_EQ(TextOf(GetDlgItem(licence, IDC_LICENCE_DECLINE)), u"I do not agree");
    EXPECT_EQ(TextOf(GetDlgItem(licence, IDC_LICENCE_INSTRUCTION)), u"English: read the licence");
    SavePng(dialog, "licence");
    KeepAboveOwner(licence);
    // Each answer is scripted just before the click that opens the box. Cancel must leave the
    // licence up; OK must end the wizard with 0 and without a further question, which the count of
    // two boxes at the end proves.
    plat::ScriptMessageBox(IDCANCEL);
    ASSERT_TRUE(plat::uitest::Click(GetDlgItem(licence, IDC_LICENCE_DECLINE)));
    EXPECT_TRUE(IsWindowVisible(licence));
    plat::ScriptMessageBox(IDOK);
    ASSERT_TRUE(plat::uitest::Click(GetDlgItem(licence, IDC_LICENCE_DECLINE)));
  });
  EXPECT_EQ(RunProgram(u"\"D:\\Setup\\setup.exe\""), 0);
  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  for (const auto& box : boxes) EXPECT_EQ(box.text, "English Setup|English: quit the Veltrix K7120 setup?|00000001");
  EXPECT_EQ(plat::PendingMessageBoxScript(), 0u);
}

TEST_F(Pages, LicenceKeysPressNothingAndCopyNothingAgreeLeadsOnAndTheLinkBack) {
  PagesFrame frame(nullptr, u"English");
  plat::uitest::OnModalIdle([&](HWND dialog) {
    HWND licence = frame.m_pAgreement->m_hWnd;
    KeepAboveOwner(licence);
    HWND field = GetDlgItem(licence, IDC_LICENCE_TEXT);
    SetFocus(GetDlgItem(licence, IDC_LICENCE_AGREE));
    // The focus is on the agree button, so Enter or Space would normally press it. The checks
    // below expect no page, no box and a licence that is still visible.
    for (UINT vk : {VK_RETURN, VK_ESCAPE, VK_SPACE}) plat::uitest::PressKey(vk);
    plat::uitest::PressKeyWith(VK_MENU, VK_F4);
    // A known text goes into the clipboard first. If the licence field, fully selected, did copy
    // at Ctrl+C, the marker would be replaced.
    SetClipboardText(u"before");
    SetFocus(field);
    SendMessageW(field, EM_SETSEL, 0, -1);
    plat::uitest::PressKeyWith(VK_CONTROL, 'C');
    EXPECT_EQ(ClipboardText(), u"before");
    EXPECT_TRUE(IsWindowVisible(licence));
    EXPECT_TRUE(frame.shown.empty());
    EXPECT_TRUE(Boxes().empty());

    ASSERT_TRUE(plat::uitest::Click(GetDlgItem(licence, IDC_LICENCE_AGREE)));
    EXPECT_FALSE(IsWindowVisible(licence));
    EXPECT_EQ(frame.WizardState, kStateOneClick);
    EXPECT_EQ(frame.shown, std::vector<int>{kStateOneClick});
    // The one-click page's licence link shows the kept page over the page
    // area again; agreeing once more leads back to the one-click page.
    reinterpret_cast<CWnd*>(frame.m_pInstallOneKey)->ShowWindow(SW_HIDE);
    // The licence window is kept and not made anew, hence the same handle as before. Agreeing a
    // second time adds a second one-click entry to the list of shown pages.
    frame.ShowAgreement();
    EXPECT_EQ(frame.m_pAgreement->m_hWnd, licence);
    EXPECT_TRUE(IsWindowVisible(licence));
    EXPECT_TRUE(LiesOverPageArea(dialog, licence));
    KeepAboveOwner(licence);
    ASSERT_TRUE(plat::uitest::Click(GetDlgItem(licence, IDC_LICENCE_AGREE)));
    EXPECT_EQ(frame.shown, (std::vector<int>{kStateOneClick, kStateOneClick}));
    EXPECT_TRUE(reinterpret_cast<CWnd*>(frame.m_pInstallOneKey)->IsWindowVisible());
    // In the finished state the frame closes without its question. No answer is scripted for one,
    // and the test checks afterwards that no box came up.
    frame.WizardState = kStateFinished;
    SendMessageW(dialog, WM_CLOSE, 0, 0);
  });
  frame.DoModal();
  EXPECT_TRUE(Boxes().empty());
}

// ---- Install finished page -------------------------------------------------------

struct FinishCase {
  const char* name;
  int connection;
  // Names that the test gives to the frame as targets. Whether a printer of that name exists is
  // decided by the printers created at the start of the test, so a name here may well have none.
  std::vector<std::u16string> netNames;  // network targets
  bool usbTarget;                        // one USB target on USB001
  // Copied into the frame before the page opens. The first selects the driver-only wording, the
  // second the wireless picture and, where a printer was made, the hint about the cable.
  int noPrinter, wifiTool;
  std::u16string line;   // the congratulation line
  std::u16string cable;  // empty: hidden
  bool testPage;
  COLORREF picture;  // the shown picture's colour
};

COLORREF PictureColour(HWND picture) {
  auto bitmap = reinterpret_cast<HBITMAP>(SendMessageW(picture, STM_GETIMAGE, IMAGE_BITMAP, 0));
  // The bitmap stays the property of the picture control, so it is not deleted here. With no
  // bitmap set the result is CLR_INVALID, which equals none of the expected colours.
  if (!bitmap) return CLR_INVALID;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  COLORREF c = GetPixel(dc, 4, 4);
  // The bitmap is selected out again before the device context goes, so that the control can go on
  // using it.
  SelectObject(dc, old);
  DeleteDC(dc);
  return c;
}

TEST_F(Pages, FinishPageNamesHintsAndTestPageByCase) {
  const COLORREF usb = RGB(30, 160, 90), wifi = RGB(200, 120, 20);
  const FinishCase cases[] = {
      {"USB printer installed", kConnectionUsb, {}, true, 0, 0, u"Congratulations, USB Laser is installed.", u"", true, usb},
      {"two network targets", kConnectionNetwork, {u"A", u" B"}, false, 0, 0,
       u"Congratulations, A | B is installed.", u"", true, usb},
      {"after the wireless set-up", kConnectionNetwork, {u"A"}, false, 0, 1, u"Congratulations, A is installed.",
       u"English: remove the USB cable", true, wifi},
      {"driver only", kConnectionUsb, {}, false, 1, 0, u"Congratulations, Veltrix K7120 is installed.",
       u"English: connect the printer by USB", false, usb},
      {"no installed printer found", kConnectionUsb, {}, false, 0, 0, u"Congratulations,  is installed.", u"", false,
       usb},
      // The install made no printer for a target it passed over or the
      // spooler refused, nor one of another driver that has the name.
      {"a network target without its printer", kConnectionNetwork, {u"A", u"Gone", u"Other"}, false, 0, 0,
       u"Congratulations, A is installed.", u"", true, usb},
      // An install whose every network printer the system refused made no
      // printer: no congratulation and no test page.
      {"no network printer made", kConnectionNetwork, {u"Gone"}, false, 0, 0, u"English: no printer was installed", u"",
       false, usb},
      {"no network printer made after the wireless set-up", kConnectionNetwork, {u"Gone"}, false, 0, 1,
       u"English: no printer was installed", u"", false, wifi},
  };
  ASSERT_TRUE(plat::CreateTestPrinter(u"USB Laser", u"VX ZX5531B7 Series", u"USB001"));
  for (const char16_t* name : {u"A", u" B"}) ASSERT_TRUE(plat::CreateTestPrinter(name, u"VX ZX5531B7 Series", u"LPT1:"));
  // Same name as a target but another driver. Of the targets A, Gone and Other the page may name
  // only A: Gone has no printer, and Other's driver does not belong to the model key ZX5531B7.
  ASSERT_TRUE(plat::CreateTestPrinter(u"Other", u"Acme Office Driver", u"LPT1:"));
  int n = 0;
  for (const FinishCase& c : cases) {
    SCOPED_TRACE(c.name);
    plat::JournalClear();
    PagesFrame frame(nullptr, u"English");
    frame.ConnectionKind = c.connection;
    frame.m_bNoPrinterInstall = c.noPrinter;
    frame.m_bWifiToolUsed = c.wifiTool;
    for (const std::u16string& name : c.netNames) {
      NetInstallTarget t;
      StringCchCopyW(t.printerName, 256, name.c_str());
      StringCchCopyW(t.modelKey, 256, u"ZX5531B7");
      frame.m_NetInstallTargets.push_back(t);
    }
    // A USB case always gets a target. Where no printer is meant to be found, it points to USB009,
    // on which no printer was created, so the page finds no name for it.
    if (c.usbTarget || c.connection == kConnectionUsb) {
      PrinterRecord r;
      StringCchCopyW(r.modelKey, 260, u"ZX5531B7");
      StringCchCopyW(r.portName, 256, c.usbTarget ? u"USB001" : u"USB009");
      frame.m_UsbInstallTargets.push_back(r);
    }
    plat::uitest::OnModalIdle([&](HWND dialog) {
      // The test jumps straight to the finished page. The licence is hidden by hand, because no
      // route has run that would have done so, and the state is set before the page is shown.
      frame.m_pAgreement->ShowWindow(SW_HIDE);
      frame.WizardState = kStateFinished;
      frame.ShowPage(kStateFinished);
      ASSERT_TRUE(frame.m_pInstallComplete);
      HWND page = frame.m_pInstallComplete->m_hWnd;
      EXPECT_EQ(TextOf(GetDlgItem(page, IDC_DONE_CONGRATULATION)), c.line);
      HWND cable = GetDlgItem(page, IDC_DONE_CABLE_HINT);
      EXPECT_EQ(IsWindowVisible(cable) != FALSE, !c.cable.empty());
      if (!c.cable.empty()) {
        EXPECT_EQ(TextOf(cable), c.cable);
      }
      EXPECT_EQ(IsWindowVisible(GetDlgItem(page, IDC_DONE_TEST_PAGE)) != FALSE, c.testPage);
      EXPECT_EQ(IsWindowVisible(GetDlgItem(page, IDC_DONE_TEST_HINT)) != FALSE, c.testPage);
      EXPECT_EQ(PictureColour(GetDlgItem(page, IDC_DONE_PICTURE)), c.picture);
      // The cable hint is asked for red text on white.
      HDC dc = GetDC(cable);
      // Sends the page the question a static control asks before it paints, then reads the colour
      // the page has put into the device context. That works even while the hint is hidden.
      SendMessageW(page, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(cable));
      EXPECT_EQ(GetTextColor(dc), kCableHintColour);
      ReleaseDC(cable, dc);
      plat::uitest::PumpUntilIdle();
      SavePng(dialog, "finish" + std::to_string(n));
      SendMessageW(dialog, WM_CLOSE, 0, 0);
    });
    frame.DoModal();
    ++n;
    // No names at all: no test page, and not the installation without a printer.
    EXPECT_EQ(Traced("strPrintName == NULL"), !c.testPage && !c.noPrinter);
    EXPECT_TRUE(Boxes().empty());
  }
}

// The page says a test page was sent only for a printer that took its job:
// the system's printer UI tells the user itself of a printer that is gone.
TEST_F(Pages, TestPagesGoToEveryPrinterThroughTheSystemsRundll32) {
  const struct {
    const char* name;
    std::vector<const char16_t*> targets;
    std::vector<const char16_t*> goneBeforeTheClick;
    std::vector<const char16_t*> started;  // the printers rundll32 was started for
    std::string box;                       // the page's own box; empty: none
  } cases[] = {
      {"every printer takes its job", {u"A", u"Quote\"d", u"B"}, {}, {u"A", u"B"},
       "B|English: the test page was sent|00000000"},
      {"the last printer is gone", {u"A", u"B"}, {u"B"}, {u"A", u"B"}, "A|English: the test page was sent|00000000"},
      {"no printer is left", {u"B"}, {u"B"}, {u"B"}, ""},
  };
  // The system folder is asked for and not written out, because the journal entries are compared
  // with the full path of the started program.
  WCHAR system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  const std::string rundll = plat::Utf8(system) + "\\rundll32.exe";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char16_t* name : c.targets) ASSERT_TRUE(plat::CreateTestPrinter(name, u"VX ZX5531B7 Series", u"LPT1:"));
    plat::JournalClear();
    PagesFrame frame(nullptr, u"English");
    frame.ConnectionKind = kConnectionNetwork;
    for (const char16_t* name : c.targets) {
      NetInstallTarget t;
      StringCchCopyW(t.printerName, 256, name);
      StringCchCopyW(t.modelKey, 256, u"ZX5531B7");
      frame.m_NetInstallTargets.push_back(t);
    }
    // The spooler's list may still hold jobs of the earlier cases, so only the entries past this
    // count belong to the case.
    const size_t jobsBefore = plat::SpoolJobs().size();
    plat::uitest::OnModalIdle([&](HWND dialog) {
      frame.m_pAgreement->ShowWindow(SW_HIDE);
      frame.WizardState = kStateFinished;
      frame.ShowPage(kStateFinished);
      // The printers are deleted after the page has opened. The page goes by the names it already
      // has, so the printer UI is still started for them and reports the loss in its own box.
      for (const char16_t* name : c.goneBeforeTheClick) {
        std::u16string printerName = name;
        HANDLE printer = nullptr;
        PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
        ASSERT_TRUE(OpenPrinterW(printerName.data(), &printer, &all));
        EXPECT_TRUE(DeletePrinter(printer));
        ClosePrinter(printer);
        plat::ScriptMessageBox(IDOK, u"The printer \"" + printerName + u"\" could not be found. Check the printer name.",
                               u"rundll32");
      }
      // Scripted after the boxes of the printer UI, because the page's own box comes last, when
      // the round is over. Its caption is the last printer that took a job: B in the first case, A
      // in the second.
      if (!c.box.empty()) plat::ScriptMessageBox(IDOK);
      ASSERT_TRUE(plat::uitest::Click(GetDlgItem(frame.m_pInstallComplete->m_hWnd, IDC_DONE_TEST_PAGE)));
      SendMessageW(dialog, WM_CLOSE, 0, 0);
    });
    frame.DoModal();
    EXPECT_EQ(plat::PendingMessageBoxScript(), 0u);
    // Keeps only entries that start with the path of rundll32 and cuts that path and the bar off,
    // so that each line begins with the command line itself.
    std::vector<std::string> lines;
    for (const auto& e : plat::JournalEntries("process"))
      if (e.text.rfind(rundll + "|", 0) == 0) lines.push_back(e.text.substr(rundll.size() + 1));
    ASSERT_EQ(lines.size(), c.started.size());
    // The command lines must come in the order of the targets. The name with a quotation mark is
    // not among them: inside the quoted /n argument its mark would end the name early.
    for (size_t i = 0; i < lines.size(); ++i)
      EXPECT_EQ(lines[i].rfind("\"" + rundll + "\" printui.dll,PrintUIEntry /n \"" + plat::Utf8(c.started[i]) + "\" /k|1|", 0),
                0u)
          << lines[i];
    std::vector<std::string> pageBoxes;
    for (const auto& box : Boxes())
      if (box.text.find("the test page was sent") != std::string::npos) pageBoxes.push_back(box.text);
    EXPECT_EQ(pageBoxes, c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box});
    std::vector<plat::SpoolJob> jobs = plat::SpoolJobs();
    // Every started printer UI gives one job, except for a printer that is gone: in the second
    // case 2 - 1 = 1 job, in the third 1 - 1 = 0.
    ASSERT_EQ(jobs.size() - jobsBefore, c.started.size() - c.goneBeforeTheClick.size());
    for (size_t i = jobsBefore; i < jobs.size(); ++i) EXPECT_EQ(jobs[i].document, u"Test Page");
    if (std::string(c.name) == "every printer takes its job") {
      EXPECT_TRUE(Traced("No test page for a printer name with a quote: Quote\"d"));
    }
    // The next case's printers are made anew.
    for (const char16_t* name : c.targets) {
      std::u16string printerName = name;
      HANDLE printer = nullptr;
      PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
      // Printers deleted during the case fail to open here and are passed over. The others are
      // removed, since the next case creates printers of the same names.
      if (OpenPrinterW(printerName.data(), &printer, &all)) {
        DeletePrinter(printer);
        ClosePrinter(printer);
      }
    }
  }
}

std::u16string PackageVersion(const std::u16string& model) {
  // Two different markers tell an absent key from a key without the value, so a test can see that
  // closing the wizard did not even create the key.
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, (u"Software\\Noviqo\\" + model).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return u"<no key>";
  WCHAR value[64] = {};
  // The size is counted in bytes, not characters: 64 places of two bytes make 128.
  DWORD size = sizeof value;
  LONG got = RegQueryValueExW(key, u"CurrentVersion", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  return got == ERROR_SUCCESS ? value : u"<no value>";
}

TEST_F(Pages, FinishRecordsThePackageVersionClosingDoesNot) {
  struct {
    bool version;
    bool finish;  // Finish, else closing the frame
    std::u16string expect;
  } cases[] = {{true, true, u"1.0.2.5"}, {false, true, u"<no key>"}, {true, false, u"<no key>"}};
  for (const auto& c : cases) {
    // The first case writes 1.0.2.5. Without this deletion the later cases, which expect no key,
    // would read that value.
    RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Noviqo\\ZX5531B7");
    WritePackage(PagesConfig(c.version));
    plat::JournalClear();
    PagesFrame frame(nullptr, u"English");
    StringCchCopyW(frame.m_ModelKey, 260, u"ZX5531B7");
    plat::uitest::OnModalIdle([&](HWND dialog) {
      frame.m_pAgreement->ShowWindow(SW_HIDE);
      frame.WizardState = kStateFinished;
      frame.ShowPage(kStateFinished);
      if (c.finish) {
        ASSERT_TRUE(plat::uitest::Click(GetDlgItem(frame.m_pInstallComplete->m_hWnd, IDC_DONE_FINISH)));
      } else {
        SendMessageW(dialog, WM_CLOSE, 0, 0);
      }
    });
    // The dialog's result tells the two ways out apart: IDOK for Finish, even when the package has
    // no version to record, and IDCANCEL for closing the frame.
    EXPECT_EQ(frame.DoModal(), c.finish ? IDOK : IDCANCEL);
    EXPECT_EQ(PackageVersion(u"ZX5531B7"), c.expect);
    EXPECT_TRUE(Boxes().empty());
  }
}

// Puts in the machine's printer UI (the start script "rundll32.exe" of its
// system folders) a program that sets the named event `runs` once it runs,
// waits on the machine clock until the named event `mayEnd` is set or `ms`
// pass, writes "the printer UI ends" to the debugger output and ends with
// `code`, or with a failure when `ms` passed and 0 when let go if `code` is
// negative. The layer hands a program the Windows command line it was
// started with in VX_COMMAND_LINE; without it the program takes its own
// arguments.
void PutPrinterUi(const std::string& runs, const std::string& mayEnd, DWORD ms, int code) {
  // The test machine may have only one of the two system folders' programs. A script that is not
  // there is passed over and not created.
  for (const char* folder : {"Windows/System32", "Windows/SysWOW64"}) {
    const fs::path script = OnDrive('c', std::string(folder) + "/rundll32.exe");
    if (!fs::exists(script)) continue;
    // With exec the helper takes the place of the shell, so the process the page waits for is the
    // helper itself. A code of 0 appends "exit 0" to its arguments; a negative one appends nothing
    // and leaves the end to the helper's own wait.
    WriteBytes(script, "#!/bin/sh\nexec env -u VX_COMMAND_LINE '" + std::string(VX_PROCESS_HELPER) + "' ready event " +
                           runs + " " + mayEnd + " " + std::to_string(ms) + " debug 'the printer UI ends'" +
                           (code < 0 ? std::string() : " exit " + std::to_string(code)) + "\n");
  }
}

// What another thread of the program sees of the finished page while the
// printer UI that its Print test page started runs: whether the page
// answers a message, whether its button is greyed and its looks painted,
// and what a second click does. It then clicks Finish, closes the frame or
// leaves the page alone.
struct WhileThePrinterUiRuns {
  // Shared by two threads without a lock. The test fills in the windows, the event and the wish
  // before it creates the thread; the thread alone writes the results, and the test reads them
  // after waiting for it to end.
  HWND frame, page;
  HANDLE runs;
  int then;  // 0: nothing, 1: Finish, 2: close the frame
  std::string png;
  bool started = false, answered = false, buttonGreyed = false, painted = false;
};

DWORD WINAPI LookAtThePage(LPVOID param) {
  auto& look = *static_cast<WhileThePrinterUiRuns*>(param);
  // Nothing is looked at before the printer UI really runs. If it does not start within 60 seconds
  // the thread gives up, and the results stay false, so the test fails at its checks.
  look.started = WaitForSingleObject(look.runs, 60000) == WAIT_OBJECT_0;
  if (!look.started) return 0;
  DWORD_PTR result = 0;
  // WM_NULL has no effect of its own. Sent from another thread, it is answered only if the page's
  // thread handles messages within 3 seconds, which a page that simply blocks on the printer UI
  // would not do.
  look.answered = SendMessageTimeoutW(look.page, WM_NULL, 0, 0, SMTO_NORMAL, 3000, &result) != 0;
  HWND button = GetDlgItem(look.page, IDC_DONE_TEST_PAGE);
  look.buttonGreyed = !IsWindowEnabled(button);
  // Polls up to 500 times with 10 ms between, about 5 seconds, until frame, page and button have
  // no area left to paint. Only then is the picture saved, so it shows the greyed button.
  for (int i = 0; i < 500 && !look.painted; ++i) {
    look.painted = !GetUpdateRect(look.frame, nullptr, FALSE) && !GetUpdateRect(look.page, nullptr, FALSE) &&
                   !GetUpdateRect(button, nullptr, FALSE);
    if (!look.painted) Sleep(10);
  }
  if (!look.png.empty()) plat::gdi::SaveWindowPng(look.frame, look.png);
  // A click that reaches the page while the round goes out starts nothing.
  SendMessageTimeoutW(look.page, WM_COMMAND, MAKEWPARAM(IDC_DONE_TEST_PAGE, BN_CLICKED),
                      reinterpret_cast<LPARAM>(button), SMTO_NORMAL, 3000, &result);
  // The click is sent from this thread, because the test's own thread is still inside its click on
  // the test page button. The time limit keeps the watcher from hanging should the page not
  // answer.
  if (look.then == 1)
    SendMessageTimeoutW(look.page, WM_COMMAND, MAKEWPARAM(IDC_DONE_FINISH, BN_CLICKED),
                        reinterpret_cast<LPARAM>(GetDlgItem(look.page, IDC_DONE_FINISH)), SMTO_NORMAL, 3000, &result);
  if (look.then == 2) SendMessageTimeoutW(look.frame, WM_CLOSE, 0, 0, SMTO_NORMAL, 3000, &result);
  return 0;
}

// The page keeps painting and answering while the printer UI runs, greys
// its button, waits for the printer UI at most kTestPageWaitMs on the
// machine clock, and says the test page was sent only when the printer UI
// ended having printed it; Finish and closing the frame end the wizard at
// once.
TEST_F(Pages, TestPagesGoOutWhileThePageAnswersForAtMostTheirWait) {
  const struct {
    const char* name;
    // 86400000 ms is a whole day, far more than the page waits, so such a printer UI ends in
    // practice only when the test lets it go.
    DWORD printerUiMs;  // how long the printer UI runs unless let go
    int printerUiCode;  // and how it ends then (negative: with a failure)
    int then;
    std::string box;  // the page's own box; empty: none
    // The lower bound is included and the upper one is not. The 15-second printer UI must hold the
    // click for at least 15000 ms, while Finish and closing must end it in under 5000 ms.
    DWORD roundFromMs, roundToMs;  // how long the click lasted, on the machine clock
    INT_PTR result;
  } cases[] = {
      {"a printer UI of 15 s prints the test page", 15000, 0, 0, "A|English: the test page was sent|00000000", 15000,
       kTestPageWaitMs, IDCANCEL},
      {"a printer UI that does not end", 86400000, -1, 0, "", kTestPageWaitMs, kTestPageWaitMs + 5000, IDCANCEL},
      {"Finish while the printer UI runs", 86400000, -1, 1, "", 0, 5000, IDOK},
      {"closing the frame while the printer UI runs", 86400000, -1, 2, "", 0, 5000, IDCANCEL},
  };
  ASSERT_TRUE(plat::CreateTestPrinter(u"A", u"VX ZX5531B7 Series", u"LPT1:"));
  // A box no case expects is answered and counted among the page's boxes.
  struct AnswerEveryBox {
    // The handler is removed in the destructor, so it does not outlive the test even when a fatal
    // assertion leaves it early.
    AnswerEveryBox() { plat::SetUnscriptedBoxHandler([](const std::u16string&, const std::u16string&, UINT) { return IDOK; }); }
    ~AnswerEveryBox() { plat::SetUnscriptedBoxHandler(nullptr); }
  } answerEveryBox;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Noviqo\\ZX5531B7");
    // The case number in the names keeps the cases apart: a printer UI of one case cannot signal
    // or be let go by the events of another.
    const std::string runs = "PrinterUiRuns" + std::to_string(n), mayEnd = "PrinterUiMayEnd" + std::to_string(n);
    // The events are of the manual-reset kind and start unset. They exist before the page can
    // start the printer UI, so the helper finds them by name, and once set they stay set for
    // whoever looks later.
    HANDLE runsEvent = CreateEventW(nullptr, TRUE, FALSE, plat::Utf16(runs).c_str());
    HANDLE mayEndEvent = CreateEventW(nullptr, TRUE, FALSE, plat::Utf16(mayEnd).c_str());
    ASSERT_TRUE(runsEvent && mayEndEvent);
    PutPrinterUi(runs, mayEnd, c.printerUiMs, c.printerUiCode);
    plat::JournalClear();
    PagesFrame frame(nullptr, u"English");
    frame.ConnectionKind = kConnectionNetwork;
    StringCchCopyW(frame.m_ModelKey, 260, u"ZX5531B7");
    NetInstallTarget t;
    StringCchCopyW(t.printerName, 256, u"A");
    StringCchCopyW(t.modelKey, 256, u"ZX5531B7");
    frame.m_NetInstallTargets.push_back(t);
    WhileThePrinterUiRuns look{};
    look.runs = runsEvent;
    look.then = c.then;
    if (n == 0) look.png = plat::MachineRoot() + "/finish_test_page_going_out.png";
    ULONGLONG roundMs = 0;
    // Starts as true so that a check that was skipped counts as a failure in the cases that leave
    // the page alone.
    bool greyedAfter = true;
    plat::uitest::OnModalIdle([&](HWND dialog) {
      frame.m_pAgreement->ShowWindow(SW_HIDE);
      frame.WizardState = kStateFinished;
      frame.ShowPage(kStateFinished);
      plat::uitest::PumpUntilIdle();
      look.frame = dialog;
      look.page = frame.m_pInstallComplete->m_hWnd;
      // The watcher has to be created before the click, since the click returns only when the
      // whole round is over. It waits for the event until there is something to see.
      HANDLE watcher = CreateThread(nullptr, 0, LookAtThePage, &look, 0, nullptr);
      ASSERT_TRUE(watcher);
      if (!c.box.empty()) plat::ScriptMessageBox(IDOK);
      const ULONGLONG before = GetTickCount64();
      EXPECT_TRUE(plat::uitest::Click(GetDlgItem(look.page, IDC_DONE_TEST_PAGE)));
      roundMs = GetTickCount64() - before;
      // Waits by pumping and not by a plain wait, because the watcher sends messages to windows of
      // this thread; a blocked thread would leave them unanswered until their time ran out.
      EXPECT_TRUE(plat::uitest::PumpUntil([&] { return WaitForSingleObject(watcher, 0) == WAIT_OBJECT_0; }, 60000));
      CloseHandle(watcher);
      // After Finish or closing, the modal loop has already been told to end. Only a page left
      // alone is examined here, with its button usable again, and then closed.
      if (IsWindow(dialog) && frame.ContinueModal()) {
        greyedAfter = !IsWindowEnabled(GetDlgItem(look.page, IDC_DONE_TEST_PAGE));
        SavePng(dialog, "finish_test_page_round" + std::to_string(n));
        SendMessageW(dialog, WM_CLOSE, 0, 0);
      }
    });
    EXPECT_EQ(frame.DoModal(), c.result);
    // The printer UI is let go; it ends before the next case.
    SetEvent(mayEndEvent);
    EXPECT_TRUE(plat::uitest::PumpUntil([] { return Traced("the printer UI ends"); }, 600000));
    CloseHandle(runsEvent);
    CloseHandle(mayEndEvent);
    EXPECT_TRUE(look.started);
    EXPECT_TRUE(look.answered);
    EXPECT_TRUE(look.buttonGreyed);
    EXPECT_TRUE(look.painted);
    EXPECT_GE(roundMs, c.roundFromMs);
    EXPECT_LT(roundMs, c.roundToMs);
    if (c.then == 0) {
      EXPECT_FALSE(greyedAfter);
    }
    size_t printerUis = 0;
    for (const auto& e : plat::JournalEntries("process")) printerUis += e.text.find("PrintUIEntry") != std::string::npos;
    // The button was clicked twice, once by the test and once by the watcher during the round. One
    // start proves that the second click was ignored.
    EXPECT_EQ(printerUis, 1u);
    std::vector<std::string> pageBoxes;
    for (const auto& box : Boxes()) pageBoxes.push_back(box.text);
    EXPECT_EQ(pageBoxes, c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box});
    EXPECT_EQ(plat::PendingMessageBoxScript(), 0u);
    EXPECT_EQ(Traced("The printer UI has not ended in time; the test page is not known to be sent: A"),
              c.printerUiMs > kTestPageWaitMs && c.then == 0);
    // Only Finish records the version. Closing the frame leaves no key, whatever became of the
    // test page.
    EXPECT_EQ(PackageVersion(u"ZX5531B7"), c.then == 1 ? u"1.0.2.5" : u"<no key>");
    ++n;
  }
}

// ---- Wait page -------------------------------------------------------------------

TEST_F(Pages, WaitPageLiesOverThePageAreaAndItsBarRunsRound) {
  CDlg_MainManage frame(nullptr, u"English");
  plat::uitest::OnModalIdle([&](HWND dialog) {
    frame.m_pAgreement->ShowWindow(SW_HIDE);
    // The test creates the page itself and leaves out the route that would normally open it.
    // Placing it is a separate step that must follow the creation, as it needs the window.
    frame.m_pShowWait = new CDlg_ShowWait(&frame);
    ASSERT_TRUE(frame.m_pShowWait->Create(IDD_SHOW_WAIT, &frame));
    PlacePageInFrame(&frame, frame.m_pShowWait);
    HWND page = frame.m_pShowWait->m_hWnd;
    EXPECT_TRUE(LiesOverPageArea(dialog, page));
    EXPECT_EQ(TextOf(GetDlgItem(page, IDC_WAIT_TEXT)), u"Connecting to the printer...");
    HWND bar = GetDlgItem(page, IDC_WAIT_PROGRESS);
    std::vector<int> positions;
    // Thirteen readings, the first before any time has passed. The bar gains 10 a second, stands
    // at 100 after ten seconds, and starts again: the eleventh second reads 0 and the twelfth 10.
    for (int second = 0; second <= 12; ++second) {
      if (second) plat::uitest::PumpFor(1000);
      positions.push_back(static_cast<int>(SendMessageW(bar, PBM_GETPOS, 0, 0)));
    }
    EXPECT_EQ(positions, (std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 0, 10}));
    SavePng(dialog, "wait");
    frame.WizardState = kStateFinished;
    SendMessageW(dialog, WM_CLOSE, 0, 0);
  });
  frame.DoModal();
}

// ---- Connection guide ------------------------------------------------------------

TEST_F(Pages, GuideTextsByKindAndOnlyItsCloseButtonEndsIt) {
  // The kind selects the explanation alone; title, caption and picture are expected to be the same
  // in each case. The kind 5 belongs to none of the guides and gives an empty explanation.
  struct {
    int kind;
    std::u16string explanation;
  } cases[] = {
      {kGuideUsb, u"Connect the computer and the printer with a USB cable"},
      {kGuideWired, u"1. Connect the computer to the router\r\n2. Connect the printer to the same router"},
      {kGuideWireless, u"1. Connect the computer to the router\r\n2. Connect the printer by USB to set up its Wi-Fi"},
      {5, u""},
  };
  CDlg_MainManage frame(nullptr, u"English");
  plat::uitest::OnModalIdle([&](HWND dialog) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.kind);
      // The guide runs a modal loop of its own inside the frame's. Its callback must be registered
      // before ShowGifGuide, which does not return until the guide has closed.
      plat::uitest::OnModalIdle([&](HWND guide) {
        ASSERT_TRUE(frame.m_pGifDialog);
        EXPECT_EQ(frame.m_pGifDialog->m_hWnd, guide);
        EXPECT_EQ(TextOf(guide), u"English Setup");
        EXPECT_EQ(TextOf(GetDlgItem(guide, IDC_GUIDE_TITLE)), u"How to connect");
        EXPECT_EQ(TextOf(GetDlgItem(guide, IDC_GUIDE_EXPLANATION)), c.explanation);
        EXPECT_EQ(frame.m_pGifDialog->m_Picture.FrameCount(), 3u);
        // Enter and Escape would end an ordinary dialog. The guide must survive them and go only
        // by its close button, after which the frame's pointer to it is null again.
        for (UINT vk : {VK_RETURN, VK_ESCAPE, VK_SPACE}) plat::uitest::PressKey(vk);
        EXPECT_TRUE(IsWindowVisible(guide));
        ASSERT_TRUE(plat::uitest::Click(GetDlgItem(guide, IDC_GUIDE_CLOSE)));
      });
      EXPECT_EQ(frame.ShowGifGuide(300, c.kind), 0);
      EXPECT_EQ(frame.m_pGifDialog, nullptr);
    }
    frame.WizardState = kStateFinished;
    SendMessageW(dialog, WM_CLOSE, 0, 0);
  });
  frame.DoModal();
}

COLORREF PixelOf(HWND window, int x, int y) {
  HDC dc = GetDC(window);
  COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(window, dc);
  return c;
}

TEST_F(Pages, GuideAnimatesKeepsItsLayerAndTheFrameClosesIt) {
  CDlg_MainManage frame(nullptr, u"English");
  plat::uitest::OnModalIdle([&](HWND dialog) {
    plat::uitest::OnModalIdle([&](HWND guide) {
      // The picture's frames change on the clock.
      HWND picture = GetDlgItem(guide, IDC_GUIDE_PICTURE);
      RECT r;
      GetClientRect(picture, &r);
      std::vector<COLORREF> seen;
      // Samples in the middle of each frame's second.
      plat::uitest::PumpFor(500);
      // With the half second waited above, the samples fall at about 0.5, 1.5 and 2.5 seconds,
      // well away from the moments when the frame changes.
      for (int i = 0; i < 3; ++i) {
        // Forces the control to paint at once, so that the pixel read next is the current frame
        // and not one left on the screen.
        RedrawWindow(picture, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        seen.push_back(PixelOf(picture, 2, 2));
        plat::uitest::PumpFor(1000);
      }
      EXPECT_NE(seen[0], seen[1]);
      EXPECT_NE(seen[1], seen[2]);
      // Erasing twice paints the same dark layer.
      HDC dc = GetDC(guide);
      // The page is asked to erase twice on the same device context. A layer blended over its own
      // earlier result would come out darker the second time, so equal pixels show that it starts
      // from the same ground.
      SendMessageW(guide, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
      COLORREF first = GetPixel(dc, 2, 2);
      SendMessageW(guide, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
      EXPECT_EQ(GetPixel(dc, 2, 2), first);
      ReleaseDC(guide, dc);
      SavePng(guide, "guide");
      // A search result that brings a printer closes the guide.
      frame.CloseGifGuide();
    });
    // Closed by the frame and not by its button, the guide still gives 0 and leaves no pointer
    // behind.
    EXPECT_EQ(frame.ShowGifGuide(300, kGuideWired), 0);
    EXPECT_EQ(frame.m_pGifDialog, nullptr);
    frame.WizardState = kStateFinished;
    SendMessageW(dialog, WM_CLOSE, 0, 0);
  });
  frame.DoModal();
  EXPECT_TRUE(Traced("AlphaBlend Set Success."));
}

TEST_F(Pages, AGuideWhosePictureIsMissingOrCutShortStillShowsItsTexts) {
  CDlg_MainManage frame(nullptr, u"English");
  plat::uitest::OnModalIdle([&](HWND dialog) {
    // Same picture number for the frame, same USB text in the guide: only the picture resource
    // differs between the two rounds, and neither may keep the guide from opening or its button
    // from closing it.
    for (WORD gif : {WORD(301), WORD(999)}) {
      plat::uitest::OnModalIdle([&](HWND guide) {
        EXPECT_EQ(TextOf(GetDlgItem(guide, IDC_GUIDE_EXPLANATION)), u"Connect the computer and the printer with a USB cable");
        EXPECT_TRUE(plat::gdi::SaveWindowPng(guide, plat::MachineRoot() + "/guide" + std::to_string(gif) + ".png"));
        ASSERT_TRUE(plat::uitest::Click(GetDlgItem(guide, IDC_GUIDE_CLOSE)));
      });
      EXPECT_EQ(frame.ShowGifGuide(gif, kGuideUsb), 0);
    }
    frame.WizardState = kStateFinished;
    SendMessageW(dialog, WM_CLOSE, 0, 0);
  });
  frame.DoModal();
}

// ---- USB-only page ---------------------------------------------------------------

class UsbOnlyPage : public Pages {
 protected:
  void SetUp() override {
    Pages::SetUp();
    // The printer's script is set before it is plugged in, so its behaviour is settled when the
    // wizard first sees it.
    plat::SetPrinterScript(u"P2", {});
    devtest::PlugAll(devtest::PlainPrinter(u"SN2", u"P2"));
  }
  void TearDown() override {
    // The printer consists of two device nodes, the print interface and the USB device, and both
    // have to go. One test has already unplugged them itself and still comes through here.
    plat::UnplugDevice(u"USBPRINT\\VXZX5531B7\\7&SN2&0&USB001");
    plat::UnplugDevice(u"USB\\VID_2B5D&PID_0120\\SN2");
    Pages::TearDown();
  }
  // Shows the USB-only page as the frame's manual-install step does and
  // runs `user` on it.
  void RunPage(PagesFrame& frame, const std::function<void(HWND dialog, HWND page)>& user) {
    plat::uitest::OnModalIdle([&](HWND dialog) {
      frame.m_pAgreement->ShowWindow(SW_HIDE);
      StringCchCopyW(frame.m_ModelKey, 260, u"ZX5531B7");
      frame.m_bWifiToolUsed = 1;  // left from an earlier wireless attempt
      frame.WizardState = kStateUsbOnly;
      frame.ShowPage(kStateUsbOnly);
      ASSERT_TRUE(frame.m_pOnlyUsbInstall);
      // The test's steps run inside the frame's modal loop. A fatal assertion in them returns only
      // from that function, so the two lines after it still close the frame and the test cannot
      // hang.
      user(dialog, frame.m_pOnlyUsbInstall->m_hWnd);
      frame.WizardState = kStateFinished;
      SendMessageW(dialog, WM_CLOSE, 0, 0);
    });
    frame.DoModal();
  }
};

TEST_F(UsbOnlyPage, InstallWithThePrinterConnectedTargetsIt) {
  PagesFrame frame(nullptr, u"English");
  RunPage(frame, [&](HWND dialog, HWND page) {
    EXPECT_EQ(TextOf(GetDlgItem(page, IDC_USB_ONLY_INSTALL)), u"English: Install");
    SavePng(dialog, "usb_only");
    ASSERT_TRUE(plat::uitest::Click(GetDlgItem(page, IDC_USB_ONLY_INSTALL)));
    EXPECT_FALSE(IsWindowVisible(page));
  });
  // The install state is in the list although its page was not opened: PagesFrame only records it.
  // The targets therefore stay as the click left them.
  EXPECT_EQ(frame.shown, (std::vector<int>{kStateUsbOnly, kStateInstalling}));
  ASSERT_EQ(frame.m_UsbInstallTargets.size(), 1u);
  EXPECT_EQ(std::u16string(frame.m_UsbInstallTargets[0].modelKey), u"ZX5531B7");
  EXPECT_EQ(std::u16string(frame.m_UsbInstallTargets[0].portName), u"USB001");
  EXPECT_EQ(frame.m_bUsbPrinterFound, 1);
  EXPECT_EQ(frame.m_bNoPrinterInstall, 0);
  EXPECT_EQ(frame.m_bWifiToolUsed, 0);
  EXPECT_EQ(frame.ConnectionKind, kConnectionUsb);
  EXPECT_TRUE(Boxes().empty());
}

// The printer never answers: Install matches its model without asking it
// anything on the page's thread.
TEST_F(UsbOnlyPage, InstallAsksAPrinterThatNeverAnswersNothing) {
  // The printer would need ten minutes for an answer. The click must find its model from the
  // device alone, and the count of 0 frames afterwards proves that nothing was sent to it.
  plat::PrinterScript silent;
  silent.answerDelayMs = 600000;
  plat::SetPrinterScript(u"P2", silent);
  PagesFrame frame(nullptr, u"English");
  RunPage(frame, [&](HWND, HWND page) {
    ASSERT_TRUE(plat::uitest::Click(GetDlgItem(page, IDC_USB_ONLY_INSTALL)));
    EXPECT_FALSE(IsWindowVisible(page));
  });
  EXPECT_EQ(plat::ReadPrinterState(u"P2").frames, 0u);
  ASSERT_EQ(frame.m_UsbInstallTargets.size(), 1u);
  EXPECT_EQ(std::u16string(frame.m_UsbInstallTargets[0].portName), u"USB001");
  EXPECT_EQ(frame.m_bUsbPrinterFound, 1);
}

TEST_F(UsbOnlyPage, UnpluggedBeforeInstallAsksNoStaysYesInstallsTheDriverOnly) {
  PagesFrame frame(nullptr, u"English");
  RunPage(frame, [&](HWND, HWND page) {
    // The printer was still there when the page opened, so the click has to look again and cannot
    // rely on an earlier find.
    plat::UnplugDevice(u"USBPRINT\\VXZX5531B7\\7&SN2&0&USB001");
    plat::UnplugDevice(u"USB\\VID_2B5D&PID_0120\\SN2");
    plat::ScriptMessageBox(IDNO);
    ASSERT_TRUE(plat::uitest::Click(GetDlgItem(page, IDC_USB_ONLY_INSTALL)));
    EXPECT_TRUE(IsWindowVisible(page));
    EXPECT_EQ(frame.shown, std::vector<int>{kStateUsbOnly});
    // The second click meets the same question. Yes leads on with no printer found and the
    // driver-only flag set, the pair that the finished page later words differently.
    plat::ScriptMessageBox(IDYES);
    ASSERT_TRUE(plat::uitest::Click(GetDlgItem(page, IDC_USB_ONLY_INSTALL)));
    EXPECT_FALSE(IsWindowVisible(page));
  });
  EXPECT_EQ(frame.shown, (std::vector<int>{kStateUsbOnly, kStateInstalling}));
  EXPECT_EQ(frame.m_bUsbPrinterFound, 0);
  EXPECT_EQ(frame.m_bNoPrinterInstall, 1);
  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  for (const auto& box : boxes) EXPECT_EQ(box.text, "English Setup|English: No printer found at present. Continue installing?|00000004");
}

TEST_F(UsbOnlyPage, KeysDoNothingLanguageRestartsAndIsLockedWhenInstalled) {
  PagesFrame frame(nullptr, u"English");
  RunPage(frame, [&](HWND, HWND page) {
    HWND combo = GetDlgItem(page, IDC_USB_ONLY_LANGUAGE);
    // With nothing selected the combo box would answer CB_ERR, which is -1. The arrow keys below
    // would move the selection in an ordinary combo box.
    int selected = static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0));
    EXPECT_GE(selected, 0);
    SetFocus(combo);
    for (UINT vk : {VK_DOWN, VK_UP, VK_LEFT, VK_RIGHT, VK_RETURN, VK_ESCAPE, VK_SPACE}) plat::uitest::PressKey(vk);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), selected);
    EXPECT_TRUE(IsWindowVisible(page));
    EXPECT_EQ(frame.shown, std::vector<int>{kStateUsbOnly});
    EXPECT_TRUE(plat::JournalEntries("process").empty());
  });
  EXPECT_TRUE(Boxes().empty());

  PagesFrame installed(nullptr, u"English");
  // Set before the page opens, since the page decides at its opening whether the language may
  // still be changed.
  installed.m_bPackageInstalled = 1;
  RunPage(installed, [&](HWND, HWND page) { EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, IDC_USB_ONLY_LANGUAGE))); });

  // Another language starts the installer anew in it.
  fs::copy_file(VX_PROCESS_HELPER, OnDrive('d', "Setup/setup.exe"), fs::copy_options::overwrite_existing);
  PagesFrame restarting(nullptr, u"English");
  RunPage(restarting, [&](HWND, HWND page) {
    // The position in m_Languages is used as the position in the combo box, so the box must list
    // the languages in that same order. The -1 stays if French is not offered, and the assertion
    // stops there.
    int french = -1;
    for (size_t i = 0; i < restarting.m_Languages.size(); ++i)
      if (restarting.m_Languages[i].name == u"French") french = static_cast<int>(i);
    ASSERT_GE(french, 0);
    ASSERT_TRUE(plat::uitest::ChooseComboItem(GetDlgItem(page, IDC_USB_ONLY_LANGUAGE), french));
  });
  auto started = plat::JournalEntries("process");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_NE(started[0].text.find("|\"D:\\Setup\\setup.exe\" -install -Languange French |"), std::string::npos)
      << started[0].text;
}

TEST_F(UsbOnlyPage, ItsLinkLeadsBackToTheOneClickPage) {
  PagesFrame frame(nullptr, u"English");
  RunPage(frame, [&](HWND, HWND page) {
    ASSERT_TRUE(plat::uitest::ClickLink(GetDlgItem(page, IDC_USB_ONLY_BACK)));
    EXPECT_FALSE(IsWindowVisible(page));
    EXPECT_EQ(frame.WizardState, kStateOneClick);
  });
  EXPECT_EQ(frame.shown, (std::vector<int>{kStateUsbOnly, kStateOneClick}));
}

// ---- Right-to-left boxes ---------------------------------------------------------

TEST_F(Pages, ArabicBoxesReadRightToLeft) {
  PagesFrame frame(nullptr, u"Arabic");
  plat::uitest::OnModalIdle([&](HWND dialog) {
    ASSERT_TRUE(frame.m_pAgreement);
    // Cancel keeps the wizard open for the two boxes still to come. The handlers are called
    // directly here, as the test is about the flags of the boxes and not about the clicks.
    plat::ScriptMessageBox(IDCANCEL);
    frame.m_pAgreement->OnBnClickedDecline();
    frame.m_pAgreement->ShowWindow(SW_HIDE);
    StringCchCopyW(frame.m_ModelKey, 260, u"ZX5531B7");
    frame.WizardState = kStateUsbOnly;
    frame.ShowPage(kStateUsbOnly);
    plat::ScriptMessageBox(IDNO);
    frame.m_pOnlyUsbInstall->OnBnClickedInstall();
    frame.m_pOnlyUsbInstall->ShowWindow(SW_HIDE);
    frame.ConnectionKind = kConnectionNetwork;
    NetInstallTarget t;
    StringCchCopyW(t.printerName, 256, u"A");
    StringCchCopyW(t.modelKey, 256, u"ZX5531B7");
    frame.m_NetInstallTargets.push_back(t);
    // The printer has to exist before the finished page opens, because the page looks for the
    // installed printers then; without it there would be no test page and no third box.
    ASSERT_TRUE(plat::CreateTestPrinter(u"A", u"VX ZX5531B7 Series", u"LPT1:"));
    frame.WizardState = kStateFinished;
    frame.ShowPage(kStateFinished);
    plat::ScriptMessageBox(IDOK);
    frame.m_pInstallComplete->PrintTestPage();
    SendMessageW(dialog, WM_CLOSE, 0, 0);
  });
  frame.DoModal();
  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 3u);
  for (const auto& box : boxes) {
    // The flags stand in hex after the last bar. Comparing with the whole mask demands both bits,
    // MB_RIGHT and MB_RTLREADING; a test for non-zero would accept one of them alone.
    unsigned flags = std::stoul(box.text.substr(box.text.rfind('|') + 1), nullptr, 16);
    EXPECT_EQ(flags & 0x180000u, 0x180000u) << box.text;
  }
}

}  // namespace
