/*
 * Gives the effect base the passthrough fragment source as its shader code.
 */
#include "effect/plinset_effect.h"

#include "effect_glsl.h"

PlinsetEffect::PlinsetEffect() { fragmentCode = effect_glsl::kPassthrough; }
