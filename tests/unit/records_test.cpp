/*
 * Checks that fromFloat keeps a float's bits in the low half of a Mixed and toFloat restores it.
 */
#include <gtest/gtest.h>

#include "host/ffgl_records.h"

TEST(Records, FloatAnswersTravelInTheLowHalf) {
  const ffgl::Mixed bits = ffgl::fromFloat(1.5f);
  EXPECT_EQ(bits >> 32, 0u);
  EXPECT_EQ(static_cast<std::uint32_t>(bits), 0x3FC00000u);
  EXPECT_EQ(ffgl::toFloat(bits), 1.5f);
}
