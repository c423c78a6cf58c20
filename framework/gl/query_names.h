// A fixed set of GL query object names, made together and deleted together.
// Move-only: a copy would delete the same names twice; moving onto a set
// swaps, so that names held before pass to the source and its release.
#pragma once

#include <GL/glew.h>

#include <array>
#include <cstddef>
#include <utility>

template <std::size_t N>
class QueryNames {
 public:
  QueryNames() = default;
  QueryNames(QueryNames&& other) noexcept : names_(std::exchange(other.names_, {})) {}
  QueryNames& operator=(QueryNames&& other) noexcept {
    std::swap(names_, other.names_);
    return *this;
  }
  QueryNames(const QueryNames&) = delete;
  QueryNames& operator=(const QueryNames&) = delete;

  bool made() const { return names_[0] != 0; }
  // Makes the names unless they exist; with the context they belong to current.
  void make() {
    if (!made()) glGenQueries(static_cast<GLsizei>(N), names_.data());
  }
  void release() {
    if (made()) glDeleteQueries(static_cast<GLsizei>(N), names_.data());
    names_.fill(0);
  }
  // Lets go of the names without a GL call, for when their context is gone
  // or not current.
  void forget() { names_.fill(0); }

  GLuint operator[](std::size_t index) const { return names_[index]; }

 private:
  std::array<GLuint, N> names_{};
};
