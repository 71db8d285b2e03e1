// The scan operations of the pages: the process-wide list of the last scan,
// signal percentages, and the key rules of the network forms.
#pragma once

#include <string>
#include <vector>

#include "scanner.h"

// The records of the last scan (FillNetworkList, GetSsidSecurity).
extern std::vector<WlanBssEntry> g_NetworkList;

// A fresh scanner's networks into g_NetworkList. False when no adapter was
// found (the list is then empty).
bool ScanNetworks();
// 0 at or below -100 dBm, 100 at or above -50, else 2 x (level + 100).
int SignalPercent(int rssi);
// The list's signal text: "%d%%", percent sign first for Turkish.
std::u16string SignalText(int percent);
// The number of a signal text in either form.
int SignalFromText(const std::u16string& text);
// Security combo selection 0 None, 1 WEP, 2 WPA/WPA2 (-1 none chosen).
bool IsPasswordValid(int selection, const std::u16string& password);
