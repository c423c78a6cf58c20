// Blob read-backs with the GPU running frames behind: the box-fill effect in
// process, its read-backs' answers held back N polls by the tracker's seam
// (the fences and the driver stay real), on the built-in scene with "Scope"
// at "Person", every frame finished as a presenting host finishes it. Counts
// how many read-backs each frame analysed: with one read-back in flight at a
// time, a GPU N frames behind gave a fresh detection only every N + 1
// frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace framebench {

struct ReadbackLatency {
  int framesBehind = 0;
  int frames = 0;              // frames played
  int framesWithReadback = 0;  // frames after the first that analysed a read-back
  double perFrameAfterFill = 0;  // read-backs analysed per frame once the ring is full
};

// One entry per N in 0..maxBehind; empty with `error` set when the context or
// the effect cannot be made.
std::vector<ReadbackLatency> measureReadbackLatency(std::uint32_t width, std::uint32_t height, int frames,
                                                    int maxBehind, std::string& error);

}  // namespace framebench
