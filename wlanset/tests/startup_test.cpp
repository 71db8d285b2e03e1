// Start-up of the tool: arguments, settings file, language, caption, the
// single instance and the result record; the settings record and the
// security texts; automatic mode's outcomes that end before the printer is
// configured.
#include <gtest/gtest.h>
#include <plat/process.h>

#include <cstring>
#include <string>

#include "auto_wlanset.h"
#include "language.h"
#include "settings_file.h"
#include "snmp_agent.h"
#include "usb_config.h"
#include "wifi_settings.h"
#include "wizard.h"
#include "wlanset_app.h"
#include "wlanset_fixture.h"

namespace {

// Runs the tool's start-up on the simulated machine and checks what it decides before and while it
// configures a printer. Argument, language and settings file parsing are called directly; whole
// runs go through Run(), which swaps the standard handles for pipes and hands back the raw
// WifiAutoResult bytes. The settings file in C:\Tool, the plugged printer and the key on the input
// pipe must be in place before Run(), since the tool runs to its end inside that call. Command
// line, standard handles, UI language and RightToLeftUi belong to the whole process, so tests set
// or restore them around each case.
void WriteWinFile(const std::u16string& path, const std::string& bytes) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // A failed ASSERT leaves only this helper, not the calling test, which goes on without the file.
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
  CloseHandle(h);
}

class Startup : public wltest::ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    CreateDirectoryW(u"C:\\Tool", nullptr);
    // The tool looks for wifi.ini in the folder of its own program, so this path decides which
    // settings file the tests below have to write.
    plat::SetProgramImagePath(u"C:\\Tool\\wlanset.exe");
    // LanguageFromName sets this global, so it has to start from a known value.
    RightToLeftUi = false;
  }
  // Runs the tool's start-up with `line` and `input` as its standard input
  // (without one, an empty pipe, as the installer gives when it sends no
  // key) and returns what it wrote to its standard output.
  std::string Run(const std::u16string& line, HANDLE input = nullptr) {
    plat::SetProgramCommandLine(line);
    HANDLE r = nullptr, w = nullptr;
    EXPECT_TRUE(CreatePipe(&r, &w, nullptr, 0));
    HANDLE emptyRead = nullptr, emptyWrite = nullptr;
    if (!input) {
      EXPECT_TRUE(CreatePipe(&emptyRead, &emptyWrite, nullptr, 0));
      // With the write end closed, a read of the key meets the end of the input at once. Left
      // open, the tool could wait for a key that never comes.
      CloseHandle(emptyWrite);
      input = emptyRead;
    }
    HANDLE before = GetStdHandle(STD_OUTPUT_HANDLE), inputBefore = GetStdHandle(STD_INPUT_HANDLE);
    SetStdHandle(STD_OUTPUT_HANDLE, w);
    SetStdHandle(STD_INPUT_HANDLE, input);
    // Nobody reads the output pipe while the tool runs, so what it writes must fit into the pipe's
    // buffer. One result record does.
    RunWlanset();
    SetStdHandle(STD_OUTPUT_HANDLE, before);
    SetStdHandle(STD_INPUT_HANDLE, inputBefore);
    if (emptyRead) CloseHandle(emptyRead);
    // The tool closes the handle it wrote to; with no record the test does.
    DWORD avail = 0;
    // Peeking tells how many bytes wait without blocking. A plain ReadFile would hang when the
    // tool wrote nothing, because the write end is then still open.
    PeekNamedPipe(r, nullptr, 0, nullptr, &avail, nullptr);
    std::string out(avail, '\0');
    DWORD got = 0;
    if (avail) ReadFile(r, out.data(), avail, &got, nullptr);
    if (!avail) CloseHandle(w);
    CloseHandle(r);
    return out;
  }
};

