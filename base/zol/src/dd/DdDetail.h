#pragma once

// Small pieces the data-distribution classes share.

#include <exception>
#include <string>
#include <vector>

#include <json/value.h>

#include "tarvel/system/ConnectionGuard.h"
#include "tarvel/system/Exception.h"
#include "tarvel/system/JsonUtility.h"
#include "tarvel/system/Log.h"
#include "tarvel/zol/dd/ComponentLink.h"
#include "tarvel/zol/dd/InterComponentCom.h"

namespace tarvel::zol::dd::detail {

constexpr const char* logTag = "libTarvelZOL";

/// Every piece between the separators; empty pieces count.
inline std::vector<std::string> splitAll(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    std::string::size_type start = 0;
    for (;;) {
        const auto at = text.find(separator, start);
        pieces.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) {
            return pieces;
        }
        start = at + 1;
    }
}

/// One step of a state machine (under its lock): the current state names
/// the next; on a change the old state is left and the new one entered.
template <typename State, typename Event>
void step(State*& current, Event event)
{
    State* const next = event(*current);
    if (next != current) {
        current->onLeaveState();
        next->onEnterState();
    }
    current = next;
}

/// Incoming messages to the link, outgoing ones to the network end.
inline void interconnect(IComponentLink& link, IInterComponentCom& com, tarvel::system::ConnectionGuard& connections)
{
    connections.addConnection(
        com.incomingSignal.connect([&link](const DDMessage& message) { link.onNewMessage(message); }));
    connections.addConnection(link.newUpdateSignal.connect([&com](const DDMessage& message) { com.onTrigger(message); }));
}

/// Runs `handle` on a channel document from another device; what is not a
/// message, or what the receivers cannot take, is logged and dropped.
template <typename Handle>
void handleChannelDocument(const Json::Value& document, Handle handle)
{
    try {
        handle(JsonMessageUtil::toDDMessage(document));
    } catch (const tarvel::system::Exception& e) {
        TARVEL_LOG(error, logTag,
                   "dropping data distribution message " << tarvel::system::JsonUtility::toJsonString(document)
                                                         << ": " << tarvel::system::exceptionInspect(e));
    } catch (const std::exception& e) {
        TARVEL_LOG(error, logTag,
                   "dropping data distribution message " << tarvel::system::JsonUtility::toJsonString(document)
                                                         << ": " << e.what());
    }
}

} // namespace tarvel::zol::dd::detail
