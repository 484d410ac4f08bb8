#pragma once

// A call fed to a provided function node the way the transport hands one
// over, on the test's thread: for the node tests of the service processes.

#include <string>
#include <vector>

#include <boost/signals2/connection.hpp>
#include <json/value.h>

#include "tarvel/commframework/ProvidedFunctionNode.h"
#include "tarvel/commframework/WireFormat.h"
#include "tarvel/system/JsonUtility.h"
#include "tarvel/zol/AccessNode.h"

namespace tarvel::vop::test {

/// Feeds one call request with `arguments` to the framework node of `node`
/// and gives the "val" of its answer as compact JSON text, "no result" when
/// it answered nothing. What the call throws (a refused argument, a
/// decoding error, the handler's exception) propagates.
inline std::string callProvided(tarvel::zol::GenericProvidedFunctionNode& node, const Json::Value& arguments)
{
    std::vector<std::string> results;
    auto& function = node.internals();
    const boost::signals2::scoped_connection connection =
        function.callResultSignal.connect([&results](const std::string& r) { results.push_back(r); });
    function.processNewCall(tarvel::commframework::wire::callRequest("caller_1", arguments));
    return results.size() == 1
               ? tarvel::system::JsonUtility::toJsonString(tarvel::system::JsonUtility::toJsonValue(results[0])["val"])
               : "no result";
}

} // namespace tarvel::vop::test