TEST_F(Startup, ArgumentsAreReadPositionByPosition) {
  struct Case {
    const char16_t* line;
    const char* caption;
    bool automatic;
    const char* port;
    const char* ssid;
    int mode;
    // True as soon as a mode argument is present, whatever its value: mode 2 is turned into -1 and
    // the flag is still set. With an SSID but no mode it stays false.
    bool passwordOnInput;
  };
  // The positions are caption, language, automatic, port, SSID, mode and key. Texts are compared
  // exactly: "01" does not switch automatic mode on, and EMPTY stands for no port while "empty" is
  // taken as a port name. Mode 2 is not accepted and reads as -1, the same as a missing mode.
  const Case cases[] = {
      {u"wlanset.exe", "", false, "", "", -1, false},
      {u"wlanset.exe ZX5531 English 1", "ZX5531", true, "", "", -1, false},
      {u"wlanset.exe ZX5531 English 1 EMPTY", "ZX5531", true, "", "", -1, false},
      {u"wlanset.exe ZX5531 English 1 USB002 \"My Net\" 3", "ZX5531", true, "USB002", "My Net", 3, true},
      {u"wlanset.exe ZX5531 English 1 USB002 Net 2 key", "ZX5531", true, "USB002", "Net", -1, true},
      {u"wlanset.exe ZX5531 English 01 USB002 Net 1 key", "ZX5531", false, "USB002", "Net", 1, true},
      {u"wlanset.exe \"\" English 1 empty Net 0 \"\"", "", true, "empty", "Net", 0, true},
      {u"wlanset.exe ZX5531 English 1 USB002 Net", "ZX5531", true, "USB002", "Net", -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::Utf8(c.line));
    ToolArguments a;
    ASSERT_TRUE(ParseToolArguments(c.line, &a));
    EXPECT_EQ(plat::Utf8(a.caption), c.caption);
    EXPECT_EQ(a.automatic, c.automatic);
    EXPECT_EQ(plat::Utf8(a.port), c.port);
    EXPECT_EQ(plat::Utf8(a.ssid), c.ssid);
    EXPECT_EQ(a.mode, c.mode);
    EXPECT_EQ(a.passwordOnInput, c.passwordOnInput);
  }
}

TEST_F(Startup, LanguageFromNameOrTheUserInterfaceLanguage) {
  struct Case {
    std::u16string name;
    const char* uiLanguage;  // the machine's UI language identifier, hexadecimal
    int index;
    bool rightToLeft;
  };
  // A name counts only in its exact spelling; otherwise the UI language decides, and an unlisted
  // one such as 0436 falls back to English, row 1. The last name is Russian and 253 spaces, 260
  // characters in all: a result of 3 would mean it had been trimmed or cut to a known name, while
  // 9 is the Italian of identifier 0410.
  const Case cases[] = {
      {u"Russian", "0409", 3, false},           // the name's own row, not its place in the list
      {u"Italian", "0409", 9, false},
      {u"Arabic", "0409", 10, true},
      {u"Hebrew", "0409", 20, true},
      {u"english", "0407", 8, false},           // not a name: the UI language (German) decides
      {u"", "0406", 12, false},                 // Danish 1030
      {u"", "0C04", 21, false},                 // 3076, Traditional Chinese
      {u"", "0413", 14, false},                 // Dutch
      {u"", "0436", 1, false},                  // not listed: English
      {std::u16string(259, u'x'), "0410", 9, false},
      {u"Russian" + std::u16string(253, u' '), "0410", 9, false},  // 260 characters: unknown
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::Utf8(c.name.substr(0, 20)) + " " + c.uiLanguage);
    plat::SetMachineSetting("UILanguage", c.uiLanguage);
    // Cleared before each call, so that a true left by the Arabic or Hebrew row can't pass for the
    // result of the next one.
    RightToLeftUi = false;
    EXPECT_EQ(LanguageFromName(c.name.c_str()), c.index);
    EXPECT_EQ(RightToLeftUi, c.rightToLeft);
  }
  plat::SetMachineSetting("UILanguage", "0409");
}

TEST_F(Startup, SettingsFileGivesCaptionAndSupportedPrinters) {
  // A line counts when it consists of exactly two words, whatever spaces surround them. The title
  // line, the line of three words, the single word and the empty line give nothing; the last pair
  // counts without a line end. That leaves three entries.
  std::vector<SupportedDeviceId> ids =
      ParseSupportedDeviceIds("<Title>VX Wireless Tool\r\nUSB\\VID_2B5D&PID_0120 ZX5531\r\none two three\r\n"
                              "   USBPRINT\\VX   B7  \nsingle\n\nlast pair");
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(plat::Utf8(ids[0].prefix), "USB\\VID_2B5D&PID_0120");
  EXPECT_EQ(plat::Utf8(ids[1].prefix), "USBPRINT\\VX");
  EXPECT_EQ(plat::Utf8(ids[1].second), "B7");
  EXPECT_EQ(plat::Utf8(ids[2].prefix), "last");

  CMyWizard wizard;
  EXPECT_EQ(plat::Utf8(wizard.CaptionText()), "Wi-Fi Configuration Tool") << "no file";
  // The same wizard object found no file a moment ago, so the caption is worked out at each call
  // and not kept. The first of the two titles wins.
  WriteWinFile(u"C:\\Tool\\wifi.ini", "USBPRINT\\VX B7\r\n<Title>VX Wireless Setup\r\n<Title>Second\r\n");
  EXPECT_EQ(plat::Utf8(wizard.CaptionText()), "VX Wireless Setup");
  // A caption that was set goes before the title in the file, which is still there.
  wizard.SetCaption(u"ZX5531B7");
  EXPECT_EQ(plat::Utf8(wizard.CaptionText()), "ZX5531B7");
  EXPECT_EQ(WizardTitleFromText("no title\n"), u"Wi-Fi Configuration Tool");
}

