/*
 * Finds what can be clicked in a scene, reports what a touch would really hit, measures the shown
 * UI, and feeds clicks and touches into the engine's input. Finding and listing targets share one
 * depth-first walk that is steered by a visitor's return value. Listing elements first puts all
 * active canvas objects into one drawing order; that index then decides what lies over what, both
 * for pictures and for touches. The pointers handed out belong to the scene, so they last only as
 * long as their objects do. The feeding functions go through a target's screen centre, and a frame
 * has to run before the game sees what was fed.
 */
#include "app/controls.h"

#include <algorithm>
#include <unordered_map>

namespace app {
namespace {

/// Calls `visit(object, handler)` for each handler that takes a click now and is
/// on screen, depth first; stops when `visit` returns false.
template <class Visit>
bool VisitClickTargets(platform::GameObject& o, Visit& visit) {
  // An inactive object ends its whole branch here, but returns true so that the walk goes on with
  // its siblings.
  if (!o.activeInHierarchy()) return true;
  // An object with two fitting handlers is visited twice, in component order.
  for (const auto& c : o.components())
    if (auto* h = dynamic_cast<platform::PointerClickHandler*>(c.get()); h && h->TakesClicks() && h->ScreenCentre())
      if (!visit(o, *h)) return false;
  for (std::size_t i = 0; i < o.childCount(); ++i)
    if (!VisitClickTargets(o.child(i), visit)) return false;
  return true;
}

}  // namespace

platform::PointerClickHandler* FindClickTarget(platform::Scene& scene, std::string_view name) {
  platform::PointerClickHandler* found = nullptr;
  auto visit = [&](platform::GameObject& o, platform::PointerClickHandler& h) {
    if (o.name() == name) found = &h;
    return !found;
  };
  // A false return ends the walk of one root only, so this loop has to break as well, or a later
  // root could replace the match.
  for (const auto& root : scene.roots())
    if (!VisitClickTargets(*root, visit)) break;
  return found;
}

void ClickTargets(platform::Scene& scene, std::vector<platform::PointerClickHandler*>& out) {
  out.clear();
  auto visit = [&](platform::GameObject&, platform::PointerClickHandler& h) {
    out.push_back(&h);
    return true;
  };
  for (const auto& root : scene.roots()) VisitClickTargets(*root, visit);
}

// Builds the path from the object upwards, putting each parent's name in front. For a root canvas
// holding Panel holding Button the result is "Panel/Button": the canvas's own name is left out.
// Without a root canvas above it, the path runs up to the topmost parent.
std::string UiPath(const platform::GameObject& o) {
  std::string path = o.name();
  for (const platform::GameObject* p = o.parent(); p; p = p->parent()) {
    const auto* canvas = p->GetComponent<platform::Canvas>();
    if (canvas && canvas->isRootCanvas()) break;
    path = p->name() + "/" + path;
  }
  return path;
}

std::string CoveredBy(Game& game, const platform::PointerClickHandler& target) {
  const std::optional<platform::Vec2> at = target.ScreenCentre();
  if (!at) return "nothing: its centre is off the screen";
  auto* ui = game.engine().Service<platform::UiSystem>();
  if (!ui) return "nothing: there is no UI to touch";
  // An empty string is the answer for "reached". The texts starting with "nothing:" stand for the
  // cases in which no covering object can be named.
  if (ui->HandlerAt(*at) == &target) return {};
  const platform::GameObject* hit = ui->Raycast(*at);
  return hit ? UiPath(*hit) : "nothing: no UI takes a touch there";
}

namespace {

// Takes the bounding box of the four corners, so width and height are never negative, even for a
// turned or mirrored element. Corners (10,20), (10,60), (110,60) and (110,20) give x 10, y 20,
// width 100, height 40.
platform::Rect ScreenRect(const platform::RectTransform& rt) {
  const auto c = rt.GetScreenCorners();
  const platform::Vec2 lo{std::min({c[0].x, c[1].x, c[2].x, c[3].x}), std::min({c[0].y, c[1].y, c[2].y, c[3].y})};
  const platform::Vec2 hi{std::max({c[0].x, c[1].x, c[2].x, c[3].x}), std::max({c[0].y, c[1].y, c[2].y, c[3].y})};
  return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

/// Active objects under `o` in drawing order: parents under their children,
/// earlier siblings under later ones.
void DrawOrder(platform::GameObject& o, std::vector<platform::GameObject*>& out) {
  if (!o.activeInHierarchy()) return;
  // Added before the recursion, which is what puts a parent under its children in the order.
  out.push_back(&o);
  for (std::size_t i = 0; i < o.childCount(); ++i) DrawOrder(o.child(i), out);
}

/// The pictures shown: images drawn in some colour, with their screen
/// rectangles and their places in the drawing order.
struct ShownPicture {
  const platform::GameObject* object;
  platform::Rect rect;
  // The index in the list made by DrawOrder, so it compares directly with a label's own index.
  std::size_t order;
};

bool IsAncestor(const platform::GameObject& a, const platform::GameObject& o) {
  for (const platform::GameObject* p = o.parent(); p; p = p->parent())
    if (p == &a) return true;
  return false;
}

/// A label's text (drawn `order`th) runs into a picture that is not its
/// background: one that comes nearer than a tenth of its line height without
/// the text lying wholly inside it. What was drawn before the text's
/// background (the last picture under the whole text, such as a button's
/// face or a panel) is hidden by it.
bool RunsIntoAPicture(const platform::GameObject& o, std::size_t order, const platform::Rect& text,
                      const std::vector<ShownPicture>& pictures) {
  // Half a pixel of slack, so that rounding does not make a text that just fills its background
  // count as sticking out.
  constexpr float kEdge = 0.5f;
  const float clear = text.height * 0.1f;
  auto inside = [&](const platform::Rect& r) {
    return r.x <= text.x + kEdge && r.y <= text.y + kEdge && text.x + text.width <= r.x + r.width + kEdge &&
           text.y + text.height <= r.y + r.height + kEdge;
  };
  // Stays 0 when no picture lies under the whole text, and then nothing is skipped as hidden.
  std::size_t from = 0;
  // The pictures come in rising drawing order, so the last match is the topmost background. With a
  // panel at 2, a button face at 5 and the label at 6, `from` ends as 5 and pictures 2 to 4 no
  // longer count.
  for (const ShownPicture& p : pictures)
    if (p.order < order && inside(p.rect)) from = p.order;
  for (const ShownPicture& p : pictures) {
    if (p.order < from || p.object == &o || IsAncestor(*p.object, o)) continue;
    const platform::Rect& r = p.rect;
    // The text is widened by `clear` on all sides. For a text 40 pixels high that is 4: if it ends
    // at x 200, a picture at the same height starting at 203 is too near, one starting at 204 is
    // not.
    const bool overlaps = text.x - clear < r.x + r.width && r.x < text.x + text.width + clear &&
                          text.y - clear < r.y + r.height && r.y < text.y + text.height + clear;
    if (overlaps && !inside(r)) return true;
  }
  return false;
}

}  // namespace

std::vector<UiElement> UiElements(Game& game) {
  std::vector<platform::Canvas*> canvases;
  for (const auto& root : game.scene().roots())
    if (auto* c = root->GetComponent<platform::Canvas>(); c && c->isActiveAndEnabled()) canvases.push_back(c);
  // The sort is stable, so canvases with equal sortingOrder keep the order of the scene's roots.
  std::stable_sort(canvases.begin(), canvases.end(),
                   [](const platform::Canvas* a, const platform::Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  std::vector<platform::GameObject*> drawn;
  for (platform::Canvas* c : canvases) DrawOrder(c->gameObject(), drawn);
  std::unordered_map<const platform::GameObject*, std::size_t> order;
  for (std::size_t i = 0; i < drawn.size(); ++i) order[drawn[i]] = i;

  std::vector<ShownPicture> pictures;
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    const auto* img = drawn[i]->GetComponent<platform::Image>();
    const auto* rt = drawn[i]->GetComponent<platform::RectTransform>();
    // A fully transparent image is left out, since it shows nothing a text could run into.
    if (img && rt && img->isActiveAndEnabled() && img->color.a > 0) pictures.push_back({drawn[i], ScreenRect(*rt), i});
  }

  auto* ui = game.engine().Service<platform::UiSystem>();
  std::vector<UiElement> out;
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    const platform::GameObject& o = *drawn[i];
    const auto* rt = o.GetComponent<platform::RectTransform>();
    const auto* label = o.GetComponent<platform::Text>();
    platform::PointerClickHandler* handler = nullptr;
    // Unlike the click target walk, this does not ask for a screen centre, so handlers that are
    // off the screen are listed too.
    for (const auto& c : o.components())
      if (auto* h = dynamic_cast<platform::PointerClickHandler*>(c.get()); h && h->TakesClicks()) handler = h;
    const bool shows = label && label->isActiveAndEnabled() && !label->text.empty();
    if (!rt || (!handler && !shows)) continue;
    UiElement e;
    e.object = &o;
    e.name = o.name();
    e.rect = ScreenRect(*rt);
    e.clickable = handler != nullptr;
    // Without a UI system no touch can be tested, and `reachable` stays false.
    if (ui) {
      const platform::Vec2 centre = e.rect.center();
      if (handler) {
        e.reachable = ui->HandlerAt(centre) == handler;
      } else {
        const platform::GameObject* hit = ui->Raycast(centre);
        // A hit drawn no later than the label is its background or the label itself: for a label
        // at 7, a panel at 5 leaves it reachable and a pop-up at 20 does not. The count check
        // comes first because order[hit] would insert an unknown object with place 0, which would
        // pass as lying underneath.
        e.reachable = !hit || (order.count(hit) && order[hit] <= i);
      }
    }
    if (shows) {
      e.text = label->text;
      e.fits = label->Fits();
      if (e.fits) {
        const platform::Rect a = label->DrawnArea();
        // DrawnArea is in fractions of the rectangle, so it is scaled to pixels: with x 100 and
        // width 200, an area from 0.25 with width 0.5 becomes x 150, width 100.
        const platform::Rect text{e.rect.x + a.x * e.rect.width, e.rect.y + a.y * e.rect.height, a.width * e.rect.width,
                                  a.height * e.rect.height};
        e.fits = !RunsIntoAPicture(o, i, text, pictures);
      }
    }
    out.push_back(std::move(e));
  }
  return out;
}

// Both events are queued without running a frame, so the caller has to step the game itself.
// Nothing is fed when there is no centre.
bool FeedClick(platform::Input& input, const platform::PointerClickHandler& target) {
  const std::optional<platform::Vec2> at = target.ScreenCentre();
  if (!at) return false;
  input.FeedMouseButton(0, true, *at);
  input.FeedMouseButton(0, false, *at);
  return true;
}

void ClickOn(Game& game, const platform::PointerClickHandler& target) {
  // The result is not looked at: for a target off the screen the frame still runs, only without a
  // click.
  FeedClick(game.engine().input(), target);
  game.Step();
}

void TouchOn(Game& game, platform::TouchPhase phase, platform::Vec2 position) {
  // Nothing is released here; a whole tap or drag takes one call for each phase.
  game.engine().input().FeedTouch(0, phase, position);
  game.Step();
}

}  // namespace app
