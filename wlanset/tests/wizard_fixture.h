// The wizard's tests: the tool's resources loaded, a fresh device tree with
// the supported printer, the computer's wireless side, the process-wide
// values of the pages as at start, and the machine clock in virtual time.
#pragma once

#include <gtest/gtest.h>
#include <plat/machine.h>
#include <plat/uitest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "pages.h"
#include "tool_state.h"
#include "wifi_fixture.h"
#include "wifi_settings.h"
#include "wizard.h"
#include "wlanset_fixture.h"

namespace wltest {

class WizardTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    namespace fs = std::filesystem;
    fs::path copy = fs::path(plat::MachineRoot()) / "c" / "wlanset.vxres";
    fs::create_directories(copy.parent_path());
    fs::copy_file(VX_WLANSET_RESOURCES, copy, fs::copy_options::overwrite_existing);
    resources_ = LoadLibraryExW(u"C:\\wlanset.vxres", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(resources_, nullptr);
    AfxSetResourceHandle(resources_);
    plat::SetWlanAdapters({});
    plat::SetMachineSetting("MissingModules", "");
    UiLanguageIndex = 1;
    RightToLeftUi = false;
    GetWifiSettings() = WifiSettings();
    PcNetwork = PcNetworkValues();
    g_ListNotEmpty = 0;
    g_UseCurrentNetwork = 1;
    HotspotRouteEnabled = false;
    g_NetworkSort = NetworkSortState();
    g_ListPage = nullptr;
    g_NetworkList.clear();
    g_bProtectPassword = false;
    plat::JournalClear();
  }
  void TearDown() override {
    plat::uitest::PumpUntilIdle();
    GetWifiSettings() = WifiSettings();
    FreeWlanLibrary();
    AfxSetResourceHandle(nullptr);
    if (resources_) FreeLibrary(resources_);
    plat::SetWlanAdapters({});
    ToolTest::TearDown();
  }

  // Runs the wizard modally; `script` acts as the user once it is idle and
  // must end it.
  void RunWizard(const std::function<void(CMyWizard&)>& script, CMyWizard* given = nullptr) {
    CMyWizard own;
    CMyWizard& wizard = given ? *given : own;
    bool ran = false;
    plat::uitest::OnModalIdle([&](HWND) {
      ran = true;
      script(wizard);
      if (!wizard.HasEnded()) {
        ADD_FAILURE() << "the script left the wizard open";
        wizard.EndAsCancelled();
      }
    });
    wizard.DoModal();
    EXPECT_TRUE(ran);
  }

  static HWND Button(CMyWizard& w, int id) { return GetDlgItem(w.m_hWnd, id); }
  static HWND PageItem(CMyWizard& w, int page, int id) { return GetDlgItem(w.Page(page)->m_hWnd, id); }
  static bool Visible(HWND h) { return (GetWindowLongW(h, GWL_STYLE) & WS_VISIBLE) != 0; }
  // Shown and enabled frame buttons as "B N C D" letters, "-" for the others.
  static std::string Buttons(CMyWizard& w) {
    std::string out;
    const std::pair<int, char> ids[] = {{kIdBack, 'B'}, {kIdNext, 'N'}, {kIdCancel, 'C'}, {kIdDone, 'D'}};
    for (auto [id, letter] : ids) {
      HWND b = Button(w, id);
      out += !Visible(b) ? '-' : IsWindowEnabled(b) ? letter : static_cast<char>(letter + 32);
    }
    return out;
  }
  static bool Press(CMyWizard& w, int id) { return plat::uitest::Click(Button(w, id)); }
  static std::u16string Text(HWND h) {
    WCHAR buffer[2048] = {};
    GetWindowTextW(h, buffer, 2048);
    return buffer;
  }
  static std::vector<std::string> Boxes() {
    std::vector<std::string> out;
    for (const auto& e : plat::JournalEntries("msgbox")) out.push_back(e.text);
    return out;
  }

  // The computer on its own network "Home" (WPA2) with "Guest" (open) in range.
  static void HomeNetwork(const std::string& key = "passw0rd!") {
    plat::SetWlanAdapters({Adapter(kAdapterA)});
    plat::WlanNetwork guest = Network("Guest", 40, "");
    guest.auth = 1, guest.cipher = 0;
    plat::SetWlanNetworks(kAdapterA, {Network("Home", 90, key), guest});
    ASSERT_TRUE(plat::AddWlanProfile(kAdapterA, ProfileXml("Home", "Home", key)));
    Connect(kAdapterA, u"Home", "Home");
  }

  HMODULE resources_ = nullptr;
};

}  // namespace wltest
