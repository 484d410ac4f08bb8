#pragma once

#include <string>

#include "TarvelVop/detail/SchemaText.h"

namespace tarvel::vop::common {

/// Function type FunctionBoolString: argument {"value": text of at most 256
/// characters}, result a boolean.
class FunctionBoolStringConverter
{
public:
    static std::string getTypeDesc()
    {
        return detail::schema::functionType(detail::schema::Object().field("value", detail::schema::text(256)).text(),
                                            detail::schema::flag);
    }
};

} // namespace tarvel::vop::common
