// The progress page and its watchdog on the machine clock, the result page
// with its texts and countdown, and the finish that tells the installer.
#include <gtest/gtest.h>
#include <plat/process.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "ui_text.h"
#include "wizard_fixture.h"
#include "wlanset_app.h"

namespace {

using wltest::WizardTest;

constexpr DWORD kLongMs = 400000;

int BarOf(CMyWizard& w) {
  return static_cast<int>(SendMessageW(GetDlgItem(w.Page(kPageProgress)->m_hWnd, 1008), PBM_GETPOS, 0, 0));
}

// From page 0 to the manual entry with a WPA network typed in, then Next.
void TypeNetworkAndStart(CMyWizard& w) {
  ASSERT_TRUE(plat::uitest::Click(GetDlgItem(w.m_hWnd, kIdNext)));
  ASSERT_EQ(w.CurrentIndex(), kPageManual);
  HWND page = w.Page(kPageManual)->m_hWnd;
  plat::uitest::TypeText(GetDlgItem(page, 1002), u"Office");
  ASSERT_TRUE(plat::uitest::ChooseComboItem(GetDlgItem(page, 1009), 2));
  plat::uitest::TypeText(GetDlgItem(page, 1003), u"passw0rd!");
  ASSERT_TRUE(IsWindowEnabled(GetDlgItem(w.m_hWnd, kIdNext)));
  ASSERT_TRUE(plat::uitest::Click(GetDlgItem(w.m_hWnd, kIdNext)));
}

TEST_F(WizardTest, WatchdogReportsAtOnceOrAfterItsLimitAndRetriesFromTwo) {
  RunWizard([&](CMyWizard& w) {
    uint64_t start = plat::ClockNowMs();
    TypeNetworkAndStart(w);
    ASSERT_TRUE(plat::uitest::PumpUntil([&] { return w.CurrentIndex() == kPageResult; }, 5000));
    EXPECT_LT(plat::ClockNowMs() - start, 1000u) << "no USB printer: at once";
    EXPECT_EQ(GetWifiSettings().result, 3);
    EXPECT_EQ(BarOf(w), 0);
    EXPECT_EQ(Text(PageItem(w, kPageResult, 1010)), GetUiText(43));
    EXPECT_TRUE(Visible(PageItem(w, kPageResult, 1021))) << "the cable picture";
    EXPECT_EQ(Buttons(w), "BNC-");
    EXPECT_EQ(GetWifiSettings().GetSsid(), u"Office");
    EXPECT_EQ(GetWifiSettings().mode, 3);

    // A printer that never answers the settings command.
    plat::PrinterScript silent;
    silent.answerDelayMs = kLongMs;
    silent.readTimeoutMs = 5000;
    PlugPrinter(silent);
    ASSERT_TRUE(Press(w, kIdNext));
    ASSERT_EQ(w.CurrentIndex(), kPageProgress);
    // The watchdog thread marks the run failed as it starts, before its first
    // wait. It is waited for in real time: this thread keeps running, so the
    // machine clock cannot move meanwhile.
    for (int i = 0; i < 5000 && GetWifiSettings().result != 2; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(GetWifiSettings().result, 2) << "each run starts from a failure";
    EXPECT_EQ(Buttons(w), "bnc-") << "nothing can be pressed while the printer is configured";
    plat::JournalClear();
    SendMessageW(w.m_hWnd, WM_CLOSE, 0, 0);
    ASSERT_TRUE(plat::uitest::Click(Button(w, kIdClose)));
    EXPECT_FALSE(w.HasEnded()) << "no close while the threads run";
    EXPECT_TRUE(Boxes().empty());
    start = plat::ClockNowMs();
    int highest = 0;
    ASSERT_TRUE(plat::uitest::PumpUntil(
        [&] {
          highest = std::max(highest, BarOf(w));
          return w.CurrentIndex() == kPageResult;
        },
        kLongMs));
    uint64_t took = plat::ClockNowMs() - start;
    EXPECT_GE(took, 180000u);
    EXPECT_LT(took, 182000u);
    EXPECT_EQ(GetWifiSettings().result, 2);
    EXPECT_EQ(highest, 100) << "the bar filled";
    EXPECT_LT(BarOf(w), 100) << "and started again";
    EXPECT_EQ(Text(PageItem(w, kPageResult, 1010)), GetUiText(44));
    EXPECT_EQ(Buttons(w), "BnC-") << "Back and Cancel";
    // The abandoned worker still waits for the printer: no second one starts.
    plat::JournalClear();
    plat::ScriptMessageBox(IDOK);
    ASSERT_TRUE(Press(w, kIdBack));
    ASSERT_EQ(w.CurrentIndex(), kPageManual);
    ASSERT_TRUE(Press(w, kIdNext));
    EXPECT_EQ(w.CurrentIndex(), kPageManual);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], plat::Utf8(u"|" + GetUiText(51) + u"|00000000"));
    // Asked to stop, it ends at its next wait.
    EXPECT_TRUE(plat::uitest::PumpUntil([] { return !ConfigWorkerRunning(); }, 10000));
    plat::ScriptMessageBox(IDOK);
    ASSERT_TRUE(Press(w, kIdCancel));
  });
}

