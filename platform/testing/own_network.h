// Every test program runs in a network namespace of its own, made before its
// first test, in which only loopback is up: a test that sends without a test
// network of its own (testnet.h) reaches nothing outside the program, and
// hears nothing from the machine's networks.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace plat::testnet {

// Moves the calling process (before it starts any thread) into a new
// network namespace with loopback up. Without the right to make one (not
// root and no user namespaces) it returns false and says why.
bool EnterOwnNetwork(std::string* why);

// The network namespace the program was started in, open for setns (-1
// before EnterOwnNetwork succeeded): tests look at it to show that nothing
// reached it.
int StartingNetworkFd();

// True when the calling thread's network namespace is not the one the
// program was started in.
bool InOwnNetwork();
// The names of the links the calling thread's namespace has.
std::vector<std::string> LinkNames();

// Every frame that leaves a link of the starting namespace from the moment
// it is made: what a test sent by mistake onto the machine's networks.
class StartingNetworkCapture {
 public:
  StartingNetworkCapture();
  ~StartingNetworkCapture();
  StartingNetworkCapture(const StartingNetworkCapture&) = delete;
  StartingNetworkCapture& operator=(const StartingNetworkCapture&) = delete;
  bool ok() const { return fd_ >= 0; }
  // The UDP datagrams captured since the last call that went to one of the
  // ports, as "destination:port".
  std::vector<std::string> UdpSentTo(std::initializer_list<int> ports);

 private:
  int fd_ = -1;
};

// One UDP datagram to 127.0.0.1:port of the starting namespace: loopback of
// the machine, which shows a capture sees what is sent there.
bool SendToStartingLoopback(int port);

}  // namespace plat::testnet