TEST_F(Startup, SecurityTextsAndTheSettingsRecord) {
  // Codes 2 and 3 share one text, and a code without a text of its own gives UNKNOWN, negative
  // ones included.
  const std::pair<int, const char*> cases[] = {{0, "None"}, {1, "WEP"},         {2, "WPA/WPA2"},
                                               {3, "WPA/WPA2"}, {6, "Security_Auto"}, {9, "UNKNOWN"},
                                               {-1, "UNKNOWN"}};
  for (auto [code, text] : cases) {
    WCHAR out[512];
    SecurityModeText(code, out);
    EXPECT_EQ(plat::Utf8(out), text) << code;
  }
  EXPECT_EQ(GetWifiSettings().result, 2) << "closing asks until a configuration succeeded";
  // Every caller gets the same record, so a change made through one reference is seen through all
  // others.
  EXPECT_EQ(&GetWifiSettings(), &GetWifiSettings());
}

TEST_F(Startup, AutomaticModeWritesOneRecordOfItsOutcome) {
  WriteWinFile(u"C:\\Tool\\wifi.ini", "USBPRINT\\VXZX5531B7 ZX5531B7\r\n");
  struct Case {
    const char* name;
    std::u16string line;
    bool plug;
    int result;
  };
  // In the second case mode 2 has been parsed to -1, so the SSID is dropped and the run ends as if
  // none had been given. The third case is the only one that plugs no printer.
  const Case cases[] = {
      {"no SSID, the computer on no wireless network", u"wlanset.exe M English 1", true, kAutoNoWifi},
      {"an SSID with mode 2 is not used", u"wlanset.exe M English 1 EMPTY Net 2 key", true, kAutoNoWifi},
      {"no USB printer", u"wlanset.exe M English 1 EMPTY Net 3 key", false, kAutoNoUsb},
      {"a port without a printer", u"wlanset.exe M English 1 USB005 Net 3 key", true, kAutoFail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case with fresh devices and tool state. Otherwise the printer of the second case
    // would still be there for the one that expects none.
    DeviceTest::SetUp();
    ResetToolState();
    if (c.plug) PlugPrinter();
    plat::JournalClear();
    std::string out = Run(c.line);
    // The size must match exactly: a second record or any stray text on the standard output would
    // make it larger.
    ASSERT_EQ(out.size(), sizeof(WifiAutoResult));
    WifiAutoResult r;
    memcpy(&r, out.data(), sizeof r);
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.reachability, 0);
    EXPECT_EQ(r.ipv4[0], 0);
    if (c.plug) {
      EXPECT_EQ(plat::ReadPrinterState(u"P1").frames, 0u) << "the printer is untouched";
    }
  }
}

