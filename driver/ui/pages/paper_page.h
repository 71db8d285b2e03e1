// The Paper/Quality page's object: its control wrappers, the state that
// other pages write into it, and the steps other pages and the custom paper
// size dialog run on it.
#pragma once

#include <windows.h>

#include "controls.h"
#include "scoped_object.h"

struct DriverUiContext;

class PaperPageObject : public ScopedObject {
 public:
  // 1 while the media type may be chosen (one-sided printing).
  int MediaEnabled = 1;
  // 1 while the paper source is free to choose.
  int SourceFree = 1;

  HWND Page = nullptr;  // null while the page is not bound
  Control PaperList;    // item data: paper code
  Control MediaList;    // item data: dmMediaType
  Control SourceList;   // item data: SourceTray
  ControlList FeedGroup;
  ControlGroup FeedShort, FeedLong;  // 1240 (FeedOrient 1) and 1125 (FeedOrient 2)
  HWND MediaTip = nullptr;   // icon 1446
  HWND SourceTip = nullptr;  // icon 1450
  HWND FeedTip = nullptr;    // icon 1449

  DriverUiContext* Context() const;
};

// The paper code last chosen in a paper list of this process (0 before).
SHORT LastChosenPaper();

// Refills the paper list: the 28 standard sizes, then the saved custom sizes.
void FillPaperSizeList(PaperPageObject* object);
// Puts the devmode into the page's controls under the paper rules.
void RefreshPaperPage(PaperPageObject* object);
// The A5 rule on the feed orientation buttons.
void RefreshFeedOrient(PaperPageObject* object);

// The standard sizes of the paper list in their order, with their name strings.
struct StandardPaper {
  SHORT code;
  UINT name;
};
constexpr int kStandardPaperCount = 28;
const StandardPaper* StandardPapers();

// The rules the pages share about papers.
// True when `code` may be fed from every source (no capability row, or a row
// with all three source flags).
bool PaperAllowsEverySource(int code);
// True when two-sided printing may be chosen with paper `code`.
bool PaperAllowsTwoSided(int code);
// Tenths of a millimetre for a custom size's unrounded dots (the rounded
// dots stand in when the unrounded value is not a sound number).
SHORT CustomDotsToTenthMillimetres(FLOAT exact, SHORT rounded, int decimals);
