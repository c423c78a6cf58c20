// Debris material presets: a constant table of physics and look numbers,
// one row per material, and the choice of the row from the "Material"
// option. Each field reaches the debris shaders as the uniform of the same
// name (mShape as an int, the others as floats).
#pragma once

#include <array>

namespace fxbase {

struct MaterialRow {
  float mG;
  float mTau;
  float mInherit;
  float mPop;
  float mSpin;
  float mFlutA;
  float mFlutW;
  float mStretch;
  float mExpand;
  float mTwinkle;
  float mAdditive;
  float mLife;
  float mSizeMin;
  float mSizeMax;
  float mSpawn;
  float mDrip;
  float mQuant;
  float mTurb;
  int mShape;
  float mSizeBy;
  float mRest;
  float mFric;
  float mCollide;  // multiplied by the "Collide" parameter before upload
};

inline constexpr int kMaterialCount = 10;

// Rows in the order of the "Material" labels after "None" and "Auto":
// Fragment, Solid, Leaf Paper, Water, Viscous, Gas Fire, Light, Sparks,
// Sand Dust, Digital.
extern const std::array<MaterialRow, kMaterialCount> kMaterials;

// Clamps a row index (or the effect's default material) to 0..9.
int clampMaterialIndex(int index);

struct MaterialChoice {
  bool debrisOn;  // false for "None"
  int row;        // index into kMaterials, already clamped
};

// Rounds the "Material" value half away from zero: 0 ("None") turns debris
// off, 2 and above select row value - 2, and anything else ("Auto")
// selects defaultMaterial.
MaterialChoice chooseMaterial(float materialValue, int defaultMaterial);

}  // namespace fxbase