// The key comes only whole, ended by its marker, through the installer's
// pipe; a key that does not arrive whole fails the run before the printer
// is touched, where it would otherwise be given a wrong key.
TEST_F(Startup, TheKeyComesOnlyThroughTheInstallersPipe) {
  WriteWinFile(u"C:\\Tool\\wifi.ini", "USBPRINT\\VXZX5531B7 ZX5531B7\r\n");
  KeepSnmpFilesInRoot();
  const std::string end(1, kWifiKeyEndMarker);
  struct Case {
    const char* name;
    std::u16string line;
    bool pipe;         // standard input is a pipe (else a file, as when started by hand with a redirection)
    std::string sent;  // what the installer's side writes there
    // An empty text is not the same as null: it means that the printer is configured, with an
    // empty key.
    const char* key;   // the key the printer is given; null: the printer is not configured
  };
  // The marker tells an empty key from a missing one: the marker alone is the key of an open
  // network, nothing at all is a failure. Bytes after the marker refuse the key as a whole; it is
  // not shortened to "Pipe". In the last case the file holds a complete key, so only the kind of
  // handle can be the reason for the refusal.
  const Case cases[] = {
      {"the key on the pipe", u"wlanset.exe M English 1 USB001 Net 3", true, "Pipe-Key-1" + end, "Pipe-Key-1"},
      {"a seventh argument is not a key", u"wlanset.exe M English 1 USB001 Net 3 Arg-Key-77", true,
       "Pipe-Key-2" + end, "Pipe-Key-2"},
      {"an open network's empty key", u"wlanset.exe M English 1 USB001 Net 0", true, end, ""},
      {"a key cut short", u"wlanset.exe M English 1 USB001 Net 3", true, "Pipe-Ke", nullptr},
      {"a key with more after its end", u"wlanset.exe M English 1 USB001 Net 3", true, "Pipe" + end + "-Key", nullptr},
      {"no key on the pipe, and the argument is not read", u"wlanset.exe M English 1 USB001 Net 3 Arg-Key-77", true,
       "", nullptr},
      {"no pipe: no key is read", u"wlanset.exe M English 1 USB001 Net 3 Arg-Key-77", false, "File-Key-3" + end,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceTest::SetUp();
    ResetToolState();
    wltest::SnmpAgent agent(wltest::AgentAddress(), wltest::SnmpAgent::Answer::kNoError);
    ASSERT_TRUE(agent.ok());
    plat::PrinterScript script;
    // The printer reports the agent's address as its own, so SNMP requests to the printer end at
    // the agent above. It must be listening before the run.
    script.ipv4 = wltest::AgentAddress();
    script.ipv6 = "";
    PlugPrinter(script);
    HANDLE input = nullptr, feed = nullptr;
    if (c.pipe) {
      ASSERT_TRUE(CreatePipe(&input, &feed, nullptr, 0));
      DWORD n = 0;
      WriteFile(feed, c.sent.data(), static_cast<DWORD>(c.sent.size()), &n, nullptr);
      // The end of the input is what shows a cut key to be cut; with this end open the tool could
      // go on waiting for the rest.
      CloseHandle(feed);
    } else {
      WriteWinFile(u"C:\\Tool\\typed.txt", c.sent);
      input = CreateFileW(u"C:\\Tool\\typed.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(input, INVALID_HANDLE_VALUE);
    }
    std::string out = Run(c.line, input);
    // Run() closes only the pipe it made itself; a handle passed in stays with the caller.
    CloseHandle(input);
    ASSERT_EQ(out.size(), sizeof(WifiAutoResult));
    WifiAutoResult r;
    memcpy(&r, out.data(), sizeof r);
    if (!c.key) {
      EXPECT_EQ(r.result, kAutoFail);
      EXPECT_EQ(plat::ReadPrinterState(u"P1").frames, 0u) << "the printer is untouched";
      continue;
    }
    EXPECT_EQ(r.result, 0);
    std::vector<uint8_t> payload = plat::ReadPrinterState(u"P1").wifiPayload;
    ASSERT_EQ(payload.size(), kSetWifiPayload);
    // The text is read up to its first zero byte, so bytes left over behind a shorter key would
    // not show here.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&payload[kPassphraseField])), c.key);
  }
}

TEST_F(Startup, SecondInstanceAndSplitFailureWriteNothing) {
  // The test holds the mutex in place of a first running instance, so InitInstance() must give up.
  HANDLE held = CreateMutexW(nullptr, FALSE, kWlansetMutex);
  {
    plat::SetProgramCommandLine(u"wlanset.exe M English 1");
    CWlansetApp app;
    EXPECT_FALSE(app.InitInstance());
    app.ExitInstance();
  }
  CloseHandle(held);
  for (const auto& e : plat::JournalEntries("debug")) EXPECT_EQ(e.text.find("AutoWlanset"), std::string::npos);

  // Makes the allocation behind splitting the command line fail. The run must then end without a
  // record and leave only a debug trace, which is looked for below.
  plat::FailAllocations(1);
  EXPECT_EQ(Run(u"wlanset.exe M English 1"), "");
  plat::FailAllocations(0);
  bool traced = false;
  for (const auto& e : plat::JournalEntries("debug")) traced |= e.text.find("CommandLineToArgvW error") == 0;
  EXPECT_TRUE(traced);
}

}  // namespace
