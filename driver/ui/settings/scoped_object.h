// The base of helpers that only need a virtual destructor, so that an owner
// can release them without knowing their type.
#pragma once

class ScopedObject {
 public:
  ScopedObject() = default;
  ScopedObject(const ScopedObject&) = delete;
  ScopedObject& operator=(const ScopedObject&) = delete;
  virtual ~ScopedObject() = default;
};
