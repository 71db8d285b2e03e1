// The ICMP echo test of a printer's address, and what it is made of.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstddef>
#include <cstdint>

// The 40-byte echo request: type 8, code 0, checksum, identifier and
// sequence number in the machine's byte order, 32 bytes of 0x45.
constexpr size_t kEchoRequestSize = 40;
constexpr DWORD kEchoWaitMs = 1000;

// The Internet checksum (RFC 1071) of `size` bytes, ready to store as it is.
USHORT InternetChecksum(const BYTE* data, size_t size);
// Fills `packet` with an echo request of `identifier` and `sequence`.
void BuildEchoRequest(BYTE (&packet)[kEchoRequestSize], USHORT identifier, USHORT sequence);
// True when `packet` (an IPv4 datagram as a raw ICMP socket receives it,
// header first) is the echo reply of `target` to the request of
// `identifier` and `sequence`.
bool IsEchoReplyFor(const BYTE* packet, size_t size, const in_addr& target, USHORT identifier, USHORT sequence);

// The first IPv4 address of `host` (service "0"); with no host the wildcard
// address to bind to. False when it cannot be resolved.
bool ResolveHost(const char* host, SOCKADDR_IN* address);

// True when the address answers an ICMP echo request within a second.
// `started` is the start data of the caller's Windows Sockets start-up of
// version 2.2, which this releases (one WSACleanup) on every path.
bool PingHost(const WCHAR* address, const WSADATA* started);
// Starts Windows Sockets 2.2 and pings: false when either fails.
bool AnswersEcho(const WCHAR* address);
