// Parameter objects: each is a host parameter (registered in the registry
// with its position as index) and a shader uniform of its own name. Pure
// data; the effect base uploads the values each frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/ffgl_records.h"

namespace ffglqs {

class Param {
 public:
  explicit Param(std::string name, float value = 0.0f);
  Param(std::string name, std::uint32_t type, float value);
  virtual ~Param();

  virtual void set(float value);
  virtual float get() const;

  const std::string& getName() const { return name_; }
  std::uint32_t getType() const { return type_; }

 protected:
  float value_;

 private:
  std::string name_;
  std::uint32_t type_;
};

// A parameter the effect's code reads (rather than a shader): bound once to
// the registered object, whose value is still read live each frame, with
// one fallback for a value that is not finite or a parameter that does not
// exist. Springs, velocities, motion and debris carry each frame's values
// into the next: a value that is not finite would stay in them for good.
class BoundParameter {
 public:
  BoundParameter() = default;
  BoundParameter(std::shared_ptr<Param> param, float fallback) : param_(std::move(param)), fallback_(fallback) {}

  bool exists() const { return param_ != nullptr; }
  float value() const;

 private:
  std::shared_ptr<Param> param_;
  float fallback_ = 0.0f;
};

class ParamRange : public Param {
 public:
  struct Range {
    float min;
    float max;
  };
  ParamRange(std::string name, float value, Range range);
  // Integer form (type 13).
  ParamRange(std::string name, int value, Range range);
  Range getRange() const { return range_; }

 private:
  Range range_;
};

class ParamOption : public Param {
 public:
  struct Option {
    std::string label;
    float value = 0.0f;
  };
  ParamOption(std::string name, std::vector<Option> options, int chosen = 0);

  // Chooses option trunc(value); outside the list falls back to option 0.
  // The stored value (and uniform) is the argument itself, i.e. the position.
  void set(float value) override;

  const std::vector<Option>& options() const { return options_; }
  const std::string& currentLabel() const { return currentLabel_; }
  float currentOptionValue() const { return currentOptionValue_; }

 private:
  std::vector<Option> options_;
  std::string currentLabel_;
  float currentOptionValue_ = 0.0f;
};

class ParamBool : public Param {
 public:
  explicit ParamBool(std::string name) : Param(std::move(name), ffgl::kTypeBoolean, 0.0f) {}
  ParamBool(std::string name, bool flag) : Param(std::move(name), ffgl::kTypeBoolean, flag ? 1.0f : 0.0f) {}
};

class ParamEvent : public Param {
 public:
  explicit ParamEvent(std::string name) : Param(std::move(name), ffgl::kTypeEvent, 0.0f) {}
};

// An event that is 1 for exactly one processed frame: the effect base resets
// it after every frame.
class ParamTrigger : public ParamEvent {
 public:
  using ParamEvent::ParamEvent;
};

class ParamText : public Param {
 public:
  explicit ParamText(std::string name, std::string text = "");
  const std::string& text() const { return text_; }
  void setText(std::string text) { text_ = std::move(text); }

 protected:
  ParamText(std::string name, std::uint32_t type, std::string text);

 private:
  std::string text_;
};

class ParamFile : public ParamText {
 public:
  ParamFile(std::string name, std::vector<std::string> extensions, std::string text = "");
  const std::vector<std::string>& extensions() const { return extensions_; }

 private:
  std::vector<std::string> extensions_;
};

// Spectrum data sent by the host as element values; no uniform.
class ParamFFT : public Param {
 public:
  explicit ParamFFT(std::string name, std::size_t binCount = 2048);
  std::vector<float> bins;
  std::uint32_t index = 0;  // position in the parameter list, set when added
};

using ParamList = std::vector<std::shared_ptr<Param>>;

// How a run of parameters reaches the shader: colour groups become one vector
// uniform named after their first member.
enum class UniformKind { RgbGroup, HsbaGroup, Bool, None, Float };

// Walks the list with the grouping rules, calling back with the kind and the
// index of the first parameter of each uniform.
void forEachUniform(const ParamList& params, const std::function<void(UniformKind, std::size_t)>& visit);

// "uniform <type> <name>;" lines for every parameter, in order.
std::string uniformDeclarations(const ParamList& params);

struct Rgb {
  float r, g, b;
};
Rgb hsvToRgb(float h, float s, float v);

}  // namespace ffglqs
