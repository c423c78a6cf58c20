// The VyxPlinset module's description record and factory.
#include "effect/glym_plinset.h"
#include "host/plugin_description.h"

namespace {

std::uint32_t createPlinset(CFFGLPlugin** instance) {
  *instance = new GLYM_Plinset();
  return ffgl::kSuccess;
}

const bool registered = registerPlugin({"K3T8", "Vyx Plinset", "", "", 1, 0}, createPlinset);

}  // namespace
