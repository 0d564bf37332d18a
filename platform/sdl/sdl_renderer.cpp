#include "platform/sdl/sdl_renderer.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <typeinfo>
#include <unordered_map>
#include <utility>

#include "platform/core/enabled_list.h"
#include "platform/sdl/pixel_runs.h"
#include "platform/sdl/sdl_text.h"
#include "platform/sdl/sdl_window.h"
#include "platform/ui/camera.h"
#include "platform/ui/particles.h"
#include "platform/ui/reveal.h"
#include "platform/ui/ui.h"

namespace platform {
namespace {

std::uint8_t Byte(float v) { return static_cast<std::uint8_t>(std::lround(Clamp01(v) * 255.0f)); }
SDL_Color ToSdl(Color c) { return {Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a)}; }
Vec2 Lerp(Vec2 a, Vec2 b, float t) { return a + (b - a) * t; }

struct Texture {
  SDL_Texture* texture = nullptr;
  std::uint64_t id = 0;  // what it shows: never the same for two pictures
  int width = 1, height = 1;
  Picture::Border border;
  /// Its pixels, for drawing straight into the software renderer's (none under any other).
  std::unique_ptr<const PixelRuns> runs;
  /// Every texel opaque white: an opaque copy of any part of it at any size is a fill in its tint.
  bool white = false;
};

/// The four screen corners of a rectangle (bottom left, top left, top right,
/// bottom right) and the point at fractions (u, v) of it, v up.
struct Quad {
  std::array<Vec2, 4> c;
  Vec2 At(float u, float v) const {
    return Lerp(Lerp(c[0], c[3], u), Lerp(c[1], c[2], u), v);
  }
};

// Light of the shaded balls: from the upper left, towards the viewer.
const Vec3 kLight = [] {
  const Vec3 l{-0.45f, 0.55f, 0.70f};
  return l / l.Length();
}();

/// Unit-sphere normal under a point of a disc picture of radius `r` at `c`; z 0 outside.
Vec3 SphereNormal(Vec2 p, Vec2 c, float r) {
  const Vec2 q = (p - c) / r;
  const float r2 = q.x * q.x + q.y * q.y;
  return {q.x, q.y, std::sqrt(std::max(0.0f, 1 - r2))};
}

/// `colour` lit as the balls are, where the surface faces `nrm` (z towards the viewer).
Color Lit(Color colour, Vec3 nrm) {
  static const Vec3 half = [] {
    const Vec3 h = kLight + Vec3{0, 0, 1};
    return h / h.Length();
  }();
  const float shadow = std::max(0.0f, kLight.z - Dot(nrm, kLight)) / (kLight.z + 1);
  const float rim = 1 - nrm.z;
  const float v = (1 - 0.55f * shadow) * (1 - 0.18f * rim * rim * rim);
  const float shine = 0.8f * std::pow(std::max(0.0f, Dot(nrm, half)), 48.0f);
  auto lit = [&](float channel) { return channel * v * (1 - shine) + shine; };
  return Color{lit(colour.r), lit(colour.g), lit(colour.b), colour.a};
}

/// A whole ball of `n` pixels across in `colour`: its body shaded, then its
/// shine over it, lit from the upper left.
Picture BallPicture(int n, Color colour) {
  Picture p(n, n);
  const Vec2 c{n * 0.5f, n * 0.5f};
  const float r = std::max(n * 0.5f - 1, 0.5f);
  p.Fill(Sdf::Circle(c, r), [&](Vec2 at) { return Lit(Color{colour.r, colour.g, colour.b, 1}, SphereNormal(at, c, r)); });
  return p;
}

/// A disc that fades out towards its edge (particles).
Picture SoftDisc(int n) {
  Picture p(n, n);
  const Vec2 c{n * 0.5f, n * 0.5f};
  const float r = n * 0.5f - 1;
  p.Fill(Sdf::Circle(c, r), [&](Vec2 at) { return Color{1, 1, 1, Clamp01((1 - (at - c).Length() / r) * 3)}; });
  return p;
}

Picture FlatDisc(int n) {
  Picture p(n, n);
  p.Fill(Sdf::Circle({n * 0.5f, n * 0.5f}, n * 0.5f - 1), Color::White());
  return p;
}

/// What an unknown sprite name draws: a white rounded rectangle, nine-sliced.
Picture RoundedRect() {
  Picture p(64, 64);
  p.Fill(Sdf::Box({32, 32}, {32, 32}, 16), Color::White());
  p.border = {20, 20, 20, 20};
  return p;
}

TextCache::Align AlignOf(TextAnchor a) {
  switch (a) {
    case TextAnchor::UpperLeft:
    case TextAnchor::MiddleLeft:
    case TextAnchor::LowerLeft: return TextCache::Align::Left;
    case TextAnchor::UpperRight:
    case TextAnchor::MiddleRight:
    case TextAnchor::LowerRight: return TextCache::Align::Right;
    default: return TextCache::Align::Center;
  }
}

/// 0 bottom, 1 middle, 2 top.
int RowOf(TextAnchor a) {
  switch (a) {
    case TextAnchor::LowerLeft:
    case TextAnchor::LowerCenter:
    case TextAnchor::LowerRight: return 0;
    case TextAnchor::UpperLeft:
    case TextAnchor::UpperCenter:
    case TextAnchor::UpperRight: return 2;
    default: return 1;
  }
}

/// Text is rendered at a few sizes only and scaled to the exact one, so a
/// label that grows in an animation is not rendered again every frame.
int QuantizedSize(float px) {
  const int n = static_cast<int>(std::lround(px));
  if (n <= 20) return std::max(n, 1);
  if (n <= 60) return (n + 1) / 2 * 2;
  return (n + 2) / 4 * 4;
}

// Textures are in the offscreen surface's format (see SdlWindow::Offscreen),
// which SDL's software renderer blends fastest and GL takes as it is.
constexpr Uint32 kDrawFormat = SDL_PIXELFORMAT_ARGB8888;

// Longest edge, in pixels, of a textured triangle given to SDL (see SdlDraw::Tri).
constexpr float kMaxTexturedEdge = 128;

bool Live(const Component& c) { return c.isActiveAndEnabled() && !c.gameObject().IsDestroying(); }

}  // namespace

/// The drawing state: textures, the batch of triangles being collected, and
/// lists kept between frames so that a frame allocates nothing once warm.
struct SdlDraw {
  SdlDraw(SdlWindow& w, const SpriteBook& sprites, const std::string& fontPath, std::string& fontError)
      : window(w), r(w.renderer()), text(r, fontPath, fontError), pictures(sprites) {
    SDL_RendererInfo info;
    software = SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    plain = Upload(RoundedRect());
    soft = Upload(SoftDisc(64));
    disc = Upload(FlatDisc(64));
  }
  ~SdlDraw() {
    for (auto& [name, t] : named) SDL_DestroyTexture(t.texture);
    ForgetBalls();
    for (auto& [key, s] : scaled)
      if (s.texture) SDL_DestroyTexture(s.texture);
    for (Texture* t : {&plain, &soft, &disc})
      if (t->texture) SDL_DestroyTexture(t->texture);
  }

