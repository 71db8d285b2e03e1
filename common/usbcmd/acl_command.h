// The device command channel that the driver's Device page, the installer
// and the wireless tool speak to a USB printer: request frames around one
// 16-byte command block, and the 16-byte reply block the printer answers with.
#pragma once

#include <windows.h>

#include <cstddef>
#include <vector>

// Command codes of the block's byte 3.
constexpr BYTE kAclGetIpInfo = 0x0F;      // the printer's IPv4 and IPv6 address texts
constexpr BYTE kAclGetHostName = 0x21;    // the printer's network host name
constexpr BYTE kAclSetWifi = 0x80;        // the wireless settings (a 208-byte payload)
constexpr BYTE kAclSetSleep = 0x82;       // set the sleep time (minutes in the argument)
constexpr BYTE kAclGetSleep = 0x83;       // report the sleep time (minutes in bytes 6-7 of the reply)
constexpr BYTE kAclPrintWifiPage = 0x84;  // print the wireless-network information page

// The answer to command 0F: IPv4 text at byte 0, IPv6 text at byte 48.
constexpr size_t kAclIpInfoPayload = 240;
constexpr size_t kAclIpv6Offset = 48;

// The 16-byte command block: 00 AC, FF, the command, a big-endian argument,
// ten zero bytes.
struct AclCommandBlock {
  BYTE bytes[16] = {};
};
static_assert(sizeof(AclCommandBlock) == 16, "the command block is 16 bytes");

AclCommandBlock MakeAclCommandBlock(BYTE command, WORD argument);

// One whole request: the universal exit sequence, the line that enters the
// command language, the block, the payload (when there is one) and the exit
// sequence again. 59 bytes without a payload.
std::vector<BYTE> BuildAclFrame(BYTE command, WORD argument, const void* payload = nullptr, size_t payloadSize = 0);

// What a reply block says: the command answered (byte 3, when byte 2 is FF),
// the big-endian status of bytes 4-5 (1: accepted) and the big-endian value
// of bytes 6-7 (for command 21 the length of the text that follows).
struct AclReply {
  bool answers = false;  // byte 2 is FF
  BYTE command = 0;
  WORD status = 0;
  WORD value = 0;
};
AclReply ParseAclReply(const BYTE (&block)[16]);
// True when the block answers `command` (bytes 2 and 3 are FF and the code).
bool AclReplyIs(const BYTE (&block)[16], BYTE command);
