// Questions to a USB printer over the device command channel, past the
// spooler: its network addresses (command 0F) and its host name (command 21).
#pragma once

#include <windows.h>

#include <cstddef>

// Where the reply loops read from and how they wait: the printer's device
// file, or any other byte source (the fuzz target feeds its input this way).
class AclChannel {
 public:
  virtual ~AclChannel() = default;
  // One read of at most `size` bytes; false when the read fails.
  virtual bool Read(void* buffer, DWORD size, DWORD* got) = 0;
  virtual void Wait(DWORD ms) = 0;
};

// A device file as a channel: ReadFile and Sleep.
class DeviceAclChannel : public AclChannel {
 public:
  explicit DeviceAclChannel(HANDLE device) : device_(device) {}
  bool Read(void* buffer, DWORD size, DWORD* got) override;
  void Wait(DWORD ms) override;

 private:
  HANDLE device_;
};

// Answers left from an earlier exchange that one exchange drains before it
// gives up: a printer may keep a read succeeding without new data.
constexpr unsigned kMaxStaleReplies = 16;
// The pause between a request, or a drained stale answer, and the next read.
constexpr DWORD kReplyWaitMs = 200;
// The piece of a host-name text that is looked at; longer texts and stale
// answers are read in pieces of this size.
constexpr DWORD kHostNameRead = 260;

// The reply loops read whole answers: an answer to another command, left
// from an earlier exchange (a Wi-Fi setting answer, the other query's
// answer), is dropped with what follows its block, and the answer asked for
// is read to its end, so that the channel is left where the printer's next
// answer begins.
//
// The reply loop of an address query, from the pause after the request on;
// the installer and the wireless tool read the answer alike. On success
// copies the IPv4 text (at most ipv4Size - 1 characters) and the IPv6 text
// (at most ipv6Size - 1) and returns true; otherwise the buffers are left as
// they were. `readError`, when given, is 0 once a reply block was read, or
// the error of the block read that failed.
bool ReadIpInfoReply(AclChannel& channel, char* ipv4, size_t ipv4Size, char* ipv6, size_t ipv6Size,
                     DWORD* readError = nullptr);
// The reply loop of a host-name query. A name of more than hostSize - 1
// characters is refused as a failed read is: false, `host` unchanged.
bool ReadHostNameReply(AclChannel& channel, char* host, size_t hostSize);

// Opens the printer device behind a USB port name ("USB001") for reading and
// writing, shared: the IPP-over-USB interface when there is one, else the
// USB printing interface. INVALID_HANDLE_VALUE for an empty name, one that
// does not begin with "USB", a port without a device, or a failed open.
// `flags` are CreateFileW's (FILE_FLAG_OVERLAPPED for reads with a time-out).
HANDLE OpenUsbPrinterPort(const WCHAR* port, DWORD flags = FILE_ATTRIBUTE_NORMAL);

// The printer's address texts (ASCII, NUL-terminated, cut to the buffers;
// the installer passes 16 and 64 bytes). False, buffers unchanged, when the
// printer could not be asked or gave no answer.
bool GetPrinterIP(const WCHAR* port, char* ipv4, size_t ipv4Size, char* ipv6, size_t ipv6Size);
// The printer's host name (the installer passes 32 bytes); false, buffer
// unchanged, for a name that does not fit it.
bool GetPrinterHostName(const WCHAR* port, char* host, size_t hostSize);
