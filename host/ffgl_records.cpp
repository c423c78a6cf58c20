#include "host/ffgl_records.h"

#include <cstring>

namespace ffgl {

// Bit copy into the low half; the high half stays zero.
Mixed fromFloat(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

float toFloat(Mixed m) {
  // The cast drops the high half.
  const auto bits = static_cast<std::uint32_t>(m);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace ffgl
