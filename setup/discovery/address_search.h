// The one-shot address search behind the network address page's refresh
// and the search wait page: the printers of the frame's model on the local
// network, without duplicates, link-local finds proved by an echo, named.
#pragma once

#include <vector>

#include "main_manage.h"
#include "printer_records.h"

// Replaces the frame's m_AddrSearchResults by the finds.
void SearchNetPrintersByPing(CDlg_MainManage* frame);

// The two network searches the address search runs (the post-configuration
// searches by default; tests give their own).
struct AddressSearches {
  void (*ipv4)(std::vector<NetPrintInfo>& found, const WCHAR* modelKey, const WCHAR* platform);
  void (*ipv6)(std::vector<NetPrintInfo>& found, const WCHAR* modelKey);
};
void SearchNetPrintersByPing(CDlg_MainManage* frame, const AddressSearches& searches);
