// The USB printer search of the whole-install tests.
#include "usb_search_double.h"

#include <mutex>

#include "usb_search.h"

namespace {
std::mutex lock;
std::vector<PrinterRecord> finds;
int searches = 0;
}  // namespace

namespace setup_test {
void SetUsbFinds(const std::vector<PrinterRecord>& records) {
  std::lock_guard<std::mutex> hold(lock);
  finds = records;
  // Setting new finds also restarts the count, so UsbSearches counts from the last SetUsbFinds.
  searches = 0;
}
int UsbSearches() {
  std::lock_guard<std::mutex> hold(lock);
  return searches;
}
}  // namespace setup_test

void SearchUSBPrint(std::vector<PrinterRecord>& found, BOOL) {
  std::lock_guard<std::mutex> hold(lock);
  ++searches;
  // The records are appended and found is not cleared, so entries the caller already holds stay.
  found.insert(found.end(), finds.begin(), finds.end());
}
