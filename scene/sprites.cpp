// The sprites, painted at start-up from shapes. Coordinates are picture
// pixels, origin bottom left, y up. Icons, "btn", "close", "panel", "fill", bars and
// discs are white or nearly (the image colour tints them); the level button
// faces, stars, lock, tick, flags and the focus ring carry their own colours.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "scene/look.h"

namespace scene {

using platform::Color;
using platform::DistanceField;
using platform::Picture;
using platform::Sdf;
using platform::Vec2;

namespace {

constexpr float kTau = 6.2831853f;

constexpr Color Hex(unsigned rgb, float a = 1) {
  return {static_cast<float>((rgb >> 16) & 0xff) / 255.0f, static_cast<float>((rgb >> 8) & 0xff) / 255.0f,
          static_cast<float>(rgb & 0xff) / 255.0f, a};
}

constexpr Color kWhite = Hex(0xffffff);
constexpr Color kRed = Hex(0xff5a5a);

/// A vertical blend from `bottom` at y0 to `top` at y1.
auto Vertical(Color bottom, Color top, float y0, float y1) {
  return [=](Vec2 p) { return bottom.Lerp(top, platform::Clamp01((p.y - y0) / (y1 - y0))); };
}

/// The shape in `fill` with an edge of `width` pixels in `edge` around it.
void Outlined(Picture& p, const DistanceField& shape, Color fill, Color edge, float width) {
  p.Fill(Sdf::Grow(shape, width), edge);
  p.Fill(shape, fill);
}

/// Everything above the line y = `y` (a half plane as a shape).
DistanceField Above(float y) {
  return [y](Vec2 p) { return y - p.y; };
}
DistanceField RightOf(float x) {
  return [x](Vec2 p) { return x - p.x; };
}

// ------------------------------------------------------------------ stars

Picture Star(Color body, Color shade, Color edge) {
  Picture p(128, 128);
  const DistanceField star = Sdf::Grow(Sdf::Star({64, 60}, 52, 22), 5);
  p.Fill(Sdf::Grow(star, 5), edge);
  p.Fill(star, Vertical(shade, body, 14, 110));
  p.Fill(Sdf::Intersect(Sdf::Grow(star, -8), Above(70)), Hex(0xffffff, 0.28f));
  return p;
}

Picture Tick() {
  Picture p(128, 128);
  const DistanceField tick =
      Sdf::Union(Sdf::Segment({26, 66}, {52, 38}, 11), Sdf::Segment({52, 38}, {102, 94}, 11));
  Outlined(p, tick, Hex(0x4cd964), Hex(0x1e7a34), 5);
  return p;
}

Picture Glow() {
  Picture p(128, 128);
  p.Fill(Sdf::Circle({64, 64}, 63), [](Vec2 at) {
    const float t = 1 - (at - Vec2{64, 64}).Length() / 63;
    return Color{1, 1, 1, t * t};
  });
  return p;
}

Picture Lock() {
  Picture p(128, 128);
  const DistanceField shackle =
      Sdf::Union(Sdf::Intersect(Sdf::Outline(Sdf::Circle({64, 78}, 24), 7), Above(78)),
                 Sdf::Union(Sdf::Segment({40, 78}, {40, 58}, 7), Sdf::Segment({88, 78}, {88, 58}, 7)));
  Outlined(p, shackle, Hex(0xd5dae4), Hex(0x5b6378), 4);
  const DistanceField body = Sdf::Box({64, 42}, {40, 30}, 10);
  p.Fill(Sdf::Grow(body, 4), Hex(0x8a5a12));
  p.Fill(body, Vertical(Hex(0xe09a1c), Hex(0xffd35c), 12, 72));
  const DistanceField keyhole = Sdf::Union(Sdf::Circle({64, 48}, 8), Sdf::Box({64, 36}, {3.5f, 10}, 2));
  p.Fill(keyhole, Hex(0x5a3a08));
  return p;
}

// --------------------------------------------------------- faces and bars

/// A raised button face: a darker lip below, a light top, a gloss band; nine-sliced.
Picture ButtonFace(Color base, Color dark, Color light) {
  Picture p(96, 96);
  p.Fill(Sdf::Box({48, 46}, {47, 45}, 28), dark);
  const DistanceField face = Sdf::Box({48, 52}, {45, 42}, 26);
  p.Fill(face, Vertical(base, light, 20, 92));
  p.Fill(Sdf::Intersect(Sdf::Grow(face, -6), Above(74)), Hex(0xffffff, 0.18f));
  p.border = {36, 36, 36, 36};
  return p;
}

Picture Panel() {
  Picture p(128, 128);
  p.Fill(Sdf::Box({64, 62}, {63, 61}, 36), Hex(0x1c2340, 0.25f));  // shadow below
  const DistanceField panel = Sdf::Box({64, 66}, {62, 60}, 34);
  p.Fill(panel, Hex(0xdfe4ef));
  p.Fill(Sdf::Grow(panel, -3), Vertical(Hex(0xf2f4fa), Hex(0xffffff), 10, 120));
  p.border = {44, 44, 44, 44};
  return p;
}

/// The keys' focus ring, nine-sliced around a control: a white band between
/// two dark lines, so that one of them stands out against any background.
Picture FocusRing() {
  Picture p(64, 64);
  const DistanceField outer = Sdf::Box({32, 32}, {31.5f, 31.5f}, 22);
  p.Fill(Sdf::Subtract(outer, Sdf::Grow(outer, -18)), Hex(0x10131f));
  p.Fill(Sdf::Subtract(Sdf::Grow(outer, -4), Sdf::Grow(outer, -14)), kWhite);
  p.border = {24, 24, 24, 24};
  return p;
}

Picture Bar(Color bottom, Color top, bool gloss) {
  Picture p(64, 32);
  const DistanceField bar = Sdf::Box({32, 16}, {31, 15}, 15);
  p.Fill(bar, Vertical(bottom, top, 2, 30));
  if (gloss) p.Fill(Sdf::Intersect(Sdf::Box({32, 20}, {27, 8}, 8), Above(18)), Hex(0xffffff, 0.30f));
  p.border = {16, 15, 16, 15};
  return p;
}

// ------------------------------------------------------------------ icons

/// A white icon with a soft dark edge; an "off" icon is dimmed and struck through.
Picture Icon(const DistanceField& shape, bool off) {
  Picture p(128, 128);
  Outlined(p, shape, off ? Hex(0xffffff, 0.55f) : kWhite, Hex(0x1c2340, off ? 0.3f : 0.55f), 4);
  if (off) {
    const DistanceField slash = Sdf::Segment({24, 24}, {104, 104}, 7);
    Outlined(p, slash, kRed, kWhite, 4);
  }
  return p;
}

DistanceField Chevron(bool left) {
  const float tip = left ? 40 : 88, back = left ? 80 : 48;
  return Sdf::Union(Sdf::Segment({back, 102}, {tip, 64}, 12), Sdf::Segment({tip, 64}, {back, 26}, 12));
}

DistanceField Gear() {
  DistanceField gear = Sdf::Circle({64, 64}, 34);
  for (int i = 0; i < 8; ++i) {
    const float a = kTau * static_cast<float>(i) / 8;
    const Vec2 d{std::cos(a), std::sin(a)};
    gear = Sdf::Union(gear, Sdf::Segment(Vec2{64, 64} + d * 30, Vec2{64, 64} + d * 46, 9));
  }
  return Sdf::Subtract(gear, Sdf::Circle({64, 64}, 15));
}

DistanceField Note() {
  DistanceField note = Sdf::Union(Sdf::Circle({42, 36}, 14), Sdf::Circle({90, 48}, 14));
  note = Sdf::Union(note, Sdf::Union(Sdf::Segment({53, 40}, {53, 98}, 5), Sdf::Segment({101, 52}, {101, 110}, 5)));
  return Sdf::Union(note, Sdf::Polygon({{48, 86}, {106, 98}, {106, 114}, {48, 102}}));
}

DistanceField Speaker() {
  return Sdf::Polygon({{22, 50}, {44, 50}, {70, 24}, {70, 104}, {44, 78}, {22, 78}});
}

DistanceField SpeakerWaves() {
  const DistanceField inner = Sdf::Intersect(Sdf::Outline(Sdf::Circle({70, 64}, 20), 5), RightOf(80));
  const DistanceField outer = Sdf::Intersect(Sdf::Outline(Sdf::Circle({70, 64}, 38), 5), RightOf(88));
  return Sdf::Union(Speaker(), Sdf::Union(inner, outer));
}

DistanceField Phone() {
  return Sdf::Union(Sdf::Outline(Sdf::Box({64, 64}, {20, 36}, 8), 5), Sdf::Box({64, 38}, {6, 2.5f}, 2));
}

DistanceField PhoneBuzzing() {
  DistanceField marks = Phone();
  for (float side : {-1.0f, 1.0f}) {
    const float x = 64 + side * 34;
    marks = Sdf::Union(marks, Sdf::Union(Sdf::Segment({x, 44}, {x + side * 6, 56}, 3.5f),
                                         Sdf::Segment({x + side * 6, 56}, {x, 70}, 3.5f)));
    marks = Sdf::Union(marks, Sdf::Segment({x, 70}, {x + side * 6, 84}, 3.5f));
  }
  return marks;
}

// ------------------------------------------------------ colour symbols

/// The white shapes that tell the ball colours apart without their colour,
/// centred in a 128-pixel picture.
DistanceField SymbolShape(game::BallType type) {
  switch (type) {
    case game::BallType::BallBlue: return Sdf::Union(Sdf::Box({64, 64}, {42, 13}, 4), Sdf::Box({64, 64}, {13, 42}, 4));
    case game::BallType::BallGreen: return Sdf::Polygon({{64, 110}, {110, 34}, {18, 34}});
    case game::BallType::BallOrange: return Sdf::Box({64, 64}, {34, 34}, 5);
    default: return Sdf::Polygon({{64, 114}, {114, 64}, {64, 14}, {14, 64}});
  }
}

Picture Symbol(game::BallType type) {
  Picture p(128, 128);
  Outlined(p, SymbolShape(type), kWhite, Hex(0x1c2340, 0.6f), 5);
  return p;
}

/// The settings icon of the symbols: a triangle and a square.
DistanceField SymbolPair() {
  return Sdf::Union(Sdf::Polygon({{40, 92}, {66, 44}, {14, 44}}), Sdf::Box({90, 68}, {22, 22}, 3));
}

/// The settings icon of the aim help: a ball above a ringed one.
DistanceField AimHelpIcon() {
  return Sdf::Union(Sdf::Circle({64, 100}, 16), Sdf::Outline(Sdf::Circle({64, 44}, 26), 6));
}

/// A ring round a ball, white, for the outline of the aim help.
Picture Ring() {
  Picture p(128, 128);
  p.Fill(Sdf::Outline(Sdf::Circle({64, 64}, 56), 5), Hex(0x1c2340, 0.6f));
  p.Fill(Sdf::Outline(Sdf::Circle({64, 64}, 56), 3), kWhite);
  return p;
}

/// The settings icon of reduce motion: a ball with the streaks of its flight behind it.
DistanceField MovingBall() {
  DistanceField streaks = Sdf::Circle({84, 64}, 26);
  for (const float y : {44.0f, 64.0f, 84.0f})
    streaks = Sdf::Union(streaks, Sdf::Segment({18 + std::fabs(y - 64), y}, {48, y}, 5));
  return streaks;
}

/// A white disc with a dark cross: the image colour tints the disc, the cross stays dark.
Picture Close() {
  Picture p(128, 128);
  p.Fill(Sdf::Circle({64, 64}, 59), Hex(0x1c2340, 0.45f));
  p.Fill(Sdf::Circle({64, 64}, 54), Vertical(Hex(0xe4e8f0), Hex(0xffffff), 10, 118));
  p.Fill(Sdf::Union(Sdf::Segment({42, 42}, {86, 86}, 9), Sdf::Segment({42, 86}, {86, 42}, 9)), Hex(0x1c2340));
  return p;
}

// ------------------------------------------------------------------ flags

/// A flag: its stripes painted inside a rounded frame, with a thin dark edge.
template <class PaintFn>
Picture Flag(PaintFn paint) {
  Picture p(96, 64);
  const DistanceField frame = Sdf::Box({48, 32}, {47, 31}, 7);
  auto in = [&](const DistanceField& shape) { return Sdf::Intersect(frame, shape); };
  paint(p, in);
  p.Fill(Sdf::Outline(frame, 1.2f), Hex(0x000000, 0.25f));
  return p;
}

/// Three stripes across (horizontal) or down (vertical), first at the top or left.
Picture Tricolour(bool horizontal, Color a, Color b, Color c) {
  return Flag([&](Picture& p, auto in) {
    const Color colours[3] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
      const DistanceField stripe = horizontal ? Sdf::Box({48, 64 - (static_cast<float>(i) + 0.5f) * 64 / 3}, {48, 64 / 6.0f + 0.5f})
                                              : Sdf::Box({(static_cast<float>(i) + 0.5f) * 32, 32}, {16.5f, 32});
      p.Fill(in(stripe), colours[i]);
    }
  });
}

/// A field with a cross; `nordic` shifts it towards the hoist.
Picture Cross(Color field, Color cross, bool nordic) {
  return Flag([&](Picture& p, auto in) {
    p.Fill(in(Sdf::Box({48, 32}, {48, 32})), field);
    const float x = nordic ? 34 : 48;
    const float arm = nordic ? 7 : 6;
    if (nordic) {
      p.Fill(in(Sdf::Union(Sdf::Box({x, 32}, {arm, 32}), Sdf::Box({48, 32}, {48, arm}))), cross);
    } else {
      p.Fill(in(Sdf::Union(Sdf::Box({48, 32}, {arm, 18}), Sdf::Box({48, 32}, {18, arm}))), cross);
    }
  });
}

/// The twelve flags, "flag_0" to "flag_11".
void AddFlags(platform::SpritePainters& out) {
  const std::function<Picture()> flags[12] = {
      [] { return Tricolour(true, Hex(0xd7263d), Hex(0xffffff), Hex(0x1b4f9c)); },
      [] { return Tricolour(false, Hex(0x1e9e4a), Hex(0xffffff), Hex(0xe63946)); },
      [] { return Cross(Hex(0x2c6fb7), Hex(0xffd23f), true); },
      [] { return Cross(Hex(0xc8102e), Hex(0xffffff), true); },
      [] { return Flag([](Picture& p, auto in) {
        p.Fill(in(Sdf::Box({48, 32}, {48, 32})), Hex(0xffffff));
        p.Fill(in(Sdf::Circle({48, 32}, 17)), Hex(0xbc002d));
      }); },
      [] { return Flag([](Picture& p, auto in) {
        p.Fill(in(Sdf::Box({48, 48}, {48, 16.5f})), Hex(0xffffff));
        p.Fill(in(Sdf::Box({48, 16}, {48, 16.5f})), Hex(0xdc143c));
      }); },
      [] { return Tricolour(true, Hex(0x1a1a1a), Hex(0xdd0000), Hex(0xffce00)); },
      [] { return Tricolour(false, Hex(0x002395), Hex(0xffffff), Hex(0xed2939)); },
      [] { return Flag([](Picture& p, auto in) {
        p.Fill(in(Sdf::Box({48, 32}, {48, 32})), Hex(0x009c3b));
        p.Fill(in(Sdf::Polygon({{10, 32}, {48, 56}, {86, 32}, {48, 8}})), Hex(0xffdf00));
        p.Fill(in(Sdf::Circle({48, 32}, 12)), Hex(0x002776));
      }); },
      [] { return Flag([](Picture& p, auto in) {
        for (int i = 0; i < 3; ++i)
          p.Fill(in(Sdf::Box({48, 64 - (static_cast<float>(i) + 0.5f) * 64 / 3}, {48, 64 / 6.0f + 0.5f})),
                 i == 0 ? Hex(0xff9933) : i == 1 ? Hex(0xffffff) : Hex(0x138808));
        p.Fill(in(Sdf::Outline(Sdf::Circle({48, 32}, 7), 1.5f)), Hex(0x000080));
      }); },
      [] { return Flag([](Picture& p, auto in) {
        p.Fill(in(Sdf::Box({48, 48}, {48, 16.5f})), Hex(0x0057b7));
        p.Fill(in(Sdf::Box({48, 16}, {48, 16.5f})), Hex(0xffd700));
      }); },
      [] { return Cross(Hex(0xd52b1e), Hex(0xffffff), false); },
  };
  for (int i = 0; i < 12; ++i) out.emplace_back("flag_" + std::to_string(i), flags[i]);
}

Picture Disc(int size) {
  Picture p(size, size);
  p.Fill(Sdf::Circle({size * 0.5f, size * 0.5f}, size * 0.5f - 1), kWhite);
  return p;
}

/// A shaded ball of `colour` at `c` with radius `r`, lit from the upper left.
void ShadedBall(Picture& p, Vec2 c, float r, Color colour) {
  const Color dark{colour.r * 0.55f, colour.g * 0.55f, colour.b * 0.55f, 1};
  p.Fill(Sdf::Circle(c, r), [=](Vec2 at) {
    const float t = platform::Clamp01((at - (c + Vec2{-0.35f * r, 0.35f * r})).Length() / (1.6f * r));
    return colour.Lerp(dark, t * t);
  });
  p.Fill(Sdf::Circle(c + Vec2{-0.38f * r, 0.38f * r}, 0.22f * r), Hex(0xffffff, 0.55f));
}

// ------------------------------------------------------------------ title

/// `top` laid over `p` with its lower-left corner at (x, y), blended by its alpha.
void Over(Picture& p, const Picture& top, int x, int y) {
  for (int j = 0; j < top.height(); ++j)
    for (int i = 0; i < top.width(); ++i) {
      const Color c = top.At(i, j);
      if (c.a <= 0 || x + i < 0 || y + j < 0 || x + i >= p.width() || y + j >= p.height()) continue;
      const Color under = p.At(x + i, y + j);
      const float a = c.a + under.a * (1 - c.a);
      const auto mix = [&](float t, float u) { return (t * c.a + u * under.a * (1 - c.a)) / a; };
      p.Set(x + i, y + j, {mix(c.r, under.r), mix(c.g, under.g), mix(c.b, under.b), a});
    }
}

/// Capitals in thick round strokes, on one baseline: each letter is drawn
/// in a box from `x`, `w` wide, by its stroke centre lines.
struct Lettering {
  float base, top, r;  // baseline, cap height line, half the stroke
  struct Part {
    DistanceField shape;
    Vec2 min, max;  // a box around it
  };
  std::vector<Part> parts;

