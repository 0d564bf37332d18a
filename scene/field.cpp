#include "scene/field.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "game/field/all_balls_manager.h"
#include "game/field/ball_frags_manager.h"
#include "game/field/ball_manager.h"
#include "game/flow/constants.h"
#include "game/settings/ball_symbol_manager.h"
#include "game/util/widgets.h"
#include "platform/physics/physics2d.h"
#include "platform/physics/physics3d.h"
#include "platform/ui/particles.h"
#include "scene/look.h"

namespace scene {

using game::BallType;
using game::Constants;
using platform::Color;
using platform::GameObject;
using platform::Vec2;
using platform::Vec3;

namespace {

// Container: inner faces of the walls at x = ±6.25, so the largest ball
// (radius 0.75) fits at x = ±5 and at the player's slide limit of ±5.5; the
// floor's top at y = -9.5, below the lowest spawn (-8.5).
constexpr float kInnerHalfWidth = 6.25f;
constexpr float kFloorTop = -9.5f;
constexpr float kWallTop = 6.0f;
constexpr float kThickness = 0.5f;

struct BallLook {
  BallType type;
  const char* name;
  Color color;
};
constexpr BallLook kBallLooks[] = {
    {BallType::BallBlue, "BallBlue", {0.22f, 0.52f, 0.96f, 1}},
    {BallType::BallGreen, "BallGreen", {0.30f, 0.80f, 0.36f, 1}},
    {BallType::BallOrange, "BallOrange", {1.00f, 0.58f, 0.16f, 1}},
    {BallType::BallPurple, "BallPurple", {0.62f, 0.36f, 0.90f, 1}},
};

void BuildContainer(platform::Scene& s, Content& content, GameObject& field, game::RefGOManager& rgom) {
  auto wallMat = std::make_shared<platform::Material>("Container", Color{0.85f, 0.87f, 0.92f, 1});
  auto baseMat = std::make_shared<platform::Material>("BoardBase", Color{0.16f, 0.18f, 0.26f, 1});
  content.materials.push_back(wallMat);
  content.materials.push_back(baseMat);

  GameObject& container = s.CreateObject("Container", &field);
  // The height is 6 - (-9.5) = 15.5 and the middle is -9.5 + 7.75 = -1.75; the side walls and the
  // base share both.
  const float wallHeight = kWallTop - kFloorTop;
  const float wallY = kFloorTop + wallHeight * 0.5f;
  auto wall = [&](const char* name, Vec3 pos, Vec2 size) {
    GameObject& w = s.CreateObject(name, &container);
    w.transform().SetLocalPosition(pos);
    w.AddComponent<platform::BoxCollider2D>().size = size;
    // The collider takes the full size but the renderer half extents, hence the factor; with it
    // both cover the same box.
    AddRenderer(w, platform::Shape::Box, size * 0.5f, wallMat, 2);
  };
  // Positions are centres, so each wall is pushed out by half its thickness: the left one is
  // centred at -6.25 - 0.25 = -6.5, which leaves its inner face at -6.25.
  wall("WallLeft", {-kInnerHalfWidth - kThickness * 0.5f, wallY}, {kThickness, wallHeight});
  wall("WallRight", {kInnerHalfWidth + kThickness * 0.5f, wallY}, {kThickness, wallHeight});
  // The floor is 13.5 wide and reaches under both walls, so the corners have no gap; its centre
  // lies at -9.75 to keep the top at -9.5.
  wall("Floor", {0, kFloorTop - kThickness * 0.5f}, {(kInnerHalfWidth + kThickness) * 2, kThickness});

  GameObject& base = s.CreateObject("BoardBase", &container);
  // The camera looks from negative z, so 0.5 puts the base behind the balls, as does its low
  // sorting order.
  base.transform().SetLocalPosition({0, wallY, 0.5f});
  rgom.BoardBaseRenderer = AddRenderer(base, platform::Shape::Box, {kInnerHalfWidth, wallHeight * 0.5f}, baseMat, -10);
}

/// The colour's white shape on a ball, just in front of it, hidden unless the setting is on.
void AddSymbol(GameObject& ball, BallType type, std::shared_ptr<platform::Material> mat, platform::Ref<game::SettingsManager> settings) {
  GameObject& o = ball.scene().CreateObject("Symbol", &ball);
  o.transform().SetLocalPosition({0, 0, -0.01f});
  // This is a half extent, so the symbol spans 55% of the ball's diameter, and even the corners of
  // its square stay inside the disc.
  const float half = Constants::BallRadius * 0.55f;
  platform::Renderer& shape = AddRenderer(o, platform::Shape::Sprite, {half, half}, std::move(mat), 1);
  shape.sprite = SymbolSpriteOf(type);
  auto& symbol = o.AddComponent<game::BallSymbolManager>();
  symbol.SettingsMgr = settings;
  symbol.SymbolRenderer = shape;
}

void BuildBallTemplates(Content& content, game::RefGOManager& rgom) {
  auto highlightMat = std::make_shared<platform::Material>("BallHighlight", Color{1, 1, 1, 0.8f});
  auto symbolMat = std::make_shared<platform::Material>("BallSymbol", Color::White());
  content.materials.push_back(highlightMat);
  content.materials.push_back(symbolMat);
  for (const BallLook& look : kBallLooks) {
    auto mat = std::make_shared<platform::Material>(look.name, look.color);
    content.materials.push_back(mat);
    // The goal displays and the flying pictures look up their colours in this list, so the
    // templates must be built before the screens.
    rgom.BallMatMetas.push_back({look.type, mat, look.color});
    // The template's own material is replaced by the colour's in Init; a
    // template works on its own too.
    const platform::Prefab& prefab = content.AddPrefab(look.name, [mat, highlightMat, symbolMat, look,
                                                                   settings = rgom.SettingsMgr](GameObject& root) {
      root.layer = Constants::BallLayer;
      AddRenderer(root, platform::Shape::Disc, {Constants::BallRadius, Constants::BallRadius}, mat, 1);
      root.AddComponent<platform::Rigidbody2D>();
      root.AddComponent<platform::CircleCollider2D>().radius = Constants::BallRadius;
      GameObject& highlight = root.scene().CreateObject("Highlight", &root);
      // The highlight has 1.2 times the ball's radius and is sorted below it, so what shows is a
      // rim one fifth of the radius wide.
      const float ring = Constants::BallRadius * 1.2f;
      AddRenderer(highlight, platform::Shape::Disc, {ring, ring}, highlightMat, 0);
      root.AddComponent<game::BallManager>().HighlightGO = highlight;
      AddSymbol(root, look.type, symbolMat, settings);
    });
    // The index is the type's numeric value, whatever the order of kBallLooks. The pointer stays
    // valid as more templates are added, since `content` holds each one in its own allocation.
    rgom.BallPrefabs[static_cast<std::size_t>(look.type)] = &prefab;
  }
  rgom.BallPrefab = rgom.BallPrefabs[0];
}

/// Six curved pieces of the ball flying apart, lit as the ball was, and a
/// puff of dust; the object removes itself once the dust has played out (0.7 s).
void BuildFragsTemplate(Content& content, game::RefGOManager& rgom) {
  rgom.BallFragsPrefabs = &content.AddPrefab("BallFrags", [](GameObject& root) {
    root.AddComponent<game::BallFragsManager>();
    root.AddComponent<game::DestroySelfAfterDelay>().DelayTillDestroy = 0.7f;
    auto& dust = root.AddComponent<platform::ParticleSystem>();
    dust.duration = 0.1f;
    dust.startLifetime = 0.6f;
    dust.startSpeed = 3;
    dust.startSize = 0.12f;
    dust.gravityModifier = 0.5f;
    dust.burstCount = 12;
    dust.maxParticles = 12;
    constexpr int kShards = 6;
    constexpr float kBall = 0.48f, kAt = 0.22f;  // the pieces' sphere, and how far out each piece sits
    for (int i = 0; i < kShards; ++i) {
      const float a = 6.2831853f * static_cast<float>(i) / kShards;
      const Vec3 dir{platform::Cos(a), platform::Sin(a), 0};
      GameObject& shard = root.scene().CreateObject("Frag_" + std::to_string(i), &root);
      shard.transform().SetLocalPosition(dir * kAt);
      AddRenderer(shard, platform::Shape::Mesh, {0.2f, 0.2f}, nullptr, 3);
      auto& mesh = shard.AddComponent<platform::MeshFilter>();
      // A wedge of the ball's face, a fan of three triangles from near the
      // centre to its rim; each corner's normal is the sphere's there, so the
      // renderer lights it as it lit the ball.
      auto corner = [&](float r, float angle) {
        const Vec3 q{r * platform::Cos(angle), r * platform::Sin(angle), 0};
        const float z = std::sqrt(std::max(0.0f, 1 - (q.x * q.x + q.y * q.y) / (kBall * kBall)));
        mesh.vertices.push_back(q - dir * kAt);
        mesh.normals.push_back(Vec3{q.x / kBall, q.y / kBall, -z});
      };
      constexpr float kHalf = 6.2831853f / kShards * 0.5f * 0.9f;
      for (int k = 0; k < 3; ++k) {
        const float a0 = a - kHalf + 2 * kHalf * static_cast<float>(k) / 3, a1 = a - kHalf + 2 * kHalf * static_cast<float>(k + 1) / 3;
        corner(0.04f, a);
        corner(kBall * 0.95f, a0);
        corner(kBall * 0.95f, a1);
      }
      shard.AddComponent<platform::Rigidbody>().velocity = dir * 2.5f + Vec3{0, 2, 0};
    }
  });
}

}  // namespace

platform::Renderer& AddRenderer(GameObject& o, platform::Shape shape, Vec2 halfExtents,
                                std::shared_ptr<platform::Material> mat, int sortingOrder) {
  auto& r = o.AddComponent<platform::Renderer>();
  r.shape = shape;
  r.halfExtents = halfExtents;
  r.SetSharedMaterial(std::move(mat));
  r.sortingOrder = sortingOrder;
  return r;
}

void BuildField(platform::Scene& s, Content& content, game::RefGOManager& rgom) {
  GameObject& field = s.CreateObject("Field");
  BuildContainer(s, content, field, rgom);
  BuildBallTemplates(content, rgom);
  BuildFragsTemplate(content, rgom);
  // At the origin, unrotated and unscaled: spawn positions are world positions.
  GameObject& balls = s.CreateObject("AllBallsManager", &field);
  auto& allBalls = balls.AddComponent<game::AllBallsManager>();
  allBalls.RGOM = rgom;
  rgom.AllBallsMgr = allBalls;
}

}  // namespace scene
