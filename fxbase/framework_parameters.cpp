#include "fxbase/framework_parameters.h"

#include <string>

namespace fxbase {

void FrameworkParameters::bind(const ffglqs::Plugin& effect, MaskDefault maskDefault) {
  // Every row of the table, whatever the effect registered.
  for (const CommonParameter& p : commonParameters(true, false, maskDefault))
    bound_[static_cast<std::size_t>(p.id)] = effect.bindParameter(std::string(p.name), p.defaultValue);
}

}  // namespace fxbase
