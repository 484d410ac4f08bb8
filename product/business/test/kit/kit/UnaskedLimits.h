#pragma once

// Limits for the modules that must not ask any: every question fails the
// test that asked.

#include <gtest/gtest.h>

#include "unit/limits/ILimitsCurrentGet.h"
#include "unit/limits/ILimitsTempGet.h"

namespace businesslogic::vtx::test {

class UnaskedLimits : public ILimitsTempGet, public ILimitsCurrentGet
{
public:
    tarvel::vop::vtx::structs::ValueUnsignedWithErrorMessage
    tempGet(tarvel::vop::vtx::enums::limits::Temps) const override
    {
        ADD_FAILURE() << "a temperature limit was asked";
        return {};
    }
    tarvel::vop::vtx::structs::ValueUnsignedWithErrorMessage
    currGet(tarvel::vop::vtx::enums::limits::Currents) const override
    {
        ADD_FAILURE() << "a current limit was asked";
        return {};
    }
};

} // namespace businesslogic::vtx::test
