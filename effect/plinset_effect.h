// Temporary stand-in for the box-fill effect while the framework beneath it
// is built: passes the input through the effect base.
#pragma once

#include "framework/plugin.h"

class PlinsetEffect : public ffglqs::Effect {
 public:
  PlinsetEffect();
};
