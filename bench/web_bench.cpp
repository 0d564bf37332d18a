// The connectivity check against servers that misbehave (on loopback): the
// longest any one frame spends advancing the request, and the frames it took.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/core/engine.h"
#include "platform/local/curl_web_requests.h"
#include "platform/store/settings_store.h"
#include "tests/loopback_http_server.h"

namespace {

using Kind = testing_http::Reply::Kind;

/// One server of each kind: 0 a 1 MB body claimed as gzip, 1 an endless body,
/// 2 endless headers, 3 a status line dripped a byte at a time, 4 no answer.
testing_http::Reply ReplyOf(int kind) {
  switch (kind) {
    case 0: return {200, false, Kind::Page, 1 << 20};
    case 1: return {200, false, Kind::EndlessBody};
    case 2: return {200, false, Kind::EndlessHeader};
    case 3: return {200, false, Kind::Drip};
    default: return {};
  }
}

}  // namespace

static void BM_WebCheckFrame(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  testing_http::LoopbackHttpServer server(ReplyOf(kind));
  if (kind == 4) server.Hold();
  platform::MemorySettingsStore store;
  platform::Engine engine(store);
  platform::CurlWebRequests web;
  web.limits().totalTimeoutMs = 1000;  // the drip and the silence end sooner than in the game
  engine.AddSystem(web);
  double worstUs = 0;
  long frames = 0;
  for (auto _ : state) {
    const auto response = web.Get(server.url());
    while (!response->isDone()) {
      const auto start = std::chrono::steady_clock::now();
      web.FrameBegin();
      worstUs = std::max(worstUs, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
      ++frames;
      std::this_thread::sleep_for(std::chrono::microseconds(500));  // the rest of a frame
    }
  }
  state.counters["worst_frame_us"] = worstUs;
  state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
}
// Get loads libcurl at the first request, outside the frames timed here.
BENCHMARK(BM_WebCheckFrame)->DenseRange(0, 4)->Iterations(3)->Unit(benchmark::kMillisecond);
