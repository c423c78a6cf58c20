/*
 * Implements the parameter objects and the rules that map a parameter list onto shader uniforms.
 * forEachUniform groups consecutive red/green/blue or hue/saturation/brightness/alpha parameters
 * into one vector uniform named after the first. uniformDeclarations and the effect base both walk
 * the list through it, so declarations and uploads follow the same grouping.
 */
#include "framework/params.h"

#include <cmath>

namespace ffglqs {

float BoundParameter::value() const {
  if (!param_) return fallback_;
  const float current = param_->get();
  return std::isfinite(current) ? current : fallback_;
}

Param::Param(std::string name, float value) : Param(std::move(name), ffgl::kTypeStandard, value) {}
Param::Param(std::string name, std::uint32_t type, float value) : value_(value), name_(std::move(name)), type_(type) {}
Param::~Param() = default;
void Param::set(float value) { value_ = value; }
float Param::get() const { return value_; }

ParamRange::ParamRange(std::string name, float value, Range range)
    : Param(std::move(name), ffgl::kTypeStandard, value), range_(range) {}
ParamRange::ParamRange(std::string name, int value, Range range)
    : Param(std::move(name), ffgl::kTypeInteger, static_cast<float>(value)), range_(range) {}

ParamOption::ParamOption(std::string name, std::vector<Option> options, int chosen)
    : Param(std::move(name), ffgl::kTypeOption, 0.0f), options_(std::move(options)) {
  // options_ is already filled by the member initializers here, so the chosen position is checked
  // against the real list.
  ParamOption::set(static_cast<float>(chosen));
}

void ParamOption::set(float value) {
  // Truncation towards zero picks the option; NaN and huge values fall back
  // to option 0 like any other position outside the list.
  const float truncated = std::trunc(value);
  // With three options, set(2.7) truncates to 2, stores 2.7 and takes option 2; set(3.0) is
  // outside, stores 0 and takes option 0. NaN fails both comparisons and so counts as outside.
  const bool inList = truncated >= 0.0f && truncated < static_cast<float>(options_.size());
  const std::size_t position = inList ? static_cast<std::size_t>(truncated) : 0;
  value_ = inList ? value : 0.0f;
  // An empty list has no option 0 to fall back to.
  if (options_.empty()) {
    currentLabel_.clear();
    currentOptionValue_ = 0.0f;
    return;
  }
  currentLabel_ = options_[position].label;
  currentOptionValue_ = options_[position].value;
}

ParamText::ParamText(std::string name, std::string text)
    : ParamText(std::move(name), ffgl::kTypeText, std::move(text)) {}
ParamText::ParamText(std::string name, std::uint32_t type, std::string text)
    : Param(std::move(name), type, 0.0f), text_(std::move(text)) {}

ParamFile::ParamFile(std::string name, std::vector<std::string> extensions, std::string text)
    : ParamText(std::move(name), ffgl::kTypeFile, std::move(text)), extensions_(std::move(extensions)) {}

ParamFFT::ParamFFT(std::string name, std::size_t binCount)
    : Param(std::move(name), ffgl::kTypeBuffer, 0.0f), bins(binCount, 0.0f) {}

namespace {

bool typesFollow(const ParamList& params, std::size_t first, std::initializer_list<std::uint32_t> types) {
  // Bounds are checked first, so a group cut off by the end of the list is not matched.
  if (first + types.size() > params.size()) return false;
  std::size_t i = first;
  for (std::uint32_t type : types)
    if (params[i++]->getType() != type) return false;
  return true;
}

}  // namespace

void forEachUniform(const ParamList& params, const std::function<void(UniformKind, std::size_t)>& visit) {
  std::size_t i = 0;
  while (i < params.size()) {
    // Only the exact type order counts: Red, Green, Blue starting at i become one vec3 and the
    // walk jumps by 3, while a lone Red falls through to a float uniform.
    if (typesFollow(params, i, {ffgl::kTypeRed, ffgl::kTypeGreen, ffgl::kTypeBlue})) {
      visit(UniformKind::RgbGroup, i);
      i += 3;
    } else if (typesFollow(params, i,
                           {ffgl::kTypeHue, ffgl::kTypeSaturation, ffgl::kTypeBrightness, ffgl::kTypeAlpha})) {
      visit(UniformKind::HsbaGroup, i);
      i += 4;
    } else {
      const std::uint32_t type = params[i]->getType();
      // Buffer parameters get no uniform; boolean and event parameters become bool, and every
      // other type becomes float.
      const UniformKind kind = type == ffgl::kTypeBoolean || type == ffgl::kTypeEvent ? UniformKind::Bool
                               : type == ffgl::kTypeBuffer                            ? UniformKind::None
                                                                                      : UniformKind::Float;
      visit(kind, i);
      ++i;
    }
  }
}

std::string uniformDeclarations(const ParamList& params) {
  std::string text;
  forEachUniform(params, [&](UniformKind kind, std::size_t i) {
    const char* type = kind == UniformKind::RgbGroup    ? "vec3"
                       : kind == UniformKind::HsbaGroup ? "vec4"
                       : kind == UniformKind::Bool      ? "bool"
                       : kind == UniformKind::Float     ? "float"
                                                        : nullptr;
    if (type) text += std::string("uniform ") + type + " " + params[i]->getName() + ";\n";
  });
  return text;
}

Rgb hsvToRgb(float h, float s, float v) {
  // Zero saturation is grey at brightness v, whatever the hue.
  if (s == 0.0f) return {v, v, v};
  const float h6 = h * 6.0f;
  const float i = std::floor(h6);
  const float f = h6 - i;
  const float p = v * (1.0f - s);
  const float q = v * (1.0f - s * f);
  const float t = v * (1.0f - s * (1.0f - f));
  // Example h = 0.25, s = 1, v = 1: h6 = 1.5, sector 1, f = 0.5, p = 0, q = 0.5, giving {0.5, 1,
  // 0}. A hue of exactly 1 gives i = 6 and lands in sector 5 with f = 0.
  const int sector = i >= 0.0f && i < 5.0f ? static_cast<int>(i) : 5;  // NaN and out-of-range hues too
  switch (sector) {
    case 0:
      return {v, t, p};
    case 1:
      return {q, v, p};
    case 2:
      return {p, v, t};
    case 3:
      return {p, q, v};
    case 4:
      return {t, p, v};
    default:
      return {v, p, q};
  }
}

}  // namespace ffglqs
