// The USB printer search until it is built: it finds no printer.
#include "usb_search.h"

void SearchUSBPrint(std::vector<PrinterRecord>&, BOOL) {}
