// The wizard's Wi-Fi, network printer, search wait and select printer pages
// on the test package: the package with the wireless tool's path, a program
// in the tool's place, an empty network of the test's own for the pages
// that search, and small helpers to read the pages' controls.
#pragma once

#include <testnet.h>

#include <fstream>
#include <sstream>
#include <string>

#include "one_click_fixture.h"
#include "word_size.h"

namespace wizard_test {

inline const std::string kWifiToolPath = "<CreateFolder><wifiexe>Wlan\\%Systembit%\\wlanset.exe</wifiexe></CreateFolder>\n";

class WifiPagesTest : public ConnectionPageTest {
 protected:
  void SetUp() override {
    ConnectionPageTest::SetUp();
    WritePackage(OneClickConfig(kWifiToolPath));
    EnterEmptyNetwork();
  }
  void TearDown() override {
    ConnectionPageTest::TearDown();
    if (entered_) net_.Leave();
  }
  // The tool's place holds the stand-in, which acts as `script` says.
  static void PlaceTool(const std::string& script) {
    fs::path tool = OnDrive('d', ForWordSize("Wlan/x64"));
    fs::create_directories(tool);
    fs::copy_file(VX_WIFI_TOOL_STANDIN, tool / "wlanset.exe", fs::copy_options::overwrite_existing);
    WriteBytes(tool / "standin.ini", script);
  }
  static std::string ToolLog() {
    std::ifstream in(OnDrive('d', ForWordSize("Wlan/x64/standin.log")), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The test's thread (and the threads it starts) in a network of its own
  // with nothing but loopback: a search finds nothing and sends nothing out.
  void EnterEmptyNetwork() {
    ASSERT_TRUE(net_.ok());
    ASSERT_TRUE(net_.AddNamespace("pc"));
    ASSERT_TRUE(net_.Enter("pc"));
    entered_ = true;
  }
  static std::u16string Text(HWND page, int id) {
    WCHAR text[512] = {};
    GetDlgItemTextW(page, id, text, 512);
    return text;
  }
  static bool Enabled(HWND page, int id) { return IsWindowEnabled(GetDlgItem(page, id)) != FALSE; }
  static bool Visible(HWND page, int id) { return IsWindowVisible(GetDlgItem(page, id)) != FALSE; }
  static bool Checked(HWND page, int id) { return IsDlgButtonChecked(page, id) == BST_CHECKED; }
  static std::vector<std::string> BoxTexts() {
    std::vector<std::string> out;
    for (const auto& b : Boxes()) out.push_back(b.text);
    return out;
  }

  plat::testnet::Network net_;
  bool entered_ = false;
};

}  // namespace wizard_test
