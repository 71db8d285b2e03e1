// The USB printer search of the whole-install tests: it finds the records a
// test sets.
#pragma once

#include <vector>

#include "printer_records.h"

namespace setup_test {
void SetUsbFinds(const std::vector<PrinterRecord>& finds);
int UsbSearches();
}  // namespace setup_test
