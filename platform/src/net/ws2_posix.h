// The Linux side of Windows Sockets: the few socket calls the layer makes,
// taking and giving addresses in Windows' layout (16-bit family 2 or 23) and
// Windows' option numbers, answering Windows Sockets error codes. Kept apart
// because the Linux socket headers and winsock2.h declare the same names.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat::posix {

// Each returns 0 or a WSA error code.
int OpenSocket(int winFamily, int type, int protocol, int* fd);
void CloseSocket(int fd);
int BindSocket(int fd, const void* winAddr, int len);
int SocketName(int fd, void* winAddr, int* len);
int SetOption(int fd, int winLevel, int winName, const void* value, int len);
int GetOption(int fd, int winLevel, int winName, void* value, int* len);
int SetNonBlocking(int fd, bool on);
int PendingBytes(int fd, uint32_t* bytes);

int SendTo(int fd, const void* data, int len, int winFlags, const void* winAddr, int addrLen, int* sent);

// One datagram, without waiting: kWouldBlock when none is there. A datagram
// longer than `len` fills the buffer and gives WSAEMSGSIZE; an ICMP error
// that an earlier send drew (port unreachable) gives WSAECONNRESET.
constexpr int kWouldBlock = -1;
int ReceiveFrom(int fd, void* data, int len, int winFlags, void* winAddr, int* addrLen, int* got);

// Readiness for a receive: true when a datagram or an error is waiting, or
// when `wakeFd` (an eventfd) was signalled. Waits up to `ms` (0: looks).
bool WaitReadable(int fd, int wakeFd, int ms);
int OpenWakeFd();  // an eventfd, or -1
void SignalWakeFd(int fd);

// Whether one of the processes or threads of `ids` (space-separated) runs or
// waits to run: a program that answers a socket is in that state from the
// moment a datagram wakes it until it has answered and waits again.
bool AnyAtWork(const char* ids);

}  // namespace plat::posix

namespace plat::posix {
// Address texts (Windows family numbers): 1 parsed, 0 not an address of the family.
int TextToAddress(int winFamily, const char* text, void* out);
// Null when the buffer is too short.
const char* AddressToText(int winFamily, const void* addr, char* buf, size_t size);
}  // namespace plat::posix
