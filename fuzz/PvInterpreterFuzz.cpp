// Process-value messages from the soft processor and the payload text
// forms. The input is cut into messages of one payload each (the last one
// filled with zeros); every message goes through a fresh interpreter's pv
// and through the text forms, whose only refusal is std::out_of_range for a
// data size beyond the data. The input's text also becomes a command
// payload, whose text form must give it back.

#include <algorithm>
#include <stdexcept>
#include <string>

#include "kxsharedmemory/Payload.h"
#include "kxsharedmemory/PvInterpreter.h"

#include "FuzzSupport.h"

using namespace kxsharedmemory;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The warning limiter is process-wide: every input starts it anew on a
    // clock that stands still.
    resetUnknownTypeLimiterForTest([] { return std::chrono::steady_clock::time_point(); });
    PvInterpreter interpreter;
    std::size_t offset = 0;
    do {
        PayloadBytes bytes{};
        const std::size_t count = std::min(kPayloadLength, size - offset);
        if (count > 0) {
            std::copy_n(data + offset, count, bytes.begin());
        }
        offset += count;
        interpreter.pv(bytes);
        const Payload payload = toPayload(bytes);
        KX_FUZZ_CHECK(toBytes(payload) == bytes, "bytes -> payload -> bytes");
        try {
            const std::string plain = payload.str(false);
            KX_FUZZ_CHECK(plain.size() == payload.dataSize, plain);
            payload.str(true);
            KX_FUZZ_CHECK(payload.hex().size() == 3u * payload.dataSize, "hex form");
        } catch (const std::out_of_range&) {
            KX_FUZZ_CHECK(payload.dataSize > kPayloadDataLength, "refused a data size that fits");
        }
    } while (offset < size);

    const std::string text(kx::fuzz::text(data, std::min(size, kMaxCommandTextLength + 8)));
    try {
        const Payload command = payloadcreator::create(text, 7, 1);
        KX_FUZZ_CHECK(command.str(false) == text + "\r\n", text);
    } catch (const std::invalid_argument&) {
        KX_FUZZ_CHECK(text.size() > kMaxCommandTextLength, "refused a command text that fits");
    }
    return 0;
}
