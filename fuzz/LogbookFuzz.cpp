// Logbook entries as they arrive in JSON text: an entry that converts
// converts back to the same text and the same entry, and the description
// creators handle it. Refusals: the system's exceptions and jsoncpp's (a
// member of the wrong JSON type).

#include <json/value.h>

#include "TarvelVop/converter/vtx/structs/LogbookEntryConverter.h"
#include "lgb/DescriptionCreator.h"
#include "tarvel/system/Exception.h"

#include "FuzzSupport.h"

using tarvel::vop::vtx::structs::LogbookEntry;
using tarvel::vop::vtx::structs::LogbookEntryConverter;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    LogbookEntry entry;
    try {
        entry = LogbookEntryConverter::fromJsonToVal(std::string(kx::fuzz::text(data, size)));
    } catch (const tarvel::system::Exception&) {
        return 0;
    } catch (const Json::Exception&) {
        return 0;
    }
    const std::string text = LogbookEntryConverter::fromValToJson(entry);
    const LogbookEntry again = LogbookEntryConverter::fromJsonToVal(text);
    KX_FUZZ_CHECK(again == entry, text);
    KX_FUZZ_CHECK(LogbookEntryConverter::fromValToJson(again) == text, text);

    for (const bool service : {false, true}) {
        LogbookEntry described = entry;
        lgb::DescriptionCreator customer;
        lgb::ServiceDescriptionCreator serviceCreator;
        try {
            (service ? static_cast<lgb::DescriptionCreator&>(serviceCreator) : customer).create(described);
        } catch (const Json::Exception&) {
        }
    }
    lgb::UnitDeviceDescriptionCreator::create(entry);
    return 0;
}
