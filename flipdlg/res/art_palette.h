// The colours of the prompt's pictures that its layout rests on, shared by
// the picture drawer and the tests that look at the painted prompt.
#pragma once

namespace flipart {

struct Colour {
  unsigned char r, g, b;
  constexpr unsigned Packed() const { return (unsigned)r << 16 | (unsigned)g << 8 | b; }
};

// "BACKGROUND": a band across the top (behind the title), the body, and a
// band across the bottom (behind the button), each one flat colour, with a
// rule under the top band and above the bottom one. The bands run the whole
// width, so the picture fits the mirrored prompt as well.
constexpr Colour kHeaderBand{214, 226, 240};
constexpr Colour kHeaderRule{0, 102, 204};
constexpr Colour kBody{236, 240, 245};
constexpr Colour kFooterBand{222, 229, 238};
constexpr Colour kFooterRule{190, 202, 218};
// Where the bands end, in dialog units of the prompt's 171-unit height.
constexpr int kHeaderUnits = 27;
constexpr int kFooterUnits = 151;

// "TITLE" and "STEP": one flat colour each, so that the brushes made from
// them tile without a seam however large the fields are.
constexpr Colour kTitlePlate{240, 246, 253};
constexpr Colour kStepPanel{253, 252, 247};

// The animation frames lie on the button face's colour, with a margin of it
// all round, so that the frame's drawing stays whole in the picture's place
// at any size the button takes.
constexpr Colour kFrameFace{240, 240, 240};
constexpr int kFrameMargin = 8;

}  // namespace flipart
