// The custom paper size dialog's object: its control wrappers, the size
// being edited and the paper the devmode held when the dialog opened.
#pragma once

#include <windows.h>

#include "controls.h"
#include "devmode.h"
#include "scoped_object.h"

class CustomPaperDialogObject : public ScopedObject {
 public:
  HWND Dialog = nullptr;
  DecimalEdit WidthEdit, LengthEdit;
  DecimalSpin WidthSpin, LengthSpin;
  Control NameList;
  Control SaveButton, DeleteButton;
  INT32 Unit = 1;  // 1 millimetres, 2 inches
  CustomPaperEntry Current{};
  SHORT OpeningWidth = 0, OpeningLength = 0, OpeningPaper = 0;
  bool OpeningPaperRemoved = false;
  WCHAR LastName[260] = {};
};

// The lowest paper code from 288 to 351 no saved size uses; 288 when none is
// saved; -1 when the store is full or every code is taken.
int NextFreeCustomPaperCode();
