/*
 * Turns text into textures and keeps them for reuse. Get looks up or renders a label and stamps it
 * with the current frame number; EndFrame advances that number and frees the labels left unstamped
 * too long. When the font could not be set up, Get returns nullptr for every request.
 */
#include <SDL.h>
#include <SDL_ttf.h>

#include "platform/sdl/sdl_text.h"

namespace platform {
namespace {

// Textures of labels not drawn for this many frames are freed.
constexpr unsigned long long kKeepFrames = 120;

}  // namespace

TextCache::TextCache(SDL_Renderer* renderer, const std::string& fontPath, std::string& error) : renderer_(renderer) {
  if (fontPath.empty()) {
    error = "the DejaVu Sans font was not found (install the package fonts-dejavu-core); text is not drawn";
    return;
  }
  if (TTF_Init() != 0) {
    error = std::string("cannot start SDL2_ttf (") + TTF_GetError() + "); text is not drawn";
    return;
  }
  // Recorded apart from font_, so that TTF_Quit still matches TTF_Init when the font does not
  // open.
  ttfStarted_ = true;
  font_ = TTF_OpenFont(fontPath.c_str(), 32);
  if (!font_) error = "cannot open the font " + fontPath + " (" + TTF_GetError() + "); text is not drawn";
}

TextCache::~TextCache() {
  // The renderer must still exist here, since SDL frees a renderer's textures along with it.
  for (auto& [key, e] : entries_) SDL_DestroyTexture(e.rendered.texture);
  if (font_) TTF_CloseFont(font_);
  if (ttfStarted_) TTF_Quit();
}

const TextCache::Rendered* TextCache::Get(const std::string& text, int pixelSize, int wrapWidth, Align align) {
  if (!font_ || text.empty() || pixelSize <= 0) return nullptr;
  key_.assign(text);
  // Without a separator, "1" at size 12 and "11" at size 2 would share a key.
  key_ += '\x1f';
  key_ += std::to_string(pixelSize);
  key_ += ',';
  key_ += std::to_string(wrapWidth);
  key_ += ',';
  key_ += static_cast<char>('0' + static_cast<int>(align));
  if (auto it = entries_.find(key_); it != entries_.end()) {
    it->second.lastUsed = frame_;
    return &it->second.rendered;
  }
  TTF_SetFontSize(font_, pixelSize);
  TTF_SetFontWrappedAlign(font_, align == Align::Left     ? TTF_WRAPPED_ALIGN_LEFT
                                 : align == Align::Center ? TTF_WRAPPED_ALIGN_CENTER
                                                          : TTF_WRAPPED_ALIGN_RIGHT);
  SDL_Surface* s = TTF_RenderUTF8_Blended_Wrapped(font_, text.c_str(), SDL_Color{255, 255, 255, 255},
                                                  static_cast<Uint32>(wrapWidth > 0 ? wrapWidth : 0));
  if (!s) return nullptr;
  Entry e;
  // Numbers with the top bit set never equal a texture's address.
  e.rendered = {SDL_CreateTextureFromSurface(renderer_, s), s->w, s->h, (1ull << 63) | ++made_};
  e.lastUsed = frame_;
  SDL_FreeSurface(s);
  // A failure is not cached, so the next Get for this label tries again.
  if (!e.rendered.texture) return nullptr;
  SDL_SetTextureBlendMode(e.rendered.texture, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(e.rendered.texture, SDL_ScaleModeLinear);
  return &entries_.emplace(key_, e).first->second.rendered;
}

void TextCache::EndFrame() {
  ++frame_;
  // A label last drawn in frame 10 survives while frame_ is at most 130 and is freed when it
  // reaches 131. Pointers Get returned for it end there.
  std::erase_if(entries_, [&](auto& kv) {
    if (frame_ - kv.second.lastUsed <= kKeepFrames) return false;
    SDL_DestroyTexture(kv.second.rendered.texture);
    return true;
  });
}

}  // namespace platform
