#include "blob/track_output.h"

#include <algorithm>

#include "blob/osc_sink.h"
#include "blob/tuio_sink.h"
#include "platform/user_environment.h"

namespace blob {

namespace {

// Instance numbers in use; index 0 stays unused so numbers start at 1. Static
// destruction never touches it: an instance the host never deleted may be
// destroyed while the module unloads, after function-local statics are gone.
// It goes with the module instead (below).
std::vector<bool>* inUse = nullptr;

std::vector<bool>& instanceNumbersInUse() {
  if (!inUse) inUse = new std::vector<bool>(1, true);
  return *inUse;
}

// Runs as the module unloads and, at process exit, after every static
// destructor and exit handler.
__attribute__((destructor)) void freeInstanceNumbers() {
  delete inUse;
  inUse = nullptr;
}

std::vector<std::unique_ptr<TrackSink>> pluginSinks(LogLine log) {
  std::vector<std::unique_ptr<TrackSink>> sinks;
  sinks.push_back(std::make_unique<OscSink>(log));
  sinks.push_back(std::make_unique<TuioSink>(log));
  return sinks;
}

}  // namespace

int claimInstanceNumber() {
  std::vector<bool>& numbers = instanceNumbersInUse();
  const auto free = std::find(numbers.begin(), numbers.end(), false);
  const int number = static_cast<int>(free - numbers.begin());
  if (free == numbers.end())
    numbers.push_back(true);
  else
    *free = true;
  return number;
}

void releaseInstanceNumber(int number) {
  if (number <= 0) return;
  std::vector<bool>& numbers = instanceNumbersInUse();
  if (number < static_cast<int>(numbers.size())) numbers[static_cast<std::size_t>(number)] = false;
}

TrackOutput::TrackOutput(LogLine log) : TrackOutput(pluginSinks(log)) {}

TrackOutput::TrackOutput(std::vector<std::unique_ptr<TrackSink>> sinks) : sinks_(std::move(sinks)) {}

TrackOutput::~TrackOutput() { releaseInstanceNumber(instance_); }

void TrackOutput::frameAnalysed(std::int32_t frame, double hostTime, const std::vector<BlobTrack>& tracks) {
  const double now = platform::steadySeconds();
  const TrackFrame* built = nullptr;
  for (const std::unique_ptr<TrackSink>& sink : sinks_) {
    if (!sink->active(now)) continue;
    if (!built) {
      if (instance_ == 0) instance_ = claimInstanceNumber();
      built = &frames_.next(instance_, frame, hostTime, tracks);
    }
    sink->send(*built);
  }
  // With every sink off no frame is built, so none can tell what entered:
  // the next frame built starts afresh.
  if (!built) frames_.restart();
}

}  // namespace blob
