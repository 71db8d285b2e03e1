// Request frames and reply blocks of the device command channel.
#include "acl_command.h"

#include <cstring>

namespace {

// The universal exit sequence: ESC "%-12345X".
constexpr char kUniversalExit[] = "\x1B%-12345X";
// Switches the printer's interpreter to the command language.
constexpr char kEnterAcl[] = "@PJL ENTER LANGUAGE=ACL\r\n";

void Append(std::vector<BYTE>& out, const void* data, size_t size) {
  const BYTE* p = static_cast<const BYTE*>(data);
  out.insert(out.end(), p, p + size);
}

}  // namespace

AclCommandBlock MakeAclCommandBlock(BYTE command, WORD argument) {
  AclCommandBlock b;
  b.bytes[0] = 0x00;  // block marker
  b.bytes[1] = 0xAC;
  b.bytes[2] = 0xFF;  // a request to the printer
  b.bytes[3] = command;
  b.bytes[4] = static_cast<BYTE>(argument >> 8);  // argument, big-endian
  b.bytes[5] = static_cast<BYTE>(argument & 0xFF);
  return b;
}

std::vector<BYTE> BuildAclFrame(BYTE command, WORD argument, const void* payload, size_t payloadSize) {
  std::vector<BYTE> frame;
  AclCommandBlock block = MakeAclCommandBlock(command, argument);
  Append(frame, kUniversalExit, sizeof kUniversalExit - 1);
  Append(frame, kEnterAcl, sizeof kEnterAcl - 1);
  Append(frame, block.bytes, sizeof block.bytes);
  if (payload && payloadSize) Append(frame, payload, payloadSize);
  Append(frame, kUniversalExit, sizeof kUniversalExit - 1);
  return frame;
}

AclReply ParseAclReply(const BYTE (&block)[16]) {
  AclReply r;
  r.answers = block[2] == 0xFF;
  r.command = block[3];
  r.status = static_cast<WORD>(block[4] << 8 | block[5]);
  r.value = static_cast<WORD>(block[6] << 8 | block[7]);
  return r;
}

bool AclReplyIs(const BYTE (&block)[16], BYTE command) { return block[2] == 0xFF && block[3] == command; }
