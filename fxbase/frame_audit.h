// What the stages do with the frame, as a test sees it: an audit installed
// for the test is told where each step of the frame begins and ends (a
// stage's start, preparation or run, by its row's name) and of every texture
// a pass binds in between, so that the test can hold each row of the stage
// table (stage.h) to what its stage's code reads and writes. None is
// installed in production: each step and each bound texture then costs one
// test of a null pointer.
#pragma once

#include <GL/glew.h>

#include <array>
#include <string_view>
#include <vector>

#include "framework/gl/gl_names.h"

namespace fxbase {

struct FrameContext;

enum class FrameStep { Start, Prepare, Run };

class FrameAudit {
 public:
  virtual void stepBegins(std::string_view stage, FrameStep step, const FrameContext& frame) = 0;
  virtual void stepEnds(const FrameContext& frame) = 0;
  // A pass bound `texture` for its program (pass_bindings.h).
  virtual void textureBound(ffglex::TextureName texture) = 0;

 protected:
  ~FrameAudit() = default;
};

// The audit told of every frame in this process; null but in tests.
inline FrameAudit* installedFrameAudit = nullptr;

// One step of the frame for the installed audit: begins when made, ends
// when it goes.
class AuditedStep {
 public:
  AuditedStep(std::string_view stage, FrameStep step, const FrameContext& frame) : frame_(frame) {
    if (installedFrameAudit) installedFrameAudit->stepBegins(stage, step, frame);
  }
  ~AuditedStep() {
    if (installedFrameAudit) installedFrameAudit->stepEnds(frame_);
  }
  AuditedStep(const AuditedStep&) = delete;
  AuditedStep& operator=(const AuditedStep&) = delete;

 private:
  const FrameContext& frame_;
};

// A member of the FrameContext by the name the stage rows give it (maxUV for
// maxU and maxV, fieldSize for fieldWidth and fieldHeight): whether two
// frames hold the same value in it, and the GL textures it holds (0 for
// none; echoTex holds four).
struct FrameMember {
  std::string_view name;
  bool (*same)(const FrameContext& a, const FrameContext& b);
  std::array<GLuint, 4> (*textures)(const FrameContext& frame);
};

// Every member a stage may read or write, the frame's services (the quad,
// the host's GL state, the uniform upload) aside.
const std::vector<FrameMember>& frameMembers();

}  // namespace fxbase
