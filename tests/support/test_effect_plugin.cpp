// A plugin whose effect registers one parameter of every kind and writes
// their uniforms into the output, so tests can check the registry and the
// per-frame upload through plugMain as a host would.
#include <memory>
#include <stdexcept>

#include "framework/plugin.h"
#include "host/plugin_description.h"
#include "platform/user_environment.h"
#include "test_effect_glsl.h"

namespace {

using namespace ffglqs;

class TestEffect : public Effect {
 public:
  TestEffect() {
    addParameter(std::make_shared<Param>("Level", 0.25f));
    addRangeParameter(std::make_shared<ParamRange>("Gain", 1.5f, ParamRange::Range{0.0f, 2.0f}));
    addRangeParameter(std::make_shared<ParamRange>("Count", 3, ParamRange::Range{0.0f, 10.0f}));
    addOptionParameter(std::make_shared<ParamOption>(
        "Mode", std::vector<ParamOption::Option>{{"A", 0.0f}, {"B", 0.0f}, {"C", 0.0f}}, 1));
    addParameter(std::make_shared<ParamBool>("Enabled", true));
    addParameter(std::make_shared<ParamEvent>("Pulse"));
    addParameter(std::make_shared<ParamTrigger>("Kick"));
    addParameter(std::make_shared<ParamText>("Caption", "hello"));
    addParameter(std::make_shared<ParamFile>("Image", std::vector<std::string>{"png", "jpg"}, "a.png"));
    addFFTParameter(std::make_shared<ParamFFT>("Spectrum", 4));
    registerRGBColour("Tint");
    registerHSBAColour("Glow");
    fragmentCode = test_effect_glsl::kTestEffect;
  }

  // With VYX_TEST_EFFECT_THROW_IN_SET_UP set, GL set-up throws after the
  // effect base has made its program and quad: a failing set-up as a host
  // would see it.
  std::uint32_t onInitGL() override {
    if (platform::environmentValue("VYX_TEST_EFFECT_THROW_IN_SET_UP")) throw std::runtime_error("set-up failed");
    return Effect::onInitGL();
  }
};

std::uint32_t createTestEffect(CFFGLPlugin** instance) {
  *instance = new TestEffect();
  return ffgl::kSuccess;
}

const bool registered = registerPlugin({"VXTE", "Vyx Test Effect", "test", "tests", 1, 2}, createTestEffect);

}  // namespace
