#pragma once

#include <string>

#include "TarvelVop/converter/common/typeplate/ServiceCodeConverter.h"
#include "TarvelVop/detail/SchemaText.h"

namespace tarvel::vop::common::typeplate {

/// Function type FunctionBoolServiceCode: argument {"index": unsigned number,
/// "value": a ServiceCode object}, result a boolean.
class FunctionBoolServiceCodeConverter
{
public:
    static std::string getTypeDesc()
    {
        return detail::schema::functionType(detail::schema::Object()
                                                .field("index", detail::schema::unsignedNumber)
                                                .field("value", ServiceCodeConverter::getTypeDesc())
                                                .text(),
                                            detail::schema::flag);
    }
};

} // namespace tarvel::vop::common::typeplate
