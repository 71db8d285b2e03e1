// The route through the printer's own hotspot: the computer joins the
// hotspot, hands the printer its network's name and key over HTTP, waits
// until the printer reports that it joined, and goes back to its network
// with its own existing profile.
#include "hotspot.h"

#include <afxinet.h>
#include <strsafe.h>

#include <nlohmann/json.hpp>

#include <string>

#include "pages.h"
#include "text_convert.h"
#include "wifi_profile.h"

namespace {

constexpr char16_t kHotspotAddress[] = u"http://192.168.223.1:80";
constexpr char16_t kLinkPath[] = u"/WifiControlbyAPP";
constexpr char16_t kStatusPath[] = u"/WifiConnectionStatus";
constexpr size_t kMaxBody = 1023;
constexpr int kAttempts = 5;
constexpr int kChecks = 5;
constexpr DWORD kCheckMs = 1000;
constexpr DWORD kLinkPauseMs = 2000;

void Trace(const char* text) { OutputDebugStringA(text); }

void TraceLine(const char* format, const std::string& value) {
  char line[1200];
  snprintf(line, sizeof line, format, value.c_str());
  Trace(line);
}

// The progress page's label, written from the worker's thread.
class StageLabel {
 public:
  explicit StageLabel(HWND label) : label_(label) {}
  void Show(const std::u16string& text) {
    text_ = text;
    Refresh();
  }
  void Append(const std::u16string& text) {
    text_ += text;
    Refresh();
  }
  const std::u16string& Text() const { return text_; }

