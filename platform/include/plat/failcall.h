// Failure injection for the simulated machine: a test names a call ("WritePrinter",
// "SetupDiGetClassDevsW", "sendto", ...) and the stand-in behind it fails with a
// chosen code. One switch for every stand-in of the layer. "DiskWrite" stands
// for a full drive: WriteFile on a drive's file (after `bytesTaken` bytes) and
// the copies of CopyFile fail with the code.
//
// Requests live under the machine root, so a program that a test starts fails
// the same way. Each request counts the calls made after it: calls before
// `fromCall` pass, then `times` calls fail (0: every call from then on).
#pragma once

#include <win/base.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

struct CallFailure {
  DWORD code = 0;          // the error the call reports (last error, status or HRESULT, as the call does)
  unsigned fromCall = 1;   // 1: the next call fails; n: the n-th call from now is the first to fail
  unsigned times = 1;      // how many calls fail; 0: every call from fromCall on
  int64_t bytesTaken = -1; // write-like calls: bytes accepted before the failure (-1: none)
};

// Adds a request for `call`; a later request for the same call replaces it.
void FailCall(std::string_view call, const CallFailure& failure);
// The common forms: once; n times; every call from the n-th on.
inline void FailCallOnce(std::string_view call, DWORD code) { FailCall(call, CallFailure{code, 1, 1, -1}); }
inline void FailCallTimes(std::string_view call, DWORD code, unsigned times) {
  FailCall(call, CallFailure{code, 1, times, -1});
}
inline void FailCallFrom(std::string_view call, DWORD code, unsigned nth) {
  FailCall(call, CallFailure{code, nth, 0, -1});
}
// Removes the request for `call`, or every request when `call` is empty.
void ClearCallFailures(std::string_view call = {});

// For the stand-ins: counts one call of `call` and says whether it fails. On
// true, `*out` (when given) holds the request's code and bytesTaken.
bool CallFails(std::string_view call, CallFailure* out = nullptr);

// How many failures are still to come for `call` (UINT32_MAX for "every call").
unsigned PendingCallFailures(std::string_view call);

}  // namespace plat
