#include <gtest/gtest.h>

TEST(StrUtilsTest, Builds) { SUCCEED(); }
