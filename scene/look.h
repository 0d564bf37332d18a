#pragma once
// The look and sound of the game, made by code at start-up: the sprites the
// screens name, and the sound of each clip the scene names.
#include <string>
#include <vector>

#include "game/flow/types.h"
#include "platform/device/audio.h"
#include "platform/ui/picture.h"

namespace scene {

/// Every named sprite: stars, tick, glow, lock, button faces, panel, focus ring, fill, arrows,
/// close, settings and toggle icons, bars, dot, ball, colour symbols, flags, confetti.
platform::Pictures PaintSprites();
/// The same sprites, each with its painter, the level select's first.
platform::SpritePainters SpritePainters();

/// The game's icon, `size` pixels square: a pile of coloured balls on a rounded tile.
platform::Picture PaintAppIcon(int size);

/// The sprite of the white shape that marks a ball colour (a plus on blue, a
/// triangle on green, a square on orange, a diamond on purple).
std::string SymbolSpriteOf(game::BallType type);

/// The sound of a clip by its name: a cue ("BallBreak_3" is the third
/// variant of the break cue), or the music loop for a clip whose name holds
/// "music". Mono samples in -1..1 at `sampleRate`, `clip.length` seconds
/// long when that is set (the music keeps its own length: 16 bars, 32 s).
std::vector<float> ComposeClip(const platform::AudioClip& clip, int sampleRate);

}  // namespace scene
