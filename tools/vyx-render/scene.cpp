#include "tools/vyx-render/scene.h"

#include <algorithm>
#include <cmath>

namespace vyxrender {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kBackgroundAlpha = 0.4;

struct Vec2 {
  double x, y;
};

// A small integer hash: deterministic noise without a random generator.
double hashNoise(std::int32_t x, std::int32_t y) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return (h & 0xFFFFu) / 65535.0;
}

double valueNoise(double x, double y) {
  const double fx = std::floor(x), fy = std::floor(y);
  const auto ix = static_cast<std::int32_t>(fx), iy = static_cast<std::int32_t>(fy);
  const double tx = x - fx, ty = y - fy;
  const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
  const double top = hashNoise(ix, iy) + (hashNoise(ix + 1, iy) - hashNoise(ix, iy)) * sx;
  const double bottom = hashNoise(ix, iy + 1) + (hashNoise(ix + 1, iy + 1) - hashNoise(ix, iy + 1)) * sx;
  return top + (bottom - top) * sy;
}

double capsuleDistance(Vec2 p, Vec2 a, Vec2 b, double radius) {
  const double abx = b.x - a.x, aby = b.y - a.y;
  const double t = std::clamp(((p.x - a.x) * abx + (p.y - a.y) * aby) / (abx * abx + aby * aby + 1e-12), 0.0, 1.0);
  return std::hypot(p.x - a.x - abx * t, p.y - a.y - aby * t) - radius;
}

std::uint8_t toByte(double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

// One walking figure. Sizes are fractions of the picture height, positions
// of the picture width (x) and height (y, downwards); the figure paces to and
// fro around `centreX`.
struct Figure {
  double red, green, blue;  // straight colour of the clothes
  double heightFraction;
  double feetY;
  double centreX, travel, periodSeconds, phase;
};

// A bright, a mid-bright and a dark figure in their own lanes: the first two
// pass the luminance threshold of the Bright source, all three are in the
// alpha mask and all three move.
constexpr Figure kFigures[] = {
    {0.95, 0.92, 0.86, 0.62, 0.93, 0.20, 0.10, 7.0, 0.0},
    {0.70, 0.72, 0.76, 0.50, 0.86, 0.52, 0.08, 5.0, 1.3},
    {0.40, 0.36, 0.33, 0.56, 0.90, 0.80, 0.09, 6.0, 2.6},
};

struct Limb {
  Vec2 a, b;
  double radius;
  double shade;  // multiplies the clothes colour
};

}  // namespace

BuiltinScene::BuiltinScene(std::uint32_t width, std::uint32_t height) : width_(width), height_(height) {
  background_.resize(width, height);
  const double h = height;
  const double horizon = 0.72 * h;
  const double brick = h / 18.0;
  const double tile = h / 10.0;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      double r, g, b;
      if (py < horizon) {
        // Wall: staggered bricks with darker mortar, cool grey at the top.
        const double row = std::floor(py / brick);
        const double offset = std::fmod(row, 2.0) * brick;
        const double bx = std::fmod(px + offset, 2.0 * brick), by = std::fmod(py, brick);
        const bool mortar = bx < 0.12 * brick || by < 0.12 * brick;
        const double shade =
            0.55 + 0.08 * (hashNoise(static_cast<int>((px + offset) / (2 * brick)), static_cast<int>(row)) - 0.5);
        const double v = mortar ? 0.40 : shade;
        const double warmth = py / horizon * 0.04;
        r = v + warmth;
        g = v;
        b = v + 0.04 - warmth;
      } else {
        // Floor: a checker of tiles fading with depth.
        const bool dark = (static_cast<int>(std::floor(px / tile)) + static_cast<int>(std::floor(py / tile))) % 2;
        const double v = (dark ? 0.44 : 0.56) - 0.06 * (py - horizon) / (h - horizon);
        r = v + 0.03;
        g = v + 0.01;
        b = v - 0.01;
      }
      const double grain =
          0.10 * (valueNoise(px / 6.0, py / 6.0) - 0.5) + 0.05 * (valueNoise(px / 1.7, py / 1.7) - 0.5);
      std::uint8_t* p = background_.row(y) + x * 4;
      p[0] = toByte((r + grain) * kBackgroundAlpha);
      p[1] = toByte((g + grain) * kBackgroundAlpha);
      p[2] = toByte((b + grain) * kBackgroundAlpha);
      p[3] = toByte(kBackgroundAlpha);
    }
  }
}

