#include "scene/screens.h"

#include <algorithm>
#include <string>

#include "game/flow/in_game_manager.h"
#include "game/flow/level_complete_manager.h"
#include "game/goals/goal_collect_efx.h"
#include "game/goals/goal_manager.h"
#include "game/goals/goal_ui_manager.h"
#include "game/leaderboard/leaderboard_entry_manager.h"
#include "game/leaderboard/leaderboard_manager.h"
#include "game/levelselect/level_select_manager.h"
#include "game/settings/ball_symbol_manager.h"
#include "game/settings/settings_manager.h"
#include "platform/ui/camera.h"
#include "platform/ui/reveal.h"
#include "scene/look.h"
#include "scene/ui_kit.h"

namespace scene {

using game::BallType;
using platform::Color;
using platform::GameObject;
using platform::Ref;
using platform::Vec2;
using namespace ui;

namespace {



/// The pictures of the four colours, as the goal display and the flights show them.
Color ColourOf(game::RefGOManager& rgom, BallType t) {
  // Entries without a material are passed over, and a type that is not found gives white. The
  // colour is read once, while the screens are built, so a material changed later does not
  // recolour the pictures.
  for (const auto& meta : rgom.BallMatMetas)
    if (meta.CurType == t && meta.Mat) return meta.Mat->color();
  return Color::White();
}

/// The colour's white shape over a ball picture, hidden unless the setting is on.
void AddSymbol(GameObject& picture, BallType type, Ref<game::SettingsManager> settings) {
  // The anchors leave 22% free on each side, so the symbol covers the middle 56% of the picture
  // and follows it at any size.
  const float in = 0.22f;
  platform::Image& shape = ui::Picture(picture, "Symbol", {{in, in}, {1 - in, 1 - in}, {0.5f, 0.5f}, {}, {}}, SymbolSpriteOf(type));
  // The symbol takes no pointer input, so it cannot get in the way of what lies under it.
  shape.raycastTarget = false;
  auto& symbol = shape.gameObject().AddComponent<game::BallSymbolManager>();
  symbol.SettingsMgr = settings;
  symbol.SymbolImg = shape;
}

/// Three star pictures in a row; returns them left to right.
std::array<platform::Image*, 3> Stars(GameObject& parent, const std::string& prefix, Vec2 anchor, Vec2 centre,
                                      float size, float gap) {
  // `gap` is the distance between centres, not the space between edges: a size of 130 with a gap
  // of 160 puts the stars at -160, 0 and 160 from the centre, with 30 free between them.
  std::array<platform::Image*, 3> stars{};
  for (int i = 0; i < 3; ++i)
    stars[static_cast<std::size_t>(i)] =
        &ui::Picture(parent, prefix + std::to_string(i + 1), At(anchor, {centre.x + (i - 1) * gap, centre.y}, {size, size}),
                     "star_gray");
  return stars;
}

// ------------------------------------------------------------ goal display

/// Four slots, one per colour, in a centred row of the shown ones: the ball
/// picture on the left, its count beside it, and a margin at both ends so that
/// a count of two digits stays clear of the next slot's picture (and its
/// glow). The slots' colour pictures are returned for the fly-to-goal
/// targets. A display without `rgom`'s sounds (`sound` false) shows counts
/// silently.
game::GoalUIManager& GoalDisplay(GameObject& parent, const std::string& name, const ui::Box& box,
                                 game::RefGOManager& rgom, std::array<GameObject*, 4>* pictures, bool sound = true) {
  GameObject& root = ui::Rect(parent, name, box);
  root.AddComponent<platform::HorizontalLayout>();
  auto& display = root.AddComponent<game::GoalUIManager>();
  Ref<game::GoalUIEntryManager>* slots[] = {&display.Player1Entry, &display.Player2Entry, &display.Player3Entry,
                                            &display.Player4Entry};
  const float width = box.size.x / 4, height = box.size.y;
  const float ball = height * 0.56f, glowSize = height * 0.72f, gap = height * 0.06f, margin = height * 0.06f;
  const float countWidth = width - 2 * margin - ball - gap;
  const float ballX = -width * 0.5f + margin + ball * 0.5f, countX = ballX + ball * 0.5f + gap + countWidth * 0.5f;
  for (int i = 0; i < 4; ++i) {
    const auto type = static_cast<BallType>(i);
    GameObject& slot = ui::Rect(root, std::string("Slot") + game::ToString(type), At(kCentre, {}, {width, height}));
    auto& entry = slot.AddComponent<game::GoalUIEntryManager>();
    if (sound) entry.RGOM = rgom;
    platform::Image& glow = ui::Picture(slot, "Glow", At(kCentre, {ballX, 0}, {glowSize, glowSize}), "glow", kAccent);
    glow.gameObject().SetActive(false);
    entry.GlowImg = glow;
    platform::Image& picture = ui::Picture(slot, "BallImg", At(kCentre, {ballX, 0}, {ball, ball}), "ball",
                                           ColourOf(rgom, type));
    AddSymbol(picture.gameObject(), type, rgom.SettingsMgr);
    if (pictures) (*pictures)[static_cast<std::size_t>(i)] = &picture.gameObject();
    platform::Text& count = ui::Label(slot, "TargetText", At(kCentre, {countX, 0}, {countWidth, ball}), "0",
                                      ball * 0.8f);
    count.alignment = platform::TextAnchor::MiddleLeft;
    entry.TargetText = count;
    entry.TargetTextAnimator = ui::AddPop(count.gameObject());
    const float tick = std::min(ball * 0.8f, countWidth);
    platform::Image& tickImg = ui::Picture(slot, "Tick", At(kCentre, {countX, 0}, {tick, tick}), "tick", kGo);
    tickImg.gameObject().SetActive(false);
    entry.TickImgGO = tickImg.gameObject();
    entry.TickAnimator = ui::AddPop(tickImg.gameObject(), "TriggerPop", 1.6f);
    *slots[i] = entry;
    slot.SetActive(false);
  }
  ui::Decoration(root);
  return display;
}

// ------------------------------------------------------------ loading

void BuildLoading(GameObject& root) {
  ui::Backdrop(root, "Backdrop", Color{0.07f, 0.08f, 0.13f, 1});  // covers and blocks what is below
  ui::Picture(root, "Title", At(kCentre, {0, 240}, {900, 360}), "title").raycastTarget = false;
  ui::Label(root, "Status", At(kCentre, {0, -120}, {900, 100}), "Loading...", 56, kMuted);
}

// ------------------------------------------------------------ level select

void BuildLevelSelect(GameObject& root, game::RefGOManager& rgom) {
  auto& screen = root.AddComponent<game::LevelSelectManager>();
  root.AddComponent<platform::FocusScope>();  // keys start on the active level (the screen's refresh)
  screen.RGOM = rgom;
  rgom.LevelSelectMgr = screen;
  // Opaque: nothing of the last level shows behind the level select.
  ui::Backdrop(root, "Backdrop", kBackdrop);
  ui::Picture(root, "Title", At(kTop, {0, -135}, {550, 220}), "title").raycastTarget = false;
  screen.LevelRangeText = ui::Label(root, "LevelRangeText", At(kTop, {0, -290}, {900, 90}), "Levels : 1 - 9", 56, kMuted);

  GameObject& grid = ui::Rect(root, "LevelBtns", At(kCentre, {0, 20}, {900, 900}));
  grid.AddComponent<game::LevelSelectBtnsSetManager>();
  auto& pageTurn = grid.AddComponent<platform::Reveal>();
  pageTurn.fromAlpha = 1;  // it only slides
  for (int i = 0; i < game::LevelSelectManager::BtnsPerPage; ++i) {
    const float x = static_cast<float>(i % 3 - 1) * 300;
    const float y = static_cast<float>(1 - i / 3) * 300;
    GameObject& cell = ui::Rect(grid, "LevelBtnCell_" + std::to_string(i + 1), At(kCentre, {x, y}, {260, 260}));
    platform::Image& glow = ui::Picture(cell, "RadialGlow", At(kCentre, {0, 0}, {300, 300}), "glow", kAccent);
    glow.raycastTarget = false;
    game::AnimatedButton& button = ui::Button(cell, "LevelBtn_" + std::to_string(i + 1), At(kCentre, {0, 0}, {240, 240}),
                                              "btn_locked", "", nullptr);
    auto& btn = button.gameObject().AddComponent<game::LevelSelectBtnManager>();
    button.onClick().Add([b = Ref<game::LevelSelectBtnManager>(btn)] {
      if (b) b->ShowStartGamePopUp();
    });
    btn.RadialGlowGO = glow.gameObject();
    btn.BtnImg = button.ButtonImg;
    btn.LvlText = ui::Label(button.gameObject(), "LvlText", At(kCentre, {0, 30}, {210, 110}), "1", 84, kInk);
    btn.LockGO = ui::Picture(button.gameObject(), "Lock", At(kCentre, {0, 10}, {110, 110}), "lock").gameObject();
    btn.StarLinesGO = ui::Picture(button.gameObject(), "StarLines", At(kBottom, {0, 45}, {200, 50}), "panel",
                                  Color{0, 0, 0, 0.25f}).gameObject();
    GameObject& stars = ui::Rect(button.gameObject(), "Stars", At(kBottom, {0, 45}, {200, 50}));
    btn.StarsGO = stars;
    auto row = Stars(stars, "Star", kCentre, {0, 0}, 50, 58);
    btn.Star1Img = row[0];
    btn.Star2Img = row[1];
    btn.Star3Img = row[2];
    btn.BtnClearedSprite = "btn_cleared";
    btn.BtnActiveSprite = "btn_active";
    btn.BtnLockedSprite = "btn_locked";
    btn.StarYellow = "star_yellow";
    btn.StarGray = "star_gray";
  }

  Ref<game::LevelSelectManager> mgr(screen);
  // A page turned comes in from the side it lies on.
  auto turn = [mgr, slide = Ref<platform::Reveal>(pageTurn)](void (game::LevelSelectManager::*go)(), float from) {
    return [=] {
      if (!mgr) return;
      const int before = mgr->CurPageIdx;
      ((*mgr).*go)();
      if (slide && mgr->CurPageIdx != before) slide->SlideIn({from, 0});
    };
  };
  screen.PrevArrowBtn = ui::Button(root, "PrevPageBtn", At(kBottom, {-300, 360}, {200, 160}), "arrow_left", "",
                                   turn(&game::LevelSelectManager::GotoPrevPage, -600), kButton);
  screen.NextArrowBtn = ui::Button(root, "NextPageBtn", At(kBottom, {300, 360}, {200, 160}), "arrow_right", "",
                                   turn(&game::LevelSelectManager::GotoNextPage, 600), kButton);
  auto close = [mgr] { if (mgr) mgr->HidePopUp(); };

  // The start pop-up: title, stars, the goal preview, Go.
  GameObject* panel = nullptr;
  GameObject& popup = ui::PopUp(root, "StartGamePopUp", At(kCentre, {0, 0}, {900, 1000}), close, panel);
  auto& start = popup.AddComponent<game::LevelSelectStartGamePopUpManager>();
  screen.StartGamePopUpMgr = start;
  start.LevelText = ui::Label(*panel, "LevelText", At(kTop, {0, -120}, {640, 120}), "Level #1", 84, kAccent);
  auto stars = Stars(*panel, "Star", kTop, {0, -280}, 130, 160);
  start.Star1Img = stars[0];
  start.Star2Img = stars[1];
  start.Star3Img = stars[2];
  start.StarYellow = "star_yellow";
  start.StarGray = "star_gray";
  ui::Label(*panel, "GoalCaption", At(kCentre, {0, 40}, {800, 80}), "Burst these balls:", 48, kMuted);
  start.GoalUIMgr = GoalDisplay(*panel, "GoalPreview", At(kCentre, {0, -90}, {800, 150}), rgom, nullptr);
  Ref<game::LevelSelectStartGamePopUpManager> startRef(start);
  ui::Button(*panel, "GoBtn", At(kBottom, {0, 140}, {420, 160}), "btn", "Go!",
             [startRef] { if (startRef) startRef->OnGoPressed(); }, kGo);
  ui::Button(*panel, "ClosePopUpBtn", At(kTopRight, {-75, -75}, {110, 110}), "close", "", close, kButton);

  GameObject& locked = ui::PopUp(root, "LockedPopUp", At(kCentre, {0, 0}, {800, 600}), close, panel);
  screen.LevelSelectLockedPopUpGO = locked;
  ui::Picture(*panel, "Lock", At(kCentre, {0, 90}, {170, 170}), "lock");
  ui::Label(*panel, "Message", At(kCentre, {0, -110}, {720, 120}), "Win the previous level first", 46);
  ui::Button(*panel, "ClosePopUpBtn", At(kTopRight, {-75, -75}, {110, 110}), "close", "", close, kButton);

  // A level left in play: the player must choose, so neither a tap beside the
  // panel nor Escape closes it, and it has no close control.
  GameObject& resume = ui::PopUp(root, "ContinuePopUp", At(kCentre, {0, 0}, {800, 520}), [] {}, panel);
  screen.ContinuePopUpGO = resume;
  screen.ContinueLevelText = ui::Label(*panel, "ContinueLevelText", At(kTop, {0, -140}, {720, 120}), "Continue level 1?",
                                       72, kAccent);
  ui::Button(*panel, "StartOverButton", At(kBottom, {-185, 130}, {330, 150}), "btn", "Start over",
             [mgr] { if (mgr) mgr->ChooseContinue(false); }, kButton);
  game::AnimatedButton& carryOn = ui::Button(*panel, "ContinueButton", At(kBottom, {185, 130}, {330, 150}), "btn",
                                             "Continue", [mgr] { if (mgr) mgr->ChooseContinue(true); }, kGo);
  resume.GetComponent<platform::FocusScope>()->firstFocus = carryOn.gameObject();  // the keys start on Continue
}

// ------------------------------------------------------------ play screen

void BuildSettingsPanel(GameObject& root, game::RefGOManager& rgom) {
  Ref<game::InGameManager> inGame(rgom.InGameMgr.get());
  auto close = [inGame] { if (inGame) inGame->HideSettingsScreen(); };
  // Where the game switches full screen itself (a browser), the panel grows by a row for it.
  const std::function<void()> fullscreen = root.scene().engine().application().fullscreenToggle();
  game::SettingsManager& settings = *rgom.SettingsMgr;
  Ref<game::SettingsManager> ref(settings);
  struct Toggle {
    const char* name;
    const char* caption;
    void (game::SettingsManager::*toggle)();
    Ref<platform::Image> game::SettingsManager::*img;
  };
  const Toggle toggles[] = {
      {"MusicToggleBtn", "Music", &game::SettingsManager::ToggleMusic, &game::SettingsManager::MusicToggleBtnImg},
      {"SFXToggleBtn", "Sound", &game::SettingsManager::ToggleSFX, &game::SettingsManager::SFXToggleBtnImg},
      {"VibrateToggleBtn", "Vibration", &game::SettingsManager::ToggleVibrate, &game::SettingsManager::VibrateToggleBtnImg},
      {"SymbolsToggleBtn", "Symbols", &game::SettingsManager::ToggleSymbols, &game::SettingsManager::SymbolsToggleBtnImg},
      {"AimHelpToggleBtn", "Aim help", &game::SettingsManager::ToggleAimHelp, &game::SettingsManager::AimHelpToggleBtnImg},
      {"ReduceMotionToggleBtn", "Reduce motion", &game::SettingsManager::ToggleReduceMotion,
       &game::SettingsManager::ReduceMotionToggleBtnImg},
  };
  // The toggles (and the full screen button) share the room between the title and the two
  // buttons, at most 135 apart.
  const float grown = fullscreen ? 140 : 0;
  const float height = 1000 + grown, firstRow = 250 + grown / 2, lastRowAtMost = -255 - grown / 2;
  const float rows = static_cast<float>(std::size(toggles) + (fullscreen ? 1 : 0));
  const float rowStep = std::min(135.0f, (firstRow - lastRowAtMost) / (rows - 1)), side = std::min(120.0f, rowStep - 12);
  GameObject* panel = nullptr;
  GameObject& settingsUi = ui::PopUp(root, "SettingsPanel", At(kCentre, {0, 0}, {800, height}), close, panel);
  rgom.InGameMgr->SettingsPanelGO = settingsUi;
  ui::Label(*panel, "Title", At(kTop, {0, -100}, {700, 110}), "Settings", 80, kAccent);
  float y = firstRow;
  for (const Toggle& t : toggles) {
    ui::Label(*panel, std::string(t.name) + "Label", At(kCentre, {-140, y}, {400, side}), t.caption, 56);
    game::AnimatedButton& b = ui::Button(*panel, t.name, At(kCentre, {220, y}, {side, side}), "", "",
                                         [ref, fn = t.toggle] { if (ref) ((*ref).*fn)(); });
    settings.*t.img = b.ButtonImg;
    y -= rowStep;
  }
  if (fullscreen)
    ui::Button(*panel, "FullscreenBtn", At(kCentre, {0, y}, {560, side}), "btn", "Full screen", fullscreen, kButton);
  settings.MusicSprites = {"music_off", "music_on"};
  settings.SFXSprites = {"sfx_off", "sfx_on"};
  settings.VibrateSprites = {"vibrate_off", "vibrate_on"};
  settings.SymbolsSprites = {"symbols_off", "symbols_on"};
  settings.AimHelpSprites = {"aim_help_off", "aim_help_on"};
  settings.ReduceMotionSprites = {"reduce_motion_off", "reduce_motion_on"};
  Ref<game::GameStateManager> flow(rgom.GameStateMgr.get());
  ui::Button(*panel, "SettingsLevelsBtn", At(kBottom, {-185, 110}, {330, 140}), "btn", "Levels",
             [flow] { if (flow) flow->OnLevelsButtonPressed(); }, kButton);
  ui::Button(*panel, "CloseSettingsBtn", At(kBottom, {185, 110}, {330, 140}), "btn", "Close", close, kButton);
  settingsUi.SetActive(false);
}

void BuildGoalFlights(GameObject& root, Content& content, game::RefGOManager& rgom, const std::array<GameObject*, 4>& targets) {
  auto& all = ui::Rect(root, "GoalCollectEfx", Fill()).AddComponent<game::AllGoalCollectEfxManager>();
  rgom.AllGoalCollectEfxMgr = all;
  // Both tables follow the numeric order of the ball types, as the slots of the goal display do,
  // so that index i means the same colour in the pools, the goals and `targets`.
  Ref<game::GoalCollectEfxManager>* pools[] = {&all.Ball1GoalCollectEfxMgr, &all.Ball2GoalCollectEfxMgr,
                                               &all.Ball3GoalCollectEfxMgr, &all.Ball4GoalCollectEfxMgr};
  Ref<GameObject>* goals[] = {&all.Ball1GoalImgGO, &all.Ball2GoalImgGO, &all.Ball3GoalImgGO, &all.Ball4GoalImgGO};
  for (int i = 0; i < 4; ++i) {
    const auto type = static_cast<BallType>(i);
    // The colour is fixed here and copied into the template's build function, so BuildField must
    // have filled the material list before.
    const Color colour = ColourOf(rgom, type);
    // The picture flies from where its ball burst; curves end at the target
    // with no sideways offset, so the final snap does not show.
    // A name that fits in its string: a picture made in play takes no heap block for it.
    platform::Prefab& picture = content.AddPrefab(std::string("Fly") + game::ToString(type),
                                                  [colour, type, settings = rgom.SettingsMgr](GameObject& o) {
      auto& rect = o.AddComponent<platform::RectTransform>();
      rect.SetLayout(kCentre, kCentre, kCentre, {70, 70});
      auto& img = o.AddComponent<game::GoalCollectImgManager>();
      img.GoalImg = ui::Picture(o, "GoalImg", Fill(), "ball", colour);
      AddSymbol(img.GoalImg->gameObject(), type, settings);
      // The picture is hidden in the template, so a new copy does not show before its flight
      // begins.
      img.GoalImg->gameObject().SetActive(false);
      img.CollectPosCurve = platform::AnimationCurve::EaseInOut(0, 0, 1, 1);
      // On the way to the goal the picture grows from 1 to 1.3 at half time and shrinks to 0.8 at
      // the end.
      img.CollectScaleCurve = platform::AnimationCurve{{0, 1, 0, 0}, {0.5f, 1.3f, 0, 0}, {1, 0.8f, 0, 0}};
      // The sideways offset peaks at 1.2 after 40% of the way and is back to 0 at the end.
      img.XCollectPosCurve = platform::AnimationCurve{{0, 0, 0, 0}, {0.4f, 1.2f, 0, 0}, {1, 0, 0, 0}};
      img.PopOutPosCurve = platform::AnimationCurve::EaseInOut(0, 0, 1, 1);
      // When it pops out the picture grows from half to full size.
      img.PopOutScaleCurve = platform::AnimationCurve::EaseInOut(0, 0.5f, 1, 1);
    });
    // Each colour has its own pool object, filling the same area as the whole screen, so the four
    // pools share one coordinate frame.
    auto& pool = ui::Rect(all.gameObject(), std::string("Pool") + game::ToString(type), Fill())
                     .AddComponent<game::GoalCollectEfxManager>();
    pool.GoalCollectEfxPrefab = &picture;
    *pools[i] = pool;
    *goals[i] = targets[static_cast<std::size_t>(i)];
  }
}

void BuildPlay(GameObject& root, Content& content, game::RefGOManager& rgom) {
  // Everything sits on a strip above the container: the bottom of the screen
  // belongs to the ad banner. Row 1: level, the goal, the two controls.
  ui::Picture(root, "HudBar", ui::TopStrip(game::InGameManager::HudHeight), "fill", kPanel).raycastTarget = false;
  rgom.LevelText = ui::Label(root, "LevelText", At(kTopLeft, {100, -60}, {170, 70}), "lvl:1", 40, kMuted);
  std::array<GameObject*, 4> targets{};
  rgom.GoalMgr->GoalUIMgr = GoalDisplay(root, "GoalDisplay", At(kTop, {-30, -60}, {520, 100}), rgom, &targets);
  Ref<game::InGameManager> inGame(rgom.InGameMgr.get());
  Ref<game::GameStateManager> flow(rgom.GameStateMgr.get());
  ui::Button(root, "InGameRetryBtn", At(kTopRight, {-215, -60}, {150, 96}), "btn", "Retry",
             [flow] { if (flow) flow->OnRetryButtonPressed(); }, kButton);
  ui::Button(root, "SettingsBtn", At(kTopRight, {-75, -60}, {100, 100}), "settings", "",
             [inGame] { if (inGame) inGame->ShowSettingsScreen(); }, kButton);

  // Row 2: the moves left, their bar with the stars still in reach, the score.
  platform::Text& moves = ui::Label(root, "MovesText", At(kTopLeft, {90, -158}, {150, 76}), "18", 64);
  rgom.MovesText = moves;
  rgom.MovesTextAnimator = ui::AddPop(moves.gameObject());
  ui::Label(root, "MovesCaption", At(kTopLeft, {90, -216}, {160, 40}), "moves", 30, kMuted);
  auto& bar = *rgom.MovesProgressBarMgr;
  // The stars stand on the bar where the fill passes the moves that keep them
  // (placed at each level start, as the budget sets those places).
  GameObject& barGroup = ui::Rect(root, "MovesBar", At(kTop, {35, -170}, {640, 60}));
  ui::Picture(barGroup, "MovesBarBack", At({0, 0.5f}, {300, 0}, {600, 34}), "bar_back", Color{1, 1, 1, 0.25f});
  platform::Image& fill = ui::Picture(barGroup, "MovesBarFill", At({0, 0.5f}, {300, 0}, {600, 34}), "bar_fill", kAccent);
  fill.type = platform::Image::Type::Filled;
  fill.fillMethod = platform::Image::FillMethod::Horizontal;
  bar.ProgressFillerImg = fill;
  auto barStars = Stars(barGroup, "MovesStar", {0, 0.5f}, {480, 0}, 56, 60);
  bar.Star1Img = barStars[0];
  bar.Star2Img = barStars[1];
  bar.Star3Img = barStars[2];
  bar.StarYellow = "star_yellow";
  bar.StarGray = "star_gray";
  ui::Decoration(barGroup);
  platform::Text& score = ui::Label(root, "ScoreText", At(kTopRight, {-100, -170}, {180, 80}), "0", 64, kAccent);
  rgom.ScoreText = score;
  rgom.ScoreTextAnimator = ui::AddPop(score.gameObject());

  // How to play and the rule, on the first level until the first drop.
  platform::Image& hint = ui::Picture(root, "Hint", At(kCentre, {}, {860, 140}), "panel", kPanel);
  hint.raycastTarget = false;
  ui::Label(hint.gameObject(), "HintText", {{0, 0.5f}, {1, 1}, {0.5f, 0.5f}, {}, {-20, -8}}, "Drag to aim, let go to drop", 40);
  ui::Label(hint.gameObject(), "RuleText", {{0, 0}, {1, 0.5f}, {0.5f, 0.5f}, {}, {-20, -8}},
            "Touch two or more balls of the same colour", 36, kAccent);
  hint.gameObject().SetActive(false);
  rgom.InGameMgr->HintGO = hint.gameObject();

  BuildPlayFeedback(root, content, rgom);
  BuildGoalFlights(root, content, rgom, targets);
  BuildSettingsPanel(root, rgom);
}

// ------------------------------------------------------------ results

void BuildLevelFailed(GameObject& root, game::RefGOManager& rgom, game::GameStateManager& gsm) {
  ui::Picture(root, "Panel", At(kCentre, {0, 100}, {900, 900}), "panel", kPanel);
  ui::Label(root, "Title", At(kCentre, {0, 440}, {860, 140}), "Out of moves", 96, kAccent);
  ui::Label(root, "Hint", At(kCentre, {0, 300}, {820, 90}), "Try again with one more move", 48, kMuted);
  ui::Label(root, "GoalCaption", At(kCentre, {0, 170}, {820, 80}), "Still to burst:", 44, kMuted);
  // The display of what is left is silent, and it belongs to the game state manager, not to the
  // goal manager, so it is separate from the one in play.
  gsm.LevelFailedGoalUIMgr = GoalDisplay(root, "GoalLeft", At(kCentre, {0, 40}, {720, 130}), rgom, nullptr, false);
  Ref<game::GameStateManager> flow(gsm);
  ui::Button(root, "LFLevelsBtn", At(kCentre, {-205, -200}, {370, 170}), "btn", "Levels",
             [flow] { if (flow) flow->OnLevelsButtonPressed(); }, kButton);
  // This button calls the same handler as Retry on the results screen, not the one used by Retry
  // during play.
  game::AnimatedButton& retry = ui::Button(root, "LFRetryBtn", At(kCentre, {205, -200}, {370, 170}), "btn", "Retry",
                                           [flow] { if (flow) flow->OnLCRetryButtonPressed(); }, kGo);
  // Keyboard focus starts on Retry, not on Levels.
  root.AddComponent<platform::FocusScope>().firstFocus = retry.gameObject();
}

}  // namespace

platform::GameObject& BuildCameraAndCanvas(platform::Scene& s, game::RefGOManager& rgom) {
  {
    // Built and enabled ahead of the rest, so creation steps find the main camera.
    platform::Scene::BuildScope cameraFirst(s);
    GameObject& cam = s.CreateObject("MainCamera");
    cam.transform().SetPosition({0, 0, -20});
    auto& camera = cam.AddComponent<platform::Camera>();
    // From 20 units away, 60 degrees reach 20 x tan 30° = 11.5 units to either side of the centre
    // at z 0, along the axis the angle spans. The floor's underside at -10 lies within that.
    camera.fieldOfView = 60;
    // The lookup through Camera::main depends on this mark.
    camera.taggedMain = true;
  }
  GameObject& canvasGO = s.CreateObject("MainCanvas");
  auto& canvas = canvasGO.AddComponent<platform::Canvas>();
  canvas.renderMode = platform::RenderMode::ScreenSpaceCamera;
  canvas.worldCamera = platform::Camera::main(s.engine());
  // The canvas plane lies at z -20 + 5 = -15, in front of the balls at 0 and the confetti at -1,
  // so the screens cover the field.
  canvas.planeDistance = 5;
  canvas.referenceResolution = {1080, 1920};
  // The whole 1080 x 1920 column is in view in any window; each screen keeps to it.
  canvas.screenMatchMode = platform::ScreenMatchMode::Expand;
  rgom.MainCanvas = canvas;
  return canvasGO;
}

void BuildScreens(Content& content, GameObject& canvas, game::RefGOManager& rgom,
                  game::GameStateManager& gsm) {
  // A screen is the design column, centred and as tall as the window; its
  // backdrops and shades reach the window's edges.
  const ui::Box column{{0.5f, 0}, {0.5f, 1}, {0.5f, 0.5f}, {}, {1080, 0}};
  // Screens cross-fade as they change; the result screens also grow into place, as panels do.
  auto screen = [&](const char* name, bool shown, float fromScale = 1) -> GameObject& {
    GameObject& root = ui::Rect(canvas, name, column);
    root.AddComponent<platform::Reveal>().fromScale = fromScale;
    root.SetActive(shown);
    return root;
  };
  // The level select screen starts shown, under the loading screen that covers
  // it, so that its manager starts and finds its buttons; the first transition
  // leaves exactly one screen shown.
  GameObject& levelSelect = screen("LevelSelectUI", true);
  GameObject& inGame = screen("InGameUI", false);
  GameObject& levelComplete = screen("LevelCompleteUI", false, 0.92f);
  GameObject& levelFailed = screen("LevelFailedUI", false, 0.92f);
  GameObject& loading = screen("LoadingUI", true);
  loading.GetComponent<platform::Reveal>()->fromAlpha = 1;  // start-up shows the level select the moment it is ready
  gsm.LoadingUI = loading;
  gsm.LevelSelectUI = levelSelect;
  gsm.InGameUI = inGame;
  gsm.LevelCompleteUI = levelComplete;
  gsm.LevelFailedUI = levelFailed;
  BuildLoading(loading);
  BuildLevelSelect(levelSelect, rgom);
  BuildPlay(inGame, content, rgom);
  BuildLevelComplete(levelComplete, content, rgom);
  BuildLevelFailed(levelFailed, rgom, gsm);
}

}  // namespace scene