 private:
  void Refresh() {
    if (label_ && IsWindow(label_)) SetWindowTextW(label_, text_.c_str());
  }
  HWND label_;
  std::u16string text_;
};

// The reachability probe of a path: a plain GET whose answer is not read.
bool Probe(const char16_t* path) {
  HINTERNET internet = InternetOpenW(nullptr, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  if (!internet) return false;
  std::u16string url = std::u16string(kHotspotAddress) + path;
  HINTERNET file = InternetOpenUrlW(internet, url.c_str(), nullptr, 0, 0, 0);
  if (file) InternetCloseHandle(file);
  InternetCloseHandle(internet);
  if (!file) Trace("InternetOpenUrl fail\r\n");
  return file != nullptr;
}

CHttpFile* OpenHotspotUrl(CInternetSession& session, const char16_t* path) {
  std::u16string url = std::u16string(kHotspotAddress) + path;
  try {
    return session.OpenURL(url.c_str(), 1, INTERNET_FLAG_TRANSFER_ASCII, nullptr, 0);
  } catch (CInternetException* e) {
    char line[64];
    snprintf(line, sizeof line, "OpenURL Fail: nError = %u\r\n", static_cast<unsigned>(e->m_dwError));
    Trace(line);
    e->Delete();
    return nullptr;
  }
}

bool Contains(const std::u16string& text, const std::u16string& part) { return text.find(part) != std::u16string::npos; }

// Waits up to five seconds, a check each second, for the computer to be on
// a network whose profile name contains `name`. The way back is never cut
// short: an abandoned worker still takes the computer home.
bool JoinedWithin(const std::u16string& name, bool stoppable) {
  for (int check = 0; check < kChecks; ++check) {
    if (stoppable) {
      if (!WorkerWait(kCheckMs)) return false;
    } else {
      Sleep(kCheckMs);
    }
    std::u16string current = GetCurProfileName();
    if (Contains(current, name)) return true;
    TraceLine("GetCurProfileName() = %s\r\n", ToUtf8(current));
  }
  return false;
}

}  // namespace

std::u16string Base64Encode(const std::u16string& text, size_t n) {
  static const char16_t kAlphabet[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  if (n > text.size()) n = text.size();
  std::u16string out;
  out.reserve((n + 2) / 3 * 4);
  for (size_t i = 0; i < n; i += 3) {
    unsigned b0 = text[i] & 0xFF, b1 = i + 1 < n ? text[i + 1] & 0xFF : 0, b2 = i + 2 < n ? text[i + 2] & 0xFF : 0;
    unsigned triple = b0 << 16 | b1 << 8 | b2;
    out += kAlphabet[(triple >> 18) & 63];
    out += kAlphabet[(triple >> 12) & 63];
    out += i + 1 < n ? kAlphabet[(triple >> 6) & 63] : u'=';
    out += i + 2 < n ? kAlphabet[triple & 63] : u'=';
  }
  return out;
}

std::string BuildLinkRequest(const std::u16string& owner, const std::u16string& ssid, const std::u16string& key64) {
  // The printer's layout, each value escaped by the JSON library, as pure
  // ASCII (every other character as a \u escape): in the ANSI code page no
  // byte of a double-byte character can then end a value or escape a quote.
  auto value = [](const std::u16string& text) {
    return nlohmann::json(ToUtf8(text)).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  };
  std::string utf8 = "{\"code\":2001, \"request\":{\"owner\":" + value(owner) + ", \"action\":\"link\", \"ssid\":" +
                     value(ssid) + ", \"password\":" + value(key64) +
                     ", \"do_directly\":\"yes\", \"printer_confirm\":\"0\"}}";
  std::string body;
  if (!ToCodePageExact(CP_ACP, FromUtf8(utf8), &body)) {
    // A look-alike or a stand-in character would change what the printer reads.
    Trace("link request: text without a form in the ANSI code page\r\n");
    body.clear();
  }
  for (char& c : utf8) c = 0;
  return body;
}

bool LinkStatusConfirms(const std::string& reply, const std::u16string& owner, const std::u16string& ssid) {
  nlohmann::json status = nlohmann::json::parse(ToUtf8(FromCodePage(CP_ACP, reply)), nullptr, false);
  if (!status.is_object()) return false;
  auto text = [&](const char* key) {
    auto it = status.find(key);
    return it != status.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  TraceLine("strOwnerRecv: %s\r\n", text("owner"));
  TraceLine("strStatus: %s\r\n", text("status"));
  TraceLine("strReason: %s\r\n", text("reason"));
  TraceLine("strBonjourName: %s\r\n", text("bonjour_name"));
  TraceLine("strSSID: %s\r\n", text("ssid"));
  return text("owner") == ToUtf8(owner) && text("ssid") == ToUtf8(ssid) && text("status") == "connected";
}

int SendWifiControlRequest(const std::u16string& owner, const std::u16string& ssid, const std::u16string& key) {
  if (!Probe(kLinkPath)) return 0;
  CInternetSession session;
  CHttpFile* file = OpenHotspotUrl(session, kLinkPath);
  if (!file) return 0;
  std::string body = BuildLinkRequest(owner, ssid, Base64Encode(key, key.size()));
  int sent = 0;
  if (!body.empty() && body.size() <= kMaxBody) {
    if (!file->SendRequest(nullptr, 0, body.data(), static_cast<DWORD>(body.size()))) {
      Trace("pHttpFile->SendRequest() = FALSE");
    } else {
      DWORD status = 0;
      file->QueryInfoStatusCode(status);
      if (status == HTTP_STATUS_OK) {
        Trace("dwRet == HTTP_STATUS_OK\r\n");
      } else {
        char line[64];
        snprintf(line, sizeof line, "dwRet != HTTP_STATUS_OK, dwRet = %u\r\n", static_cast<unsigned>(status));
        Trace(line);
      }
      sent = 1;
    }
  }
  for (char& c : body) c = 0;
  file->Close();
  delete file;
  session.Close();
  return sent;
}

int GetWifiConnectionStatus(const std::u16string& owner, const std::u16string& ssid) {
  if (!Probe(kStatusPath)) return 2;
  CInternetSession session;
  CHttpFile* file = OpenHotspotUrl(session, kStatusPath);
  if (!file) return 2;
  char buffer[kMaxBody + 1] = {};
  UINT got = file->Read(buffer, kMaxBody);
  file->Close();
  delete file;
  session.Close();
  char line[32];
  snprintf(line, sizeof line, "nRead = %u\r\n", got);
  Trace(line);
  return LinkStatusConfirms(std::string(buffer, got), owner, ssid) ? 0 : 2;
}

std::u16string LinkOwnerTag() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  WCHAR tag[32];
  StringCchPrintfW(tag, 32, u"wlanset%02d%02d%02d", now.wHour, now.wMinute, now.wSecond);
  return tag;
}

DWORD WINAPI HotspotConfigWorker(LPVOID param) {
  auto* page = static_cast<CWizardPage*>(param);
  StageLabel label(page ? ::GetDlgItem(page->m_hWnd, 1033) : nullptr);
  const std::u16string network = PcNetwork.ssid, key = PcNetwork.key;
  const std::u16string hotspot = HotspotSsid, hotspotKey = HotspotPassword;
  int outcome = 6;
  if (hotspot == network) return 6;
  // The way back uses the computer's own profile, named before leaving.
  const std::u16string ownProfile = GetCurProfileName();

  label.Show(u"正在切换到打印机WiFi直连网络，请稍后...");
  std::u16string profile = BuildWlanProfileXml(hotspot, hotspotKey);
  const std::u16string profileName = WlanProfileName(hotspot);
  bool joined = false;
  for (int attempt = 0; attempt < kAttempts && !joined && !WorkerStopRequested(); ++attempt) {
    if (!ConnectWlanProfile(profileName, profile)) continue;
    joined = JoinedWithin(profileName, true);
  }
  for (auto& c : profile) c = 0;
  if (joined) {
    label.Append(u"    切换成功");
    label.Show(u"正在给打印机配置计算机的WiFi网络，请稍后...");
    std::u16string owner = LinkOwnerTag();
    WorkerWait(kLinkPauseMs);
    bool linked = false;
    for (int attempt = 0; attempt < kAttempts && !linked && !WorkerStopRequested(); ++attempt) {
      if (!SendWifiControlRequest(owner, network, key)) continue;
      for (int poll = 0; poll < kChecks && !linked; ++poll) {
        if (!WorkerWait(kCheckMs)) break;
        linked = GetWifiConnectionStatus(owner, network) == 0;
      }
    }
    if (linked) {
      label.Append(u"    配置成功");
      outcome = 0;
    } else {
      label.Append(u"    配置失败");
      std::string traced = ToUtf8(label.Text()) + "\r\n";
      Trace(traced.c_str());
    }
  } else {
    label.Append(u"    切换失败");
    outcome = 5;
  }

  label.Show(u"正在切换回计算机原来的WiFi网络，请稍后...");
  const std::u16string back = ownProfile.empty() ? network : ownProfile;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (!ConnectWlanProfile(back, u"")) {
      label.Append(u"    切换失败");
      continue;
    }
    if (JoinedWithin(back, false)) {
      label.Append(u"    切换成功");
      break;
    }
  }
  return static_cast<DWORD>(outcome);
}