// The worker's own result counts whenever it ends within the watchdog's 180
// seconds, also in the last of them; one that ends later counts as failed.
// The printer answers the settings late, so that the worker (configured, the
// printer not confirmed on the network: 1) ends just inside or just past
// the limit, counted from the progress page's start.
TEST_F(WizardTest, ALateWorkersOwnResultWinsJustInsideTheLimit) {
  auto script = [](DWORD settingsDelayMs) {
    plat::PrinterScript s;
    s.ipv4 = "";
    s.ipv6 = "";
    s.readTimeoutMs = 5000;  // the answer poll outlasts the limit
    s.commands = {{0x80, -1, settingsDelayMs, 1}};
    return s;
  };
  PlugPrinter(script(0));
  RunWizard([&](CMyWizard& w) {
    // A prompt printer: how long the worker takes without the delay.
    uint64_t start = plat::ClockNowMs();
    TypeNetworkAndStart(w);
    ASSERT_EQ(w.CurrentIndex(), kPageProgress);
    ASSERT_TRUE(plat::uitest::PumpUntil([&] { return w.CurrentIndex() == kPageResult; }, kLongMs));
    const uint64_t prompt = plat::ClockNowMs() - start;
    ASSERT_EQ(GetWifiSettings().result, 1);
    ASSERT_LT(prompt, 170000u);
    const struct {
      const char* name;
      uint64_t workerEndsMs;
      int result;
    } cases[] = {
        {"half a second inside the limit: the worker's own result", 179500, 1},
        {"half a second past the limit: failed", 180500, 2},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      plat::SetPrinterScript(u"P1", script(static_cast<DWORD>(c.workerEndsMs - prompt)));
      ASSERT_TRUE(Press(w, kIdBack));
      ASSERT_EQ(w.CurrentIndex(), kPageManual);
      start = plat::ClockNowMs();
      ASSERT_TRUE(Press(w, kIdNext));
      ASSERT_EQ(w.CurrentIndex(), kPageProgress);
      ASSERT_TRUE(plat::uitest::PumpUntil([&] { return w.CurrentIndex() == kPageResult; }, kLongMs));
      const uint64_t took = plat::ClockNowMs() - start;
      EXPECT_EQ(GetWifiSettings().result, c.result);
      if (c.result == 1) {
        EXPECT_LT(took, 180000u);
      } else {
        EXPECT_GE(took, 180000u);
      }
    }
    // The worker given up on ends at its next wait.
    EXPECT_TRUE(plat::uitest::PumpUntil([] { return !ConfigWorkerRunning(); }, kLongMs));
    plat::ScriptMessageBox(IDOK);
    ASSERT_TRUE(Press(w, kIdCancel));
  });
}

