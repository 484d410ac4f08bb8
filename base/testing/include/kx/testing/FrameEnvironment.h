#pragma once

#include <gtest/gtest.h>

#include <memory>

namespace kx::testing {

/// Initialises the process frame once for a test binary, with the default
/// log level (KxLogLevel is ignored), so that log capture sees every record
/// and code that asks the frame whether it runs gets an answer. Linked in
/// through KxTestingFrameMain, whose main registers it.
class FrameEnvironment : public ::testing::Environment
{
public:
    void SetUp() override;
    void TearDown() override;

private:
    std::shared_ptr<void> m_guard;
};

} // namespace kx::testing
