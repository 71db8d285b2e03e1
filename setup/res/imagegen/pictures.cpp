// setup_imagegen: draws every picture of the installer's image module and
// writes it into a folder, under the file names its resource description
// uses. The pictures carry no words (the module serves every language
// written left to right), only the product heading of the banner, numbers
// and signs. With --program it draws instead the installer program's own
// close and help buttons and its icon, which are kept in setup/res; with
// --sheet it also writes every picture side by side for a person to look at.
//   setup_imagegen <regular face> <bold face> <output folder> [--program | --sheet <path>]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "canvas.h"
#include "devices.h"

using namespace imagegen;

namespace {

std::string g_out;
int g_failures = 0;
// With a contact sheet asked for: every picture drawn, by name.
bool g_keep = false;
std::vector<std::pair<std::string, Canvas>> g_drawn;

std::string PathOf(const std::string& name) { return g_out + "/" + name; }

void Check(bool ok, const std::string& name) {
  if (!ok) {
    fprintf(stderr, "setup_imagegen: cannot write %s\n", name.c_str());
    ++g_failures;
  }
}

void Keep(const Canvas& c, const std::string& name) {
  if (g_keep) g_drawn.emplace_back(name, c);
}
void SavePng(const Canvas& c, const std::string& name) {
  Keep(c, name);
  Check(c.SavePng(PathOf(name)), name);
}
void SaveJpeg(const Canvas& c, const std::string& name) {
  Keep(c, name);
  if (g_keep) c.SavePng(PathOf(name + ".png"));
  Check(c.SaveJpeg(PathOf(name)), name);
}

// The part of a polyline from its start to `fraction` of its length.
std::vector<std::pair<float, float>> Prefix(const std::vector<std::pair<float, float>>& points, float fraction) {
  float total = 0;
  for (size_t i = 1; i < points.size(); ++i)
    total += std::hypot(points[i].first - points[i - 1].first, points[i].second - points[i - 1].second);
  float left = total * fraction;
  std::vector<std::pair<float, float>> out{points[0]};
  for (size_t i = 1; i < points.size() && left > 0; ++i) {
    float len = std::hypot(points[i].first - points[i - 1].first, points[i].second - points[i - 1].second);
    float t = len > 0 ? std::min(1.0f, left / len) : 1;
    out.push_back({points[i - 1].first + (points[i].first - points[i - 1].first) * t,
                   points[i - 1].second + (points[i].second - points[i - 1].second) * t});
    left -= len;
  }
  return out;
}

// A numbered step mark of the connection guides.
void DrawStep(Canvas& c, float cx, float cy, float r, int number) {
  c.Fill(Circle(cx, cy, r), Rgb(0xF08A24));
  c.Text(cx, cy + r * 0.4f, std::to_string(number), r * 1.2f, true, kWhite, Align::Centre);
}

// Greys out what was drawn in a rectangle: a device not found.
void Fade(Canvas& c, float x0, float y0, float x1, float y1) { c.Fill(Rect(x0, y0, x1, y1), Rgb(0xFFFFFF, 0.6f)); }

// ---- The connection scenes: a computer, a printer and a router ----

enum class Link { None, Usb, Wired, Wifi, Hotspot };

struct Scene {
  Link pc = Link::None;       // how the computer is on the network (Wired, Wifi) or on the printer's own hotspot
  Link printer = Link::None;  // Wired or Wifi to the router, Usb to the computer, Hotspot to the computer
  bool router = true;
  bool routerOn = true;
  bool printerFound = true;
  bool usbPending = false;    // the USB cable of a wireless set-up, shown unplugged
  bool usbToo = false;        // a printer on the wireless network that is also on USB
  Badge badge = Badge::None;
  // Animation: how much of each link is drawn (0 to 1).
  float pcPart = 1, printerPart = 1, usbPart = 1;
  std::vector<std::pair<int, std::pair<float, float>>> steps;  // numbered marks at scene points
};

// Draws a scene laid out in a 210 by 163 box, placed at (ox, oy) with scale s.
void DrawScene(Canvas& c, const Scene& sc, float ox, float oy, float s) {
  // Without a router the two devices stand lower, in the middle.
  const float lower = sc.router ? 0 : 28;
  auto X = [&](float v) { return ox + v * s; };
  auto Y = [&](float v) { return oy + (v + lower) * s; };
  const float pcX = 8, pcY = 18, prX = 130, prY = 14, roX = 75, roY = 108;
  if (sc.router) DrawRouter(c, X(roX), Y(roY), s, sc.routerOn);
  // The computer's link to the router.
  if (sc.pc == Link::Wired && sc.router)
    DrawCable(c, Prefix({{X(40), Y(pcY + 56)}, {X(40), Y(roY + 17)}, {X(roX), Y(roY + 17)}}, sc.pcPart), s, kNetCable);
  if (sc.pc == Link::Wifi && sc.pcPart > 0) DrawWaves(c, X(40), Y(104), 1.25f * s, 90, sc.pcPart >= 1 ? 3 : 1 + int(sc.pcPart * 3));
  if (sc.pc == Link::Hotspot && sc.pcPart > 0) DrawWaves(c, X(78), Y(40), s, 0, sc.pcPart >= 1 ? 3 : 1 + int(sc.pcPart * 3));
  // The printer's link.
  if (sc.printer == Link::Wired && sc.router)
    DrawCable(c, Prefix({{X(166), Y(prY + 50)}, {X(166), Y(roY + 17)}, {X(roX + 60), Y(roY + 17)}}, sc.printerPart), s, kNetCable);
  if ((sc.printer == Link::Wifi || sc.printer == Link::Hotspot) && sc.printerPart > 0)
    DrawWaves(c, sc.printer == Link::Wifi ? X(166) : X(124), sc.printer == Link::Wifi ? Y(104) : Y(40),
              sc.printer == Link::Wifi ? 1.25f * s : s, sc.printer == Link::Wifi ? 90 : 180,
              sc.printerPart >= 1 ? 3 : 1 + int(sc.printerPart * 3));
  if (sc.printer == Link::Usb || sc.usbPending || sc.usbToo) {
    std::vector<std::pair<float, float>> usb{{X(72), Y(pcY + 30)}, {X(100), Y(pcY + 30)}, {X(100), Y(prY + 38)}, {X(prX), Y(prY + 38)}};
    if (sc.usbPending) {
      DrawCable(c, {usb[0], usb[1], {X(100), Y(prY + 34)}}, s, kUsbCable);
      DrawPlug(c, X(108), Y(prY + 38), s, kUsbCable);
    } else if (sc.usbPart > 0) {
      auto part = Prefix(usb, sc.usbPart);
      DrawCable(c, part, s, kUsbCable);
      if (sc.usbPart < 1) DrawPlug(c, part.back().first + 9 * s, part.back().second, s, kUsbCable);
    }
  }
  DrawPc(c, X(pcX), Y(pcY), s);
  DrawPrinter(c, X(prX), Y(prY), s, sc.printerFound);
  if (!sc.printerFound) Fade(c, X(prX - 2), Y(prY - 2), X(prX + 74), Y(prY + 58));
  if (sc.router && !sc.routerOn) {
    Fade(c, X(roX - 2), Y(roY - 10), X(roX + 62), Y(roY + 28));
    DrawBadge(c, X(roX + 30), Y(roY + 14), 9 * s, Badge::Cross);
  }
  for (const auto& [n, at] : sc.steps) DrawStep(c, X(at.first), Y(at.second), 8 * s, n);
  DrawBadge(c, X(188), oy + 140 * s, 15 * s, sc.badge);
}

// A one-click status picture (210 by 163).
void SaveStatus(const std::string& name, const Scene& scene) {
  Canvas c(210, 163, kWhite);
  DrawScene(c, scene, 0, 0, 1);
  SaveJpeg(c, name);
}

void StatusPictures() {
  Scene usbFound;
  usbFound.router = false, usbFound.printer = Link::Usb, usbFound.badge = Badge::Found;
  SaveStatus("usb_found.jpg", usbFound);
  Scene usbNone = usbFound;
  usbNone.printer = Link::None, usbNone.usbPending = true, usbNone.printerFound = false, usbNone.badge = Badge::Question;
  SaveStatus("usb_none.jpg", usbNone);

  auto net = [](Link pc, Link printer, bool found, Badge badge) {
    Scene s;
    s.pc = pc, s.printer = printer, s.printerFound = found, s.badge = badge;
    return s;
  };
  SaveStatus("net_found_wired.jpg", net(Link::Wired, Link::Wired, true, Badge::Found));
  SaveStatus("net_found_wifi.jpg", net(Link::Wifi, Link::Wired, true, Badge::Found));
  SaveStatus("net_none_wired.jpg", net(Link::Wired, Link::Wired, false, Badge::Question));
  SaveStatus("net_none_wifi.jpg", net(Link::Wifi, Link::Wired, false, Badge::Question));
  Scene noNet = net(Link::None, Link::None, false, Badge::Cross);
  noNet.routerOn = false;
  SaveStatus("net_no_network.jpg", noNet);

  Scene hotspot = net(Link::Hotspot, Link::Hotspot, true, Badge::Found);
  hotspot.router = false;
  SaveStatus("wifi_hotspot.jpg", hotspot);
  SaveStatus("wifi_found_pc_wifi.jpg", net(Link::Wifi, Link::Wifi, true, Badge::Found));
  SaveStatus("wifi_found_pc_wired.jpg", net(Link::Wired, Link::Wifi, true, Badge::Found));
  Scene bothWifi = net(Link::Wifi, Link::Wifi, true, Badge::Found), bothWired = net(Link::Wired, Link::Wifi, true, Badge::Found);
  bothWifi.usbToo = bothWired.usbToo = true;
  SaveStatus("wifi_found_usb_pc_wifi.jpg", bothWifi);
  SaveStatus("wifi_found_usb_pc_wired.jpg", bothWired);
  SaveStatus("wifi_usb_pc_wifi.jpg", net(Link::Wifi, Link::Usb, true, Badge::Setup));
  SaveStatus("wifi_usb_pc_wired.jpg", net(Link::Wired, Link::Usb, true, Badge::Setup));
  Scene usbNoNet = net(Link::None, Link::Usb, true, Badge::Setup);
  usbNoNet.routerOn = false;
  SaveStatus("wifi_usb_no_network.jpg", usbNoNet);
  SaveStatus("wifi_none_pc_wifi.jpg", net(Link::Wifi, Link::Wifi, false, Badge::Question));
  SaveStatus("wifi_none_pc_wired.jpg", net(Link::Wired, Link::Wifi, false, Badge::Question));
  Scene wifiNoNet = net(Link::None, Link::Wifi, false, Badge::Cross);
  wifiNoNet.routerOn = false;
  SaveStatus("wifi_no_network.jpg", wifiNoNet);
  Scene unknown = net(Link::None, Link::Wifi, false, Badge::Question);
  unknown.router = false;
  SaveStatus("wifi_unknown.jpg", unknown);
}

// ---- The connection guides: animated scenes, 600 by 357 ----

void SaveGuide(const std::string& name, const std::vector<Scene>& scenes, const std::vector<int>& delays) {
  std::vector<Canvas> frames;
  const float s = 2.1f, ox = (600 - 210 * s) / 2, oy = (357 - 163 * s) / 2;
  for (const Scene& scene : scenes) {
    Canvas c(600, 357, kWhite);
    DrawScene(c, scene, ox, oy, s);
    frames.push_back(c);
    Keep(c, name + " " + std::to_string(frames.size()));
  }
  Check(SaveAnimatedGif(frames, delays, PathOf(name)), name);
}

void Guides() {
  // USB: the cable goes from the computer into the printer.
  {
    Scene a;
    a.router = false, a.printer = Link::Usb, a.printerFound = false, a.usbPart = 0.15f;
    Scene b = a;
    b.usbPart = 0.6f, b.steps = {{1, {86, 40}}};
    Scene d = a;
    d.usbPart = 0.93f, d.steps = {{1, {86, 40}}};
    Scene e = a;
    e.usbPart = 1, e.printerFound = true, e.badge = Badge::Found, e.steps = {{1, {86, 40}}};
    SaveGuide("guide_usb.gif", {a, b, d, e}, {70, 70, 70, 200});
  }
  // Wired network: the computer to the router, then the printer to the router.
  for (Link pc : {Link::Wired, Link::Wifi}) {
    Scene a;
    a.pc = pc, a.printer = Link::Wired, a.pcPart = 0, a.printerPart = 0, a.printerFound = false;
    Scene b = a;
    b.pcPart = 0.5f, b.steps = {{1, {8, 100}}};
    Scene d = b;
    d.pcPart = 1;
    Scene e = d;
    e.printerPart = 0.5f, e.steps = {{1, {8, 100}}, {2, {184, 92}}};
    Scene f = e;
    f.printerPart = 1, f.printerFound = true, f.badge = Badge::Found;
    SaveGuide(pc == Link::Wired ? "guide_wired.gif" : "guide_wired_pc_wifi.gif", {a, b, d, e, f}, {70, 60, 60, 60, 200});
  }
  // Wireless set-up: the computer on the network, the printer on USB for
  // its set-up, then the printer on the wireless network and the cable out.
  for (Link pc : {Link::Wifi, Link::Wired}) {
    Scene a;
    a.pc = pc, a.printer = Link::Usb, a.pcPart = 0, a.usbPart = 0, a.printerFound = false;
    Scene b = a;
    b.pcPart = 1, b.steps = {{1, {8, 100}}};
    Scene d = b;
    d.usbPart = 1, d.printerFound = true, d.steps = {{1, {8, 100}}, {2, {100, 36}}};
    Scene e = d;
    e.printer = Link::Wifi, e.usbPending = true, e.printerPart = 1, e.badge = Badge::Found;
    SaveGuide(pc == Link::Wifi ? "guide_wifi.gif" : "guide_wifi_pc_wired.gif", {a, b, d, e}, {70, 80, 100, 220});
  }
}

// ---- The frame's background, the buttons and the small pictures ----

// The wizard's background: a blue band with the product heading above the
// page area, white below, a thin border around.
void Background() {
  const int w = 720, h = 585, band = 62;
  Canvas c(w, h, kWhite);
  c.Fill(Rect(0, 0, w, band), Vertical(Rgb(0x0F4F97), Rgb(0x1D73C8), 0, band));
  c.Fill(Polygon({{430, 0}, {560, 0}, {500, band}, {370, band}}), Rgb(0xFFFFFF, 0.07f));
  c.Fill(Polygon({{520, 0}, {600, 0}, {540, band}, {460, band}}), Rgb(0xFFFFFF, 0.05f));
  c.Fill(Rect(0, band, w, band + 3), Rgb(0x62B4F2));
  // A small printer mark before the heading.
  DrawPrinter(c, 18, 14, 0.5f);
  c.Text(64, 39, kHeading, 21, true, kWhite);
  c.Fill(Minus(Rect(0, 0, w, h), Rect(1, 1, w - 1, h - 1)), Rgb(0x0F4F97));
  SavePng(c, "background.png");
}

// A button face: `top` to `bottom` inside a `border`, stretched by the
// button over its whole rectangle.
void SaveButton(const std::string& name, int w, int h, float radius, Colour border, Colour top, Colour bottom) {
  // The border is two pixels wide, so that a button narrower than the
  // picture, which drops columns as it stretches it, keeps one of them.
  Canvas c(w, h, kWhite);
  c.Fill(RoundRect(0, 0, w, h, radius), border);
  c.Fill(RoundRect(2, 2, w - 2, h - 2, radius - 2), Vertical(top, bottom, 2, h - 2));
  c.Fill(RoundRect(3, 3, w - 3, h / 2.0f, radius - 3), Rgb(0xFFFFFF, 0.18f));
  SavePng(c, name);
}

void Buttons() {
  // The pages' buttons: black captions on a light face.
  SaveButton("button_normal.png", 90, 29, 5, Rgb(0x6E9AC8), Rgb(0xF6FAFE), Rgb(0xD6E4F2));
  SaveButton("button_down.png", 90, 29, 5, Rgb(0x2F6FB4), Rgb(0xBCD3EC), Rgb(0xD8E6F4));
  SaveButton("button_over.png", 90, 29, 5, Rgb(0x3C82D2), Rgb(0xEAF4FF), Rgb(0xBFDCF8));
  SaveButton("button_disabled.png", 90, 29, 5, Rgb(0xC2C8CE), Rgb(0xF2F3F4), Rgb(0xE4E6E8));
  // The one-click page's connection buttons: white captions.
  SaveButton("connect_idle.png", 210, 36, 7, Rgb(0x6B7784), Rgb(0xA4AFBB), Rgb(0x7C8895));
  SaveButton("connect_ready.png", 210, 36, 7, Rgb(0x17609F), Rgb(0x3A9AE8), Rgb(0x1F6FC0));
  SaveButton("connect_ready_hover.png", 210, 36, 7, Rgb(0x1D70B8), Rgb(0x62B6F6), Rgb(0x2F88DA));
  // The guide's close button.
  for (int down = 0; down < 2; ++down) {
    Canvas c(16, 16, kWhite);
    c.Fill(Circle(8, 8, 7.6f), down ? kRed : Rgb(0x7D8894));
    c.Fill(Line(5, 5, 11, 11, 1.8f), kWhite);
    c.Fill(Line(5, 11, 11, 5, 1.8f), kWhite);
    SavePng(c, down ? "guide_close_down.png" : "guide_close.png");
  }
}

// The connection-type page's option pictures, 32 by 32.
void OptionIcons() {
  {
    Canvas c(32, 32, kWhite);  // USB: the trident sign
    c.Fill(Line(16, 6, 16, 25, 2.4f), kBlue);
    c.Fill(Polygon({{16, 1}, {20.5f, 7.5f}, {11.5f, 7.5f}}), kBlue);
    c.Fill(Circle(16, 27, 3.4f), kBlue);
    c.Stroke({{16, 21}, {8, 15}, {8, 11}}, 2.2f, kBlue);
    c.Fill(Circle(8, 10, 2.6f), kBlue);
    c.Stroke({{16, 18}, {24, 13}, {24, 10}}, 2.2f, kBlue);
    c.Fill(Rect(21.5f, 6, 26.5f, 11), kBlue);
    SavePng(c, "option_usb.png");
  }
  {
    Canvas c(32, 32, kWhite);  // wired network: a network plug on its cable
    c.Fill(Line(16, 22, 16, 31, 4), kNetCable);
    c.Fill(RoundRect(7, 6, 25, 23, 2.5f), kNetCable);
    c.Fill(Rect(12, 2, 20, 7), kNetCable);
    for (int i = 0; i < 5; ++i) c.Fill(Rect(9.5f + 2.8f * i, 8, 11 + 2.8f * i, 13), kWhite);
    SavePng(c, "option_wired.png");
  }
  {
    Canvas c(32, 32, kWhite);  // wireless network: waves
    DrawWaves(c, 16, 26, 1.55f, 90, 3, kWaves);
    SavePng(c, "option_wireless.png");
  }
  {
    Canvas c(32, 32, kWhite);  // one-click wireless: waves on a round key
    c.Fill(Circle(16, 16, 15.5f), kGreen);
    DrawWaves(c, 16, 23, 1.1f, 90, 3, kWhite);
    SavePng(c, "option_one_click.png");
  }
}

// The finished page's pictures: the printer ready, and the printer on the
// wireless network with its set-up cable pulled out.
void DonePictures() {
  for (int wifi = 0; wifi < 2; ++wifi) {
    Canvas c(204, 195, kWhite);
    const float s = 2.1f, x = (204 - 72 * s) / 2, y = wifi ? 50 : 34;
    if (wifi) {
      DrawWaves(c, 102, 40, 1.9f, 90, 3, kWaves);
      DrawCable(c, {{0, 178}, {24, 178}}, 1.6f, kUsbCable);
      DrawPlug(c, 38, 178, 1.6f, kUsbCable);
    }
    DrawPrinter(c, x, y, s);
    DrawBadge(c, 170, 160, 22, Badge::Found);
    SavePng(c, wifi ? "done_wifi.png" : "done_usb.png");
  }
}

// The one-click and select-printer pages' small pictures.
void SmallPictures() {
  {
    Canvas c(60, 23, kWhite);  // the guides' play mark
    c.Fill(RoundRect(8, 1, 52, 22, 10.5f), Rgb(0xF08A24));
    c.Fill(Polygon({{25, 6}, {37, 11.5f}, {25, 17}}), kWhite);
    SaveJpeg(c, "play_small.jpg");
  }
  {
    Canvas c(210, 13, kWhite);  // the soft shadow under a connection button
    c.Fill(Ellipse(105, 2, 98, 6), Rgb(0x6B7784, 0.18f));
    c.Fill(Ellipse(105, 1, 80, 4), Rgb(0x6B7784, 0.14f));
    SaveJpeg(c, "button_shadow.jpg");
  }
  {
    Canvas c(36, 20, kWhite);  // the help line's signs: USB, network, wireless
    c.Fill(Line(5, 10, 27, 10, 2), kBlue);
    c.Fill(Polygon({{32, 10}, {26, 6}, {26, 14}}), kBlue);
    c.Fill(Circle(5, 10, 3), kBlue);
    c.Stroke({{12, 10}, {16, 5}, {20, 5}}, 1.6f, kBlue);
    c.Fill(Circle(21, 5, 2), kBlue);
    c.Stroke({{15, 10}, {19, 15}, {22, 15}}, 1.6f, kBlue);
    c.Fill(Rect(21, 13, 25, 17), kBlue);
    SaveJpeg(c, "sign_usb.jpg");
  }
  {
    Canvas c(36, 20, kWhite);
    c.Fill(Line(2, 10, 14, 10, 3), kNetCable);
    c.Fill(RoundRect(13, 3, 28, 17, 2), kNetCable);
    c.Fill(Rect(27, 6, 32, 14), kNetCable);
    for (int i = 0; i < 4; ++i) c.Fill(Rect(16 + 2.8f * i, 5, 17.2f + 2.8f * i, 9), kWhite);
    SaveJpeg(c, "sign_wired.jpg");
  }
  {
    Canvas c(36, 20, kWhite);
    DrawWaves(c, 18, 17, 1.0f, 90, 3, kWaves);
    SaveJpeg(c, "sign_wireless.jpg");
  }
  {
    Canvas c(18, 20, kWhite);  // the help picture beside "install by host name"
    c.Fill(Circle(9, 10, 8.5f), kBlue);
    c.Text(9, 15.5f, "?", 14, true, kWhite, Align::Centre);
    SaveJpeg(c, "help_mark.jpg");
  }
  {
    Canvas c(21, 23, kWhite);  // the select-printer page's title mark
    DrawPrinter(c, 0.5f, 4, 0.28f);
    SaveJpeg(c, "printer_mark.jpg");
  }
}

// ---- The installer program's own pictures ----
// Its close and help buttons and its icon, with transparent surroundings;
// drawn once and kept in the program's resource folder.

void SaveTransparent(const std::string& name, int w, int h, const std::function<void(Canvas&)>& draw) {
  Canvas black(w, h, Rgb(0x000000)), white(w, h, kWhite);
  draw(black);
  draw(white);
  Keep(white, name);
  Check(SavePngWithAlpha(black, white, PathOf(name)), name);
}

void ProgramPictures() {
  auto cross = [](Canvas& c, float cx, float cy, float r, float w) {
    c.Fill(Line(cx - r, cy - r, cx + r, cy + r, w), kWhite);
    c.Fill(Line(cx - r, cy + r, cx + r, cy - r, w), kWhite);
  };
  // A dark translucent disc, so that the white cross shows on the banner's
  // blue and on the white of a frame without its image module alike.
  SaveTransparent("close_normal.png", 16, 16, [&](Canvas& c) {
    c.Fill(Circle(8, 8, 7.8f), Rgb(0x34414F, 0.62f));
    cross(c, 8, 8, 3.4f, 1.7f);
  });
  SaveTransparent("close_hover.png", 16, 16, [&](Canvas& c) {
    c.Fill(Circle(8, 8, 7.8f), Rgb(0xE04343));
    cross(c, 8, 8, 3.4f, 1.8f);
  });
  SaveTransparent("help_normal.png", 16, 16, [&](Canvas& c) {
    c.Fill(Circle(8, 8, 7.8f), kBlue);
    c.Text(8, 12.5f, "?", 12, true, kWhite, Align::Centre);
  });
  SaveTransparent("help_hover.png", 20, 20, [&](Canvas& c) {
    c.Fill(Circle(10, 10, 9.8f), Rgb(0xF08A24));
    c.Text(10, 15.5f, "?", 15, true, kWhite, Align::Centre);
  });
  SaveTransparent("icon128.png", 32, 32, [&](Canvas& c) { DrawPrinter(c, 1, 4, 0.42f); });
}

}  // namespace

