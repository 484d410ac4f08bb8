// One node of each template kind over package converters, used from an
// object that instantiates none of them itself (instance_symbols.py looks
// into it): every call goes to the area libraries' instantiations.

#include <gtest/gtest.h>

#include "tarvel/commframework/Transporters.h"
#include "tarvel/system/ProtectedRun.h"

#include "NodeConsumer.h"

namespace tarvel::vop::test {
namespace {

TEST(NodeInstances, AConsumerReadsAndWritesOneNodeOfEachKindThroughTheAreaLibraries)
{
    const auto transport =
        commframework::createTransporter(commframework::Transporters::memorySynchronous, system::protectedRun, 1);
    EXPECT_EQ(consumeOneNodeOfEachKind(transport),
              "power {\"dBm\":6.5,\"watt\":45}\n"
              "range {\"start\":3,\"stop\":4,\"string\":\"other\",\"type\":\"undefined\"}\n"
              "type \"undefined\"\n"
              "paths [3,5,7] changed 3\n");
}

} // namespace
} // namespace tarvel::vop::test
