// Fuzz target of the reply loops of the address and host-name queries: the
// input's first byte picks the query (bit 0) and whether an address query
// reads the same channel after it (bit 1), the second the size of each read
// (0: as asked), and the rest is what the printer answers, in any pieces.
// A query that succeeds leaves the channel where the next answer begins.
#include <cstring>

#include "fuzz_support.h"
#include "usb_query.h"

namespace {

class FeedChannel : public AclChannel {
 public:
  FeedChannel(const unsigned char* data, size_t size, DWORD piece) : data_(data), size_(size), piece_(piece) {}
  bool Read(void* buffer, DWORD size, DWORD* got) override {
    *got = 0;
    if (pos_ == size_) {
      ranOut_ = true;
      return ++emptyReads_ < 64;  // then the read fails, as a gone device does
    }
    size_t n = size;
    if (piece_ && n > piece_) n = piece_;
    if (n > size_ - pos_) n = size_ - pos_;
    memcpy(buffer, data_ + pos_, n);
    pos_ += n;
    *got = static_cast<DWORD>(n);
    return true;
  }
  void Wait(DWORD) override {}
  size_t pos() const { return pos_; }
  // A read found the input at its end: an answer may have been cut short.
  bool ranOut() const { return ranOut_; }

 private:
  const unsigned char* data_;
  size_t size_;
  size_t pos_ = 0;
  DWORD piece_;
  unsigned emptyReads_ = 0;
  bool ranOut_ = false;
};

// Where the answer to `command` ends in `d`, read as the printer sends its
// answers: a 16-byte block, then 240 address bytes after an FF 0F block or
// as many text bytes as an FF 21 block gives; the first block that answers
// `command` is the answer. 0 when the bytes hold no such answer within
// kMaxStaleReplies others, or for a host-name answer that gives no length
// (its text is one read of what came).
size_t AnswerEnd(const unsigned char* d, size_t size, unsigned char command) {
  size_t p = 0;
  for (unsigned others = 0; others <= kMaxStaleReplies && size - p >= 16; ++others) {
    const unsigned char* b = d + p;
    p += 16;
    const size_t value = static_cast<size_t>(b[6] << 8 | b[7]);
    const size_t rest = b[2] != 0xFF ? 0 : b[3] == 0x0F ? 240 : b[3] == 0x21 ? value : 0;
    if (b[2] == 0xFF && b[3] == command) return command == 0x21 && !value ? 0 : p + rest;
    p += rest;
    if (p > size) return 0;
  }
  return 0;
}

// A query that found its answer read it to the end and no further.
void CheckLeftAtAnswerEnd(const FeedChannel& channel, const unsigned char* from, size_t size, size_t start,
                          unsigned char command) {
  if (channel.ranOut()) return;
  const size_t end = AnswerEnd(from + start, size - start, command);
  if (end && channel.pos() != start + end) __builtin_trap();
}

void AddressQuery(FeedChannel& channel, const unsigned char* from, size_t size) {
  const size_t start = channel.pos();
  char ipv4[16], ipv6[64];
  memset(ipv4, 'x', sizeof ipv4);
  memset(ipv6, 'x', sizeof ipv6);
  if (!ReadIpInfoReply(channel, ipv4, sizeof ipv4, ipv6, sizeof ipv6)) return;
  if (strnlen(ipv4, sizeof ipv4) > 15 || strnlen(ipv6, sizeof ipv6) > 63) __builtin_trap();
  CheckLeftAtAnswerEnd(channel, from, size, start, 0x0F);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  vxfuzz::MachineRoot();
  if (size < 2 || size > (1u << 16)) return 0;
  const unsigned char* answers = data + 2;
  const size_t length = size - 2;
  FeedChannel channel(answers, length, data[1]);
  if (data[0] & 1) {
    char host[32];
    memset(host, 'x', sizeof host);
    if (ReadHostNameReply(channel, host, sizeof host)) {
      if (strnlen(host, sizeof host) > 31) __builtin_trap();
    } else {
      // A refused answer, a long name included, leaves the field as it was.
      for (char c : host)
        if (c != 'x') __builtin_trap();
    }
    // A refused name is read to its end too.
    CheckLeftAtAnswerEnd(channel, answers, length, 0, 0x21);
  } else {
    AddressQuery(channel, answers, length);
  }
  if (data[0] & 2) AddressQuery(channel, answers, length);
  return 0;
}
