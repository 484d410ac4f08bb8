/*
 * Registers the frame environment, which GoogleTest then owns, before the tests run.
 */
#include "kx/testing/FrameEnvironment.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new kx::testing::FrameEnvironment);
    return RUN_ALL_TESTS();
}
