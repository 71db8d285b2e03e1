// Control ids inside the common dialogs, for code that works on a running
// dialog (a hook, or a test script acting as the user).
#pragma once

// The colour dialog.
#define COLOR_RED 706
#define COLOR_GREEN 707
#define COLOR_BLUE 708
#define COLOR_ADD 712      // "Add to Custom Colors": the current colour into the chosen custom box
#define COLOR_MIX 719      // "Define Custom Colors >>": opens the custom-colour part
#define COLOR_CUSTOM1 721  // the 16 custom colour boxes are COLOR_CUSTOM1 .. COLOR_CUSTOM1 + 15

// The open-file dialog.
#define cmb1 0x0470  // file types (the filter descriptions)
#define edt1 0x0480  // file name
