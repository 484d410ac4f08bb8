#pragma once

#include <memory>

#include "tarvel/commframework/ITransport.h"
#include "tarvel/system/IOService.h"

namespace tarvel::commframework::detail {

/// A strand on the context's callback service that keeps the service alive
/// for as long as the strand exists.
inline std::shared_ptr<tarvel::system::Strand> makeStrand(const TransportContext& context)
{
    struct Holder
    {
        std::shared_ptr<tarvel::system::IOService> service; // outlives the strand below
        tarvel::system::Strand strand;
    };
    auto holder = std::make_shared<Holder>(Holder{context.ioService, tarvel::system::Strand(*context.ioService)});
    return std::shared_ptr<tarvel::system::Strand>(holder, &holder->strand);
}

} // namespace tarvel::commframework::detail
