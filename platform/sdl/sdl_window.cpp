#include "platform/sdl/sdl_window.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "platform/core/log.h"
#include "platform/core/shared_library.h"

namespace platform {
namespace {

// SDL2_image (and the codecs it brings) only for the runs that write a picture.
#define BALLPIT_IMAGE_FUNCTIONS(X) X(IMG_SavePNG)
struct ImageFunctions {
  BALLPIT_LIBRARY_FUNCTIONS(BALLPIT_IMAGE_FUNCTIONS)
};

/// Whether a DRM render node (a GPU Mesa can draw with) is there; Linux only.
bool HasRenderNode() {
#if defined(__EMSCRIPTEN__)
  // A browser's canvas: SDL's software drawing put into its 2D context, the
  // same pixels in every browser and readable, rather than WebGL's.
  return false;
#elif defined(__linux__)
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec))
    if (entry.path().filename().string().starts_with("renderD")) return true;
  return false;
#else
  return true;
#endif
}

/// Whether `r` draws without a GPU: SDL's software renderer, or OpenGL on a
/// software rasteriser (asked while its context is current, as SDL leaves it).
bool DrawsInSoftware(SDL_Renderer* r) {
  SDL_RendererInfo info;
  // A renderer that cannot describe itself counts as software.
  if (SDL_GetRendererInfo(r, &info) != 0 || (info.flags & SDL_RENDERER_SOFTWARE) != 0) return true;
  // Six characters match "opengl" and the "opengles" names alike; other accelerated backends count
  // as a GPU.
  if (std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned);
  constexpr unsigned kGlRenderer = 0x1F01;
  const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const auto* name = getString ? reinterpret_cast<const char*>(getString(kGlRenderer)) : nullptr;
  if (!name) return false;
  for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"})
    if (std::strstr(name, soft)) return true;
  return false;
}

/// SDL's renderer for the window as SDL picks it, accelerated when it can.
SDL_Renderer* SdlsRenderer(SDL_Window* w) {
  SDL_Renderer* r = SDL_CreateRenderer(w, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  return r ? r : SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE);
}

/// The software renderer in the window's own pixels (SDL gets them again
/// after each resize), never a texture that SDL would draw through GL.
SDL_Renderer* SurfaceRenderer(SDL_Window* w) {
  // The hint must be set before the window's surface is first made, since SDL reads it then.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // SDL_CreateRenderer takes a driver's index, not its name, so the software one is looked up.
  for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
    SDL_RendererInfo info;
    if (SDL_GetRenderDriverInfo(i, &info) == 0 && std::strcmp(info.name, "software") == 0) return SDL_CreateRenderer(w, i, 0);
  }
  return nullptr;
}

bool Unset(const char* name) {
  const char* value = std::getenv(name);
  return !value || !*value;
}

/// Unless the user chose SDL's video drivers: Wayland is left out when
/// neither WAYLAND_DISPLAY nor XDG_RUNTIME_DIR is set, as its library finds
/// a display only through them and would print an error line of its own
/// before the game could say that there is no display.
void LeaveOutUnreachableWayland() {
  if (!Unset("SDL_VIDEODRIVER") || !Unset("WAYLAND_DISPLAY") || !Unset("XDG_RUNTIME_DIR")) return;
  std::string drivers;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const std::string_view driver = SDL_GetVideoDriver(i);
    if (driver == "wayland") continue;
    if (!drivers.empty()) drivers += ',';
    drivers += driver;
  }
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers.c_str(), SDL_HINT_OVERRIDE);
}

}  // namespace

std::unique_ptr<SdlWindow> SdlWindow::Open(const WindowOptions& options, std::string& error) {
  // The mouse must not also arrive as a touch: the input backend makes it touch 0 itself.
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  // The screen saver is the game's to keep off (SdlSession follows its sleep
  // timeout); SDL's own call at start would reach D-Bus before the first frame.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  LeaveOutUnreachableWayland();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("no display (") + SDL_GetError() + ")";
    return nullptr;
  }
  const std::string_view driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if (driver == "offscreen" || driver == "dummy") {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    error = "no display (SDL video driver \"" + std::string(driver) + "\")";
    return nullptr;
  }
  std::unique_ptr<SdlWindow> w(new SdlWindow);
  w->ownsVideo_ = true;
  w->present_ = options.present;
  // Portrait at the asked size, shrunk to fit a smaller screen.
  int width = std::max(options.width, 1), height = std::max(options.height, 1);
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 0 && height > usable.h * 9 / 10) {
    width = std::max(1, width * (usable.h * 9 / 10) / height);
    height = usable.h * 9 / 10;
  }
#if defined(__EMSCRIPTEN__)
  // In a browser SDL would size the canvas in the device's pixels but keep
  // its window pixels (our drawing) in the page's: the frame would fill a
  // corner of a high-density screen. The canvas in the page's pixels, the
  // browser scales it to the screen.
  constexpr Uint32 kHighDpi = 0;