// The tool's run, closed after the watchdog gave up on its worker, ends
// only once that worker has ended: what the worker calls stays loaded.
TEST_F(WizardTest, TheRunEndsAfterTheWorkerTheWatchdogGaveUpOn) {
  CreateDirectoryW(u"C:\\Tool", nullptr);
  HANDLE ini = CreateFileW(u"C:\\Tool\\wifi.ini", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
  ASSERT_NE(ini, INVALID_HANDLE_VALUE);
  const char line[] = "USBPRINT\\VXZX5531B7 ZX5531B7\r\n";
  DWORD written = 0;
  WriteFile(ini, line, sizeof line - 1, &written, nullptr);
  CloseHandle(ini);
  plat::SetProgramImagePath(u"C:\\Tool\\wlanset.exe");
  plat::SetProgramCommandLine(u"wlanset.exe");
  plat::PrinterScript silent;
  silent.answerDelayMs = kLongMs;
  silent.readTimeoutMs = 5000;
  PlugPrinter(silent);
  bool reachedResult = false;
  plat::uitest::OnModalIdle([&](HWND frame) {
    auto* w = static_cast<CMyWizard*>(CWnd::FromHandle(frame));
    ASSERT_NE(w, nullptr);
    auto cancel = [&] {
      plat::ScriptMessageBox(IDOK);
      Press(*w, kIdCancel);
    };
    TypeNetworkAndStart(*w);
    if (w->CurrentIndex() != kPageProgress) return cancel();
    reachedResult = plat::uitest::PumpUntil([&] { return w->CurrentIndex() == kPageResult; }, kLongMs);
    EXPECT_TRUE(ConfigWorkerRunning()) << "the printer still holds the worker";
    cancel();
  });
  RunWlanset();
  EXPECT_TRUE(reachedResult);
  EXPECT_FALSE(ConfigWorkerRunning()) << "the run ended before its worker";
}

TEST_F(WizardTest, ResultPageTextsAndButtonsByOutcome) {
  struct Case {
    int result;
    std::u16string heading, message;
    bool detail, picture;
    const char* buttons;  // after the watchdog enabled Cancel
  };
  HotspotSsid = u"Printer-direct";
  const Case cases[] = {
      {0, GetUiText(39), GetUiText(40), false, false, "---D"},
      {1, GetUiText(39), GetUiText(41), true, false, "Bn-D"},
      {2, GetUiText(38), GetUiText(44), true, false, "BnC-"},
      {3, u"", GetUiText(43), false, true, "BNC-"},
      {4, u"", GetUiText(66), false, false, "BnC-"},
      {5, u"", u"计算机无法切换到打印机无线直连网络: Printer-direct", true, false, "Bn-D"},
      {6, u"", u"打印机无线配置失败", true, false, "BnC-"},
      {9, GetUiText(38), GetUiText(44), true, false, "BnC-"},
  };
  RunWizard([&](CMyWizard& w) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.result);
      w.ShowPage(kPageAskUsb);
      w.ShowNavButtons(true, true, true, false);  // as the progress page leaves them
      GetWifiSettings().result = c.result;
      SendMessageW(w.m_hWnd, WM_WIZARD_CONFIG_DONE, 0, 0);
      KillTimer(w.Page(kPageResult)->m_hWnd, 1);
      EXPECT_EQ(w.CurrentIndex(), kPageResult);
      EXPECT_EQ(Text(GetDlgItem(w.m_hWnd, kIdHeading)), c.heading);
      EXPECT_EQ(Text(PageItem(w, kPageResult, 1010)), c.message);
      EXPECT_EQ(Visible(PageItem(w, kPageResult, 1035)), c.detail);
      EXPECT_EQ(Visible(PageItem(w, kPageResult, 1021)), c.picture);
      EXPECT_EQ(Buttons(w), c.buttons);
    }
    w.EndAsCancelled();
  });
}

