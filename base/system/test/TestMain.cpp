/*
 * Runs the tests with one process frame initialised around them all.
 */
#include <gtest/gtest.h>

#include "ProcessEnvironment.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new tarvel::system::test::ProcessEnvironment);
    return RUN_ALL_TESTS();
}