  void Stroke(Vec2 a, Vec2 b) {
    parts.push_back({Sdf::Segment(a, b, r), {std::min(a.x, b.x) - r, std::min(a.y, b.y) - r},
                     {std::max(a.x, b.x) + r, std::max(a.y, b.y) + r}});
  }
  /// A bowl to the right of a stem at `x`, between the heights y0 < y1, reaching x + w.
  void Bowl(float x, float y0, float y1, float w) {
    const float radius = (y1 - y0) / 2, cx = std::max(x, x + w - radius - r);
    Stroke({x, y0}, {cx, y0});
    Stroke({x, y1}, {cx, y1});
    parts.push_back({Sdf::Intersect(Sdf::Outline(Sdf::Circle({cx, y0 + radius}, radius), r), RightOf(cx)),
                     {cx, y0 - r}, {cx + radius + r, y1 + r}});
  }
  float Stem(float x) {
    Stroke({x + r, base + r}, {x + r, top - r});
    return x + r;
  }
  void B(float x, float w) {
    const float stem = Stem(x), mid = base + (top - base) * 0.54f;
    Bowl(stem, mid, top - r, w - 2 * r - 6);
    Bowl(stem, base + r, mid, w - 2 * r);
  }
  void A(float x, float w) {
    const Vec2 apex{x + w / 2, top - r}, left{x + r, base + r}, right{x + w - r, base + r};
    Stroke(left, apex);
    Stroke(apex, right);
    const float t = 0.32f;  // the bar's height up the legs
    Stroke(left + (apex - left) * t, right + (apex - right) * t);
  }
  void L(float x, float w) {
    const float stem = Stem(x);
    Stroke({stem, base + r}, {x + w - r, base + r});
  }
  void P(float x, float w) { Bowl(Stem(x), base + (top - base) * 0.40f, top - r, w - 2 * r); }
  void I(float x) { Stem(x); }
  void T(float x, float w) {
    Stroke({x + r, top - r}, {x + w - r, top - r});
    Stroke({x + w / 2, top - r}, {x + w / 2, base + r});
  }

