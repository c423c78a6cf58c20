// What the blob tracks' OSC output adds to an analysed frame: switched off
// (the switch check alone), the bundle of sixteen tracks packed into its
// buffer, and packed and sent to a receiver on the loopback address.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <vector>

#include "blob/track_bundle.h"
#include "blob/track_output.h"

namespace {

std::vector<BlobTrack> sixteenTracks() {
  std::vector<BlobTrack> tracks;
  for (int i = 0; i < BlobAnalysis::kMaxTracks; ++i) {
    BlobTrack track{};
    const float x = 0.05f * static_cast<float>(i);
    track.box = {x, 0.2f, x + 0.04f, 0.5f};
    track.targetBox = track.box;
    track.alpha = 0.9f;
    track.id = i + 1;
    track.steps = 100 + i;
    tracks.push_back(track);
  }
  return tracks;
}

// The next frame re-reads the switch from the environment.
void switchTo(const char* destination) {
  if (destination)
    setenv("VYX_OSC", destination, 1);
  else
    unsetenv("VYX_OSC");
  trackosc::oscSwitch().nextScan = 0.0;
}

void BM_TrackBundleOfSixteen(benchmark::State& state) {
  const std::vector<BlobTrack> tracks = sixteenTracks();
  const std::vector<BlobTrack> none;
  char buffer[trackosc::kMaxBundleBytes];
  trackosc::TrackFrameInfo info{1, 0, 0.0f};
  for (auto _ : state) {
    ++info.frame;
    benchmark::DoNotOptimize(trackosc::writeTrackBundle(buffer, sizeof buffer, info, tracks, none, none));
  }
}
BENCHMARK(BM_TrackBundleOfSixteen);

// Argument 0: switched off; 1: sending to a receiver on the loopback address.
void BM_TrackOutputFrame(benchmark::State& state) {
  const bool sending = state.range(0) != 0;
  trackosc::TrackReceiver receiver;
  if (sending && !receiver.open()) {
    state.SkipWithError("no loopback receiver");
    return;
  }
  switchTo(sending ? receiver.destination().c_str() : nullptr);
  trackosc::TrackOutput output(nullptr);
  const std::vector<BlobTrack> tracks = sixteenTracks();
  std::int32_t frame = 0;
  for (auto _ : state) {
    ++frame;
    output.frameAnalysed(frame, frame / 60.0, tracks);
    // Read now and then, as a listener would, so the socket buffer never
    // fills and every bundle is really delivered.
    if (sending && frame % 32 == 0) {
      state.PauseTiming();
      receiver.receive(0);
      state.ResumeTiming();
    }
  }
  state.counters["dropped"] = static_cast<double>(trackosc::oscSender().droppedCount());
  switchTo(nullptr);
  output.frameAnalysed(++frame, 0.0, tracks);
}
BENCHMARK(BM_TrackOutputFrame)->Arg(0)->Arg(1);

}  // namespace
