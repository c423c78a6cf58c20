/*
 * Builds the table of FrameContext members that the frame audit checks stages against. Each row
 * gives a member the name the stage rows use, a test of whether two frames hold the same value in
 * it, and the GL textures it holds. The `same` and `texture` overloads are picked by the member's
 * type, so the VYX_VALUE and VYX_TEXTURE rows need no per-member code. The table is built once, on
 * the first call to frameMembers(), and every later call shares it.
 */
#include "fxbase/frame_audit.h"

#include <algorithm>
#include <iterator>

#include "fxbase/frame_context.h"
#include "fxbase/target_pool.h"

namespace fxbase {
namespace {

// The fallback for any member whose type has operator==, such as the floats, bools, enums and the
// time.
template <typename T>
bool same(const T& a, const T& b) {
  return a == b;
}
// Built-in arrays such as viewport[4] and preTexel[2] are compared element by element, because ==
// on two arrays would compare their addresses and not their contents.
template <typename T, std::size_t N>
bool same(const T (&a)[N], const T (&b)[N]) {
  return std::equal(std::begin(a), std::end(a), std::begin(b));
}
// Two texture names match when their GL names match.
bool same(TextureName a, TextureName b) { return a.value == b.value; }
// All three fields must match, so two sizes with the same width and height but a different
// rawHeight count as different.
bool same(const InternalSize& a, const InternalSize& b) {
  return a.width == b.width && a.height == b.height && a.rawHeight == b.rawHeight;
}
// A material choice matches only when both its debris flag and its row match.
bool same(const MaterialChoice& a, const MaterialChoice& b) { return a.debrisOn == b.debrisOn && a.row == b.row; }
// The four echo names are compared in order, each by its GL name.
bool same(const std::array<TextureName, 4>& a, const std::array<TextureName, 4>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), [](TextureName x, TextureName y) { return x.value == y.value; });
}

// Value rows hold no texture, so all four slots are 0.
std::array<GLuint, 4> noTexture(const FrameContext&) { return {}; }
// A single texture fills the first slot, and the other three are 0.
std::array<GLuint, 4> texture(TextureName name) { return {name.value, 0, 0, 0}; }
// A null target counts as no texture, so the slot is 0 rather than a dereference of the null
// pointer.
std::array<GLuint, 4> texture(const SharedTarget* target) { return {target ? target->target.texture() : 0, 0, 0, 0}; }

}  // namespace

// A member whose value is compared as it stands, and one that holds textures.
#define VYX_VALUE(label, ...)                                                                  \
  {                                                                                            \
    label, [](const FrameContext& a, const FrameContext& b) { return __VA_ARGS__; }, noTexture \
  }
// Works only for members that have both a `same` and a `texture` overload, that is a TextureName
// or a SharedTarget pointer; echoTex is an array of four names, so it has its own row.
#define VYX_TEXTURE(label, member)                                                                \
  {                                                                                               \
    label, [](const FrameContext& a, const FrameContext& b) { return same(a.member, b.member); }, \
        [](const FrameContext& f) { return texture(f.member); }                                   \
  }

// Built in the order the FrameContext declares its members. The "input" row compares the record
// pointers and reports the record's handle, or 0 when there is no record.
const std::vector<FrameMember>& frameMembers() {
  // clang-format off
  static const std::vector<FrameMember> members = {
      {"input", [](const FrameContext& a, const FrameContext& b) { return a.input == b.input; },
       [](const FrameContext& f) { return std::array<GLuint, 4>{f.input ? f.input->handle : 0, 0, 0, 0}; }},
      VYX_VALUE("viewport", same(a.viewport, b.viewport)),
      VYX_VALUE("scale", same(a.scale, b.scale)),
      VYX_VALUE("internal", same(a.internal, b.internal)),
      VYX_VALUE("inertiaPrefilter", same(a.inertiaPrefilter, b.inertiaPrefilter)),
      VYX_VALUE("maxUV", same(a.maxU, b.maxU) && same(a.maxV, b.maxV)),
      VYX_VALUE("fieldSize", same(a.fieldWidth, b.fieldWidth) && same(a.fieldHeight, b.fieldHeight)),
      VYX_VALUE("subject", same(a.subject, b.subject)),
      VYX_VALUE("maskCoverage", same(a.maskCoverage, b.maskCoverage)),
      VYX_VALUE("lumaKey", same(a.lumaKey, b.lumaKey)),
      VYX_VALUE("motionSens", same(a.motionSens, b.motionSens)),
      VYX_VALUE("motionOn", same(a.motionOn, b.motionOn)),
      VYX_VALUE("inertia", same(a.inertia, b.inertia)),
      VYX_VALUE("edgeSmooth", same(a.edgeSmooth, b.edgeSmooth)),
      VYX_VALUE("amin", same(a.amin, b.amin)),
      VYX_VALUE("motionDecay", same(a.motionDecay, b.motionDecay)),
      VYX_VALUE("hostTime", same(a.hostTime, b.hostTime)),
      VYX_VALUE("frameNumber", same(a.frameNumber, b.frameNumber)),
      VYX_VALUE("beatClock", same(a.beatClock, b.beatClock)),
      VYX_VALUE("mainBeatClock", same(a.mainBeatClock, b.mainBeatClock)),
      VYX_VALUE("material", same(a.material, b.material)),
      VYX_VALUE("debrisAmount", same(a.debrisAmount, b.debrisAmount)),
      VYX_VALUE("debrisOn", same(a.debrisOn, b.debrisOn)),
      VYX_VALUE("collide", same(a.collide, b.collide)),
      VYX_VALUE("ground", same(a.ground, b.ground)),
      VYX_VALUE("blitReady", same(a.blitReady, b.blitReady)),
      VYX_TEXTURE("debrisTarget", debrisTarget),
      VYX_TEXTURE("currentInput", currentInput),
      VYX_TEXTURE("revealField", revealField),
      VYX_VALUE("frameDt", same(a.frameDt, b.frameDt)),
      VYX_TEXTURE("maskField", maskField),
      VYX_TEXTURE("motionField", motionField),
      VYX_TEXTURE("physField", physField),
      VYX_TEXTURE("inertiaField", inertiaField),
      {"echoTex", [](const FrameContext& a, const FrameContext& b) { return same(a.echoTex, b.echoTex); },
       [](const FrameContext& f) {
         // The echo row fills all four slots, one for each past frame; an empty name gives 0.
         return std::array<GLuint, 4>{f.echoTex[0].value, f.echoTex[1].value, f.echoTex[2].value, f.echoTex[3].value};
       }},
      VYX_VALUE("echoAge", same(a.echoAge, b.echoAge)),
      VYX_VALUE("echoCount", same(a.echoCount, b.echoCount)),
      VYX_TEXTURE("preTex", preTex),
      VYX_VALUE("preTexel", same(a.preTexel, b.preTexel)),
      VYX_TEXTURE("stateTex", stateTex),
      VYX_VALUE("stateTexel", same(a.stateTexel, b.stateTexel)),
      VYX_VALUE("stateDt", same(a.stateDt, b.stateDt)),
      VYX_VALUE("destination", same(a.destination, b.destination)),
      VYX_TEXTURE("mainPicture", mainPicture),
  };
  // clang-format on
  return members;
}

#undef VYX_VALUE
#undef VYX_TEXTURE

}  // namespace fxbase