  /// The whole lettering, worked out once at each pixel centre of a `w` x `h`
  /// picture (each part only near its box): the picture's fills read it there.
  DistanceField Sampled(int w, int h) const {
    constexpr float kFar = 24;  // as far as any fill looks out from the letters
    auto grid = std::make_shared<std::vector<float>>(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), kFar);
    for (const Part& part : parts)
      for (int y = std::max(0, static_cast<int>(part.min.y - kFar)); y < std::min(h, static_cast<int>(part.max.y + kFar) + 1); ++y)
        for (int x = std::max(0, static_cast<int>(part.min.x - kFar)); x < std::min(w, static_cast<int>(part.max.x + kFar) + 1); ++x) {
          float& d = (*grid)[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)];
          d = std::min(d, part.shape({static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f}));
        }
    return [grid, w, h](Vec2 p) {
      const int x = static_cast<int>(std::floor(p.x)), y = static_cast<int>(std::floor(p.y));
      return x < 0 || y < 0 || x >= w || y >= h ? kFar : (*grid)[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)];
    };
  }
};

/// The game's name over a row of its balls: the title of the loading and level select screens.
Picture Title() {
  constexpr int kW = 600, kH = 240;
  Picture p(kW, kH);
  // The pit: a row of shaded balls in the four colours, the name resting on
  // it. Each ball is painted on its own strip of the picture, then copied in.
  const Color colours[] = {Hex(0x3985f5), Hex(0xff9429), Hex(0x4ccc5c), Hex(0x9e5ce6)};
  for (int i = 0; i < 11; ++i) {
    const Vec2 at{44 + 51.2f * static_cast<float>(i), i % 2 ? 40.0f : 32.0f};
    Picture ball(64, 64);
    ShadedBall(ball, {at.x - std::floor(at.x) + 32, at.y - std::floor(at.y) + 32}, 27, colours[i % 4]);
    Over(p, ball, static_cast<int>(std::floor(at.x)) - 32, static_cast<int>(std::floor(at.y)) - 32);
  }
  Lettering name{78, 226, 12, {}};
  float x = 12;
  const float gap = 14;
  name.B(x, 80);
  name.A(x += 80 + gap, 94);
  name.L(x += 94 + gap, 64);
  name.L(x += 64 + gap, 64);
  name.P(x += 64 + gap, 74);
  name.I(x += 74 + gap);
  name.T(x += 30 + gap, 84);
  // Read at pixel centres only: the shadow moves by whole pixels.
  const DistanceField letters = name.Sampled(kW, kH);
  p.Fill(Sdf::Shift(Sdf::Grow(letters, 6), {5, -7}), Hex(0x0b0e1a, 0.45f));  // its shadow on the balls
  p.Fill(Sdf::Grow(letters, 6), Hex(0x4a2300));
  p.Fill(letters, Vertical(Hex(0xff9a00), Hex(0xffe27a), 80, 224));
  p.Fill(Sdf::Intersect(Sdf::Grow(letters, -6), Above(170)), Hex(0xffffff, 0.30f));  // a gloss on the upper half
  return p;
}

}  // namespace

