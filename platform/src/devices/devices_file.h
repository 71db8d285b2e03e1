// Device files: what CreateFileW opens for a device path or a "\\.\" name,
// with DeviceIoControl and overlapped reads. Each stand-in of a device
// derives its handle object from DeviceObject and registers its names here.
#pragma once

#include <win/files.h>

#include "kobject.h"

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>

namespace plat {

class DeviceObject : public KObject {
 public:
  KType Type() const override { return KType::Device; }

  BOOL Read(void* buffer, DWORD bytes, DWORD* done) override { return ReadWait(buffer, bytes, done, nullptr); }
  // A read that may wait (on the machine clock) for data; it ends with
  // ERROR_OPERATION_ABORTED once `*cancel` turns true.
  virtual BOOL ReadWait(void* buffer, DWORD bytes, DWORD* done, const std::atomic<bool>* cancel);
  // A read that does not wait: *ready false when it would have to.
  virtual BOOL ReadNow(void* buffer, DWORD bytes, DWORD* done, bool* ready);
  virtual BOOL IoControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned);

  // ReadFile and WriteFile with an OVERLAPPED. Reads of a handle opened
  // with FILE_FLAG_OVERLAPPED that would wait end ERROR_IO_PENDING and
  // complete on a thread of their own.
  BOOL ReadOverlapped(void* buffer, DWORD bytes, DWORD* done, OVERLAPPED* ov);
  BOOL WriteOverlapped(const void* buffer, DWORD bytes, DWORD* done, OVERLAPPED* ov);
  // Ends the pending reads of `ov` (all when null); false when there was none.
  bool Cancel(const OVERLAPPED* ov);

  bool overlapped = false;

 private:
  struct Pending {
    OVERLAPPED* ov;
    std::shared_ptr<std::atomic<bool>> cancel;
  };
  std::mutex lock_;
  std::list<Pending> pending_;
  friend DWORD WINAPI CompletePendingRead(LPVOID);
};

// Opens a named device ("\\.\Ndisuio"): the handle object, or null with `*error` set.
using NamedDeviceOpener =
    std::function<std::shared_ptr<DeviceObject>(DWORD access, DWORD share, DWORD flags, DWORD* error)>;
// Registers `name` (letter case ignored); a null opener removes it.
void RegisterNamedDevice(const std::u16string& name, NamedDeviceOpener opener);
// Opens any name that begins with a registered prefix ("\\.\{" for the
// adapters of the network stack) and no exact name took: null with `*error`
// set when the name is not one of its devices.
using PrefixDeviceOpener = std::function<std::shared_ptr<DeviceObject>(
    const std::u16string& name, DWORD access, DWORD share, DWORD flags, DWORD* error)>;
void RegisterDevicePrefix(const std::u16string& prefix, PrefixDeviceOpener opener);

}  // namespace plat
