#pragma once
// The rendering model the game sees: shared materials with named colour
// properties, renderers that draw an object with a material, and a camera.
// Backends (headless, SDL) draw from this model; the game never draws itself.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/recycle.h"
#include "platform/core/scene.h"

namespace platform {

/// A material shared by every renderer that uses it. Colours are named
/// properties; "_Color" is the main colour.
class Material {
 public:
  explicit Material(std::string name, Color color = Color::White()) : name_(std::move(name)) { SetColor(color); }
  const std::string& name() const { return name_; }
  Color GetColor(const std::string& property) const {
    auto it = colors_.find(property);
    return it == colors_.end() ? Color::Black() : it->second;
  }
  void SetColor(const std::string& property, Color c) { colors_[property] = c; }
  Color color() const { return GetColor("_Color"); }
  void SetColor(Color c) { SetColor("_Color", c); }

 private:
  std::string name_;
  std::unordered_map<std::string, Color> colors_;
};

/// What a renderer draws: the backends pick their drawing from it. A sprite
/// is the renderer's named picture, upright, tinted by the material.
enum class Shape { None, Disc, Box, Mesh, Sprite };

/// Draws its object with a shared material. `enabled` hides it.
class Renderer : public Component {
 public:
  const std::shared_ptr<Material>& sharedMaterial() const { return material_; }
  void SetSharedMaterial(std::shared_ptr<Material> m) { material_ = std::move(m); }
  Shape shape = Shape::None;
  /// Half-extents in the object's local units (a disc uses x as its radius).
  Vec2 halfExtents{0.5f, 0.5f};
  /// Draw order among renderers; higher is drawn later (on top).
  int sortingOrder = 0;
  /// Shape::Sprite: the picture's name (none: a plain disc).
  std::string sprite;

  /// The world box of what it draws: for a mesh, the box of its object's
  /// MeshFilter vertices; otherwise the half-extents in the object's x-y plane.
  Bounds bounds() const;

 private:
  std::shared_ptr<Material> material_;
};

}  // namespace platform

namespace platform {

/// Mesh data of an object: vertices and normals in the object's own units.
class MeshFilter : public Component {
 public:
  recycle::List<Vec3> vertices;
  recycle::List<Vec3> normals;
};

/// Lines drawn for one frame of one engine (a debugging aid): renderers draw
/// them in frame step 8, and the engine clears them at the end of that step.
class DebugDraw {
 public:
  struct Line {
    Vec3 from, to;
    Color color;
  };
  static void DrawLine(Engine& engine, Vec3 from, Vec3 to, Color color = Color::White()) {
    Lines(engine).push_back({from, to, color});
  }
  static std::vector<Line>& Lines(Engine& engine) { return engine.Local<FrameLines>().lines; }

 private:
  struct FrameLines {
    std::vector<Line> lines;
  };
};

}  // namespace platform
