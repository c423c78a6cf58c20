// What the blob tracks' output adds to an analysed frame: switched off (the
// switch checks alone), the OSC and TUIO bundles of sixteen tracks packed
// into their buffers, and packed and sent to receivers on the loopback
// address.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <vector>

#include "blob/track_bundle.h"
#include "blob/track_output.h"
#include "blob/tuio_bundle.h"
#include "blob/osc_sink.h"
#include "blob/tuio_sink.h"
#include "blob/udp_track_sink.h"

namespace {

std::vector<blob::BlobTrack> sixteenTracks() {
  std::vector<blob::BlobTrack> tracks;
  for (int i = 0; i < blob::BlobAnalysis::kMaxTracks; ++i) {
    blob::BlobTrack track{};
    const float x = 0.05f * static_cast<float>(i);
    track.box = {x, 0.2f, x + 0.04f, 0.5f};
    track.targetBox = track.box;
    track.alpha = 0.9f;
    track.area = 0.01f;
    track.id = i + 1;
    track.steps = 100 + i;
    tracks.push_back(track);
  }
  return tracks;
}

// The next frame re-reads the channel's switch from the environment.
void switchTo(blob::TrackChannel& channel, const char* destination) {
  if (destination)
    setenv(channel.rules.variable, destination, 1);
  else
    unsetenv(channel.rules.variable);
  channel.state.nextScan = 0.0;
}

void BM_TrackBundleOfSixteen(benchmark::State& state) {
  const std::vector<blob::BlobTrack> tracks = sixteenTracks();
  const std::vector<blob::BlobTrack> none;
  std::size_t bytes = 0;
  const blob::DatagramOut count = [&bytes](const char*, std::size_t size) { bytes += size; };
  blob::TrackFrameInfo info{1, 0, 0.0f};
  for (auto _ : state) {
    ++info.frame;
    benchmark::DoNotOptimize(blob::writeTrackFrame(info, tracks, none, none, count));
  }
  benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_TrackBundleOfSixteen);

void BM_TuioBundleOfSixteen(benchmark::State& state) {
  std::vector<blob::TuioBlob> blobs(blob::BlobAnalysis::kMaxTracks);
  for (std::size_t i = 0; i < blobs.size(); ++i) blobs[i].session = static_cast<std::int32_t>(i + 1);
  std::size_t bytes = 0;
  const blob::DatagramOut count = [&bytes](const char*, std::size_t size) { bytes += size; };
  std::int32_t frameId = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(blob::writeTuioFrame("VyxPlinset-4194304-1@127.0.0.1", ++frameId, blobs, count));
  benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_TuioBundleOfSixteen);

// Argument 0: switched off; 1: OSC sending to a receiver on the loopback
// address; 2: OSC and TUIO each sending to one.
void BM_TrackOutputFrame(benchmark::State& state) {
  const int sending = static_cast<int>(state.range(0));
  blob::TrackReceiver oscReceiver, tuioReceiver;
  if (sending > 0 && (!oscReceiver.open() || !tuioReceiver.open())) {
    state.SkipWithError("no loopback receiver");
    return;
  }
  switchTo(blob::oscChannel(), sending >= 1 ? oscReceiver.destination().c_str() : nullptr);
  switchTo(blob::tuioChannel(), sending >= 2 ? tuioReceiver.destination().c_str() : nullptr);
  blob::TrackOutput output(nullptr);
  const std::vector<blob::BlobTrack> tracks = sixteenTracks();
  std::int32_t frame = 0;
  for (auto _ : state) {
    ++frame;
    output.frameAnalysed(frame, frame / 60.0, tracks);
    // Read now and then, as a listener would, so the socket buffers never
    // fill and every bundle is really delivered.
    if (sending > 0 && frame % 32 == 0) {
      state.PauseTiming();
      oscReceiver.receive(0);
      tuioReceiver.receive(0);
      state.ResumeTiming();
    }
  }
  state.counters["dropped"] =
      static_cast<double>(blob::oscChannel().sender.droppedCount() + blob::tuioChannel().sender.droppedCount());
  switchTo(blob::oscChannel(), nullptr);
  switchTo(blob::tuioChannel(), nullptr);
  output.frameAnalysed(++frame, 0.0, tracks);
}
BENCHMARK(BM_TrackOutputFrame)->Arg(0)->Arg(1)->Arg(2);

}  // namespace
