// The Paper/Quality page's object: the state that other pages write into it.
#pragma once

#include "scoped_object.h"

class PaperPageObject : public ScopedObject {
 public:
  // 1 while the media type may be chosen (one-sided printing).
  int MediaEnabled = 1;
  // 1 while the paper source is free to choose.
  int SourceFree = 1;
};
