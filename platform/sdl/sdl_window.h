#pragma once
// The drawing surface over SDL2: a desktop window, or a picture in memory for
// screenshots and tests (no display needed). Either way one SDL renderer
// draws into it; the engine's screen size is this surface's size in pixels.
// A window draws through the GPU when there is one; without one (software
// GL would redraw and send the whole frame every time) SDL's software
// renderer draws into the window's own pixels, which keep what was drawn,
// and only the rectangles that changed are sent to the display.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/math.h"
#include "platform/ui/picture.h"

struct SDL_Rect;
struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Window;

namespace platform {

struct WindowOptions {
  std::string title = "Ballpit";
  /// Window size in window units (portrait by default); a high-DPI display
  /// gives more pixels.
  int width = 540;
  int height = 960;
  /// Where the software renderer's frame goes instead of SDL's own window
  /// update (a browser's canvas, see platform/web): given the window's pixels
  /// and the rectangles that changed; false leaves it to SDL after all.
  using Present = std::function<bool(SDL_Surface& pixels, const std::vector<SDL_Rect>& changed)>;
  Present present;
};

/// Where a window is on the desktop: the top-left corner of its frame (the
/// window manager's decorations included), its size in window units as a
/// window (kept while it is fullscreen), and whether it is fullscreen.
struct WindowPlacement {
  int x = 0, y = 0;
  int width = 540, height = 960;
  bool fullscreen = false;
  bool operator==(const WindowPlacement&) const = default;
};

/// How a window's frames are drawn, from BALLPIT_RENDERER ("gpu" or
/// "software"); by default the GPU's renderer when a GPU draws (not a
/// software rasteriser such as llvmpipe), else the software one. With
/// SDL_RENDER_DRIVER set, that renderer, drawn whole every frame.
enum class WindowDrawing { Gpu, Software };

class SdlWindow {
 public:
  /// A resizable, high-DPI aware window with a renderer (see WindowDrawing),
  /// centred and hidden until Show. Empty, with `error` saying why, when
  /// there is no display (SDL's offscreen or dummy video counts as none).
  static std::unique_ptr<SdlWindow> Open(const WindowOptions& options, std::string& error);
  /// A surface in memory of `width` x `height` pixels with SDL's software renderer.
  static std::unique_ptr<SdlWindow> Offscreen(int width, int height, std::string& error);
  ~SdlWindow();
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  SDL_Renderer* renderer() const { return renderer_; }
  /// The pixels the software renderer draws into when they are this window's
  /// own (offscreen), for drawing into directly; nullptr otherwise.
  SDL_Surface* pixels() const { return surface_; }
  bool offscreen() const { return window_ == nullptr; }
  /// What is drawn stays until drawn over (offscreen, or the software
  /// renderer in the window's pixels), so a frame need only draw what changed.
  bool keepsPixels() const { return window_ == nullptr || drawing_ == WindowDrawing::Software; }
  WindowDrawing drawing() const { return drawing_; }
  /// Pixels of the drawing surface (a high-DPI window's drawable size).
  Vec2 drawableSize() const;
  /// The window's size in window units (mouse coordinates); the drawable size offscreen.
  Vec2 windowSize() const;
  /// A window point (window units, y down) as a screen point (pixels, y up).
  Vec2 ToScreen(Vec2 windowPoint) const;
  /// Desktop fullscreen on, or back to the window.
  void ToggleFullscreen();
  WindowPlacement placement() const;
  /// Moves, sizes and (un)fullscreens the window as `p` says; a place that no
  /// display shows enough of is centred on the first display instead.
  void Place(const WindowPlacement& p);
  void Show();
  /// The window's icon (an empty picture leaves the system's).
  void SetIcon(const Picture& picture);
  bool minimized() const;
  /// The refresh rate of the window's display in Hz; 60 when unknown or offscreen.
  int refreshRate() const;
  /// Shows what was drawn: only the `changed` rectangles (pixels, y down)
  /// when the window keeps its pixels, else the whole frame; nothing offscreen.
  void Present(const std::vector<SDL_Rect>& changed);

  /// The colour of a pixel of the drawing so far, at a screen point (origin
  /// bottom left); none outside the surface or when it cannot be read.
  std::optional<Color> ReadPixel(Vec2 screen) const;
  /// Writes the drawing so far as a PNG file.
  bool SavePng(const std::string& path, std::string& error) const;

 private:
  SdlWindow() = default;
  /// The renderer for the window, as WindowDrawing says.
  void OpenRenderer();
  /// The drawing as a surface of RGBA pixels (owned by the caller), or nullptr.
  SDL_Surface* Capture() const;
  SDL_Window* window_ = nullptr;
  SDL_Surface* surface_ = nullptr;  // offscreen target
  SDL_Renderer* renderer_ = nullptr;
  WindowDrawing drawing_ = WindowDrawing::Software;
  bool ownsVideo_ = false;
  WindowOptions::Present present_;
  /// The window's place and size before it went fullscreen.
  WindowPlacement windowed_;
};

}  // namespace platform
