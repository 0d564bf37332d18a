/*
 * Switches a symbol's renderer and image on or off together; a missing settings manager counts as
 * the setting being off.
 */
#include "game/settings/ball_symbol_manager.h"

#include "game/settings/settings_manager.h"
#include "platform/core/render.h"
#include "platform/ui/ui.h"

namespace game {

void BallSymbolManager::ApplySymbols() {
  const bool on = SettingsMgr && SettingsMgr->Symbols;
  if (SymbolRenderer) SymbolRenderer->SetEnabled(on);
  if (SymbolImg) SymbolImg->SetEnabled(on);
}

}  // namespace game
