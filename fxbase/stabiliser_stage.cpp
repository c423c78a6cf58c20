#include "fxbase/stabiliser_stage.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "framework/gl/scoped_bindings.h"
#include "framework/gl/texture_check.h"
#include "fxbase/pass_bindings.h"
#include "fxbase/pass_helpers.h"
#include "fxbase_glsl.h"

namespace fxbase {
namespace {

// Texels of a target `size` texels wide, covering an allocation of which
// `visible` of `allocated` texels hold the picture, that a linear read inside
// the picture can touch: the picture's part rounded up, plus one.
GLsizei coveredTexels(std::uint32_t visible, std::uint32_t allocated, int size) {
  if (allocated == 0) return size;
  const std::uint64_t part = (std::uint64_t{visible} * static_cast<std::uint64_t>(size) + allocated - 1) / allocated;
  return static_cast<GLsizei>(std::min<std::uint64_t>(part + 1, static_cast<std::uint64_t>(size)));
}

}  // namespace

bool StabiliserStage::setUpGL() { return compileAuxiliary(stabiliserProgram_, fxbase_glsl::kStabiliserFs); }

bool StabiliserStage::revealProgramsMade() const {
  return revealChangeProgram_.programName() != 0 && revealProgram_.programName() != 0;
}

bool StabiliserStage::compileRevealProgram(bool change) {
  ffglex::ShaderProgram& program = change ? revealChangeProgram_ : revealProgram_;
  return program.programName() != 0 ||
         compileAuxiliary(program, change ? fxbase_glsl::kRevealChangeFs : fxbase_glsl::kRevealFs);
}

bool StabiliserStage::revealReady() {
  return revealCompile_.ensure(revealProgramsMade(),
                               [this] { return compileRevealProgram(true) && compileRevealProgram(false); });
}

void StabiliserStage::run(FrameContext& frame) {
  frame.currentInput = TextureName{frame.input->handle};
  runPasses(frame);
  if (motionReveal_ && revealPair_.current().isValid())
    frame.revealField = TextureName{revealPair_.current().texture()};
}

void StabiliserStage::runPasses(FrameContext& frame) {
  const bool revealWanted = motionReveal_ && frame.motionOn;
  const bool scopeOn = frame.subject == Subject::Person;

  // Switching on restarts the passes cold: their pairs hold an old picture.
  if (scopeOn && frame.edgeSmooth > kSliderOff) {
    if (!stabiliserActive_) {
      stabiliserWarm_.restart();
      revealWarm_.restart();
    }
    stabiliserActive_ = true;
  } else if (revealWanted) {
    if (!stabiliserActive_) {
      stabiliserWarm_.restart();
      revealWarm_.restart();
    }
  } else {
    stabiliserActive_ = false;
    revealActive_ = false;
    return;
  }
  if (revealWanted) {
    if (!revealActive_) revealWarm_.restart();
    stabiliserActive_ = true;
    revealActive_ = true;
  } else {
    revealActive_ = false;
  }

  const ffgl::TextureRecord& input = *frame.input;
  const PassSize size = pairSize(frame);
  const int width = size.width;
  const int height = size.height;
  const auto w = static_cast<std::uint32_t>(width);
  const auto h = static_cast<std::uint32_t>(height);

  if (width != widthMade_ || height != heightMade_ || !stabilisedPair_.exists()) {
    // A record may claim a larger allocation than its texture has (or than
    // the driver allows): a pair sized by the claim could take gigabytes for
    // a small picture. The pair is never made larger than the texture
    // really is; such an input is not stabilised.
    const ffglex::TextureSize real = ffglex::live2DTextureSize(input.handle);
    // The previous member is read from the first frame on (colour under
    // transparent parts): it starts cleared, not with whatever the driver
    // left in new memory.
    const bool made = width <= real.width && height <= real.height && stabilisedPair_.remake(w, h, GL_RGBA8);
    if (made) clearPair(stabilisedPair_);
    revealPair_.release();
    revealChange_.release();
    widthMade_ = width;
    heightMade_ = height;
    stabiliserWarm_.restart();
    revealWarm_.restart();
    if (!made) return;
  }

  bool revealRuns = revealWanted && revealReady();
  if (revealRuns && !revealPair_.exists()) {
    // The reveal's trail reads its previous member from the first frame on.
    revealChange_.release();
    if (revealPair_.remake(w, h, GL_RGBA8) && revealChange_.create(w, h, GL_R8)) {
      clearPair(revealPair_);
      revealWarm_.restart();
    } else {
      revealPair_.release();
      revealChange_.release();
      revealRuns = false;
    }
  }

  drawStabiliser(frame, revealRuns);
  stabilisedPair_.flip();
  stabiliserWarm_.step();
  frame.currentInput = TextureName{stabilisedPair_.current().texture()};

  if (!revealRuns) return;
  // Each texel is compared with the previous stabilised frame once; the
  // reveal then counts the changed texels around each.
  drawRevealChange(frame);
  drawReveal(frame, size);
  revealPair_.flip();
  revealWarm_.step();
}

void StabiliserStage::drawRevealChange(const FrameContext& frame) {
  PassScope pass(revealChange_, revealChangeProgram_);
  BoundTextures textures;
  textures.bind(revealChangeProgram_, "curTex", TextureUnit{0}, TextureName{stabilisedPair_.current().texture()});
  textures.bind(revealChangeProgram_, "prevTex", TextureUnit{1}, TextureName{stabilisedPair_.next().texture()});
  revealChangeProgram_.setFloat("thr", 0.14f - 0.11f * frame.motionSens);
  frame.quad.draw();
}

void StabiliserStage::drawReveal(const FrameContext& frame, const PassSize& size) {
  PassScope pass(revealPair_.next(), revealProgram_);
  BoundTextures textures;
  textures.bind(revealProgram_, "changeTex", TextureUnit{0}, TextureName{revealChange_.texture()});
  textures.bind(revealProgram_, "histTex", TextureUnit{1}, TextureName{revealPair_.current().texture()});
  revealProgram_.setVec2("texel", 1.0f / static_cast<float>(size.width), 1.0f / static_cast<float>(size.height));
  revealProgram_.setFloat("decay", frame.motionDecay);
  // The reveal compares two stabilised frames, so it waits for both.
  revealProgram_.setFloat("warm", !revealWarm_.cold() && !stabiliserWarm_.cold() ? 1.0f : 0.0f);
  frame.quad.draw();
}

void StabiliserStage::drawStabiliser(const FrameContext& frame, bool wholePair) {
  const ffgl::TextureRecord& input = *frame.input;
  const PassSize size = pairSize(frame);
  PassScope pass(stabilisedPair_.next(), stabiliserProgram_);
  // The stabiliser reads no neighbours, and later passes read the
  // stabilised input only inside the visible picture, where linear
  // filtering reaches one texel past its edge: the padding of the
  // allocation need not be drawn. The reveal compares neighbours across the
  // whole allocation, so with it the whole pair is drawn; so is the warm-up's
  // draw over no pixel, which a scissor box of its own would undo.
  std::optional<ffglex::ScopedScissor> visiblePart;
  if (!wholePair)
    visiblePart.emplace(0, 0, coveredTexels(input.width, input.hardwareWidth, size.width),
                        coveredTexels(input.height, input.hardwareHeight, size.height));
  BoundTextures textures;
  textures.bind(stabiliserProgram_, "inputTexture", TextureUnit{0}, TextureName{input.handle});
  textures.bind(stabiliserProgram_, "prevTex", TextureUnit{1}, TextureName{stabilisedPair_.current().texture()});
  stabiliserProgram_.setFloat("amin", frame.amin);
  stabiliserProgram_.setFloat("warm", stabiliserWarm_.warm());
  frame.quad.draw();
}

PassSize StabiliserStage::pairSize(const FrameContext& frame) {
  // The pair covers the whole input allocation, so maxUV stays valid for it;
  // at a reduced render scale it need not be larger than the internal size.
  PassSize size{std::max(1, static_cast<int>(frame.input->hardwareWidth)),
                std::max(1, static_cast<int>(frame.input->hardwareHeight))};
  if (frame.scale < kFullScaleThreshold) {
    size.width = std::min(size.width, frame.internal.width);
    size.height = std::min(size.height, frame.internal.height);
  }
  return size;
}

bool StabiliserStage::warmUp(FrameContext& frame) {
  if (!stabiliserDrawn_) {
    stabiliserDrawn_ = true;
    if (warmStabiliser(frame)) return true;
  }
  return warmReveal(frame);
}

bool StabiliserStage::warmStabiliser(FrameContext& frame) {
  const PassSize size = pairSize(frame);
  // Never larger than the input texture really is, as in runPasses.
  const ffglex::TextureSize real = ffglex::live2DTextureSize(frame.input->handle);
  if (stabilisedPair_.exists() || size.width > real.width || size.height > real.height ||
      !stabilisedPair_.remake(static_cast<std::uint32_t>(size.width), static_cast<std::uint32_t>(size.height),
                              GL_RGBA8))
    return false;
  {
    const NoPixelScope noPixel;
    drawStabiliser(frame, true);
  }
  // Made for this draw only: the frame that switches the stabiliser on makes
  // and clears its pair as before.
  stabilisedPair_.release();
  widthMade_ = heightMade_ = 0;
  return true;
}

bool StabiliserStage::warmReveal(FrameContext& frame) {
  if (!motionReveal_ || revealCompile_.failed() || revealProgramsMade()) return false;
  const bool change = revealChangeProgram_.programName() == 0;
  if (!revealCompile_.ensure(false, [this, change] { return compileRevealProgram(change); })) return true;
  // Drawn over no pixel into targets of the reveal's size and formats, made
  // for this draw only (the stabiliser's pair too, unless it runs): the
  // frame that switches the reveal on makes and clears its own as before.
  const PassSize size = pairSize(frame);
  const auto w = static_cast<std::uint32_t>(size.width);
  const auto h = static_cast<std::uint32_t>(size.height);
  const ffglex::TextureSize real = ffglex::live2DTextureSize(frame.input->handle);
  const bool borrowedPair = stabilisedPair_.exists();
  if (borrowedPair || (size.width <= real.width && size.height <= real.height &&
                       stabilisedPair_.remake(w, h, GL_RGBA8))) {
    if (revealPair_.remake(w, h, GL_RGBA8) && revealChange_.create(w, h, GL_R8)) {
      const NoPixelScope noPixel;
      if (change)
        drawRevealChange(frame);
      else
        drawReveal(frame, size);
    }
    revealPair_.release();
    revealChange_.release();
  }
  if (!borrowedPair) {
    stabilisedPair_.release();
    widthMade_ = heightMade_ = 0;
  }
  return true;
}

void StabiliserStage::release() {
  stabiliserProgram_.release();
  revealChangeProgram_.release();
  revealProgram_.release();
  revealCompile_.reset();
  stabilisedPair_.release();
  revealPair_.release();
  revealChange_.release();
  widthMade_ = heightMade_ = 0;
  stabiliserActive_ = false;
  revealActive_ = false;
  stabiliserDrawn_ = false;
}

}  // namespace fxbase