#else
  constexpr Uint32 kHighDpi = SDL_WINDOW_ALLOW_HIGHDPI;
#endif
  w->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                SDL_WINDOW_RESIZABLE | kHighDpi | SDL_WINDOW_HIDDEN);
  if (!w->window_) {
    error = std::string("cannot open a window (") + SDL_GetError() + ")";
    return nullptr;
  }
  w->windowed_ = w->placement();
  w->OpenRenderer();
  if (!w->renderer_) {
    error = std::string("cannot draw into the window (") + SDL_GetError() + ")";
    return nullptr;
  }
  SDL_SetRenderDrawBlendMode(w->renderer_, SDL_BLENDMODE_BLEND);
  return w;
}

std::unique_ptr<SdlWindow> SdlWindow::Offscreen(int width, int height, std::string& error) {
  std::unique_ptr<SdlWindow> w(new SdlWindow);
  // ARGB: the format SDL's software renderer has its fast blending for.
  w->surface_ = SDL_CreateRGBSurfaceWithFormat(0, std::max(width, 1), std::max(height, 1), 32, SDL_PIXELFORMAT_ARGB8888);
  if (w->surface_) w->renderer_ = SDL_CreateSoftwareRenderer(w->surface_);
  if (!w->renderer_) {
    error = std::string("cannot make an offscreen picture (") + SDL_GetError() + ")";
    return nullptr;
  }
  SDL_SetRenderDrawBlendMode(w->renderer_, SDL_BLENDMODE_BLEND);
  return w;
}

SdlWindow::~SdlWindow() {
  // The renderer goes before the window or surface it draws into, and the video subsystem last.
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  if (surface_) SDL_FreeSurface(surface_);
  if (ownsVideo_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

Vec2 SdlWindow::drawableSize() const {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  return {static_cast<float>(w), static_cast<float>(h)};
}

Vec2 SdlWindow::windowSize() const {
  if (!window_) return drawableSize();
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  return {static_cast<float>(w), static_cast<float>(h)};
}

Vec2 SdlWindow::ToScreen(Vec2 windowPoint) const {
  const Vec2 pixels = drawableSize(), units = windowSize();
  // The two sizes differ on high-density displays. With 540 x 960 units over 1080 x 1920 pixels
  // both factors are 2, so the point (100, 200) becomes (200, 1920 - 400) = (200, 1520).
  const float sx = units.x > 0 ? pixels.x / units.x : 1, sy = units.y > 0 ? pixels.y / units.y : 1;
  return {windowPoint.x * sx, pixels.y - windowPoint.y * sy};
}

void SdlWindow::ToggleFullscreen() {
  if (!window_) return;
  WindowPlacement p = placement();
  p.fullscreen = !p.fullscreen;
  Place(p);
}

WindowPlacement SdlWindow::placement() const {
  if (!window_) return {};
  if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
    WindowPlacement p = windowed_;
    p.fullscreen = true;
    return p;
  }
  WindowPlacement p;
  SDL_GetWindowPosition(window_, &p.x, &p.y);
  SDL_GetWindowSize(window_, &p.width, &p.height);
  // The position read back is the inside's, below the title bar; the place
  // asked for before the window first shows is the frame's (SDL does not know
  // the frame yet, and the window manager puts the frame's corner there).
  // Kept as the frame's, the window reopens where it was, not a title bar
  // lower every time.
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) == 0) {
    p.x -= left;
    p.y -= top;
  }
  return p;
}

void SdlWindow::Place(const WindowPlacement& p) {
  if (!window_) return;
  constexpr int kMinShown = 48;  // window units of it a display must show, so it can be grabbed
  SDL_SetWindowFullscreen(window_, 0);
  const SDL_Rect wanted{p.x, p.y, std::max(p.width, 1), std::max(p.height, 1)};
  bool seen = false;
  for (int d = 0; d < SDL_GetNumVideoDisplays() && !seen; ++d) {
    SDL_Rect bounds, overlap;
    seen = SDL_GetDisplayBounds(d, &bounds) == 0 && SDL_IntersectRect(&wanted, &bounds, &overlap) &&
           overlap.w >= kMinShown && overlap.h >= kMinShown;
  }
  SDL_SetWindowSize(window_, wanted.w, wanted.h);
  // SDL places the inside, taking off the frame it knows of (none before the
  // window is first shown): asked for the frame's place plus that frame, the
  // frame's corner goes where it was.
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0) top = left = 0;
  if (seen) SDL_SetWindowPosition(window_, wanted.x + left, wanted.y + top);
  else SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  windowed_ = placement();
  if (p.fullscreen) SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void SdlWindow::Show() {
  if (window_) SDL_ShowWindow(window_);
}

