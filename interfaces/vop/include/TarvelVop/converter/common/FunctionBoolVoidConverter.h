#pragma once

#include <string>

#include "TarvelVop/detail/SchemaText.h"

namespace tarvel::vop::common {

/// Function type FunctionBoolVoid: no argument, result a boolean.
class FunctionBoolVoidConverter
{
public:
    static std::string getTypeDesc()
    {
        return detail::schema::functionType(detail::schema::noArgument, detail::schema::flag);
    }
};

} // namespace tarvel::vop::common
