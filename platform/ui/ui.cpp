/*
 * Lays out the UI, turns the frame's pointer events into clicks and moves keyboard focus between
 * controls. At the start of a frame UiSystem sizes the root canvases first, then the fills and
 * rows that depend on them, and only then hit-tests pointer events, follows the keys and advances
 * the animators. Sizes are derived on demand by walking up the parent rectangles, while positions
 * live in the transforms, so a change of layout has to re-anchor what is below it. Hit tests and
 * key focus share one raycast, so a control can be reached by keys only where a touch at its
 * centre would reach it.
 */
#include "platform/ui/ui.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "platform/core/enabled_list.h"

namespace platform {
namespace {

Vec2 Mul(Vec2 a, Vec2 b) { return {a.x * b.x, a.y * b.y}; }

bool Live(const Component& c) { return c.isActiveAndEnabled() && !c.gameObject().IsDestroying(); }

/// An object that takes pointer presses: an enabled raycast graphic or click handler.
bool IsRaycastTarget(const GameObject& o) {
  for (const auto& c : o.components()) {
    if (!Live(*c)) continue;
    if (auto* g = dynamic_cast<const Graphic*>(c.get()); g && g->raycastTarget) return true;
    if (dynamic_cast<const PointerClickHandler*>(c.get())) return true;
  }
  return false;
}

/// The topmost raycast target under the point in `o`'s subtree: children
/// before their parent, later siblings before earlier ones.
GameObject* TopmostIn(GameObject& o, Vec2 screen, const Camera* camera) {
  // An inactive object hides its whole subtree from presses, so the walk stops here. Otherwise
  // children are tried even when the point lies outside this object's rectangle: a child may stick
  // out of its parent.
  if (!o.activeInHierarchy()) return nullptr;
  for (std::size_t i = o.childCount(); i-- > 0;)
    if (GameObject* hit = TopmostIn(o.child(i), screen, camera)) return hit;
  if (!IsRaycastTarget(o)) return nullptr;
  const RectTransform* rt = o.GetComponent<RectTransform>();
  // An object without a rectangle cannot be hit itself, though its children can.
  return rt && RectTransformUtility::RectangleContainsScreenPoint(*rt, screen, camera) ? &o : nullptr;
}

}  // namespace

// ------------------------------------------------------------ RectTransform

RectTransform* RectTransform::parentRect() const {
  const GameObject* p = gameObject().parent();
  if (!p) return nullptr;
  // Sizes walk up the parents several times a frame: a parent's first
  // rectangle stays its first while it lives, so it is looked for once.
  if (p != parentRectOf_ || !parentRect_) {
    // The cache is keyed by the parent's address, so moving to another parent causes a new lookup.
    // A parent without a rectangle leaves the handle empty and is asked again each time.
    parentRect_ = p->GetComponent<RectTransform>();
    parentRectOf_ = p;
  }
  return parentRect_.get();
}

// Anchors are fractions of the parent's size and sizeDelta is added on top. Anchors 0 to 1 in a
// parent 200 wide with a sizeDelta of -20 give 180; equal anchors give just sizeDelta. Recurses up
// to the first ancestor without a parent rectangle, which counts as size zero.
Vec2 RectTransform::size() const {
  const RectTransform* p = parentRect();
  return Mul(anchorMax_ - anchorMin_, p ? p->size() : Vec2{}) + sizeDelta_;
}

// The same sum as size() without the walk up the parents. The rectangle passed must be that of
// this one's own parent, or null when there is none.
Vec2 RectTransform::SizeIn(const Rect* parent) const {
  return Mul(anchorMax_ - anchorMin_, parent ? parent->size() : Vec2{}) + sizeDelta_;
}

// In local space the pivot is the origin: a 100 by 40 rectangle with its pivot at (0.5, 0.5) gives
// {-50, -20, 100, 40}.
Rect RectTransform::rect() const {
  const Vec2 s = size();
  return {-pivot_.x * s.x, -pivot_.y * s.y, s.x, s.y};
}

// Uses only the local position, pivot and size; this object's own rotation and scale are not
// applied.
Rect RectTransform::rectInParent() const {
  const Vec2 s = size();
  const Vec2 at = transform().localPosition().xy() - Mul(pivot_, s);
  return {at.x, at.y, s.x, s.y};
}

Vec2 RectTransform::AnchorReference() const {
  const RectTransform* p = parentRect();
  if (!p) return {};
  const Rect pr = p->rect();
  return AnchorReferenceIn(&pr);
}

// The point in the parent's space that anchoredPosition is measured from: the pivot's place within
// the anchor span. In a parent rectangle from (-100, -50) sized 200 by 100, both anchors at (1, 1)
// give its top right corner, (100, 50).
Vec2 RectTransform::AnchorReferenceIn(const Rect* parent) const {
  if (!parent) return {};
  return parent->min() + Mul(parent->size(), anchorMin_ + Mul(anchorMax_ - anchorMin_, pivot_));
}

Vec2 RectTransform::anchoredPosition() const { return transform().localPosition().xy() - AnchorReference(); }

void RectTransform::SetAnchoredPosition(Vec2 p) {
  const Vec2 at = AnchorReference() + p;
  transform().SetLocalPosition({at.x, at.y, transform().localPosition().z});
}

void RectTransform::SetAnchoredPositionIn(const Rect* parent, Vec2 p) {
  const Vec2 at = AnchorReferenceIn(parent) + p;
  transform().SetLocalPosition({at.x, at.y, transform().localPosition().z});
}

void RectTransform::SetLayout(Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot, Vec2 sizeDelta) {
  // Callers repeat this every frame with mostly unchanged values, so the walk over the subtree is
  // paid only on a real change.
  if (anchorMin == anchorMin_ && anchorMax == anchorMax_ && pivot == pivot_ && sizeDelta == sizeDelta_) return;
  recycle::List<RectTransform*> below;
  gameObject().GetComponentsInChildren<RectTransform>(below, true);  // this one included
  recycle::List<Vec2> kept;
  kept.reserve(below.size());
  // Anchored positions are not stored but worked out from local positions and the parent's size,
  // so they must be read before the fields below change. A child 10 units in from the right edge
  // of a centred parent 200 wide sits at local x 90; when the parent grows to 300, writing back
  // -10 moves it to 140.
  for (const RectTransform* r : below) kept.push_back(r->anchoredPosition());
  anchorMin_ = anchorMin;
  anchorMax_ = anchorMax;
  pivot_ = pivot;
  sizeDelta_ = sizeDelta;
  // The order of these writes does not matter: an anchor reference depends on the parent's size
  // and pivot, not on its position.
  for (std::size_t i = 0; i < below.size(); ++i) below[i]->SetAnchoredPosition(kept[i]);
}

// Corners run bottom left, top left, top right, bottom right. CanvasFill::Fit relies on 0 and 2
// being opposite.
std::array<Vec3, 4> RectTransform::GetWorldCorners() const {
  const Rect r = rect();
  const Transform& t = transform();
  return {t.TransformPoint({r.x, r.y, 0}), t.TransformPoint({r.x, r.y + r.height, 0}),
          t.TransformPoint({r.x + r.width, r.y + r.height, 0}), t.TransformPoint({r.x + r.width, r.y, 0})};
}

std::array<Vec2, 4> RectTransform::GetScreenCorners() const {
  const Canvas* c = canvas();
  // With no canvas or no camera, world coordinates are taken as screen pixels.
  const Camera* camera = c ? c->eventCamera() : nullptr;
  std::array<Vec2, 4> out;
  const std::array<Vec3, 4> world = GetWorldCorners();
  for (std::size_t i = 0; i < 4; ++i) out[i] = RectTransformUtility::WorldToScreenPoint(camera, world[i]);
  return out;
}

Canvas* RectTransform::canvas() const { return gameObject().GetComponentInParent<Canvas>(); }

Canvas* RectTransform::rootCanvas() const {
  Canvas* c = canvas();
  return c ? c->rootCanvas() : nullptr;
}

// ------------------------------------------------------------------- Canvas

void Canvas::Awake() {
  // Refresh does nothing without a rectangle, so one is added when the object has none.
  if (!rectTransform()) gameObject().AddComponent<RectTransform>();
}

void Canvas::OnEnable() {
  ListedWhileEnabled::OnEnable();
  // Gives the canvas its size at once, rather than at the next FrameBegin.
  Refresh();
}

bool Canvas::isRootCanvas() const {
  const GameObject* p = gameObject().parent();
  return !p || !p->GetComponentInParent<Canvas>();
}

// Each canvas met on the way up replaces the last, so the outermost one remains. The walk starts
// at this canvas's own object, so the result is not null and callers use it unchecked.
Canvas* Canvas::rootCanvas() const {
  Canvas* root = nullptr;
  for (const GameObject* o = &gameObject(); o; o = o->parent())
    if (Canvas* c = o->GetComponent<Canvas>()) root = c;
  return root;
}

float Canvas::scaleFactor() const {
  if (!isRootCanvas()) return rootCanvas()->scaleFactor();
  if (renderMode == RenderMode::WorldSpace) return 1;
  const Vec2 screen = engine().input().screenSize();
  const Vec2 ref = referenceResolution;
  // A size of zero would end in a division by zero or the logarithm of zero below.
  if (ref.x <= 0 || ref.y <= 0 || screen.x <= 0 || screen.y <= 0) return 1;
  if (screenMatchMode == ScreenMatchMode::Expand) return std::min(screen.x / ref.x, screen.y / ref.y);
  const float logW = std::log2(screen.x / ref.x);
  const float logH = std::log2(screen.y / ref.y);
  // Blending logarithms treats doubling and halving alike. With a reference of 800 by 600 on a
  // 1600 by 600 screen the ratios are 2 and 1; a match of 0.5 gives 2 to the power 0.5, about
  // 1.41, where Expand would give 1.
  return std::exp2(logW + (logH - logW) * Clamp01(matchWidthOrHeight));
}

// Null means that world and screen coordinates are the same. A ScreenSpaceCamera canvas without
// its camera also yields null, and Refresh then places it as an overlay.
Camera* Canvas::eventCamera() const {
  const Canvas* root = rootCanvas();
  switch (root->renderMode) {
    case RenderMode::ScreenSpaceOverlay: return nullptr;
    case RenderMode::ScreenSpaceCamera: return root->worldCamera.get();
    case RenderMode::WorldSpace: return root->worldCamera ? root->worldCamera.get() : Camera::main(engine());
  }
  return nullptr;
}

void Canvas::Refresh() {
  RectTransform* rt = rectTransform();
  // Nested and world-space canvases keep the transform they were given.
  if (!rt || !isRootCanvas() || renderMode == RenderMode::WorldSpace) return;
  const Vec2 screen = engine().input().screenSize();
  const float k = scaleFactor();
  // The size is in canvas units: a 1600 by 900 screen at scale 2 is 800 by 450. Descendants are
  // re-anchored only when this differs from the last frame.
  rt->SetLayout(rt->anchorMin(), rt->anchorMax(), {0.5f, 0.5f}, screen / k);
  Transform& t = transform();
  const Camera* cam = renderMode == RenderMode::ScreenSpaceCamera ? worldCamera.get() : nullptr;
  if (!cam) {
    // With the pivot in the middle and a scale of k, the bottom left corner falls on (0, 0) and
    // one world unit is one pixel, as hit tests without a camera assume.
    t.SetPosition({screen.x * 0.5f, screen.y * 0.5f, 0});
    t.SetRotation(Quat::Identity());
    t.SetLocalScale(k);
    return;
  }
  // The plane planeDistance ahead of the camera, scaled so that it fills the
  // view: a canvas unit covers k pixels.
  const float halfHeight =
      cam->orthographic ? cam->orthographicSize : planeDistance * std::tan(cam->fieldOfView * 0.5f * kDegToRad);
  const Vec2 view{2 * halfHeight * cam->aspect(), 2 * halfHeight};
  const float ux = screen.x > 0 ? view.x / screen.x * k : 1;
  // World units per pixel times pixels per canvas unit. With an orthographicSize of 5, a screen
  // 1000 high and k of 2, this is 10 / 1000 * 2 = 0.02, so the canvas's 500 units span the view's
  // 10.
  const float uy = screen.y > 0 ? view.y / screen.y * k : 1;
  t.SetPosition(cam->transform().position() + cam->forward() * planeDistance);
  t.SetRotation(cam->transform().rotation());
  t.SetLocalScale({ux, uy, uy});
}

// --------------------------------------------------------------- CanvasFill

void CanvasFill::OnEnable() {
  ListedWhileEnabled::OnEnable();
  Fit();
}

void CanvasFill::Fit() {
  RectTransform* rt = GetComponent<RectTransform>();
  const RectTransform* parent = rt ? rt->parentRect() : nullptr;
  const Canvas* root = rt ? rt->rootCanvas() : nullptr;
  if (!parent || !root || !root->rectTransform()) return;
  // The root canvas's corners in the parent's space: centre there, and span them.
  const std::array<Vec3, 4> corners = root->rectTransform()->GetWorldCorners();
  const Transform& space = parent->transform();
  const Vec2 a = space.InverseTransformPoint(corners[0]).xy(), b = space.InverseTransformPoint(corners[2]).xy();
  // Either corner may be the lower one in the parent's space, for instance when the parent is
  // mirrored or turned.
  const Vec2 lo{std::min(a.x, b.x), std::min(a.y, b.y)}, hi{std::max(a.x, b.x), std::max(a.y, b.y)};
  // With both anchors at one point, sizeDelta is the whole size. Corners (-300, -200) and (500,
  // 200) in a parent centred on its pivot give a size of 800 by 400 at position (100, 0).
  rt->SetLayout({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, hi - lo);
  rt->SetAnchoredPosition((lo + hi) * 0.5f - parent->rect().center());
}

// --------------------------------------------------------- HorizontalLayout

void HorizontalLayout::OnEnable() {
  ListedWhileEnabled::OnEnable();
  Arrange();
}

void HorizontalLayout::Arrange() {
  // The children's parent rectangle is this one's: worked out once.
  const RectTransform* own = rect_.Get(*this);
  const Rect frame = own ? own->rect() : Rect{};
  const Rect* parent = own ? &frame : nullptr;
  // Each shown child's rectangle and size found once; room for every child, so a row
  // showing more of them later takes no memory in play.
  shown_.clear();
  shown_.reserve(gameObject().childCount());
  float total = 0;
  for (std::size_t i = 0; i < gameObject().childCount(); ++i) {
    const GameObject& c = gameObject().child(i);
    // A hidden child takes neither width nor spacing, so the row closes up around it.
    if (!c.activeSelf()) continue;
    if (auto* rt = c.GetComponent<RectTransform>()) {
      const Vec2 size = rt->SizeIn(parent);
      total += size.x;
      shown_.push_back({rt, size});
    }
  }
  if (shown_.empty()) return;
  // Starts half the row's width left of centre. Children 100 and 60 wide with a spacing of 10
  // start at -85; with centred pivots they are placed at -35 and 55, and the row ends at 85.
  float x = -(total + spacing * static_cast<float>(shown_.size() - 1)) * 0.5f;
  // Placing one child changes no other's size, nor its own before it is placed.
  for (const auto& [rt, size] : shown_) {
    const Vec2 pivot = rt->pivot();
    // Fixing the measured size under point anchors makes the next Arrange measure the same size,
    // so repeated calls are stable.
    rt->SetLayout({0.5f, 0.5f}, {0.5f, 0.5f}, pivot, size);
    // The y term centres the child whatever its pivot: at pivot 0 and height 40 it is -20, so the
    // child spans -20 to 20.
    rt->SetAnchoredPositionIn(parent, {x + size.x * pivot.x, (pivot.y - 0.5f) * size.y});
    x += size.x + spacing;
  }
}

// --------------------------------------------------------------------- Text

void Text::Measure() const {
  const RectTransform* rt = GetComponent<RectTransform>();
  const Vec2 box = rt ? rt->size() : Vec2{};
  // The result is kept until the text, the box or the font size changes, so the getters can call
  // this freely.
  if (text == measuredText_ && box == measuredRect_ && fontSize == measuredSize_) return;
  measuredText_ = text;
  measuredRect_ = box;
  measuredSize_ = fontSize;
  // Set before the early returns, so without usable metrics the text keeps its authored size and
  // reports that it does not fit.
  drawnSize_ = fontSize;
  drawnText_ = {};
  fits_ = false;
  const TextMetrics* metrics = engine().Service<TextMetrics>();
  if (!metrics || fontSize <= 0) return;
  // A little room to spare: the drawn glyphs round to whole pixels.
  constexpr float kSlack = 0.95f;
  const float line = metrics->LineHeight(fontSize);
  if (line <= 0) return;  // the metrics have no font: unknown
  const float width = metrics->Width(text, fontSize);
  if (width > 0) drawnSize_ = std::min(drawnSize_, fontSize * box.x * kSlack / width);
  drawnSize_ = std::min(drawnSize_, fontSize * box.y / line);
  drawnSize_ = std::max(drawnSize_, 0.0f);
  // Measured again at the final size rather than scaled, since glyph widths need not grow evenly
  // with the font size.
  drawnText_ = {metrics->Width(text, drawnSize_), metrics->LineHeight(drawnSize_)};
  fits_ = drawnText_.x <= box.x && drawnText_.y <= box.y && drawnSize_ > 0;
}

Rect Text::DrawnArea() const {
  Measure();
  // The area is in fractions of the box, and the whole box stands in when the text's extent is
  // unknown or does not fit.
  if (!fits_ || measuredRect_.x <= 0 || measuredRect_.y <= 0) return {0, 0, 1, 1};
  const float w = drawnText_.x / measuredRect_.x, h = drawnText_.y / measuredRect_.y;
  // Alignments are numbered row by row from the top left. Value 5 gives column 2 and row 1: text
  // covering 0.4 of the width starts at x 0.6, centred vertically.
  const int column = static_cast<int>(alignment) % 3, row = static_cast<int>(alignment) / 3;  // row 0 is the top
  const float x = column == 0 ? 0 : column == 2 ? 1 - w : (1 - w) / 2;
  const float y = row == 2 ? 0 : row == 0 ? 1 - h : (1 - h) / 2;
  return {x, y, w, h};
}

float Text::DrawnFontSize() const {
  Measure();
  return drawnSize_;
}

bool Text::Fits() const {
  Measure();
  return fits_;
}

// ------------------------------------------------------------------- Button

std::optional<Vec2> Button::ScreenCentre() const {
  const RectTransform* rt = GetComponent<RectTransform>();
  const Canvas* c = rt ? rt->canvas() : nullptr;
  if (!c) return std::nullopt;
  const Camera* camera = c->eventCamera();
  const Vec3 world = transform().TransformPoint(rt->rect().center());
  // A point behind the camera can still project to a place on the screen, so depth is checked
  // before the position.
  if (camera && camera->WorldToScreenPoint(world).z <= 0) return std::nullopt;
  const Vec2 p = RectTransformUtility::WorldToScreenPoint(camera, world);
  const Vec2 screen = engine().input().screenSize();
  if (p.x < 0 || p.y < 0 || p.x > screen.x || p.y > screen.y) return std::nullopt;
  return p;
}

void Button::OnPointerClick() {
  // Asked again here because this may be called directly, not only through UiSystem::Click.
  if (TakesClicks()) onClick.Raise();
}

// --------------------------------------------------------------- FocusScope

void FocusScope::OnEnable() {
  ListedWhileEnabled::OnEnable();
  focus_ = nullptr;  // shown afresh: the first control again
}

// ------------------------------------------------------ RectTransformUtility

bool RectTransformUtility::ScreenPointToWorldPointInRectangle(const RectTransform& rect, Vec2 screenPoint,
                                                              const Camera* camera, Vec3& worldPoint) {
  worldPoint = {};
  // The overlay's world is the screen: look straight along +z through the point.
  const Ray ray = camera ? camera->ScreenPointToRay(screenPoint) : Ray{{screenPoint.x, screenPoint.y, 0}, {0, 0, 1}};
  const Transform& t = rect.transform();
  const Vec3 normal = t.rotation().Rotate({0, 0, 1});
  const float facing = Dot(ray.direction, normal);
  if (std::fabs(facing) < 1e-6f) return false;  // edge-on
  // Ray and plane intersection: the origin's distance to the plane along the normal, divided by
  // how fast the ray closes it. Without a camera a negative distance is valid, as overlay elements
  // may have a z below 0.
  const float distance = Dot(t.position() - ray.origin, normal) / facing;
  if (camera && distance < 0) return false;  // behind the camera
  worldPoint = ray.GetPoint(distance);
  return true;
}

bool RectTransformUtility::ScreenPointToLocalPointInRectangle(const RectTransform& rect, Vec2 screenPoint,
                                                              const Camera* camera, Vec2& localPoint) {
  localPoint = {};
  Vec3 world;
  if (!ScreenPointToWorldPointInRectangle(rect, screenPoint, camera, world)) return false;
  localPoint = rect.transform().InverseTransformPoint(world).xy();
  return true;
}

bool RectTransformUtility::RectangleContainsScreenPoint(const RectTransform& rect, Vec2 screenPoint,
                                                        const Camera* camera) {
  Vec2 local;
  // Testing in local space, where rect() is defined, makes the test hold for rotated and scaled
  // rectangles too.
  return ScreenPointToLocalPointInRectangle(rect, screenPoint, camera, local) && rect.rect().Contains(local);
}

Vec2 RectTransformUtility::WorldToScreenPoint(const Camera* camera, Vec3 world) {
  return camera ? camera->WorldToScreenPoint(world).xy() : world.xy();
}

// ----------------------------------------------------------------- UiSystem

UiSystem::UiSystem(Engine& engine) : engine_(engine) {
  engine_.AddSystem(*this);
  engine_.Provide<UiSystem>(this);
}

UiSystem::~UiSystem() {
  engine_.RemoveSystem(*this);
  // Withdraws the service only if it is still this system, so one provided later stays registered.
  if (engine_.Service<UiSystem>() == this) engine_.Provide<UiSystem>(nullptr);
}

void UiSystem::SortCanvases() {
  // Insertion into a kept vector: no allocation per frame, and equal orders
  // stay in their enabling order.
  canvases_.clear();
  for (Canvas* c : EnabledList<Canvas>::All(engine_)) {
    // Nested canvases are reached through their root's subtree, so their own sortingOrder plays no
    // part here.
    if (!Live(*c) || !c->isRootCanvas()) continue;
    // The search returns the place after equal orders: canvases enabled with orders 0, 5 and 0 end
    // up first, third, second, and later entries count as in front.
    auto at = std::upper_bound(canvases_.begin(), canvases_.end(), c->sortingOrder,
                               [](int order, const Canvas* other) { return order < other->sortingOrder; });
    canvases_.insert(at, c);
  }
}

void UiSystem::FrameBegin() {
  SortCanvases();
  for (Canvas* c : canvases_) c->Refresh();
  PlaceFillsAndRows();
  // Events are tested against the layout just made. The keys come after them, so a pointer press
  // hides the focus ring before a key of the same frame is looked at.
  DispatchPointerEvents();
  FollowKeys();
  const std::vector<Animator*>& animators = EnabledList<Animator>::All(engine_);
  // Looped by index, so a list that grows during Advance does not leave an invalid iterator.
  for (std::size_t i = 0; i < animators.size(); ++i) animators[i]->Advance();
}

// Placed a second time so that changes made since FrameBegin show in this frame's drawing.
void UiSystem::Render() { PlaceFillsAndRows(); }

void UiSystem::PlaceFillsAndRows() {
  const std::vector<CanvasFill*>& fills = EnabledList<CanvasFill>::All(engine_);
  // Fills go before rows, since a row inside a fill takes its frame from the fill's new size.
  for (std::size_t i = 0; i < fills.size(); ++i) fills[i]->Fit();
  const std::vector<HorizontalLayout*>& rows = EnabledList<HorizontalLayout>::All(engine_);
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i]->Arrange();
}

GameObject* UiSystem::Raycast(Vec2 screenPoint) {
  // Sorted afresh because a click handled earlier in the frame may have shown or hidden a canvas.
  // This rebuilds canvases_, so it must not be called from a loop over that list.
  SortCanvases();
  for (auto it = canvases_.rbegin(); it != canvases_.rend(); ++it)
    if (GameObject* hit = TopmostIn((*it)->gameObject(), screenPoint, (*it)->eventCamera())) return hit;
  return nullptr;
}

PointerClickHandler* UiSystem::HandlerAt(Vec2 screenPoint) { return HandlerOn(Raycast(screenPoint)); }

// A press on a label belongs to the button around it, so the search climbs from the object hit to
// the nearest live handler. A handler that takes no clicks at the moment still ends the search,
// and Click then ignores it.
PointerClickHandler* UiSystem::HandlerOn(GameObject* hit) {
  for (GameObject* o = hit; o; o = o->parent())
    for (const auto& c : o->components())
      if (auto* h = dynamic_cast<PointerClickHandler*>(c.get()); h && Live(*c)) return h;
  return nullptr;
}

bool UiSystem::OwnsPointer(int pointerId) const {
  if (pointerId == PointerEvent::kMouse) return ownedMouse_;
  // One bit for each touch id from 0 to 63; id 3 is the bit of value 8. Other ids are not owned by
  // the UI.
  return pointerId >= 0 && pointerId < 64 && (ownedTouches_ >> pointerId & 1u) != 0;
}

void UiSystem::Click(PointerClickHandler& handler) {
  if (!handler.TakesClicks()) return;
  // What the pointer clicked is where the keys go on from.
  auto* control = dynamic_cast<Component*>(&handler);
  // Done before the handler runs, since the handler may hide or destroy the control or its menu.
  if (FocusScope* scope = control ? control->gameObject().GetComponentInParent<FocusScope>() : nullptr) scope->focus_ = control;
  handler.OnPointerClick();
}

void UiSystem::DispatchPointerEvents() {
  for (const PointerEvent& e : engine_.input().pointerEvents()) {
    GameObject* hit = Raycast(e.position);  // one walk over the canvases per event
    Component* target = dynamic_cast<Component*>(HandlerOn(hit));
    if (e.kind == PointerEvent::Kind::Down) {
      ringShown_ = false;
      pressed_ = target;
      // Ownership needs only a raycast target, not a handler: a plain panel also claims the press.
      // It is left set on release, so the end of a gesture still counts as the UI's, until the
      // next press with that id.
      const bool onUi = hit != nullptr;
      if (e.pointerId == PointerEvent::kMouse) {
        ownedMouse_ = onUi;
      } else if (e.pointerId >= 0 && e.pointerId < 64) {
        const std::uint64_t bit = std::uint64_t{1} << e.pointerId;
        ownedTouches_ = onUi ? ownedTouches_ | bit : ownedTouches_ & ~bit;
      }
      continue;
    }
    // Testing target first keeps a release over nothing from matching an empty pressed_, which is
    // also what a control destroyed since the press leaves.
    const bool same = target && pressed_.get() == target;
    // Cleared before the click, so a press gives at most one click and a release elsewhere cancels
    // it.
    pressed_ = nullptr;
    if (same) Click(*dynamic_cast<PointerClickHandler*>(target));
  }
}

FocusScope* UiSystem::TopScope() {
  bool any = false;
  for (const FocusScope* s : EnabledList<FocusScope>::All(engine_)) any = any || Live(*s);
  if (!any) return nullptr;  // no menu shows (in play): no walk over the canvases
  // The last one drawn: later canvases, children and later siblings first.
  auto topIn = [](auto& self, GameObject& o) -> FocusScope* {
    if (!o.activeInHierarchy()) return nullptr;
    // Children are searched before the object itself, so a scope nested in another takes the keys
    // from the outer one.
    for (std::size_t i = o.childCount(); i-- > 0;)
      if (FocusScope* s = self(self, o.child(i))) return s;
    FocusScope* s = o.GetComponent<FocusScope>();
    return s && Live(*s) ? s : nullptr;
  };
  SortCanvases();
  for (auto it = canvases_.rbegin(); it != canvases_.rend(); ++it)
    if (FocusScope* s = topIn(topIn, (*it)->gameObject())) return s;
  return nullptr;
}

// Gathers controls parent first, then children in order; ResolveFocus takes the first of them as
// its default. The raycast in the test leaves out a control covered by something else, such as a
// popup.
void UiSystem::CollectFocusables(GameObject& o) {
  if (!o.activeInHierarchy()) return;
  for (const auto& c : o.components()) {
    auto* h = dynamic_cast<PointerClickHandler*>(c.get());
    if (!h || !Live(*c) || !h->TakesClicks()) continue;
    // Reachable as a touch is: a touch at its centre goes to it.
    if (const std::optional<Vec2> at = h->ScreenCentre(); at && HandlerAt(*at) == h) focusables_.push_back({c.get(), *at});
  }
  for (std::size_t i = 0; i < o.childCount(); ++i) CollectFocusables(o.child(i));
}

// Picks the remembered control if it can still be used, then the scope's firstFocus, then the
// first one gathered. It also refills focusables_, which MoveFocus searches, so it has to run
// before MoveFocus.
Component* UiSystem::ResolveFocus(FocusScope& scope) {
  focusables_.clear();
  CollectFocusables(scope.gameObject());
  auto focusable = [this](const Component* c) {
    return c && std::any_of(focusables_.begin(), focusables_.end(), [c](const Focusable& f) { return f.control == c; });
  };
  if (focusable(scope.focus_.get())) return scope.focus_.get();
  scope.focus_ = nullptr;
  if (scope.firstFocus)
    for (const Focusable& f : focusables_)
      if (&f.control->gameObject() == scope.firstFocus.get()) scope.focus_ = f.control;
  if (!scope.focus_ && !focusables_.empty()) scope.focus_ = focusables_.front().control;
  return scope.focus_.get();
}

void UiSystem::MoveFocus(FocusScope& scope, Vec2 direction) {
  const auto from = std::find_if(focusables_.begin(), focusables_.end(),
                                 [&](const Focusable& f) { return f.control == scope.focus_.get(); });
  if (from == focusables_.end()) return;
  // The nearest control ahead, straying sideways counting double; on a tie the earlier one.
  const Focusable* best = nullptr;
  float bestScore = 0;
  for (const Focusable& f : focusables_) {
    const Vec2 d = f.centre - from->centre;
    // The direction must be a unit vector for these to be pixels. Moving right, a control at
    // offset (100, 0) scores 100 and one at (60, 30) scores 60 + 2 * 30 = 120, so the farther one
    // straight ahead wins.
    const float ahead = Dot(d, direction), aside = std::fabs(d.x * direction.y - d.y * direction.x);
    // This also skips the focused control, whose offset is zero. With nothing ahead the focus
    // stays where it is.
    if (ahead < 1) continue;  // beside or behind
    const float score = ahead + 2 * aside;
    if (!best || score < bestScore) {
      best = &f;
      bestScore = score;
    }
  }
  if (best) scope.focus_ = best->control;
}

void UiSystem::FollowKeys() {
  Input& in = engine_.input();
  constexpr InputButton kKeys[] = {InputButton::Cancel, InputButton::Up,    InputButton::Down,
                                   InputButton::Left,   InputButton::Right, InputButton::Press};
  // Most frames press none of them: no walk over the canvases for the scope.
  if (std::none_of(std::begin(kKeys), std::end(kKeys), [&](InputButton b) { return in.GetButtonDown(b); })) return;
  FocusScope* scope = TopScope();
  if (!scope) return;
  // Without a listener the Cancel press is left unused for other code to read.
  if (in.GetButtonDown(InputButton::Cancel) && scope->onBack.Count() > 0) {
    // Used up before raising, so code that the listener runs does not act on the same press again.
    in.UseButtonDown(InputButton::Cancel);
    scope->onBack.Raise();
    return;
  }
  constexpr struct {
    InputButton button;
    Vec2 direction;
  } kMoves[] = {{InputButton::Up, {0, 1}}, {InputButton::Down, {0, -1}}, {InputButton::Left, {-1, 0}},
                {InputButton::Right, {1, 0}}};
  std::optional<Vec2> move;
  for (const auto& m : kMoves)
    if (in.GetButtonDown(m.button)) {
      in.UseButtonDown(m.button);
      // One step per frame: with Up and Right pressed together Up wins, being first in the table,
      // but both presses are used up.
      if (!move) move = m.direction;
    }
  const bool press = in.GetButtonDown(InputButton::Press);
  if (press) in.UseButtonDown(InputButton::Press);
  if (!move && !press) return;
  // The first direction key only brings up the ring on the current control; moving starts with the
  // next one. Press acts at once, ring or not.
  const bool wasShown = ringShown_;
  ringShown_ = true;
  Component* focus = ResolveFocus(*scope);
  if (!focus) return;
  if (press) Click(*dynamic_cast<PointerClickHandler*>(focus));
  else if (wasShown) MoveFocus(*scope, *move);
}

Component* UiSystem::FocusedControl() {
  if (!ringShown_) return nullptr;
  FocusScope* scope = TopScope();
  // Resolved on each call, so the ring leaves a control that has since been hidden, disabled or
  // covered.
  return scope ? ResolveFocus(*scope) : nullptr;
}

std::optional<UiSystem::FocusRing> UiSystem::FocusRingNow() {
  const Component* control = FocusedControl();
  const RectTransform* rt = control ? control->GetComponent<RectTransform>() : nullptr;
  const Canvas* canvas = rt ? rt->canvas() : nullptr;
  if (!canvas) return std::nullopt;
  const std::array<Vec2, 4> c = rt->GetScreenCorners();
  const float k = canvas->scaleFactor(), m = focusRingMargin * k;
  // Taking the extremes of the four corners gives an upright box around a control that may be
  // rotated.
  const Vec2 lo{std::min({c[0].x, c[1].x, c[2].x, c[3].x}), std::min({c[0].y, c[1].y, c[2].y, c[3].y})};
  const Vec2 hi{std::max({c[0].x, c[1].x, c[2].x, c[3].x}), std::max({c[0].y, c[1].y, c[2].y, c[3].y})};
  // The margin is in canvas units: 4 at scale 2 adds 8 pixels on each side, so 16 to the width and
  // the height.
  return FocusRing{{lo.x - m, lo.y - m, hi.x - lo.x + 2 * m, hi.y - lo.y + 2 * m}, k};
}

}  // namespace platform