Picture PaintAppIcon(int size) {
  Picture p(size, size);
  const float k = static_cast<float>(size) / 256;
  auto at = [k](float x, float y) { return Vec2{x * k, y * k}; };
  p.Fill(Sdf::Box(at(128, 128), at(120, 120), 44 * k), Vertical(Hex(0x1c2340), Hex(0x3f6fd8), 8 * k, 248 * k));
  // A pile of three in the game's colours and a fourth dropping onto it.
  ShadedBall(p, at(78, 70), 44 * k, Hex(0x3985f5));
  ShadedBall(p, at(170, 66), 44 * k, Hex(0xff9429));
  ShadedBall(p, at(124, 144), 44 * k, Hex(0x4ccc5c));
  ShadedBall(p, at(190, 200), 30 * k, Hex(0x9e5ce6));
  return p;
}

std::string SymbolSpriteOf(game::BallType type) {
  switch (type) {
    case game::BallType::BallBlue: return "shape_plus";
    case game::BallType::BallGreen: return "shape_triangle";
    case game::BallType::BallOrange: return "shape_square";
    default: return "shape_diamond";
  }
}

platform::SpritePainters SpritePainters() {
  // The level select's first: a window paints them before the others.
  platform::SpritePainters out{
      {"fill", [] {  // plain white to the edges: backdrops and strips as wide as the window
         Picture fill(4, 4);
         for (int y = 0; y < 4; ++y)
           for (int x = 0; x < 4; ++x) fill.Set(x, y, kWhite);
         return fill;
       }},
      {"title", Title},
      {"btn_active", [] { return ButtonFace(Hex(0xffb22e), Hex(0xc9781a), Hex(0xffd36b)); }},
      {"btn_locked", [] { return ButtonFace(Hex(0x9aa3b5), Hex(0x687086), Hex(0xbac1cf)); }},
      {"btn_cleared", [] { return ButtonFace(Hex(0x4cc36a), Hex(0x2e8a45), Hex(0x7be08f)); }},
      {"lock", Lock},
      {"star_gray", [] { return Star(Hex(0xb4bccb), Hex(0x8790a4), Hex(0x5b6378)); }},
      {"star_yellow", [] { return Star(Hex(0xffd54a), Hex(0xffa000), Hex(0xb86e00)); }},
      {"focus_ring", FocusRing},
      {"arrow_left", [] { return Icon(Chevron(true), false); }},
      {"arrow_right", [] { return Icon(Chevron(false), false); }},
      {"tick", Tick},
      {"glow", Glow},
      {"btn", [] { return ButtonFace(Hex(0xf2f4f8), Hex(0xa9b0c0), Hex(0xffffff)); }},  // white: the image colour tints it
      {"panel", Panel},
      {"close", Close},
      {"settings", [] { return Icon(Gear(), false); }},
      {"music_on", [] { return Icon(Note(), false); }},
      {"music_off", [] { return Icon(Note(), true); }},
      {"sfx_on", [] { return Icon(SpeakerWaves(), false); }},
      {"sfx_off", [] { return Icon(Speaker(), true); }},
      {"vibrate_on", [] { return Icon(PhoneBuzzing(), false); }},
      {"vibrate_off", [] { return Icon(Phone(), true); }},
      {"symbols_on", [] { return Icon(SymbolPair(), false); }},
      {"symbols_off", [] { return Icon(SymbolPair(), true); }},
      {"aim_help_on", [] { return Icon(AimHelpIcon(), false); }},
      {"aim_help_off", [] { return Icon(AimHelpIcon(), true); }},
      {"ring", Ring},
      {"reduce_motion_on", [] { return Icon(MovingBall(), false); }},
      {"reduce_motion_off", [] { return Icon(MovingBall(), true); }},
      {"bar_back", [] { return Bar(Hex(0xd8dce6), Hex(0xffffff), false); }},
      {"bar_fill", [] { return Bar(Hex(0xc8ccd6), Hex(0xffffff), true); }},
      {"dot", [] { return Disc(64); }},
      {"ball", [] { return Disc(128); }},
      {"confetti", [] {  // a twisted paper strip: a slanted piece, lighter where it turns to the light
         Picture confetti(32, 32);
         confetti.Fill(Sdf::Polygon({{3, 6}, {19, 3}, {29, 26}, {13, 29}}), [](Vec2 at) {
           return Hex(0xd8dce6).Lerp(kWhite, platform::Clamp01((at.x + at.y - 20) / 24));
         });
         return confetti;
       }},
  };
  for (int i = 0; i < static_cast<int>(game::BallType::Count); ++i) {
    const auto type = static_cast<game::BallType>(i);
    out.emplace_back(SymbolSpriteOf(type), [type] { return Symbol(type); });
  }
  AddFlags(out);
  return out;
}

platform::Pictures PaintSprites() {
  // Painted on three threads at once, each taking the next picture (each is
  // painted alone, so the pictures are the same as painted one after another).
  const platform::SpritePainters painters = SpritePainters();
  std::vector<Picture> painted(painters.size());
  std::atomic<std::size_t> next{0};
  auto paint = [&] {
    for (std::size_t i = next++; i < painters.size(); i = next++) painted[i] = painters[i].second();
  };
  auto a = std::async(std::launch::async, paint);
  auto b = std::async(std::launch::async, paint);
  paint();
  a.get();
  b.get();
  platform::Pictures out;
  for (std::size_t i = 0; i < painters.size(); ++i) out.emplace(painters[i].first, std::move(painted[i]));
  return out;
}

}  // namespace scene
