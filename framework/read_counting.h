// Counting a shader's texture reads, for the cost figures of the benchmark.
// A build with VYX_COUNT_TEXTURE_READS passes every fragment text through
// withTextureReadCounter before compiling it: each texture, textureLod and
// texelFetch call then also increments the atomic counter at binding 0,
// offset 0. Reads in branches a pixel does not take are not counted, so the
// sum is the logical work of the frame, what a GPU executes; a CPU
// rasterizer runs masked-off lanes as well and costs more than the count.
// The shipped plugin is built without it.
#pragma once

#include <string>
#include <string_view>

namespace ffglqs {

// The text with the counting definitions right after its "#version" line;
// a text without one is returned as it is.
std::string withTextureReadCounter(std::string_view fragmentText);

}  // namespace ffglqs
