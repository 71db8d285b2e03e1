// Fuzz target of the network search's reply readers: each datagram (at most
// 1024 bytes, the search's receive buffer) goes through the SLP reply test
// and attribute parser and through the SNMP reply tests and texts.
#include <string>

#include "fuzz_support.h"
#include "net_search.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  vxfuzz::MachineRoot();
  if (size > 1024) return 0;
  // A copy of exactly the datagram's size, so that a read past it is caught.
  std::string datagram(reinterpret_cast<const char*>(data), size);
  const BYTE* bytes = reinterpret_cast<const BYTE*>(datagram.data());
  IsSlpAttrReply(bytes, size);
  NetPrintInfo record;
  if (ParseSlpAttributes(record, bytes, size) != 1 || record.seen != 1) __builtin_trap();
  if (record.printerModel[255] != 0 || record.hostName[255] != 0 || record.macText[19] != 0) __builtin_trap();
  IsSnmpSysObjectReply(bytes, size);
  IsSnmpShortSysObjectReply(bytes, size);
  const BYTE* value;
  size_t valueLength;
  if (SnmpReplyValue(bytes, size, &value, &valueLength) && value &&
      (value < bytes || value + valueLength > bytes + size))
    __builtin_trap();
  SnmpDescrText(bytes, size);
  return 0;
}
