// Named access to the fields of the private device mode: a table of field
// name, size and offset that the settings pages and the document events use
// instead of offsets.
#pragma once

#include "devmode.h"

struct PrivateFieldDescriptor {
  char name[20];  // ASCII, NUL-terminated; empty for a blank entry
  INT32 size;     // bytes
  INT32 offset;   // from the start of the private part
};
static_assert(sizeof(PrivateFieldDescriptor) == 28);

constexpr int kPrivateFieldCount = 77;

struct PrivateFieldTable {
  PrivateFieldDescriptor entries[kPrivateFieldCount];
};

// The part of the UI context that the named access needs: the context's
// devmode and its field table. The UI DLL's context holds more.
struct UiContext {
  DriverDevmode* devmode;  // null when the context has no devmode yet
  PrivateFieldTable fieldTable;
};

void BuildPrivateFieldTable(UiContext* context);
HRESULT GetPrivateField(const UiContext* context, const char* name, void* destination, INT32 size);
HRESULT SetPrivateField(UiContext* context, const char* name, const void* source, INT32 size);
