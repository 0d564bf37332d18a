#pragma once
// Multicast events: handlers are added and removed by the id that Add returns.
// Raising calls the handlers in the order they were added. A handler may add or
// remove handlers while the event is being raised; removed ones are not called
// afterwards, added ones only from the next raise on.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/core/recycle.h"

namespace platform {

using EventId = std::uint64_t;

template <class... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  Event() = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  EventId Add(Handler h) {
    const EventId id = ++lastId_;
    handlers_.push_back({id, std::move(h)});
    return id;
  }
  /// Removes one handler; an unknown id (or 0) is ignored.
  void Remove(EventId id) {
    for (auto& e : handlers_)
      if (e.id == id) e.id = 0;
    if (raising_ == 0) Compact();
  }
  void Raise(Args... args) {
    ++raising_;
    const std::size_t n = handlers_.size();
    for (std::size_t i = 0; i < n; ++i)
      if (handlers_[i].id != 0) handlers_[i].fn(args...);
    if (--raising_ == 0) Compact();
  }
  std::size_t Count() const {
    std::size_t n = 0;
    for (const auto& e : handlers_) n += e.id != 0;
    return n;
  }
  void Clear() {
    for (auto& e : handlers_) e.id = 0;
    if (raising_ == 0) Compact();
  }
  /// Expires when the event goes: subscriptions that outlive it see so.
  std::weak_ptr<char> LifeToken() const { return life_; }

 private:
  struct Entry {
    EventId id;
    Handler fn;
  };
  void Compact() { std::erase_if(handlers_, [](const Entry& e) { return e.id == 0; }); }

  // A deque keeps a running handler in place when another is added during a raise.
  std::deque<Entry> handlers_;
  EventId lastId_ = 0;
  int raising_ = 0;
  std::shared_ptr<char> life_ = std::allocate_shared<char>(recycle::Allocator<char>{}, 0);
};

/// Handlers one owner added to events of others, removed together when it is
/// cleared or destroyed; an event already gone is left alone.
class Subscriptions {
 public:
  Subscriptions() = default;
  Subscriptions(const Subscriptions&) = delete;
  Subscriptions& operator=(const Subscriptions&) = delete;
  ~Subscriptions() { Clear(); }

  template <class... Args>
  void Add(Event<Args...>& event, typename Event<Args...>::Handler handler) {
    const EventId id = event.Add(std::move(handler));
    removers_.push_back({event.LifeToken(), [&event, id] { event.Remove(id); }});
  }
  void Clear() {
    for (auto& r : removers_)
      if (!r.event.expired()) r.remove();
    removers_.clear();
  }
  bool empty() const { return removers_.empty(); }

 private:
  struct Remover {
    std::weak_ptr<char> event;
    std::function<void()> remove;
  };
  std::vector<Remover> removers_;
};

}  // namespace platform
