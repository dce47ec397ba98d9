#include <gtest/gtest.h>

TEST(ZipReaderTest, Builds) { SUCCEED(); }
