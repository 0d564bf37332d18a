#pragma once
// Text through SDL2_ttf in DejaVu Sans: finding the font, and the textures of
// the labels drawn lately (text is rendered again only when it or its size changes).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/ui/ui.h"

struct SDL_Renderer;
struct SDL_Texture;
struct _TTF_Font;

namespace platform {

/// The path of DejaVu Sans (package fonts-dejavu-core): fontconfig's answer
/// when it is that family, else the standard path; empty when neither exists.
/// fontconfig's program is given a second and a half, then stopped.
std::string FindDejaVuSans();
/// Empty, or what went wrong asking fontconfig (it did not answer in time).
const std::string& FontSearchNote();

/// Text widths through SDL2_ttf (no display needed), for fitting labels. The
/// font is found (by `findFont`) and opened at the first measure, so a run
/// that measures nothing pays nothing; without a font every measure is 0.
class TtfTextMetrics : public TextMetrics {
 public:
  explicit TtfTextMetrics(std::function<std::string()> findFont);
  ~TtfTextMetrics() override;
  TtfTextMetrics(const TtfTextMetrics&) = delete;
  TtfTextMetrics& operator=(const TtfTextMetrics&) = delete;

  float Width(std::string_view text, float fontSize) const override;
  float LineHeight(float fontSize) const override;

 private:
  struct Library;
  /// Opens the font the first time; false without one.
  bool Open() const;
  std::function<std::string()> findFont_;
  mutable std::unique_ptr<Library> ttf_;
  mutable _TTF_Font* font_ = nullptr;
  mutable bool opened_ = false;
  mutable bool ttfStarted_ = false;
  mutable std::string buffer_;  // the text with its terminating zero
};

class TextCache {
 public:
  enum class Align { Left, Center, Right };
  struct Rendered {
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;
    /// Different for every texture made, even one at a freed one's address.
    std::uint64_t id = 0;
  };

  /// Without a usable font file nothing is drawn; `error` then says why.
  TextCache(SDL_Renderer* renderer, const std::string& fontPath, std::string& error);
  ~TextCache();
  TextCache(const TextCache&) = delete;
  TextCache& operator=(const TextCache&) = delete;

  bool hasFont() const { return font_ != nullptr; }
  /// White `text` at `pixelSize`, wrapped at `wrapWidth` pixels (0: only at
  /// line breaks) with its lines aligned; nullptr for empty text or without a font.
  const Rendered* Get(const std::string& text, int pixelSize, int wrapWidth, Align align);
  /// Frees the textures not used for a while; once a frame.
  void EndFrame();

 private:
  struct Entry {
    Rendered rendered;
    unsigned long long lastUsed = 0;
  };
  SDL_Renderer* renderer_;
  _TTF_Font* font_ = nullptr;
  bool ttfStarted_ = false;
  unsigned long long frame_ = 0;
  std::uint64_t made_ = 0;
  std::string key_;  // reused for lookups
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace platform