// The installer's window in a second program of the machine.
class InstallerWindow {
 public:
  InstallerWindow() {
    namespace fs = std::filesystem;
    fs::path exe = fs::path(plat::MachineRoot()) / "c" / "Installer" / "setup.exe";
    fs::create_directories(exe.parent_path());
    if (!fs::exists(exe)) fs::copy_file(VX_INSTALLER_WINDOW, exe);
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE write = nullptr;
    EXPECT_TRUE(CreatePipe(&read_, &write, &sa, 0));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = write;
    PROCESS_INFORMATION pi{};
    WCHAR line[] = u"\"C:\\Installer\\setup.exe\"";
    EXPECT_TRUE(CreateProcessW(nullptr, line, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi));
    CloseHandle(write);
    process_ = pi.hProcess;
    if (pi.hThread) CloseHandle(pi.hThread);
    EXPECT_EQ(Line(), "ready");
  }
  ~InstallerWindow() {
    if (HWND h = FindWindowW(u"TOPAZ6 SFP WNDCLASS_INS", nullptr)) PostMessageW(h, WM_CLOSE, 0, 0);
    if (process_) {
      WaitForSingleObject(process_, 10000);
      CloseHandle(process_);
    }
    CloseHandle(read_);
  }
  // The number of done messages it got, once it has closed.
  int Close() {
    HWND h = FindWindowW(u"TOPAZ6 SFP WNDCLASS_INS", nullptr);
    EXPECT_NE(h, nullptr);
    PostMessageW(h, WM_CLOSE, 0, 0);
    std::string line = Line();
    return line.rfind("done ", 0) == 0 ? atoi(line.c_str() + 5) : -1;
  }

 private:
  std::string Line() {
    std::string out;
    char c;
    DWORD got = 0;
    while (ReadFile(read_, &c, 1, &got, nullptr) && got == 1 && c != '\n') out += c;
    return out;
  }
  HANDLE read_ = nullptr;
  HANDLE process_ = nullptr;
};

TEST_F(WizardTest, FinishingTellsTheInstallerOnce) {
  struct Case {
    const char* name;
    int result;        // -1: the push-button route
    bool pressDone;    // during the countdown
    int messages;
  };
  const Case cases[] = {
      {"the countdown runs out", 0, false, 1},
      {"Done during the countdown", 0, true, 1},
      {"the push-button route", -1, true, 1},
      {"Cancel after a failure", 2, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstallerWindow installer;
    RunWizard([&](CMyWizard& w) {
      if (c.result == -1) {
        ASSERT_TRUE(plat::uitest::Click(PageItem(w, 0, 1031)));
        ASSERT_TRUE(Press(w, kIdNext));
        ASSERT_TRUE(Press(w, kIdNext));
        ASSERT_TRUE(Press(w, kIdNext));
        ASSERT_TRUE(plat::uitest::Click(PageItem(w, kPageWps02, 1031)));
        ASSERT_TRUE(Press(w, kIdDone));
        return;
      }
      w.ShowNavButtons(true, true, true, false);
      GetWifiSettings().result = c.result;
      SendMessageW(w.m_hWnd, WM_WIZARD_CONFIG_DONE, 0, 0);
      if (c.result != 0) {
        plat::ScriptMessageBox(IDOK);
        ASSERT_TRUE(Press(w, kIdCancel));
        return;
      }
      std::u16string label = GetUiText(49);
      EXPECT_EQ(Text(Button(w, kIdDone)), label);
      std::vector<std::u16string> seen;
      for (int tick = 10; tick >= 1; --tick) {
        plat::uitest::PumpFor(1000);
        seen.push_back(Text(Button(w, kIdDone)));
        if (c.pressDone && tick == 7) {
          ASSERT_TRUE(Press(w, kIdDone));
          EXPECT_TRUE(w.HasEnded());
          return;
        }
      }
      for (int tick = 10; tick >= 1; --tick) EXPECT_EQ(seen[static_cast<size_t>(10 - tick)], label + plat::Utf16(std::to_string(tick)));
      EXPECT_FALSE(w.HasEnded());
      plat::uitest::PumpFor(1000);
      EXPECT_TRUE(w.HasEnded()) << "closed on the eleventh tick";
    });
    EXPECT_EQ(installer.Close(), c.messages);
  }
}

}  // namespace