// Every picture drawn side by side with its name, for a person to look at:
// sheets of about 1000 pixels' height, named <path>1.png, <path>2.png, ...
void SaveSheets(const std::string& path) {
  const int width = 1240, gap = 8, label = 16;
  size_t first = 0;
  for (int sheetNo = 1; first < g_drawn.size(); ++sheetNo) {
    int x = gap, y = gap, row = 0;
    std::vector<std::pair<int, int>> at;
    size_t end = first;
    for (; end < g_drawn.size(); ++end) {
      const Canvas& c = g_drawn[end].second;
      if (x + c.Width() > width - gap) {
        if (y + row + label + gap + c.Height() > 1000) break;
        x = gap, y += row + label + gap, row = 0;
      }
      at.push_back({x, y});
      x += std::max(c.Width(), 120) + gap;
      row = std::max(row, c.Height());
    }
    Canvas sheet(width, y + row + label + gap, Rgb(0xD0D4D8));
    for (size_t i = first; i < end; ++i) {
      const Canvas& c = g_drawn[i].second;
      auto [ax, ay] = at[i - first];
      for (int py = 0; py < c.Height(); ++py)
        for (int px = 0; px < c.Width(); ++px)
          sheet.Fill(Rect(ax + px, ay + label + py, ax + px + 1, ay + label + py + 1), Rgb(c.At(px, py)));
      sheet.Text(ax, ay + 12, g_drawn[i].first, 11, false, kInk);
    }
    Check(sheet.SavePng(path + std::to_string(sheetNo) + ".png"), path);
    first = end;
  }
}

int main(int argc, char** argv) {
  const bool program = argc == 5 && std::string(argv[4]) == "--program";
  if (argc != 4 && !program && !(argc == 6 && std::string(argv[4]) == "--sheet")) {
    fprintf(stderr, "usage: setup_imagegen <regular face> <bold face> <output folder> [--sheet <path> | --program]\n");
    return 2;
  }
  g_keep = argc == 6;
  if (!LoadFaces(argv[1], argv[2])) {
    fprintf(stderr, "setup_imagegen: cannot load the faces %s and %s\n", argv[1], argv[2]);
    FreeFaces();
    return 1;
  }
  g_out = argv[3];
  if (program) {
    ProgramPictures();
    FreeFaces();
    return g_failures ? 1 : 0;
  }
  Background();
  Buttons();
  OptionIcons();
  DonePictures();
  SmallPictures();
  StatusPictures();
  Guides();
  if (g_keep) SaveSheets(argv[5]);
  FreeFaces();
  return g_failures ? 1 : 0;
}
