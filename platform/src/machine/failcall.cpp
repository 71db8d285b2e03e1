// Failure injection shared by every stand-in of the layer. Requests are kept
// in <root>/failcalls.conf, one line a call, so that every process of the
// machine counts and fails the same calls; a file lock keeps the counting of
// two processes apart. With no request file a call costs one stat().
#include <plat/failcall.h>
#include <plat/machine.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "lock_file.h"

namespace plat {
namespace {

// One pending request: `skip` calls still pass, then `left` calls fail
// (-1: without end).
struct Request {
  DWORD code = 0;
  int64_t skip = 0;
  int64_t left = 1;
  int64_t bytesTaken = -1;
};

std::mutex g_lock;

std::string RequestsPath() { return MachineRoot() + "/failcalls.conf"; }
// Keeps the counting of two processes apart.
std::string LockPath() { return MachineRoot() + "/failcalls.lock"; }

std::map<std::string, Request> ReadRequests() {
  std::map<std::string, Request> out;
  std::ifstream in(RequestsPath());
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name;
    Request r;
    if (!(fields >> name >> r.code >> r.skip >> r.left >> r.bytesTaken)) continue;
    out[name] = r;
  }
  return out;
}

void WriteRequests(const std::map<std::string, Request>& all) {
  std::error_code ec;
  if (all.empty()) {
    std::filesystem::remove(RequestsPath(), ec);
    return;
  }
  std::string tmp = RequestsPath() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    for (const auto& [name, r] : all)
      out << name << ' ' << r.code << ' ' << r.skip << ' ' << r.left << ' ' << r.bytesTaken << '\n';
  }
  std::filesystem::rename(tmp, RequestsPath(), ec);
}

bool RequestsExist() {
  struct stat st;
  return stat(RequestsPath().c_str(), &st) == 0;
}

}  // namespace

void FailCall(std::string_view call, const CallFailure& failure) {
  if (call.empty() || call.find_first_of(" \t\r\n") != std::string_view::npos) return;
  std::lock_guard<std::mutex> g(g_lock);
  LockFile lock(LockPath());
  auto all = ReadRequests();
  Request r;
  r.code = failure.code;
  r.skip = failure.fromCall > 0 ? (int64_t)failure.fromCall - 1 : 0;
  r.left = failure.times == 0 ? -1 : (int64_t)failure.times;
  r.bytesTaken = failure.bytesTaken;
  all[std::string(call)] = r;
  WriteRequests(all);
}

void ClearCallFailures(std::string_view call) {
  std::lock_guard<std::mutex> g(g_lock);
  LockFile lock(LockPath());
  if (call.empty()) {
    WriteRequests({});
    return;
  }
  auto all = ReadRequests();
  all.erase(std::string(call));
  WriteRequests(all);
}

bool CallFails(std::string_view call, CallFailure* out) {
  if (!RequestsExist()) return false;
  std::lock_guard<std::mutex> g(g_lock);
  LockFile lock(LockPath());
  auto all = ReadRequests();
  auto it = all.find(std::string(call));
  if (it == all.end()) return false;
  Request& r = it->second;
  if (r.skip > 0) {
    --r.skip;
    WriteRequests(all);
    return false;
  }
  if (out) {
    out->code = r.code;
    out->bytesTaken = r.bytesTaken;
    out->fromCall = 1;
    out->times = r.left < 0 ? 0 : (unsigned)r.left;
  }
  if (r.left > 0 && --r.left == 0) all.erase(it);
  WriteRequests(all);
  return true;
}

unsigned PendingCallFailures(std::string_view call) {
  if (!RequestsExist()) return 0;
  std::lock_guard<std::mutex> g(g_lock);
  LockFile lock(LockPath());
  auto all = ReadRequests();
  auto it = all.find(std::string(call));
  if (it == all.end()) return 0;
  return it->second.left < 0 ? UINT32_MAX : (unsigned)it->second.left;
}

}  // namespace plat