void BuiltinScene::render(double seconds, Picture& out) const {
  out = background_;
  const double w = width_, h = height_;
  for (const Figure& figure : kFigures) {
    const double angle = 2.0 * kPi * seconds / figure.periodSeconds + figure.phase;
    const double size = figure.heightFraction * h;
    const double offset = figure.travel * w * std::sin(angle);
    // The stride follows the distance walked, so the legs swing with the
    // figure's speed and reverse with it.
    const double stride = offset / (0.30 * size) * kPi;
    const double swing = std::sin(stride);
    const Vec2 feet{figure.centreX * w + offset, figure.feetY * h - 0.012 * size * std::fabs(std::cos(stride))};
    auto at = [&](double fx, double fy) { return Vec2{feet.x + fx * size, feet.y - fy * size}; };
    const double leg = 0.42, arm = 0.30;
    const Vec2 hipL = at(-0.035, 0.45), hipR = at(0.035, 0.45);
    const Vec2 shoulderL = at(-0.085, 0.70), shoulderR = at(0.085, 0.70);
    const double legAngle = 0.35 * swing, armAngle = -0.30 * swing;
    const Limb limbs[] = {
        {at(0, 0.86), at(0, 0.86), 0.085 * size, 1.08},  // head
        {at(0, 0.50), at(0, 0.70), 0.105 * size, 1.0},   // torso
        {hipL,
         {hipL.x + std::sin(legAngle) * leg * size, hipL.y + std::cos(legAngle) * leg * size},
         0.045 * size,
         0.82},
        {hipR,
         {hipR.x - std::sin(legAngle) * leg * size, hipR.y + std::cos(legAngle) * leg * size},
         0.045 * size,
         0.82},
        {shoulderL,
         {shoulderL.x + std::sin(armAngle) * arm * size, shoulderL.y + std::cos(armAngle) * arm * size},
         0.033 * size,
         0.94},
        {shoulderR,
         {shoulderR.x - std::sin(armAngle) * arm * size, shoulderR.y + std::cos(armAngle) * arm * size},
         0.033 * size,
         0.94},
    };
    const double margin = 0.35 * size;
    const auto x0 = static_cast<std::int64_t>(std::max(0.0, std::floor(feet.x - margin)));
    const auto x1 = static_cast<std::int64_t>(std::min(w, std::ceil(feet.x + margin)));
    const auto y0 = static_cast<std::int64_t>(std::max(0.0, std::floor(feet.y - 1.05 * size)));
    const auto y1 = static_cast<std::int64_t>(std::min(h, std::ceil(feet.y + 0.1 * size)));
    for (std::int64_t y = y0; y < y1; ++y) {
      for (std::int64_t x = x0; x < x1; ++x) {
        const Vec2 p{x + 0.5, y + 0.5};
        double distance = 1e9, shade = 1.0;
        for (const Limb& limb : limbs) {
          const double d = capsuleDistance(p, limb.a, limb.b, limb.radius);
          if (d < distance) {
            distance = d;
            shade = limb.shade;
          }
        }
        const double coverage = std::clamp(0.5 - distance, 0.0, 1.0);  // one-pixel antialiased edge
        if (coverage <= 0) continue;
        // Faint horizontal stripes on the clothes, so pixelation shows.
        const double stripes = 1.0 + 0.07 * std::sin((p.y - feet.y) / size * 60.0);
        std::uint8_t* px = out.row(static_cast<std::uint32_t>(y)) + x * 4;
        const double colour[3] = {figure.red, figure.green, figure.blue};
        for (int c = 0; c < 3; ++c) {
          const double figureValue = std::clamp(colour[c] * shade * stripes, 0.0, 1.0);
          px[c] = toByte(px[c] / 255.0 * (1 - coverage) + figureValue * coverage);
        }
        px[3] = toByte(px[3] / 255.0 * (1 - coverage) + coverage);
      }
    }
  }
}

}  // namespace vyxrender
