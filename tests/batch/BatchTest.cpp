#include <gtest/gtest.h>

TEST(BatchTest, Builds) { SUCCEED(); }
