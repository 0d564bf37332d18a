// Drawing one play frame at 1080 x 1920 offscreen through the SDL renderer:
// the pile, the aim dots and the play screen's UI.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/bot.h"
#include "app/game.h"
#include "platform/sdl/sdl_session.h"
#include "scene/look.h"

static void BM_RenderPlayFrame(benchmark::State& state) {
  platform::SessionOptions so;
  so.offscreen = true;
  so.width = 1080;
  so.height = 1920;
  so.sprites = platform::SpriteBook(scene::PaintSprites());
  std::string error;
  std::unique_ptr<platform::SdlSession> session = platform::SdlSession::Open(std::move(so), error);
  if (!session) {
    state.SkipWithError(error.c_str());
    return;
  }
  app::GameOptions options;
  options.persistent = false;
  options.attach = [&](platform::Engine& e) { session->Attach(e); };
  options.detach = [&](platform::Engine& e) { session->Detach(e); };
  app::Game game(options);
  session->renderer()->SetDrawing(false);
  app::Bot bot(game);
  if (!bot.Boot(error) || !bot.StartPlay(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  game.RunFrames(120);  // the pile has fallen in
  for (auto _ : state) {
    session->renderer()->Invalidate();
    benchmark::DoNotOptimize(session->renderer()->Draw());
  }
}
BENCHMARK(BM_RenderPlayFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0);
