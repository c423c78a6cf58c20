// A fixed set of GL query object names, made together and deleted together.
// Move-only: a copy would delete the same names twice; moving onto a set
// swaps, so that names held before pass to the source and its release.
// release() deletes the names only in the context that made them.
#pragma once

#include <GL/glew.h>

#include <array>
#include <cstddef>
#include <utility>

#include "framework/gl/owning_context.h"

namespace ffglex {

template <std::size_t N>
class QueryNames {
 public:
  QueryNames() = default;
  QueryNames(QueryNames&& other) noexcept
      : names_(std::exchange(other.names_, {})), context_(std::exchange(other.context_, {})) {}
  QueryNames& operator=(QueryNames&& other) noexcept {
    std::swap(names_, other.names_);
    std::swap(context_, other.context_);
    return *this;
  }
  QueryNames(const QueryNames&) = delete;
  QueryNames& operator=(const QueryNames&) = delete;

  bool made() const { return names_[0] != 0; }
  // Makes the names unless they exist; with the context they belong to current.
  void make() {
    if (made()) return;
    context_.takeCurrent();
    glGenQueries(static_cast<GLsizei>(N), names_.data());
  }
  void release() {
    if (made() && context_.isCurrent()) glDeleteQueries(static_cast<GLsizei>(N), names_.data());
    forget();
  }
  // Lets go of the names without a GL call.
  void forget() {
    names_.fill(0);
    context_.clear();
  }

  GLuint operator[](std::size_t index) const { return names_[index]; }

 private:
  std::array<GLuint, N> names_{};
  OwningContext context_;
};

}  // namespace ffglex
