// The scripted printer behind USB nodes: it reads the device command frames
// written to any of its interfaces (whole or in pieces), answers them after
// its scripted delay through one queue that every handle and process shares,
// and counts every other byte as print data.
#include <plat/machine.h>

#include <algorithm>
#include <cstring>

#include "devices_internal.h"

namespace plat::dev {
namespace {

// The universal exit sequence and the line that switches to the command language.
const std::string kExit = "\x1B%-12345X";
const std::string kHeader = kExit + "@PJL ENTER LANGUAGE=ACL\r\n";
constexpr size_t kBlock = 16;
constexpr size_t kBlockAt = 34;  // the command block follows the header
constexpr size_t kAddressPayload = 240;
constexpr size_t kWifiPayload = 208;

size_t PayloadLength(uint8_t command, uint16_t param) {
  if (command == 0x21) return param;  // the host-name query carries its length
  if (command == 0x80) return kWifiPayload;
  return 0;
}

std::string ReplyBlock(uint8_t command, uint16_t status, uint16_t value) {
  std::string b(kBlock, '\0');
  b[0] = 0x00, b[1] = static_cast<char>(0xAC);  // block marker
  b[2] = static_cast<char>(0xFF), b[3] = static_cast<char>(command);
  b[4] = static_cast<char>(status >> 8), b[5] = static_cast<char>(status & 0xFF);
  b[6] = static_cast<char>(value >> 8), b[7] = static_cast<char>(value & 0xFF);
  return b;
}

// Whether `b` can still grow into a frame: 0 no, 1 yes, 2 it holds one whole
// frame of `*length` bytes.
int FrameState(const std::string& b, size_t* length) {
  size_t m = std::min(b.size(), kHeader.size());
  if (b.compare(0, m, kHeader, 0, m) != 0) return 0;
  const uint8_t marker[3] = {0x00, 0xAC, 0xFF};
  for (size_t i = 0; i < 3 && kBlockAt + i < b.size(); ++i)
    if (static_cast<uint8_t>(b[kBlockAt + i]) != marker[i]) return 0;
  if (b.size() < kBlockAt + kBlock) return 1;
  uint8_t command = static_cast<uint8_t>(b[kBlockAt + 3]);
  uint16_t param = static_cast<uint16_t>((static_cast<uint8_t>(b[kBlockAt + 4]) << 8) | static_cast<uint8_t>(b[kBlockAt + 5]));
  size_t exitAt = kBlockAt + kBlock + PayloadLength(command, param);
  size_t have = b.size() > exitAt ? std::min(b.size() - exitAt, kExit.size()) : 0;
  if (have && b.compare(exitAt, have, kExit, 0, have) != 0) return 0;
  if (have < kExit.size()) return 1;
  *length = exitAt + kExit.size();
  return 2;
}

void Answer(DeviceState& s, PrinterRec& p, uint8_t command, uint16_t param, const std::string& payload) {
  PrinterScript& sc = p.script;
  std::string answer;
  switch (command) {
    case 0x0F: {  // network addresses: IPv4 text at 0, IPv6 text at 48
      std::string data(kAddressPayload, '\0');
      memcpy(data.data(), sc.ipv4.data(), std::min<size_t>(sc.ipv4.size(), 47));
      memcpy(data.data() + 48, sc.ipv6.data(), std::min<size_t>(sc.ipv6.size(), kAddressPayload - 49));
      answer = ReplyBlock(0x0F, 1, 0) + data;
      break;
    }
    case 0x21: {  // host name, its length in the block
      std::string text = sc.hostName + '\0';
      answer = ReplyBlock(0x21, 1, static_cast<uint16_t>(text.size())) + text;
      break;
    }
    case 0x80:  // wireless settings: the payload is kept
      p.state.wifiPayload.assign(payload.begin(), payload.end());
      answer = ReplyBlock(0x80, sc.wifiStatus, 0);
      break;
    case 0x82:  // set the sleep time
      p.state.sleepMinutes = param;
      answer = ReplyBlock(0x82, 1, 0);
      break;
    case 0x83:  // report the sleep time
      answer = ReplyBlock(0x83, 1, p.state.sleepMinutes);
      break;
    case 0x84:  // the wireless information page: printed, not answered
      ++p.state.infoPages;
      break;
    default:
      break;
  }
  unsigned copies = answer.empty() ? 0 : 1;
  DWORD delay = sc.answerDelayMs;
  for (const PrinterCommandScript& c : sc.commands) {
    if (c.command != command || answer.empty()) continue;
    if (c.status >= 0) {
      answer[4] = static_cast<char>((c.status >> 8) & 0xFF);
      answer[5] = static_cast<char>(c.status & 0xFF);
    }
    delay += c.extraDelayMs;
    copies = c.copies;
  }
  uint64_t due = ClockNowMs() + delay;
  for (unsigned i = 0; i < copies; ++i) p.answers.push_back(AnswerRec{due, answer});
  if (sc.unplugAfterExchange && p.state.frames == sc.unplugAfterExchange)
    for (size_t k = 0; k < s.nodes.size(); ++k)
      if (SameText(s.nodes[k].printer, p.name) && s.nodes[k].present) UnplugLocked(s, s.nodes[k]);
}

}  // namespace

void PrinterWriteLocked(DeviceState& s, PrinterRec& p, const uint8_t* data, size_t size, int* blockCommand) {
  size_t before = p.pending.size();
  p.pending.append(reinterpret_cast<const char*>(data), size);
  while (!p.pending.empty()) {
    std::string& b = p.pending;
    size_t length = 0;
    int state = FrameState(b, &length);
    if (state == 0) {
      // Not a frame: print data up to the next byte that could start one.
      size_t next = b.find('\x1B', 1);
      size_t n = next == std::string::npos ? b.size() : next;
      p.state.printData.insert(p.state.printData.end(), b.begin(), b.begin() + static_cast<long>(n));
      b.erase(0, n);
      before = before > n ? before - n : 0;
      continue;
    }
    if (b.size() >= kBlockAt + kBlock && before < kBlockAt + kBlock) *blockCommand = static_cast<uint8_t>(b[kBlockAt + 3]);
    if (state == 1) break;
    uint8_t command = static_cast<uint8_t>(b[kBlockAt + 3]);
    uint16_t param = static_cast<uint16_t>((static_cast<uint8_t>(b[kBlockAt + 4]) << 8) | static_cast<uint8_t>(b[kBlockAt + 5]));
    std::string payload = b.substr(kBlockAt + kBlock, PayloadLength(command, param));
    b.erase(0, length);
    before = before > length ? before - length : 0;
    ++p.state.frames;
    Answer(s, p, command, param, payload);
  }
}

bool PrinterReadLocked(PrinterRec& p, uint8_t* out, DWORD size, DWORD* given) {
  uint64_t now = ClockNowMs();
  *given = 0;
  if (p.answers.empty() || p.answers.front().dueMs > now || p.busyUntilMs > now) return false;
  AnswerRec& a = p.answers.front();
  size_t n = std::min<size_t>(size, a.bytes.size());
  if (p.script.readLimit) n = std::min<size_t>(n, p.script.readLimit);
  if (n) memcpy(out, a.bytes.data(), n);
  a.bytes.erase(0, n);
  if (a.bytes.empty()) p.answers.pop_front();
  *given = static_cast<DWORD>(n);
  return true;
}

uint64_t PrinterNextDueLocked(const PrinterRec& p) {
  if (p.answers.empty()) return UINT64_MAX;
  return std::max(p.answers.front().dueMs, p.busyUntilMs);
}

}  // namespace plat::dev
