#include "platform/sdl/sdl_text.h"

#include <SDL_ttf.h>

#include <array>
#include <cstdio>
#include <filesystem>

#include "platform/core/shared_library.h"

namespace platform {
namespace {

constexpr const char* kStandardPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Widths are measured at this size and scaled.
constexpr int kMeasureSize = 64;

bool IsFile(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

/// fontconfig's file for DejaVu Sans, if it really is that family (fc-match
/// always answers with some font).
std::string AskFontconfig() {
  FILE* p = popen("fc-match -f '%{family}\\n%{file}\\n' 'DejaVu Sans' 2>/dev/null", "r");
  if (!p) return {};
  std::string out;
  std::array<char, 512> buf;
  while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
  pclose(p);
  const std::size_t nl = out.find('\n');
  if (nl == std::string::npos || out.substr(0, nl).find("DejaVu Sans") == std::string::npos) return {};
  std::string file = out.substr(nl + 1);
  if (const std::size_t end = file.find('\n'); end != std::string::npos) file.erase(end);
  return file;
}

}  // namespace

std::string FindDejaVuSans() {
  // Asked once: fontconfig's answer does not change while the game runs.
  static const std::string path = [] {
    if (std::string f = AskFontconfig(); IsFile(f)) return f;
    return IsFile(kStandardPath) ? std::string(kStandardPath) : std::string();
  }();
  return path;
}

/// The few SDL2_ttf calls that measuring needs, from the library loaded by
/// name: a run that measures nothing loads neither it nor what it needs.
struct TtfTextMetrics::Library {
  SharedLibrary library{"libSDL2_ttf-2.0.so.0"};
  decltype(&TTF_Init) init = nullptr;
  decltype(&TTF_Quit) quit = nullptr;
  decltype(&TTF_OpenFont) openFont = nullptr;
  decltype(&TTF_CloseFont) closeFont = nullptr;
  decltype(&TTF_SizeUTF8) sizeUtf8 = nullptr;
  decltype(&TTF_FontHeight) fontHeight = nullptr;

  /// False when the library or one of the calls is missing.
  bool FindAll() {
    return library.Find(init, "TTF_Init") && library.Find(quit, "TTF_Quit") && library.Find(openFont, "TTF_OpenFont") &&
           library.Find(closeFont, "TTF_CloseFont") && library.Find(sizeUtf8, "TTF_SizeUTF8") &&
           library.Find(fontHeight, "TTF_FontHeight");
  }
};

TtfTextMetrics::TtfTextMetrics(std::function<std::string()> findFont) : findFont_(std::move(findFont)) {}

TtfTextMetrics::~TtfTextMetrics() {
  if (font_) ttf_->closeFont(font_);
  if (ttfStarted_) ttf_->quit();
}

bool TtfTextMetrics::Open() const {
  if (opened_) return font_ != nullptr;
  opened_ = true;
  const std::string path = findFont_();
  if (path.empty()) return false;
  ttf_ = std::make_unique<Library>();
  if (!ttf_->FindAll() || ttf_->init() != 0) return false;
  ttfStarted_ = true;
  font_ = ttf_->openFont(path.c_str(), kMeasureSize);
  return font_ != nullptr;
}

float TtfTextMetrics::Width(std::string_view text, float fontSize) const {
  if (text.empty() || !Open()) return 0;
  buffer_.assign(text);
  int w = 0, h = 0;
  if (ttf_->sizeUtf8(font_, buffer_.c_str(), &w, &h) != 0) return 0;
  return static_cast<float>(w) * fontSize / kMeasureSize;
}

float TtfTextMetrics::LineHeight(float fontSize) const {
  return Open() ? static_cast<float>(ttf_->fontHeight(font_)) * fontSize / kMeasureSize : 0;
}

}  // namespace platform
