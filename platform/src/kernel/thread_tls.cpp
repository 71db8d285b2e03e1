// Thread-local storage slots. A freed slot reads as null in every thread
// once it is handed out again: each slot carries a generation, and a
// thread's value counts only while its generation matches.
#include <windows.h>

#include <mutex>
#include <vector>

namespace {

constexpr DWORD kSlots = TLS_MINIMUM_AVAILABLE + 1024;

struct Slots {
  std::mutex lock;
  bool used[kSlots] = {};
  uint64_t generation[kSlots] = {};
};

Slots& Table() {
  static Slots* s = new Slots;
  return *s;
}

struct Value {
  uint64_t generation = 0;
  void* value = nullptr;
};

std::vector<Value>& ThreadValues() {
  static thread_local std::vector<Value> values;
  return values;
}

// The slot's generation when `index` is allocated, else 0.
uint64_t LiveGeneration(DWORD index) {
  if (index >= kSlots) return 0;
  Slots& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  return t.used[index] ? t.generation[index] : 0;
}

}  // namespace

extern "C" {

DWORD WINAPI TlsAlloc(void) {
  Slots& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  for (DWORD i = 0; i < kSlots; ++i) {
    if (!t.used[i]) {
      t.used[i] = true;
      ++t.generation[i];
      return i;
    }
  }
  SetLastError(ERROR_NO_MORE_ITEMS);
  return TLS_OUT_OF_INDEXES;
}

BOOL WINAPI TlsFree(DWORD index) {
  Slots& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  if (index >= kSlots || !t.used[index]) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  t.used[index] = false;
  return TRUE;
}

LPVOID WINAPI TlsGetValue(DWORD index) {
  uint64_t gen = LiveGeneration(index);
  if (gen == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);  // tells a stored null from a failure
  auto& values = ThreadValues();
  if (index >= values.size() || values[index].generation != gen) return nullptr;
  return values[index].value;
}

BOOL WINAPI TlsSetValue(DWORD index, LPVOID value) {
  uint64_t gen = LiveGeneration(index);
  if (gen == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto& values = ThreadValues();
  if (index >= values.size()) values.resize(index + 1);
  values[index] = Value{gen, value};
  return TRUE;
}

}  // extern "C"
