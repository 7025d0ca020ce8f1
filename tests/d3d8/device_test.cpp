#include <gtest/gtest.h>

#include "d3d8_testing.h"
#include "render_helpers.h"

TEST(Device, Placeholder) { SUCCEED(); }
