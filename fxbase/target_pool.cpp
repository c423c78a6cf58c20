#include "fxbase/target_pool.h"

#include <algorithm>
#include <vector>

namespace fxbase {
namespace {

// Entries in creation order; made on first use. Static destruction never
// touches it, so instances torn down during process exit still find it; it
// goes with the module instead (below).
std::vector<SharedTarget*>* entries = nullptr;

std::vector<SharedTarget*>& pool() {
  if (!entries) entries = new std::vector<SharedTarget*>();
  return *entries;
}

// Runs as the module unloads and, at process exit, after every static
// destructor and exit handler. Entries still here belong to instances the
// host never tore down: their GL names went, or go, with their contexts.
__attribute__((destructor)) void freePool() {
  if (!entries) return;
  for (SharedTarget* entry : *entries) {
    entry->target.forget();
    delete entry;
  }
  delete entries;
  entries = nullptr;
}

bool usable(const SharedTarget& entry, platform::GLContextHandle context, int width, int height) {
  return entry.context == context && entry.width == width && entry.height == height && entry.format == GL_RGBA8 &&
         entry.target.isValid();
}

}  // namespace

bool acquireSharedTarget(SharedTarget*& slot, int width, int height) {
  const platform::GLContextHandle context = platform::currentGLContext();
  if (slot && usable(*slot, context, width, height)) return true;
  releaseSharedTarget(slot);

  for (SharedTarget* entry : pool()) {
    if (usable(*entry, context, width, height)) {
      ++entry->references;
      slot = entry;
      return true;
    }
  }

  auto* entry = new SharedTarget;
  entry->context = context;
  entry->width = width;
  entry->height = height;
  entry->format = GL_RGBA8;
  entry->references = 1;
  if (width <= 0 || height <= 0 ||
      !entry->target.create(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), GL_RGBA8)) {
    entry->target.release();
    delete entry;
    return false;
  }
  pool().push_back(entry);
  slot = entry;
  return true;
}

namespace {

// Drops the slot's reference; answers the entry, out of the pool, when that
// was the last one.
SharedTarget* dropReference(SharedTarget*& slot) {
  SharedTarget* entry = slot;
  slot = nullptr;
  if (!entry || --entry->references > 0) return nullptr;
  auto& entries = pool();
  const auto found = std::find(entries.begin(), entries.end(), entry);
  if (found != entries.end()) entries.erase(found);
  return entry;
}

}  // namespace

void releaseSharedTarget(SharedTarget*& slot) {
  if (SharedTarget* entry = dropReference(slot)) {
    entry->target.release();
    delete entry;
  }
}

void forgetSharedTarget(SharedTarget*& slot) {
  if (SharedTarget* entry = dropReference(slot)) {
    entry->target.forget();
    delete entry;
  }
}

std::size_t sharedTargetCount() { return pool().size(); }

}  // namespace fxbase
