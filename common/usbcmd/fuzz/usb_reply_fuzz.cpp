// Fuzz target of the reply loops of the address and host-name queries: the
// input's first byte picks the query, the second the size of each read (0:
// as asked), and the rest is what the printer answers, in any pieces.
#include <cstring>

#include "fuzz_support.h"
#include "usb_query.h"

namespace {

class FeedChannel : public AclChannel {
 public:
  FeedChannel(const unsigned char* data, size_t size, DWORD piece) : data_(data), size_(size), piece_(piece) {}
  bool Read(void* buffer, DWORD size, DWORD* got) override {
    *got = 0;
    if (pos_ == size_) return ++emptyReads_ < 64;  // then the read fails, as a gone device does
    size_t n = size;
    if (piece_ && n > piece_) n = piece_;
    if (n > size_ - pos_) n = size_ - pos_;
    memcpy(buffer, data_ + pos_, n);
    pos_ += n;
    *got = static_cast<DWORD>(n);
    return true;
  }
  void Wait(DWORD) override {}

 private:
  const unsigned char* data_;
  size_t size_;
  size_t pos_ = 0;
  DWORD piece_;
  unsigned emptyReads_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  vxfuzz::MachineRoot();
  if (size < 2 || size > (1u << 16)) return 0;
  FeedChannel channel(data + 2, size - 2, data[1]);
  if (data[0] & 1) {
    char host[32];
    memset(host, 'x', sizeof host);
    if (ReadHostNameReply(channel, host, sizeof host)) {
      if (strlen(host) > 31) __builtin_trap();
    } else {
      // A refused answer, a long name included, leaves the field as it was.
      for (char c : host)
        if (c != 'x') __builtin_trap();
    }
  } else {
    char ipv4[16], ipv6[64];
    memset(ipv4, 'x', sizeof ipv4);
    memset(ipv6, 'x', sizeof ipv6);
    if (ReadIpInfoReply(channel, ipv4, sizeof ipv4, ipv6, sizeof ipv6) && (strlen(ipv4) > 15 || strlen(ipv6) > 63))
      __builtin_trap();
  }
  return 0;
}
