// The records that carry printers through the installer: a USB printer (or,
// in the uninstaller, an installed printer), a printer found on the network,
// and a network printer chosen for installation; and one package model.
//
// They are plain values of fixed wide-character arrays, zero-filled before
// use and copied whole into and out of the frame's lists. Every copy into a
// field is bounded by the field's width: a longer text is cut, never overrun.
#pragma once

#include <windows.h>

#include <cstdint>

// A printer connected over USB; in the uninstaller's lists, an installed one.
struct PrinterRecord {
  WCHAR modelKey[260] = {};    // USB finds: the model key; installed lists: the printer name
  WCHAR portName[256] = {};    // "USB%03d"
  WCHAR driverName[256] = {};  // installed printers only
  WCHAR ipv4[256] = {};        // dotted text, at most 15 characters
  WCHAR ipv6[256] = {};        // at most 63 characters
  WCHAR hostName[256] = {};    // at most 31 characters
};

// A printer found on the network.
struct NetPrintInfo {
  WCHAR printerModel[256] = {};  // the reported model, then the printer name to create
  WCHAR address[256] = {};       // IPv4 dotted or IPv6 text
  WCHAR hostName[256] = {};      // SLP "printer-name"; empty for SNMP finds
  WCHAR macText[20] = {};        // upper-case hex without separators, or "none"
  WCHAR modelKey[256] = {};
  int32_t seen = 0;              // 1 when it answered in the current search pass
};

// A network printer chosen for installation.
struct NetInstallTarget {
  WCHAR printerName[256] = {};
  WCHAR address[256] = {};   // IP text or host name the port points at
  WCHAR portName[256] = {};  // empty: the install engine makes one
  WCHAR modelKey[256] = {};
};

// One package model. For the package's models the first field is the
// entry's "type" attribute; for the network models it is the "ID" attribute.
// The text is the model name as drivers and printers report it.
struct ModelEntry {
  WCHAR attr[256] = {};
  WCHAR text[256] = {};
};
