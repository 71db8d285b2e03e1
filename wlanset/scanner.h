// The wireless adapter and network scanner: three ways of asking the system
// (the Wireless Zero Configuration client, the Native Wi-Fi API, the NDIS
// user-mode I/O device), tried in this order until one lists the adapters;
// the way that worked serves for the rest of the scanner's life.
#pragma once

#include <windows.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

struct WlanAdapterEntry {
  WCHAR name[256] = {};
  WCHAR description[256] = {};
};

struct WlanBssEntry {
  BYTE ssid[256] = {};  // at most 32 bytes, then zeros
  int32_t rssi = 0;     // dBm
  BYTE bssid[6] = {};
  int32_t security = 0;  // 0 open, 1 WEP, 3 other
  int32_t phyType = 0;   // first PHY type (Native Wi-Fi only); 8 is a 5 GHz network
};

class wlanapi_exception : public std::runtime_error {
 public:
  explicit wlanapi_exception(const char* format, ...);
  const char* what() const noexcept override { return message_; }

 private:
  char message_[512] = {};
};

class wlanapi {
 public:
  wlanapi() = default;
  virtual ~wlanapi();
  wlanapi(const wlanapi&) = delete;
  wlanapi& operator=(const wlanapi&) = delete;

  std::vector<WlanAdapterEntry>& get_adapter_list();
  std::vector<WlanBssEntry>& get_bss_list();

  std::vector<WlanAdapterEntry> adapters;
  std::vector<WlanBssEntry> networks;
  std::vector<std::string> connectedSsids;

 private:
  using Step = void (wlanapi::*)();
  using AdapterStep = void (wlanapi::*)(const WCHAR* name);

  void WzcAdapters();
  void WzcNetworks(const WCHAR* name);
  void WzcConnected(const WCHAR* name);
  void WlanAdapters();
  void WlanNetworks(const WCHAR* name);
  void WlanConnected(const WCHAR* name);
  void NdisAdapters();
  void NdisNetworks(const WCHAR* name);

  HMODULE wzc_ = nullptr;
  FARPROC wzcEnum_ = nullptr, wzcQuery_ = nullptr, wzcRefresh_ = nullptr;
  HMODULE wlan_ = nullptr;
  HANDLE client_ = nullptr;
  FARPROC wlanOpen_ = nullptr, wlanEnum_ = nullptr, wlanBssList_ = nullptr, wlanClose_ = nullptr,
          wlanFree_ = nullptr, wlanAvailable_ = nullptr;
  Step listAdapters_ = nullptr;
  AdapterStep listNetworks_ = nullptr;
  AdapterStep listConnected_ = nullptr;
};

// The scanner the pages make for one scan.
class mywlanapi {
 public:
  mywlanapi();
  virtual ~mywlanapi();
  mywlanapi(const mywlanapi&) = delete;
  mywlanapi& operator=(const mywlanapi&) = delete;

  std::vector<WlanAdapterEntry>& get_adapter_list() { return api_ ? api_->get_adapter_list() : adapters_; }
  std::vector<WlanBssEntry>& get_bss_list() { return api_ ? api_->get_bss_list() : networks_; }
  // The networks found so far, also after get_bss_list threw.
  std::vector<WlanBssEntry>& networks() { return api_ ? api_->networks : networks_; }

 private:
  wlanapi* api_ = nullptr;
  std::vector<WlanAdapterEntry> adapters_;
  std::vector<WlanBssEntry> networks_;
  std::vector<std::string> ssids_;
};

// The NDIS_WLAN_BSSID records of a BSSID list: `count` entries from `data`,
// `size` bytes in all. Returns false at the first entry shorter than 64
// bytes or passing the end (the networks before it stay in `out`).
// `privacyToSecurity` maps the record's privacy value.
bool ReadBssidRecords(const BYTE* data, size_t size, uint32_t count, int32_t (*privacyToSecurity)(uint32_t),
                      std::vector<WlanBssEntry>* out);
// The adapter name of an NDISUIO binding reply (1044 bytes): the device
// name less everything up to "\DEVICE\", and the description. False when
// the reply's offsets or lengths do not fit it, or either text is empty or
// longer than 255 characters: such an adapter is not taken.
bool ReadNdisBinding(const BYTE* reply, size_t size, std::u16string* name, std::u16string* description);
