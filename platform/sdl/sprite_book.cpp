/*
 * Hands out pictures by name, painting each at most once, whichever thread gets to it first. The
 * constructors fill the entries and nothing adds to them afterwards, so the threads read the list
 * without a lock. Find paints out of turn; PaintRest and PaintNext draw from one shared counter,
 * and an entry already painted costs them only the turn.
 */
#include "platform/sdl/sprite_book.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace platform {

struct SpriteBook::State {
  struct Entry {
    std::function<Picture()> paint;  // empty: painted already
    std::once_flag once;
    Picture picture;
  };
  std::vector<std::unique_ptr<Entry>> entries;  // in the painters' order
  std::unordered_map<std::string, Entry*> byName;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> painters;

  ~State() {
    // Must precede the joins, or they would wait for every remaining picture.
    stop = true;
    for (std::thread& t : painters) t.join();
  }
  Entry& Add(const std::string& name) {
    Entry& e = *entries.emplace_back(std::make_unique<Entry>());
    byName[name] = &e;
    return e;
  }
  static const Picture& Painted(Entry& e) {
    // A second caller waits here until the picture is complete.
    std::call_once(e.once, [&e] {
      if (e.paint) e.picture = e.paint();
    });
    return e.picture;
  }
  void PaintRest() {
    for (std::size_t i = next++; i < entries.size() && !stop; i = next++) Painted(*entries[i]);
  }
};

SpriteBook::SpriteBook() : state_(std::make_unique<State>()) {}

SpriteBook::SpriteBook(Pictures painted) : SpriteBook() {
  for (auto& [name, picture] : painted) state_->Add(name).picture = std::move(picture);
}

SpriteBook::SpriteBook(SpritePainters painters) : SpriteBook() {
  for (auto& [name, paint] : painters) state_->Add(name).paint = std::move(paint);
}

SpriteBook::SpriteBook(SpriteBook&&) noexcept = default;
SpriteBook& SpriteBook::operator=(SpriteBook&&) noexcept = default;
SpriteBook::~SpriteBook() = default;

const Picture* SpriteBook::Find(const std::string& name) const {
  auto it = state_->byName.find(name);
  return it == state_->byName.end() ? nullptr : &State::Painted(*it->second);
}

void SpriteBook::PaintInBackground(int threads) {
  // Captures the State, not the book: moving the book leaves the State where it is, so running
  // threads keep a valid pointer.
  for (int i = 0; i < threads; ++i) state_->painters.emplace_back([state = state_.get()] { state->PaintRest(); });
}

bool SpriteBook::PaintNext() {
  const std::size_t i = state_->next++;
  if (i >= state_->entries.size()) return false;
  State::Painted(*state_->entries[i]);
  return true;
}

}  // namespace platform
