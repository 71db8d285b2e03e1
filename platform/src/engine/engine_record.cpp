// The record of the drawing calls the engine received, for tests.
#include <mutex>

#include "engine_internal.h"

namespace plat {
namespace {

// Builds an EngineCall for a drawing entry point, completes it with the result and appends it to
// one process-wide list that callers copy out or clear. BeginCall fills a local value without the
// lock; the call joins the list when EndCall runs.
struct CallLog {
  std::mutex lock;
  std::vector<EngineCall> calls;
};

CallLog& Log() {
  static CallLog* s = new CallLog;
  return *s;
}

}  // namespace

std::vector<EngineCall> EngineCalls() {
  auto& s = Log();
  std::lock_guard<std::mutex> g(s.lock);
  return s.calls;
}

void EngineClearCalls() {
  auto& s = Log();
  std::lock_guard<std::mutex> g(s.lock);
  s.calls.clear();
}

namespace eng {

EngineCall BeginCall(const char* name, SURFOBJ* target, CLIPOBJ* pco) {
  EngineCall call;
  call.name = name;
  call.target = target ? target->hsurf : nullptr;
  if (pco) {
    call.clipComplexity = pco->iDComplexity;
    call.clipBounds = pco->rclBounds;
  }
  return call;
}

// Hands result back unchanged, so an entry point can record and return in one statement.
BOOL EndCall(EngineCall& call, BOOL result) {
  call.result = result;
  auto& s = Log();
  std::lock_guard<std::mutex> g(s.lock);
  s.calls.push_back(call);
  return result;
}

}  // namespace eng
}  // namespace plat