void SdlWindow::SetIcon(const Picture& picture) {
  if (!window_ || picture.width() <= 0) return;
  // A copy, because BleedEdges changes the pixels. The surface below only borrows them, so `icon`
  // must live until it is freed.
  Picture icon = picture;
  icon.BleedEdges();
  if (SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(icon.rgba().data()), icon.width(),
                                                          icon.height(), 32, icon.width() * 4, SDL_PIXELFORMAT_RGBA32)) {
    SDL_SetWindowIcon(window_, s);
    SDL_FreeSurface(s);
  }
}

bool SdlWindow::minimized() const {
  return window_ && (SDL_GetWindowFlags(window_) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0;
}

int SdlWindow::refreshRate() const {
  SDL_DisplayMode mode;
  // A failed display lookup gives a negative index, which becomes display 0; an unknown rate
  // counts as 60.
  if (!window_ || SDL_GetCurrentDisplayMode(std::max(SDL_GetWindowDisplayIndex(window_), 0), &mode) != 0 ||
      mode.refresh_rate <= 0)
    return 60;
  return mode.refresh_rate;
}

void SdlWindow::Present(const std::vector<SDL_Rect>& changed) {
  if (!window_) return;
  if (drawing_ == WindowDrawing::Gpu) {
    SDL_RenderPresent(renderer_);
    return;
  }
  // What the renderer queued reaches the window's pixels, then the display.
  SDL_RenderFlush(renderer_);
  if (changed.empty()) return;
  if (present_)
    if (SDL_Surface* pixels = SDL_GetWindowSurface(window_); pixels && present_(*pixels, changed)) return;
  SDL_UpdateWindowSurfaceRects(window_, changed.data(), static_cast<int>(changed.size()));
}

std::optional<Color> SdlWindow::ReadPixel(Vec2 screen) const {
  const Vec2 size = drawableSize();
  const int x = static_cast<int>(screen.x), y = static_cast<int>(size.y - screen.y);
  // Negatives are tested before conversion, as -0.5 would truncate to column 0.
  if (screen.x < 0 || screen.y < 0 || x >= static_cast<int>(size.x) || y < 0 || y >= static_cast<int>(size.y))
    return std::nullopt;
  const SDL_Rect at{x, y, 1, 1};
  Uint8 px[4];
  if (SDL_RenderReadPixels(renderer_, &at, SDL_PIXELFORMAT_RGBA32, px, 4) != 0) return std::nullopt;
  return Color{px[0] / 255.0f, px[1] / 255.0f, px[2] / 255.0f, px[3] / 255.0f};
}

void SdlWindow::OpenRenderer() {
  const std::string_view asked = std::getenv("BALLPIT_RENDERER") ? std::getenv("BALLPIT_RENDERER") : "";
  if (!asked.empty() && asked != "gpu" && asked != "software")
    Log::Warning("BALLPIT_RENDERER=" + std::string(asked) + " is neither gpu nor software; the window chooses as without it");
  // An explicit choice wins; otherwise software is taken at once only when no SDL driver is hinted
  // and no render node exists.
  if (asked == "software" || (asked != "gpu" && !SDL_GetHint(SDL_HINT_RENDER_DRIVER) && !HasRenderNode())) {
    drawing_ = WindowDrawing::Software;
    renderer_ = SurfaceRenderer(window_);
    return;
  }
  drawing_ = WindowDrawing::Gpu;
  renderer_ = SdlsRenderer(window_);
  if (!renderer_ || asked == "gpu" || SDL_GetHint(SDL_HINT_RENDER_DRIVER) || !DrawsInSoftware(renderer_)) return;
  // A window holds one renderer at a time, so this one must go before its replacement is made.
  SDL_DestroyRenderer(renderer_);
  drawing_ = WindowDrawing::Software;
  renderer_ = SurfaceRenderer(window_);
}

// The caller owns the returned surface and frees it; null when the pixels cannot be read.
SDL_Surface* SdlWindow::Capture() const {
  const Vec2 size = drawableSize();
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(size.x), static_cast<int>(size.y), 32,
                                                  SDL_PIXELFORMAT_RGBA32);
  if (s && SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, s->pixels, s->pitch) != 0) {
    SDL_FreeSurface(s);
    return nullptr;
  }
  return s;
}

bool SdlWindow::SavePng(const std::string& path, std::string& error) const {
  SDL_Surface* s = Capture();
  if (!s) {
    error = std::string("cannot read the picture (") + SDL_GetError() + ")";
    return false;
  }
  static const auto* const image = new LoadedLibrary<ImageFunctions>("libSDL2_image-2.0.so.0");
  if (!image->found()) {
    error = "cannot write " + path + " (SDL2_image: " + image->error() + ")";
    SDL_FreeSurface(s);
    return false;
  }
  const bool ok = image->IMG_SavePNG(s, path.c_str()) == 0;
  if (!ok) error = "cannot write " + path + " (" + IMG_GetError() + ")";
  SDL_FreeSurface(s);
  return ok;
}

}  // namespace platform
