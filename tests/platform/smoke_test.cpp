/*
 * Builds a Runtime from a null argument and expects time scale 1.
 */
#include <gtest/gtest.h>
#include "platform/runtime.hpp"
TEST(Smoke, builds) { lw::Runtime rt(nullptr); EXPECT_EQ(rt.time_scale(), 1.f); }
