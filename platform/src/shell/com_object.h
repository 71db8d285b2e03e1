// Reference counting and QueryInterface for the layer's own COM objects
// (streams, pictures). Internal to the platform.
#pragma once

#include <olectl.h>

#include <atomic>

namespace plat {

// Implements IUnknown for an object of `Interface`; `Supports` names the
// interface identifiers it answers besides IID_IUnknown. The object deletes
// itself with its last Release.
template <class Interface>
class ComObject : public Interface {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (riid == IID_IUnknown || Supports(riid)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

 protected:
  virtual ~ComObject() = default;
  virtual bool Supports(REFIID riid) const = 0;

 private:
  std::atomic<ULONG> refs_{1};
};

}  // namespace plat
