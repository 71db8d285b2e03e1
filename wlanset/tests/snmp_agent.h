// A small SNMP agent of the tests on a loopback address: it answers every
// GetRequest with a GetResponse of the same bindings, with no error or with
// noSuchName. Built on the system's sockets, apart from the Windows headers.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace wltest {

class SnmpAgent {
 public:
  enum class Answer { kNoError, kNoSuchName };
  // Listens on `address` port 161; ok() says whether the port could be had.
  SnmpAgent(const std::string& address, Answer answer);
  ~SnmpAgent();
  bool ok() const { return fd_ >= 0; }
  int requests() const { return requests_; }

 private:
  void Serve();
  int fd_ = -1;
  Answer answer_;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::thread thread_;
};

// A loopback address of this test process, so that test programs run at the
// same time do not share an agent.
std::string AgentAddress();

}  // namespace wltest
