#include <gtest/gtest.h>

TEST(RegexTest, Builds) { SUCCEED(); }
