// JsonUtility: reading never fails, what was read can always be written,
// and written text reads back as the same value and the same text.

#include <stdexcept>

#include "tarvel/system/JsonUtility.h"

#include "FuzzSupport.h"

using tarvel::system::JsonUtility;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Json::Value value = JsonUtility::toJsonValue(kx::fuzz::text(data, size));
    std::string written;
    try {
        written = JsonUtility::toJsonString(value);
    } catch (const std::invalid_argument& e) {
        kx::fuzz::violated("a value that was read can be written", e.what());
    }
    const Json::Value again = JsonUtility::toJsonValue(written);
    KX_FUZZ_CHECK(again == value, written);
    KX_FUZZ_CHECK(JsonUtility::toJsonString(again) == written, written);
    return 0;
}
