#pragma once
// The scene registry: every long-lived manager and shared authored asset, set
// in the scene; also turns a ball colour into its template, material and colour.
#include <array>
#include <map>
#include <memory>
#include <vector>

#include "game/flow/types.h"
#include "platform/core/curve.h"
#include "platform/core/render.h"
#include "platform/core/scene.h"

namespace platform {
class Canvas;
class Text;
class Animator;
}  // namespace platform

namespace game {

class GameStateManager;
class AllLevelsManager;
class AllStarsManager;
class InGameManager;
class AudioManager;
class AllBallsManager;
class LevelCompleteEfxManager;
class LevelCompleteManager;
class LeaderboardManager;
class AllGoalCollectEfxManager;
class GoalManager;
class MovesProgressBarManager;
class LevelSelectManager;
class SettingsManager;
class AimHelpManager;
class BallManager;

/// Colour-to-material entry, authored in the scene.
struct BallMaterialMeta {
  BallType CurType = BallType::Unknown;
  std::shared_ptr<platform::Material> Mat;
  platform::Color Col;  // authored; the registry reads the colour from Mat instead
};

template <class T>
using Ref = platform::Ref<T>;

class RefGOManager : public platform::Component {
 public:
  const platform::Prefab* BallPrefab = nullptr;
  std::array<const platform::Prefab*, 4> BallPrefabs{};
  const platform::Prefab* BallFragsPrefabs = nullptr;
  const platform::Prefab* PlayerCtrlPrefab = nullptr;
  std::vector<BallMaterialMeta> BallMatMetas;
  Ref<platform::Renderer> BoardBaseRenderer;
  Ref<GameStateManager> GameStateMgr;
  Ref<AllLevelsManager> AllLevelsMgr;
  Ref<AllStarsManager> AllStarsMgr;
  Ref<InGameManager> InGameMgr;
  Ref<AudioManager> AudioMgr;
  Ref<AllBallsManager> AllBallsMgr;
  Ref<LevelCompleteEfxManager> LevelCompleteEfxMgr;
  Ref<LevelCompleteManager> LevelCompleteMgr;
  Ref<LeaderboardManager> LeaderboardMgr;
  Ref<AllGoalCollectEfxManager> AllGoalCollectEfxMgr;
  Ref<GoalManager> GoalMgr;
  Ref<MovesProgressBarManager> MovesProgressBarMgr;
  Ref<LevelSelectManager> LevelSelectMgr;
  Ref<SettingsManager> SettingsMgr;
  /// The aim help's outline, which the player controller refreshes after its aim (may be left empty).
  Ref<AimHelpManager> AimHelpMgr;
  platform::AnimationCurve BallSpawningScaleCurve;
  platform::AnimationCurve RankCurve;
  std::vector<platform::Color> BaseColors;
  Ref<platform::Canvas> MainCanvas;
  Ref<platform::Text> LevelText;
  Ref<platform::Animator> MovesTextAnimator;
  Ref<platform::Text> MovesText;
  Ref<platform::Animator> ScoreTextAnimator;
  Ref<platform::Text> ScoreText;
  std::map<BallType, std::shared_ptr<platform::Material>> BallMatsDict;
  std::map<BallType, platform::Color> BallColsDict;

  /// The template of a colour (0..3).
  const platform::Prefab* GetPrefabForType(BallType ballType) const;
  /// The material of a colour, or none.
  std::shared_ptr<platform::Material> GetMaterialForType(BallType pType);
  /// The colour of a colour's material at the first look-up; white without an entry.
  platform::Color GetColorForType(BallType pType);
  /// Builds the two maps once from BallMatMetas (the first entry of a colour wins).
  void InitPlayerMatsAndCols();
  /// Whether two balls touch closely enough to count as one group.
  bool AreConnected(const BallManager& ballMgr1, const BallManager& ballMgr2) const;
  /// The same test for balls of sizes (BallScale) `scale1` and `scale2` at
  /// `pos1` and `pos2`: the bot asks it of a ball not yet dropped.
  static bool AreConnected(platform::Vec3 pos1, float scale1, platform::Vec3 pos2, float scale2);
};

}  // namespace game
