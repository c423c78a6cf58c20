// The GL context a resource made its names in. A name means something only
// in the context that made it (and in contexts sharing objects with it,
// which GL cannot be asked about): a resource deletes its names only while
// that context is current. With no context current, or another one, it lets
// go of them without a GL call. A bounded leak is the lesser harm: deleting
// there would delete whatever the other context holds under the same names,
// and calling GL with no context current is undefined.
#pragma once

#include "platform/gl_context.h"

namespace ffglex {

class OwningContext {
 public:
  // Records the context current now, as the resource makes its names.
  void takeCurrent() { context_ = platform::currentGLContext(); }
  // True while the recorded context is current: its names may be deleted.
  bool isCurrent() const { return context_ != nullptr && context_ == platform::currentGLContext(); }
  platform::GLContextHandle handle() const { return context_; }
  void clear() { context_ = nullptr; }

 private:
  platform::GLContextHandle context_ = nullptr;
};

}  // namespace ffglex
