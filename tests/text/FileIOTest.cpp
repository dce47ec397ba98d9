#include <gtest/gtest.h>

TEST(FileIOTest, Builds) { SUCCEED(); }
