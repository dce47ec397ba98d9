#include <gtest/gtest.h>

TEST(PipelineTest, Builds) { SUCCEED(); }
