// The devices and signs the drawn pictures are made of: a computer, the
// series' laser printer, a router, wireless waves, cables with their plugs
// and the round status badges; shared by the drawers of the installer's, the
// wireless tool's and the disc splash's pictures, with their colours and the
// series' heading.
#pragma once

#include <utility>
#include <vector>

#include "canvas.h"

namespace imagegen {

// The series' name as the installer's banner and the disc splash carry it.
inline constexpr const char* kHeading = "Veltrix K7120-K7150-K7160 Series";

inline const Colour kWhite = Rgb(0xFFFFFF);
inline const Colour kInk = Rgb(0x34414F);
inline const Colour kBlue = Rgb(0x1F6FC5);
inline const Colour kGreen = Rgb(0x2EA44F);
inline const Colour kRed = Rgb(0xD73A3A);
inline const Colour kGrey = Rgb(0x9AA5B1);
inline const Colour kUsbCable = Rgb(0x56616D);
inline const Colour kNetCable = Rgb(0x2F80D0);
inline const Colour kWaves = Rgb(0x1F8FE0);

// Each device at its top left corner (x, y) and scale s.
// A desktop computer, 64 by 56 at scale 1.
void DrawPc(Canvas& c, float x, float y, float s);
// A laser printer with a sheet in its tray and one in front, 72 by 56; its
// light at (x + 62 s, y + 20 s) is green when `ready`.
void DrawPrinter(Canvas& c, float x, float y, float s, bool ready = true);
// A router with two aerials, 60 by 26 (the aerials reach 8 above y).
void DrawRouter(Canvas& c, float x, float y, float s, bool on = true);
// Wireless waves from (cx, cy) towards `angle` (degrees, y up).
void DrawWaves(Canvas& c, float cx, float cy, float s, float angle, int arcs = 3, Colour colour = kWaves);
// A cable along `points`; a dashed one is not plugged in.
void DrawCable(Canvas& c, const std::vector<std::pair<float, float>>& points, float s, Colour colour, bool dashed = false);
// A plug at the end of a cable at (x, y), pointing right.
void DrawPlug(Canvas& c, float x, float y, float s, Colour colour);

enum class Badge { None, Found, Question, Cross, Setup };
// A round badge of radius r centred on (cx, cy).
void DrawBadge(Canvas& c, float cx, float cy, float r, Badge badge);

}  // namespace imagegen
