#pragma once

// The alias server's look-up function as the framework sees it, for tests:
// "aliases:operation:get" with the alias server's own description; it
// answers from two tables (names beginning with "@" are device aliases).

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>

#include <json/value.h>

#include "Recorder.h"
#include "tarvel/commframework/ProvidedFunctionNode.h"

namespace kx::commtest {

class AliasTestProvider
{
public:
    static constexpr const char* metadata =
        R"({"functionNodeType":{"argumentType":{"maxProperties":1,"properties":{"unresolved":{"maxLength":256,)"
        R"("type":"string"}},"required":["unresolved"],"type":"object"},"resultType":{"maxLength":256,)"
        R"("type":"string"}},"permissions":{"read":["reader"],"write":["reader"]},"timeoutInMs":500})";

    /// With `gate`, each answer waits until the gate is opened.
    AliasTestProvider(std::shared_ptr<tarvel::commframework::TransportContext> context,
                      std::map<std::string, std::string> componentAliases,
                      std::map<std::string, std::string> deviceAliases, std::shared_ptr<Latch> gate = nullptr)
        : m_node(std::move(context), "aliases:operation:get", metadata)
    {
        // The handler may still run after this object is gone (a late
        // answer): it shares what it touches.
        m_node.publish([calls = m_calls, answered = m_answered, components = std::move(componentAliases),
                        devices = std::move(deviceAliases), gate](Json::Value& args) {
            ++*calls;
            if (gate) {
                gate->wait();
            }
            const std::string unresolved = args["unresolved"].asString();
            const auto& table = !unresolved.empty() && unresolved.front() == '@' ? devices : components;
            const auto it = table.find(unresolved);
            ++*answered;
            return Json::Value(it == table.end() ? std::string() : it->second);
        });
    }

    unsigned calls() const { return *m_calls; }
    unsigned answered() const { return *m_answered; }

private:
    std::shared_ptr<std::atomic<unsigned>> m_calls = std::make_shared<std::atomic<unsigned>>(0);
    std::shared_ptr<std::atomic<unsigned>> m_answered = std::make_shared<std::atomic<unsigned>>(0);
    tarvel::commframework::ProvidedFunctionNode m_node;
};

} // namespace kx::commtest