  Texture Upload(const Picture& source) {
    Picture p = source;
    p.BleedEdges();
    Texture t;
    t.width = std::max(p.width(), 1);
    t.height = std::max(p.height(), 1);
    t.border = p.border;
    t.id = ++uploaded;
    // In the drawing surface's own format, for which SDL's blending is fastest.
    t.texture = SDL_CreateTexture(r, kDrawFormat, SDL_TEXTUREACCESS_STATIC, t.width, t.height);
    if (t.texture) {
      if (p.width() > 0 && p.height() > 0) {
        const int pitch = p.width() * 4;
        texels.resize(p.rgba().size() / 4);
        SDL_ConvertPixels(p.width(), p.height(), SDL_PIXELFORMAT_RGBA32, p.rgba().data(), pitch, kDrawFormat, texels.data(), pitch);
        SDL_UpdateTexture(t.texture, nullptr, texels.data(), pitch);
        t.white = std::all_of(texels.begin(), texels.end(), [](std::uint32_t v) { return v == 0xffffffffu; });
        if (software) t.runs = std::make_unique<const PixelRuns>(texels.data(), p.width(), p.height(), p.width());
      }
      SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_BLEND);
      SDL_SetTextureScaleMode(t.texture, SDL_ScaleModeLinear);
    }
    return t;
  }

  /// Balls drawn once per colour and size in whole pixels, then copied pixel
  /// for pixel: no scaling, no tint, one picture instead of two. The cache
  /// starts again when balls of too many sizes have come and gone.
  static constexpr std::size_t kMaxBallPictures = 512;
  const Texture& Ball(SDL_Color c, int diameter) {
    const std::uint64_t key = static_cast<std::uint64_t>(diameter) << 24 | std::uint64_t{c.r} << 16 |
                              std::uint64_t{c.g} << 8 | c.b;
    auto it = balls.find(key);
    if (it != balls.end()) return it->second;
    if (balls.size() >= kMaxBallPictures) ForgetBalls();
    const Color colour{c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1};
    return balls.emplace(key, Upload(BallPicture(diameter, colour))).first->second;
  }
  void ForgetBalls() {
    for (auto& [key, t] : balls) SDL_DestroyTexture(t.texture);
    balls.clear();
  }
  /// A ball of `diameter` pixels centred at `centre`, at its own size on whole pixels.
  void DrawBall(Vec2 centre, int diameter, SDL_Color c) {
    const Texture& t = Ball(c, diameter);
    Use(t);
    const float half = static_cast<float>(diameter) * 0.5f;
    const float left = std::round(centre.x - half), top = std::round(screenSize.y - centre.y - half);
    const float size = static_cast<float>(diameter);
    copies.push_back({{0, 0, t.width, t.height}, {left, top, size, size}, {255, 255, 255, c.a}});
    commands.push_back({Command::Copy, texture, textureKey, static_cast<int>(indices.size()), static_cast<int>(copies.size()) - 1, runs});
  }

  /// A named sprite's texture, made the first time it is drawn (a screen
  /// draws few of them: the first frame comes sooner).
  const Texture& Sprite(const std::string& name) {
    if (auto it = named.find(name); it != named.end()) return it->second;
    const Picture* picture = pictures.Find(name);
    return picture ? named.emplace(name, Upload(*picture)).first->second : plain;
  }

  // --- the frame's commands: recorded first, then sent to SDL unless the
  // frame is the same as the last one shown (an idle menu costs nothing) ---
  struct Command {
    enum Kind { Triangles, Line, Copy, Fill };
    Kind kind;
    SDL_Texture* texture;  // nullptr: plain colours
    std::uint64_t key;     // what the texture shows (its picture's or its text's own number)
    int firstIndex;        // its triangles run to the next command's first index
    int item;              // a line's index in `lines`, a copy's in `copies`, a fill's in `fills`
    const PixelRuns* runs;  // the texture's pixels, when kept
  };
  struct LineCommand {
    SDL_FPoint a, b;
    SDL_Color color;
  };
  /// An upright screen rectangle in one colour: a box the camera sees square on.
  struct FillCommand {
    SDL_FRect target;
    SDL_Color color;
  };
  /// Part of a texture onto an upright screen rectangle, tinted: the exact
  /// and cheap way for the many rectangles that are not turned.
  struct CopyCommand {
    SDL_Rect source;
    SDL_FRect target;
    SDL_Color color;
  };

  void BeginFrame(Vec2 size) {
    screenSize = size;
    vertices.clear();
    indices.clear();
    commands.clear();
    lines.clear();
    copies.clear();
    fills.clear();
  }
  /// The texture (of `w` x `h` texels) of what follows.
  void Use(SDL_Texture* t, std::uint64_t key, int w, int h, const PixelRuns* pixels = nullptr, bool allWhite = false) {
    texture = t;
    textureKey = key;
    textureSize = {static_cast<float>(w), static_cast<float>(h)};
    runs = pixels;
    white = allWhite;
  }
  void Use(const Texture& t) { Use(t.texture, t.id, t.width, t.height, t.runs.get(), t.white); }
  void Line(Vec2 a, Vec2 b, SDL_Color c) {
    lines.push_back({{a.x, screenSize.y - a.y}, {b.x, screenSize.y - b.y}, c});
    commands.push_back({Command::Line, nullptr, 0, static_cast<int>(indices.size()), static_cast<int>(lines.size()) - 1, nullptr});
  }
  /// Triangles in the texture in use continue the last command, or start one.
  void Triangles() {
    const Command* last = commands.empty() ? nullptr : &commands.back();
    if (!last || last->kind != Command::Triangles || last->texture != texture || last->key != textureKey)
      commands.push_back({Command::Triangles, texture, textureKey, static_cast<int>(indices.size()), -1, nullptr});
  }
  SDL_Vertex Vertex(Vec2 screen, SDL_Color c, Vec2 uv) const {
    return {{screen.x, screenSize.y - screen.y}, c, {uv.x, uv.y}};
  }
  /// A triangle in the texture last used. Textured ones are cut until no
  /// edge is longer than kMaxTexturedEdge pixels: SDL's software renderer
  /// reads past a texture's pixels when one triangle covers too much of the
  /// screen.
  void Tri(const SDL_Vertex& a, const SDL_Vertex& b, const SDL_Vertex& c) {
    auto len2 = [](const SDL_Vertex& p, const SDL_Vertex& q) {
      const float dx = p.position.x - q.position.x, dy = p.position.y - q.position.y;
      return dx * dx + dy * dy;
    };
    const float ab = len2(a, b), bc = len2(b, c), ca = len2(c, a);
    constexpr float kMax2 = kMaxTexturedEdge * kMaxTexturedEdge;
    if (texture && std::max({ab, bc, ca}) > kMax2) {
      auto mid = [](const SDL_Vertex& p, const SDL_Vertex& q) {
        auto avg = [](Uint8 x, Uint8 y) { return static_cast<Uint8>((x + y + 1) / 2); };
        return SDL_Vertex{{(p.position.x + q.position.x) / 2, (p.position.y + q.position.y) / 2},
                          {avg(p.color.r, q.color.r), avg(p.color.g, q.color.g), avg(p.color.b, q.color.b), avg(p.color.a, q.color.a)},
                          {(p.tex_coord.x + q.tex_coord.x) / 2, (p.tex_coord.y + q.tex_coord.y) / 2}};
      };
      // Halve the longest edge.
      if (ab >= bc && ab >= ca) {
        const SDL_Vertex m = mid(a, b);
        Tri(a, m, c);
        Tri(m, b, c);
      } else if (bc >= ca) {
        const SDL_Vertex m = mid(b, c);
        Tri(a, b, m);
        Tri(a, m, c);
      } else {
        const SDL_Vertex m = mid(c, a);
        Tri(a, b, m);
        Tri(m, b, c);
      }
      return;
    }
    Triangles();
    for (const SDL_Vertex* v : {&a, &b, &c}) {
      indices.push_back(static_cast<int>(vertices.size()));
      vertices.push_back(*v);
    }
  }
  /// Corners bottom left, top left, top right, bottom right, with texture
  /// coordinates (y down, as textures go), in the texture last used.
  static bool Upright(const std::array<Vec2, 4>& p) {
    constexpr float kEps = 0.01f;
    return std::fabs(p[0].x - p[1].x) < kEps && std::fabs(p[2].x - p[3].x) < kEps && std::fabs(p[0].y - p[3].y) < kEps &&
           std::fabs(p[1].y - p[2].y) < kEps && p[3].x > p[0].x && p[1].y > p[0].y;
  }
  /// An upright quad's screen rectangle (y down) with its edges on whole
  /// pixels, so rectangles that meet (the nine slices) neither overlap nor
  /// part; false when nothing of it is left.
  bool OnWholePixels(const std::array<Vec2, 4>& p, SDL_FRect& target) const {
    const float left = std::round(p[0].x), right = std::round(p[3].x);
    const float top = std::round(screenSize.y - p[1].y), bottom = std::round(screenSize.y - p[0].y);
    target = {left, top, right - left, bottom - top};
    return right > left && bottom > top;
  }
  /// A solid quad, corners as for Quad4: a filled rectangle when upright (far
  /// cheaper for the software renderer than its triangles).
  void SolidQuad(const std::array<Vec2, 4>& p, SDL_Color c) {
    if (!Upright(p)) {
      Triangle(p[0], p[1], p[2], c);
      Triangle(p[0], p[2], p[3], c);
      return;
    }
    SDL_FRect target;
    if (!OnWholePixels(p, target)) return;
    fills.push_back({target, c});
    commands.push_back({Command::Fill, nullptr, 0, static_cast<int>(indices.size()), static_cast<int>(fills.size()) - 1, nullptr});
  }
  void Quad4(const std::array<Vec2, 4>& p, const std::array<Vec2, 4>& uv, SDL_Color c) {
    // Not scaled into a copy of its own (a window-wide backdrop is millions of texels to make).
    if (texture && white && c.a == 255 && Upright(p)) {
      SolidQuad(p, c);
      return;
    }
    if (texture && Upright(p)) {
      const float u0 = std::min(uv[0].x, uv[2].x) * textureSize.x, u1 = std::max(uv[0].x, uv[2].x) * textureSize.x;
      const float v0 = std::min(uv[0].y, uv[2].y) * textureSize.y, v1 = std::max(uv[0].y, uv[2].y) * textureSize.y;
      const int sx = static_cast<int>(std::lround(u0)), sy = static_cast<int>(std::lround(v0));
      const SDL_Rect source{sx, sy, std::max(1, static_cast<int>(std::lround(u1)) - sx),
                            std::max(1, static_cast<int>(std::lround(v1)) - sy)};
      SDL_FRect target;
      if (!OnWholePixels(p, target)) return;
      copies.push_back({source, target, c});
      commands.push_back({Command::Copy, texture, textureKey, static_cast<int>(indices.size()), static_cast<int>(copies.size()) - 1, runs});
      return;
    }
    const SDL_Vertex v0 = Vertex(p[0], c, uv[0]), v1 = Vertex(p[1], c, uv[1]), v2 = Vertex(p[2], c, uv[2]),
                     v3 = Vertex(p[3], c, uv[3]);
    Tri(v0, v1, v2);
    Tri(v0, v2, v3);
  }
  void Square(const Texture& t, Vec2 centre, float half, SDL_Color c) {
    Use(t);
    Quad4({centre + Vec2{-half, -half}, centre + Vec2{-half, half}, centre + Vec2{half, half}, centre + Vec2{half, -half}},
          {Vec2{0, 1}, Vec2{0, 0}, Vec2{1, 0}, Vec2{1, 1}}, c);
  }
  void Triangle(Vec2 a, Vec2 b, Vec2 c, SDL_Color col) { Triangle(a, b, c, {col, col, col}); }
  /// A triangle with a colour at each corner, blended between them.
  void Triangle(Vec2 a, Vec2 b, Vec2 c, const std::array<SDL_Color, 3>& col) {
    Use(nullptr, 0, 1, 1);
    Tri(Vertex(a, col[0], {}), Vertex(b, col[1], {}), Vertex(c, col[2], {}));
  }

  /// Sends the frame to SDL: all of it, or only the rectangles where it
  /// differs from the frame drawn last when the target keeps its pixels (see
  /// FindChanges); false when nothing differs and `force` is off.
  bool Submit(Color top, Color bottom, bool force) {
    Describe();
    const SDL_Rect screen = Screen();
    const bool whole = force || !hasLast || screenSize != lastSize || !SameColour(ToSdl(top), ToSdl(lastTop)) ||
                       !SameColour(ToSdl(bottom), ToSdl(lastBottom));
    FindChanges(whole);
    if (!changed.empty() && !window.keepsPixels()) changed.assign(1, screen);
    CollectCovers();
    if (changed.size() == 1 && SDL_RectEquals(&changed.front(), &screen)) {
      Background(top, bottom, screen);
      for (std::size_t k = 0; k < commands.size(); ++k) Run(k);
    } else {
      // Each rectangle drawn as the whole frame would be: the background,
      // then every command that reaches into it, in order, clipped to it.
      for (const SDL_Rect& area : changed) {
        SDL_RenderSetClipRect(r, &area);
        Background(top, bottom, area);
        for (std::size_t k = 0; k < commands.size(); ++k)
          if (SDL_HasIntersection(&drawn[k].box, &area)) Run(k);
      }
      if (!changed.empty()) SDL_RenderSetClipRect(r, nullptr);
    }
    last.swap(drawn);
    hasLast = true;
    lastSize = screenSize;
    lastTop = top;
    lastBottom = bottom;
    return !changed.empty();
  }

  /// Sends command `k` to SDL.
  void Run(std::size_t k) {
    const Command& c = commands[k];
    switch (c.kind) {
      case Command::Line: {
        const LineCommand& l = lines[static_cast<std::size_t>(c.item)];
        SDL_SetRenderDrawColor(r, l.color.r, l.color.g, l.color.b, l.color.a);
        SDL_RenderDrawLineF(r, l.a.x, l.a.y, l.b.x, l.b.y);
        break;
      }
      case Command::Fill: {
        const FillCommand& f = fills[static_cast<std::size_t>(c.item)];
        if (f.color.a == 255) {
          FillOpaque(WholePixels(f.target), f.color);
          break;
        }
        SDL_SetRenderDrawColor(r, f.color.r, f.color.g, f.color.b, f.color.a);
        SDL_RenderFillRectF(r, &f.target);
        break;
      }
      case Command::Copy: {
        const CopyCommand& cp = copies[static_cast<std::size_t>(c.item)];
        const Scaled& s = ScaledCopy(c, cp);
        if (const PixelRuns* pixels = DirectRuns(c, cp, s)) {
          const SDL_Rect to = WholePixels(cp.target);
          pixels->Draw(*Direct(), s.source, to.x, to.y, cp.color.a);
          break;
        }
        if (s.texture == c.texture) SDL_SetTextureColorMod(s.texture, cp.color.r, cp.color.g, cp.color.b);
        else SDL_SetTextureBlendMode(s.texture, s.opaque() && cp.color.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetTextureAlphaMod(s.texture, cp.color.a);
        SDL_RenderCopyF(r, s.texture, &s.source, &cp.target);
        break;
      }
      case Command::Triangles: {
        const int end = CommandEnd(k);
        if (end <= c.firstIndex) break;
        if (c.texture) {  // the vertices carry the tint
          SDL_SetTextureColorMod(c.texture, 255, 255, 255);
          SDL_SetTextureAlphaMod(c.texture, 255);
        }
        SDL_RenderGeometry(r, c.texture, vertices.data(), static_cast<int>(vertices.size()), indices.data() + c.firstIndex,
                           end - c.firstIndex);
        break;
      }
    }
  }
  /// Where command `k`'s triangles end in `indices`.
  int CommandEnd(std::size_t k) const {
    return k + 1 < commands.size() ? commands[k + 1].firstIndex : static_cast<int>(indices.size());
  }

  // --- what changed since the frame drawn last: each command's box on the
  // screen and a digest of all it draws with; the boxes of commands that
  // differ, came or went are drawn again ---
  struct Drawn {
    std::uint64_t key;  // digest of the command, its box included
    SDL_Rect box;       // the pixels it may touch
    bool exact;         // drawn clipped, it sets the pixels inside the clip as drawn whole
  };
  SDL_Rect Screen() const { return {0, 0, static_cast<int>(screenSize.x), static_cast<int>(screenSize.y)}; }
  static SDL_Rect Around(float x0, float y0, float x1, float y1) {
    // A pixel's margin: lines and triangle edges touch the pixels they cross.
    const int left = static_cast<int>(std::floor(x0)) - 1, top = static_cast<int>(std::floor(y0)) - 1;
    return {left, top, static_cast<int>(std::ceil(x1)) + 1 - left, static_cast<int>(std::ceil(y1)) + 1 - top};
  }
  static SDL_Rect Whole(const SDL_FRect& f) {
    const int left = static_cast<int>(std::floor(f.x)), top = static_cast<int>(std::floor(f.y));
    return {left, top, static_cast<int>(std::ceil(f.x + f.w)) - left, static_cast<int>(std::ceil(f.y + f.h)) - top};
  }
  /// Box, digest and exactness of every command of the frame, into `drawn`.
  void Describe() {
    drawn.clear();
    for (std::size_t k = 0; k < commands.size(); ++k) {
      const Command& c = commands[k];
      std::uint64_t h = 1469598103934665603ull;
      auto mix = [&h](const void* data, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
      };
      mix(&c.kind, sizeof c.kind);
      mix(&c.key, sizeof c.key);
      Drawn d{0, {}, false};
      switch (c.kind) {
        case Command::Line: {
          const LineCommand& l = lines[static_cast<std::size_t>(c.item)];
          mix(&l, sizeof l);
          d.box = Around(std::min(l.a.x, l.b.x), std::min(l.a.y, l.b.y), std::max(l.a.x, l.b.x), std::max(l.a.y, l.b.y));
          break;
        }
        case Command::Fill: {
          const FillCommand& f = fills[static_cast<std::size_t>(c.item)];
          mix(&f, sizeof f);
          d.box = Whole(f.target);
          d.exact = true;
          break;
        }
        case Command::Copy: {
          const CopyCommand& cp = copies[static_cast<std::size_t>(c.item)];
          mix(&cp, sizeof cp);
          d.box = Whole(cp.target);
          // A copy pixel for pixel is clipped exactly; a scaled one samples differently when clipped.
          d.exact = cp.source.w == d.box.w && cp.source.h == d.box.h;
          break;
        }
        case Command::Triangles: {
          float x0 = screenSize.x, y0 = screenSize.y, x1 = 0, y1 = 0;
          for (int i = c.firstIndex, end = CommandEnd(k); i < end; ++i) {
            const SDL_Vertex& v = vertices[static_cast<std::size_t>(indices[static_cast<std::size_t>(i)])];
            mix(&v, sizeof v);
            x0 = std::min(x0, v.position.x);
            y0 = std::min(y0, v.position.y);
            x1 = std::max(x1, v.position.x);
            y1 = std::max(y1, v.position.y);
          }
          d.box = Around(x0, y0, x1, y1);
          break;
        }
      }
      const SDL_Rect screen = Screen();
      SDL_Rect shown;
      d.box = SDL_IntersectRect(&d.box, &screen, &shown) ? shown : SDL_Rect{0, 0, 0, 0};
      mix(&d.box, sizeof d.box);
      d.key = h;
      drawn.push_back(d);
    }
  }

  /// The rectangles to draw again, into `changed` (the whole screen when
  /// `whole`). Commands are matched with the last frame's in order: one
  /// with no equal there is new, one of the last frame with no equal left in
  /// this one is gone, and the boxes of both change. Outside them every pixel
  /// is drawn by the same commands in the same order as before. A rectangle
  /// is then widened over each command that is not clipped exactly and
  /// reaches into it, so that command is drawn whole.
  void FindChanges(bool whole) {
    changed.clear();
    if (whole) {
      changed.push_back(Screen());
      return;
    }
    comingKeys.clear();
    for (const Drawn& d : drawn) comingKeys.push_back(d.key);
    std::sort(comingKeys.begin(), comingKeys.end());
    coming.assign(comingKeys.size(), 0);
    for (const Drawn& d : drawn) ++coming[Slot(d.key)];
    auto stillComing = [&](std::uint64_t key) {
      auto it = std::lower_bound(comingKeys.begin(), comingKeys.end(), key);
      return it != comingKeys.end() && *it == key && coming[static_cast<std::size_t>(it - comingKeys.begin())] > 0;
    };
    std::size_t j = 0;
    for (const Drawn& d : drawn) {
      while (j < last.size() && !stillComing(last[j].key)) Change(last[j++].box);
      if (j < last.size() && last[j].key == d.key) ++j;
      else Change(d.box);
      --coming[Slot(d.key)];
    }
    while (j < last.size()) Change(last[j++].box);
    for (bool widened = true; widened;) {
      Coalesce();
      widened = false;
      for (const Drawn& d : drawn)
        for (SDL_Rect& area : changed) {
          SDL_Rect both;
          if (d.exact || !SDL_IntersectRect(&d.box, &area, &both) || SDL_RectEquals(&both, &d.box)) continue;
          SDL_UnionRect(&area, &d.box, &area);
          widened = true;
        }
    }
  }
  /// The index of a key of this frame in `comingKeys`.
  std::size_t Slot(std::uint64_t key) const {
    return static_cast<std::size_t>(std::lower_bound(comingKeys.begin(), comingKeys.end(), key) - comingKeys.begin());
  }
  void Change(const SDL_Rect& box) {
    if (box.w > 0 && box.h > 0) changed.push_back(box);
  }
  static long long Area(const SDL_Rect& a) { return static_cast<long long>(a.w) * a.h; }
  /// Rectangles that overlap, or whose union is hardly larger than they are,
  /// become one; past half the screen, the whole screen.
  void Coalesce() {
    constexpr long long kSlack = 32 * 32;  // pixels a merge may add, for one rectangle less
    for (std::size_t a = 0; a < changed.size(); ++a)
      for (std::size_t b = a + 1; b < changed.size(); ++b) {
        SDL_Rect both;
        SDL_UnionRect(&changed[a], &changed[b], &both);
        if (Area(both) > Area(changed[a]) + Area(changed[b]) + kSlack && !SDL_HasIntersection(&changed[a], &changed[b]))
          continue;
        changed[a] = both;
        changed.erase(changed.begin() + static_cast<std::ptrdiff_t>(b));
        b = a;  // the grown one is compared with all the others again
      }
    long long area = 0;
    for (const SDL_Rect& c : changed) area += Area(c);
    if (area * 2 > Area(Screen())) changed.assign(1, Screen());
  }

  // --- copies scaled or tinted: made once into a texture of their own at the
  // target's size in the tint's colour, then copied pixel for pixel (the
  // software renderer scales and blends in two passes, and blends tinted
  // pixels one by one in plain C; untinted, opaque ones it just copies) ---
  struct Scaled {
    SDL_Texture* texture;
    SDL_Rect source;
    unsigned long long lastUsed;
    /// Its pixels (none when they could not be read).
    std::unique_ptr<const PixelRuns> runs;
    /// Every pixel opaque: copied over what is below when drawn without fading.
    bool opaque() const { return runs && runs->opaque(); }
  };
  struct ScaledKey {
    std::uint64_t texture;
    int x, y, w, h, width, height;
    std::uint32_t tint;
    bool operator==(const ScaledKey&) const = default;
  };
  struct ScaledKeyHash {
    std::size_t operator()(const ScaledKey& k) const {
      std::uint64_t h = k.texture;
      for (std::uint32_t v : {static_cast<std::uint32_t>(k.x), static_cast<std::uint32_t>(k.y), static_cast<std::uint32_t>(k.w),
                              static_cast<std::uint32_t>(k.h), static_cast<std::uint32_t>(k.width),
                              static_cast<std::uint32_t>(k.height), k.tint})
        h = (h ^ v) * 1099511628211ull;
      return static_cast<std::size_t>(h);
    }
  };
  // Made copies not drawn for this many frames are freed.
  static constexpr unsigned long long kKeepScaled = 120;

  /// What to copy for `cp`: its own texture when the copy keeps its size and
  /// is not tinted or the renderer is not software, else the source made at the target's size in the tint's
  /// colour (the first time). Its alpha is left to the copy: it changes
  /// often (fades), the colour and size seldom.
  const Scaled& ScaledCopy(const Command& c, const CopyCommand& cp) {
    const int width = static_cast<int>(cp.target.w), height = static_cast<int>(cp.target.h);
    same = {c.texture, cp.source, frame, {}};
    const bool tinted = Tinted(cp.color);
    if (!software || (!tinted && width == cp.source.w && height == cp.source.h) || width <= 0 || height <= 0) return same;
    const std::uint32_t tint = std::uint32_t{cp.color.r} << 16 | std::uint32_t{cp.color.g} << 8 | cp.color.b;
    const ScaledKey key{c.key, cp.source.x, cp.source.y, cp.source.w, cp.source.h, width, height, tint};
    auto it = scaled.find(key);
    if (it == scaled.end()) it = scaled.emplace(key, Scale(c.texture, cp.source, width, height, cp.color)).first;
    if (!it->second.texture) return same;
    it->second.lastUsed = frame;
    return it->second;
  }
  /// `source` of `t` at `width` x `height` in `tint`, through a target
  /// texture; no texture when the renderer cannot draw into one.
  Scaled Scale(SDL_Texture* t, const SDL_Rect& source, int width, int height, SDL_Color tint) {
    SDL_Texture* out = SDL_CreateTexture(r, kDrawFormat, SDL_TEXTUREACCESS_TARGET, width, height);
    if (!out) return {nullptr, {}, frame, {}};
    SDL_Texture* previous = SDL_GetRenderTarget(r);
    SDL_SetRenderTarget(r, out);
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 0);
    SDL_RenderClear(r);
    SDL_BlendMode mode;
    SDL_GetTextureBlendMode(t, &mode);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);  // the texels as they are, alpha too
    SDL_SetTextureColorMod(t, tint.r, tint.g, tint.b);
    SDL_SetTextureAlphaMod(t, 255);
    const SDL_Rect whole{0, 0, width, height};
    SDL_RenderCopy(r, t, &source, &whole);
    texels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    std::unique_ptr<const PixelRuns> runs;
    if (SDL_RenderReadPixels(r, nullptr, kDrawFormat, texels.data(), width * 4) == 0)
      runs = std::make_unique<const PixelRuns>(texels.data(), width, height, width);
    SDL_SetTextureBlendMode(t, mode);
    SDL_SetRenderTarget(r, previous);
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    return {out, whole, frame, std::move(runs)};
  }

  // --- straight into the software renderer's own pixels (offscreen): opaque
  // fills and copies at their own size are drawn here rather than by SDL,
  // which blends every pixel of a picture, clear and opaque ones too, and
  // fills and copies with non-temporal stores (slowest on narrow rectangles,
  // and they leave the frame out of the cache for what is blended over it
  // next). The background is not drawn under what covers it opaque ---

  /// The frame's pixels, what the renderer has queued drawn, when they can be
  /// drawn into directly; else nullptr.
  SDL_Surface* Direct() {
    SDL_Surface* s = DirectSurface();
    if (!s) return nullptr;
    SDL_RenderFlush(r);
    // The renderer's clip, which it gives the surface only as it draws.
    SDL_Rect clip;
    SDL_RenderGetClipRect(r, &clip);
    SDL_SetClipRect(s, SDL_RenderIsClipEnabled(r) ? &clip : nullptr);
    return s;
  }
  /// The frame's pixels when they are the offscreen picture in the drawing
  /// format and no texture is being drawn into; else nullptr.
  SDL_Surface* DirectSurface() const {
    SDL_Surface* s = window.pixels();
    return !s || SDL_MUSTLOCK(s) || s->format->format != kDrawFormat || SDL_GetRenderTarget(r) ? nullptr : s;
  }
  static std::uint32_t* PixelAt(const SDL_Surface& s, int x, int y) {
    return reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s.pixels) + static_cast<std::ptrdiff_t>(y) * s.pitch) + x;
  }
  /// A rectangle in one opaque colour.
  void FillOpaque(const SDL_Rect& rect, SDL_Color c) {
    if (SDL_Surface* s = Direct()) {
      SDL_Rect clipped;
      if (!SDL_IntersectRect(&rect, &s->clip_rect, &clipped)) return;
      const std::uint32_t pixel = SDL_MapRGBA(s->format, c.r, c.g, c.b, 255);
      for (int y = clipped.y; y < clipped.y + clipped.h; ++y) SDL_memset4(PixelAt(*s, clipped.x, y), pixel, static_cast<std::size_t>(clipped.w));
      return;
    }
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(r, c.r, c.g, c.b, 255);
    SDL_RenderFillRect(r, &rect);
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
  }
  /// The kept pixels `cp` copies (as `s` says) when they are drawn straight
  /// into the frame's, at their own size; else nullptr.
  const PixelRuns* DirectRuns(const Command& c, const CopyCommand& cp, const Scaled& s) const {
    const PixelRuns* pixels = s.texture != c.texture ? s.runs.get() : Tinted(cp.color) ? nullptr : c.runs;
    const SDL_Rect to = WholePixels(cp.target);
    return pixels && to.w == s.source.w && to.h == s.source.h && DirectSurface() ? pixels : nullptr;
  }
  /// The rectangles the frame draws opaque all over, straight into its pixels:
  /// what is below them is not drawn.
  void CollectCovers() {
    covers.clear();
    for (const Command& c : commands) {
      if (c.kind == Command::Fill) {
        const FillCommand& f = fills[static_cast<std::size_t>(c.item)];
        if (f.color.a == 255 && DirectSurface()) covers.push_back(WholePixels(f.target));
      } else if (c.kind == Command::Copy) {
        const CopyCommand& cp = copies[static_cast<std::size_t>(c.item)];
        const PixelRuns* pixels = DirectRuns(c, cp, ScaledCopy(c, cp));
        if (pixels && pixels->opaque() && cp.color.a == 255) covers.push_back(WholePixels(cp.target));
      }
    }
  }
  /// An opaque rectangle of the background: the parts of it no cover hides.
  void FillUncovered(const SDL_Rect& rect, SDL_Color c) {
    const int right = rect.x + rect.w;
    for (int y = rect.y, end = rect.y + rect.h; y < end;) {
      // Rows from y to `next` meet the same covers.
      int next = end;
      spans.clear();
      for (const SDL_Rect& k : covers) {
        if (k.y <= y && y < k.y + k.h) {
          spans.push_back({k.x, k.x + k.w});
          next = std::min(next, k.y + k.h);
        } else if (k.y > y) {
          next = std::min(next, k.y);
        }
      }
      std::sort(spans.begin(), spans.end());
      int x = rect.x;
      for (const auto& [from, to] : spans) {
        if (from > x) FillOpaque({x, y, std::min(from, right) - x, next - y}, c);
        x = std::max(x, to);
        if (x >= right) break;
      }
      if (x < right) FillOpaque({x, y, right - x, next - y}, c);
      y = next;
    }
  }
  /// A rectangle on whole pixels as SDL's software renderer takes it.
  static SDL_Rect WholePixels(const SDL_FRect& f) {
    return {static_cast<int>(f.x), static_cast<int>(f.y), std::max(static_cast<int>(f.w), 1), std::max(static_cast<int>(f.h), 1)};
  }
  /// Frees the scaled copies not drawn lately; once a frame.
  void ForgetOldScaled() {
    ++frame;
    std::erase_if(scaled, [&](auto& kv) {
      if (frame - kv.second.lastUsed <= kKeepScaled) return false;
      if (kv.second.texture) SDL_DestroyTexture(kv.second.texture);
      return true;
    });
  }

  /// The background gradient over `area`: bands of rows of one colour, each
  /// a plain fill (for the software renderer far cheaper than shading or
  /// copying the screen), left out under the covers.
  void Background(Color top, Color bottom, const SDL_Rect& area) {
    const int h = static_cast<int>(screenSize.y), rows = std::min(area.y + area.h, h);
    if (area.w <= 0 || h <= 0) return;
    auto rowColour = [&](int y) { return ToSdl(top.Lerp(bottom, static_cast<float>(y) / static_cast<float>(std::max(h - 1, 1)))); };
    for (int y = std::max(area.y, 0); y < rows;) {
      const SDL_Color c = rowColour(y);
      int end = y + 1;
      while (end < rows && SameColour(rowColour(end), c)) ++end;
      FillUncovered({area.x, y, area.w, end - y}, c);
      y = end;
    }
  }
  static bool Tinted(SDL_Color c) { return c.r != 255 || c.g != 255 || c.b != 255; }
  static bool SameColour(SDL_Color a, SDL_Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

  // --- the world ---
  struct Item {
    const Renderer* renderer;
    float depth;
    std::size_t index;
  };

  /// What a component is to the drawing. Found once per type: a failed
  /// dynamic_cast compares type names level by level, and most components
  /// the scene walks are none of these.
  enum class Role : std::uint8_t { Nothing, Renderer, Particles, Image, Text, Reveal };
  Role RoleOf(const Component& c) {
    auto [it, fresh] = roles.try_emplace(&typeid(c), Role::Nothing);
    if (fresh) {
      if (dynamic_cast<const Renderer*>(&c)) it->second = Role::Renderer;
      else if (dynamic_cast<const ParticleSystem*>(&c)) it->second = Role::Particles;
      else if (dynamic_cast<const Image*>(&c)) it->second = Role::Image;
      else if (dynamic_cast<const Text*>(&c)) it->second = Role::Text;
      else if (dynamic_cast<const Reveal*>(&c)) it->second = Role::Reveal;
    }
    return it->second;
  }

  void Collect(const GameObject& o) {
    if (!o.activeInHierarchy() || o.IsDestroying()) return;
    for (const auto& c : o.components()) {
      if (!c->enabled()) continue;
      switch (RoleOf(*c)) {
        case Role::Renderer:
          if (const auto& rd = static_cast<const Renderer&>(*c); rd.shape != Shape::None)
            items.push_back({&rd, 0, items.size()});
          break;
        case Role::Particles:
          if (const auto& ps = static_cast<const ParticleSystem&>(*c); ps.particleCount() > 0) systems.push_back(&ps);
          break;
        default: break;
      }
    }
    for (std::size_t i = 0; i < o.childCount(); ++i) Collect(o.child(i));
  }

  /// Screen centre and radius of a world disc; false behind the camera.
  bool ProjectDisc(const Camera& cam, Vec3 centre, float radius, Vec2& at, float& screenRadius) const {
    const Vec3 s = cam.WorldToScreenPoint(centre);
    if (s.z <= 0) return false;
    const Vec3 right = cam.transform().rotation().Rotate({1, 0, 0});
    const Vec3 edge = cam.WorldToScreenPoint(centre + right * radius);
    at = s.xy();
    screenRadius = (edge.xy() - at).Length();
    return true;
  }

  void DrawRenderer(const Camera& cam, const Renderer& rd) {
    const Transform& t = rd.transform();
    const Color colour = rd.sharedMaterial() ? rd.sharedMaterial()->color() : Color{0.6f, 0.6f, 0.6f, 1};
    if (colour.a <= 0) return;
    const SDL_Color c = ToSdl(colour);
    switch (rd.shape) {
      case Shape::Disc:
      case Shape::Sprite: {
        const Vec3 s = t.lossyScale();
        Vec2 at;
        float radius;
        if (!ProjectDisc(cam, t.position(), rd.halfExtents.x * std::max(std::fabs(s.x), std::fabs(s.y)), at, radius))
          return;
        if (rd.shape == Shape::Sprite) {
          Square(rd.sprite.empty() ? disc : Sprite(rd.sprite), at, radius, c);
          return;
        }
        if (const int diameter = static_cast<int>(std::lround(radius * 2)); diameter > 0) DrawBall(at, diameter, c);
        return;
      }
      case Shape::Box: {
        const Vec2 h = rd.halfExtents;
        std::array<Vec2, 4> p;
        const std::array<Vec3, 4> local{Vec3{-h.x, -h.y}, Vec3{-h.x, h.y}, Vec3{h.x, h.y}, Vec3{h.x, -h.y}};
        for (std::size_t i = 0; i < 4; ++i) {
          const Vec3 s = cam.WorldToScreenPoint(t.TransformPoint(local[i]));
          if (s.z <= 0) return;
          p[i] = s.xy();
        }
        SolidQuad(p, c);
        return;
      }
      case Shape::Mesh: {
        const auto* mesh = rd.GetComponent<MeshFilter>();
        if (!mesh) return;
        // With a normal per vertex, each corner is lit as the balls are (the
        // camera looks along +z, so a normal towards it has z < 0).
        const bool shaded = mesh->normals.size() == mesh->vertices.size();
        for (std::size_t i = 0; i + 2 < mesh->vertices.size(); i += 3) {
          std::array<Vec2, 3> p;
          std::array<SDL_Color, 3> corners{c, c, c};
          bool seen = true;
          for (std::size_t k = 0; k < 3; ++k) {
            const Vec3 s = cam.WorldToScreenPoint(t.TransformPoint(mesh->vertices[i + k]));
            seen = seen && s.z > 0;
            p[k] = s.xy();
            if (shaded) {
              const Vec3 n = t.rotation().Rotate(mesh->normals[i + k]);
              corners[k] = ToSdl(Lit(colour, Vec3{n.x, n.y, -n.z}));
            }
          }
          if (seen) Triangle(p[0], p[1], p[2], corners);
        }
        return;
      }
      case Shape::None: return;
    }
  }

  void DrawWorld(Engine& engine, const std::vector<DebugDraw::Line>& debugLines) {
    const Camera* cam = Camera::main(engine);
    if (!cam) return;
    items.clear();
    systems.clear();
    for (const auto& root : engine.scene().roots()) Collect(*root);
    for (Item& i : items) i.depth = cam->WorldToViewportPoint(i.renderer->transform().position()).z;
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
      if (a.renderer->sortingOrder != b.renderer->sortingOrder) return a.renderer->sortingOrder < b.renderer->sortingOrder;
      if (a.depth != b.depth) return a.depth > b.depth;
      return a.index < b.index;
    });
    for (const Item& i : items) DrawRenderer(*cam, *i.renderer);
    for (const ParticleSystem* ps : systems)
      for (const Particle& p : ps->particles()) {
        // Particles fade out over the last part of their life.
        const float life = p.lifetime > 0 ? Clamp01(p.age / p.lifetime) : 0;
        Color c = p.color;
        c.a *= 1 - life * life;
        Vec2 at;
        float radius;
        if (c.a > 0 && ProjectDisc(*cam, p.position, p.size * 0.5f, at, radius)) Square(soft, at, radius, ToSdl(c));
      }
    for (const DebugDraw::Line& l : debugLines) {
      const Vec3 a = cam->WorldToScreenPoint(l.from), b = cam->WorldToScreenPoint(l.to);
      if (a.z > 0 && b.z > 0) Line(a.xy(), b.xy(), ToSdl(l.color));
    }
  }

  // --- the UI ---
  void DrawUi(Engine& engine) {
    canvases.clear();
    for (Canvas* c : EnabledList<Canvas>::All(engine))
      if (Live(*c) && c->isRootCanvas()) canvases.push_back(c);
    std::stable_sort(canvases.begin(), canvases.end(),
                     [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    for (const Canvas* c : canvases) DrawUiTree(c->gameObject(), {}, false);
  }

  /// How a subtree is drawn under its reveals: screen points p go to k p + t, alpha times `alpha`.
  struct View {
    float alpha = 1, k = 1;
    Vec2 t{};
    Vec2 operator()(Vec2 p) const { return p * k + t; }
  };

  /// `o` and what is below it. A hidden object is drawn only while its
  /// reveal fades it out (a ghost), and then its children as they last stood.
  void DrawUiTree(const GameObject& o, View view, bool ghost) {
    if (o.IsDestroying()) return;
    const Reveal* reveal = nullptr;
    for (const auto& c : o.components())
      if (RoleOf(*c) == Role::Reveal) reveal = static_cast<const Reveal*>(c.get());
    if (!(ghost ? o.activeSelf() : o.activeInHierarchy())) {
      if (!reveal || reveal->phase() != Reveal::Phase::Hiding) return;
      ghost = true;
    }
    const auto* rt = o.GetComponent<RectTransform>();
    if (reveal && rt) view = Within(view, *reveal, *rt);
    if (view.alpha <= 0) return;
    if (rt)
      for (const auto& c : o.components()) {
        if (!c->enabled()) continue;
        if (const Role role = RoleOf(*c); role == Role::Image) DrawImage(static_cast<const Image&>(*c), *rt, view);
        else if (role == Role::Text) DrawText(static_cast<const Text&>(*c), *rt, view);
      }
    for (std::size_t i = 0; i < o.childCount(); ++i) DrawUiTree(o.child(i), view, ghost);
  }

  /// `outer` followed by a reveal's look: scaled about its rectangle's centre, moved, faded.
  static View Within(const View& outer, const Reveal& reveal, const RectTransform& rt) {
    const Reveal::Look look = reveal.look();
    if (look.alpha == 1 && look.scale == 1 && look.offset.x == 0 && look.offset.y == 0) return outer;
    const std::array<Vec2, 4> c = rt.GetScreenCorners();
    const Rect local = rt.rect();
    const float perUnit = local.width > 0 ? (c[3] - c[0]).Length() / local.width : 1;
    const Vec2 centre = (c[0] + c[2]) * 0.5f;
    // Its own map p -> s p + (1 - s) centre + offset, then the outer one.
    const Vec2 t = centre * (1 - look.scale) + look.offset * perUnit;
    return {outer.alpha * look.alpha, outer.k * look.scale, t * outer.k + outer.t};
  }

  static Quad Seen(const RectTransform& rt, const View& view) {
    Quad q{rt.GetScreenCorners()};
    for (Vec2& p : q.c) p = view(p);
    return q;
  }
  static SDL_Color Faded(Color c, const View& view) {
    c.a *= view.alpha;
    return ToSdl(c);
  }

  void DrawImage(const Image& img, const RectTransform& rt, const View& view) {
    const Rect local = rt.rect();
    if (img.color.a <= 0 || local.width <= 0 || local.height <= 0) return;
    const Quad q = Seen(rt, view);
    const float w = (q.c[3] - q.c[0]).Length(), h = (q.c[1] - q.c[0]).Length();
    const bool filled = img.type == Image::Type::Filled;
    DrawPicture(Sprite(img.sprite), q, {w / local.width, h / local.height}, Faded(img.color, view),
                filled ? img.fillMethod : Image::FillMethod::Horizontal, filled ? img.fillAmount() : 1);
  }

  /// A picture over a screen quad, nine-sliced with `perUnit` screen pixels
  /// to a picture pixel at its borders, the `fill` part of it drawn.
  void DrawPicture(const Texture& t, const Quad& q, Vec2 perUnit, SDL_Color c, Image::FillMethod method, float fill) {
    if (method == Image::FillMethod::Radial360 && fill < 1) return DrawRadial(t, q, fill, c);
    // Nine slices in fractions of the rectangle (u right, v up) and of the texture.
    const float w = (q.c[3] - q.c[0]).Length(), h = (q.c[1] - q.c[0]).Length();
    if (w <= 0 || h <= 0) return;
    float left = t.border.left * perUnit.x, right = t.border.right * perUnit.x;
    float bottom = t.border.bottom * perUnit.y, top = t.border.top * perUnit.y;
    if (left + right > w) {
      const float k = w / (left + right);
      left *= k;
      right *= k;
    }
    if (bottom + top > h) {
      const float k = h / (bottom + top);
      bottom *= k;
      top *= k;
    }
    Use(t);
    const float tw = static_cast<float>(t.width), th = static_cast<float>(t.height);
    const std::array<float, 4> us{0, left / w, 1 - right / w, 1};
    const std::array<float, 4> tus{0, t.border.left / tw, 1 - t.border.right / tw, 1};
    const std::array<float, 4> vs{0, bottom / h, 1 - top / h, 1};
    const std::array<float, 4> tvs{0, t.border.bottom / th, 1 - t.border.top / th, 1};
    const float uMax = method == Image::FillMethod::Horizontal ? fill : 1;
    const float vMax = method == Image::FillMethod::Vertical ? fill : 1;
    for (std::size_t i = 0; i < 3; ++i) {
      const float u0 = us[i], u1 = std::min(us[i + 1], uMax);
      if (u1 <= u0) continue;
      const float tu0 = tus[i], tu1 = tus[i] + (tus[i + 1] - tus[i]) * (u1 - u0) / (us[i + 1] - u0);
      for (std::size_t j = 0; j < 3; ++j) {
        const float v0 = vs[j], v1 = std::min(vs[j + 1], vMax);
        if (v1 <= v0) continue;
        const float tv0 = tvs[j], tv1 = tvs[j] + (tvs[j + 1] - tvs[j]) * (v1 - v0) / (vs[j + 1] - v0);
        Quad4({q.At(u0, v0), q.At(u0, v1), q.At(u1, v1), q.At(u1, v0)},
              {Vec2{tu0, 1 - tv0}, Vec2{tu0, 1 - tv1}, Vec2{tu1, 1 - tv1}, Vec2{tu1, 1 - tv0}}, c);
      }
    }
  }

  /// A radial fill: the part of the rectangle swept clockwise from straight up.
  void DrawRadial(const Texture& t, const Quad& q, float fill, SDL_Color c) {
    if (fill <= 0) return;
    constexpr float kPi = 3.14159265f;
    auto boundary = [](float a) {  // where the ray from the centre at angle a leaves the unit square
      const Vec2 d{std::cos(a), std::sin(a)};
      const float k = 0.5f / std::max(std::fabs(d.x), std::fabs(d.y));
      return Vec2{0.5f + d.x * k, 0.5f + d.y * k};
    };
    const float start = kPi / 2, end = start - 2 * kPi * std::min(fill, 1.0f);
    poly.clear();
    poly.push_back(boundary(start));
    for (float corner = kPi / 4; corner > end; corner -= kPi / 2) poly.push_back(boundary(corner));
    poly.push_back(boundary(end));
    Use(t);
    const SDL_Vertex centre = Vertex(q.At(0.5f, 0.5f), c, {0.5f, 0.5f});
    for (std::size_t k = 0; k + 1 < poly.size(); ++k)
      Tri(centre, Vertex(q.At(poly[k].x, poly[k].y), c, {poly[k].x, 1 - poly[k].y}),
          Vertex(q.At(poly[k + 1].x, poly[k + 1].y), c, {poly[k + 1].x, 1 - poly[k + 1].y}));
  }

  void DrawText(const Text& label, const RectTransform& rt, const View& view) {
    const Rect local = rt.rect();
    if (local.width <= 0 || local.height <= 0) return;
    const Quad q = Seen(rt, view);
    const float h = (q.c[1] - q.c[0]).Length();
    // A label fitted to its rectangle is drawn on one line, as measured.
    const bool fitted = label.Fits();
    DrawLabel(label.text, label.DrawnFontSize() * h / local.height, label.alignment, q, Faded(label.color, view), !fitted);
  }

  /// Text of `px` screen pixels, wrapped at the quad's width (unless not to
  /// wrap) and aligned in it.
  void DrawLabel(const std::string& s, float px, TextAnchor alignment, const Quad& q, SDL_Color c, bool wrap = true) {
    if (s.empty() || c.a == 0 || !text.hasFont() || px < 1) return;
    const float w = (q.c[3] - q.c[0]).Length(), h = (q.c[1] - q.c[0]).Length();
    if (w < 1 || h < 1) return;
    const int size = QuantizedSize(px);
    const float k = px / static_cast<float>(size);  // screen pixels per texture pixel
    const TextCache::Align align = AlignOf(alignment);
    const TextCache::Rendered* tex = text.Get(s, size, wrap ? static_cast<int>(w / k) : 0, align);
    if (!tex) return;
    const float fw = static_cast<float>(tex->width) * k / w, fh = static_cast<float>(tex->height) * k / h;
    const float x0 = align == TextCache::Align::Left ? 0 : align == TextCache::Align::Right ? 1 - fw : (1 - fw) / 2;
    const int row = RowOf(alignment);
    const float y0 = row == 0 ? 0 : row == 2 ? 1 - fh : (1 - fh) / 2;
    Use(tex->texture, tex->id, tex->width, tex->height);
    Quad4({q.At(x0, y0), q.At(x0, y0 + fh), q.At(x0 + fw, y0 + fh), q.At(x0 + fw, y0)},
          {Vec2{0, 1}, Vec2{0, 0}, Vec2{1, 0}, Vec2{1, 1}}, c);
  }

  /// The keys' focus ring: its picture nine-sliced over the ring's rectangle.
  void DrawFocusRing(const std::string& sprite, const UiSystem::FocusRing& ring) {
    const Rect& b = ring.rect;
    const Quad q{{b.min(), Vec2{b.x, b.y + b.height}, b.max(), Vec2{b.x + b.width, b.y}}};
    DrawPicture(Sprite(sprite), q, {ring.pixelsPerUnit, ring.pixelsPerUnit}, SDL_Color{255, 255, 255, 255},
                Image::FillMethod::Horizontal, 1);
  }

  /// Boxes in screen pixels over everything else.
  void DrawOverlay(const std::vector<OverlayBox>& boxes) {
    for (const OverlayBox& b : boxes) {
      const Quad q{{b.rect.min(), Vec2{b.rect.x, b.rect.y + b.rect.height}, b.rect.max(), Vec2{b.rect.x + b.rect.width, b.rect.y}}};
      if (b.color.a > 0) DrawPicture(Sprite(b.sprite), q, {b.scale, b.scale}, ToSdl(b.color), Image::FillMethod::Horizontal, 1);
      DrawLabel(b.text, b.fontSize, TextAnchor::MiddleCenter, q, ToSdl(b.textColor));
    }
  }

  SdlWindow& window;
  SDL_Renderer* r;
  TextCache text;
  const SpriteBook& pictures;  // the sprites by name
  std::unordered_map<std::string, Texture> named;  // those drawn so far
  Texture plain, soft, disc;
  std::unordered_map<std::uint64_t, Texture> balls;  // by size and colour
  std::unordered_map<ScaledKey, Scaled, ScaledKeyHash> scaled;
  std::vector<std::uint32_t> texels;  // a picture being uploaded, in the drawing format
  Scaled same{};  // a copy at its own size
  bool software = false;  // a GPU (even an emulated one) scales and tints as it copies
  unsigned long long frame = 0;
  Vec2 screenSize;
  std::uint64_t uploaded = 0;  // pictures made into textures so far

  // The frame drawn last, and where this one differs (pixels, y down).
  std::vector<Drawn> drawn, last;
  bool hasLast = false;
  Vec2 lastSize;
  Color lastTop, lastBottom;
  std::vector<SDL_Rect> changed;
  std::vector<std::uint64_t> comingKeys;  // this frame's keys, sorted
  std::vector<int> coming;                // of each, how many the matching has yet to reach

  std::vector<SDL_Vertex> vertices;
  std::vector<int> indices;
  std::vector<Command> commands;
  std::vector<LineCommand> lines;
  std::vector<CopyCommand> copies;
  std::vector<FillCommand> fills;
  SDL_Texture* texture = nullptr;  // in use
  std::uint64_t textureKey = 0;
  const PixelRuns* runs = nullptr;
  bool white = false;  // its texels all opaque white
  Vec2 textureSize{1, 1};
  std::vector<Item> items;
  std::vector<const ParticleSystem*> systems;
  std::vector<Canvas*> canvases;
  std::unordered_map<const std::type_info*, Role> roles;  // by a component's dynamic type
  std::vector<Vec2> poly;
  std::vector<SDL_Rect> covers;
  std::vector<std::pair<int, int>> spans;  // of a row of the background that covers hide
};

SdlRenderer::SdlRenderer(Engine& engine, SdlWindow& window, const SpriteBook& sprites, const std::string& fontPath)
    : engine_(engine), draw_(std::make_unique<SdlDraw>(window, sprites, fontPath, fontError_)) {
  engine_.AddSystem(*this);
}

SdlRenderer::~SdlRenderer() { engine_.RemoveSystem(*this); }

void SdlRenderer::Render() {
  lines_.swap(DebugDraw::Lines(engine_));
  DebugDraw::Lines(engine_).clear();
  changed_ = drawing_ && Draw();
}

const std::vector<SDL_Rect>& SdlRenderer::changedRects() const { return draw_->changed; }

bool SdlRenderer::Draw() {
  SdlDraw& d = *draw_;
  d.BeginFrame(d.window.drawableSize());
  d.DrawWorld(engine_, lines_);
  d.DrawUi(engine_);
  if (UiSystem* ui = engine_.Service<UiSystem>())
    if (const std::optional<UiSystem::FocusRing> ring = ui->FocusRingNow()) d.DrawFocusRing(ui->focusRingSprite, *ring);
  d.DrawOverlay(overlay);
  const bool changed = d.Submit(backgroundTop, backgroundBottom, invalid_);
  invalid_ = false;
  d.text.EndFrame();
  d.ForgetOldScaled();
  return changed;
}

}  // namespace platform

