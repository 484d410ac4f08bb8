#include "StyledJson.h"

#include <json/writer.h>

namespace kxtypeplate::detail {

std::string toStyledJson(const Json::Value& value)
{
    // StyledWriter, not StreamWriterBuilder: readers of these files expect
    // its layout ("name" : { on one line), which the builder does not give.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations" // the layout is only available from StyledWriter
    Json::StyledWriter writer;
#pragma GCC diagnostic pop
    return writer.write(value);
}

} // namespace kxtypeplate::detail
