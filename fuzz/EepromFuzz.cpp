// The EEPROM interpreter over an image and a short sequence of operations,
// on an access whose writes may fail. Refusals are EepromException (of any
// kind); the interpreter's buffer mirrors the device up to the end marker
// (bytes behind it are never read and may differ after an append over
// erased or repaired content).
//
// Input: window size (1 byte, 64-byte steps), write-failure pattern (1
// byte), the image (filled up with 0xFF), then operations: kind (1 byte),
// block id (2 bytes), and for a write a length (1 byte) and the data.

#include <algorithm>
#include <vector>

#include "kxeepromdata2/EepromException.h"
#include "kxeepromdata2/EepromInterpreter.h"
#include "kxeepromdata2/EepromParser.h"
#include "kxeepromdata2/IEepromAccess.h"

#include "FuzzSupport.h"

using namespace kxeepromdata2;

namespace {

class FlakyAccess final : public IEepromAccess
{
public:
    FlakyAccess(std::vector<std::uint8_t> image, std::uint8_t failures)
        : m_image(std::move(image)), m_failures(failures)
    {
    }

    std::vector<std::uint8_t> read() const override { return m_image; }

    bool write(const std::vector<std::uint8_t>& bytes, unsigned int offset) override
    {
        // Bit n of the pattern fails the n-th write (cyclically).
        const bool fail = (m_failures >> (m_writes++ % 8)) & 1u;
        if (fail || offset > m_image.size() || bytes.size() > m_image.size() - offset) {
            return false;
        }
        std::copy(bytes.begin(), bytes.end(), m_image.begin() + offset);
        return true;
    }

    unsigned int eepromSize() const override { return static_cast<unsigned int>(m_image.size()); }

    const std::vector<std::uint8_t>& image() const { return m_image; }

private:
    std::vector<std::uint8_t> m_image;
    std::uint8_t m_failures;
    unsigned m_writes = 0;
};

void checkMirror(const EepromInterpreter& interpreter, const FlakyAccess& access)
{
    const auto& buffer = interpreter.buffer();
    const auto& image = access.image();
    std::size_t chain = 0;
    try {
        chain = eepromparser::findOffset(kEndId, buffer) + 2;
    } catch (const EepromException&) {
        return; // no chain: nothing is read from the buffer
    }
    KX_FUZZ_CHECK(chain <= image.size() && std::equal(buffer.begin(), buffer.begin() + chain, image.begin()),
                  "the buffer no longer mirrors the EEPROM");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kx::fuzz::Bytes input(data, size);
    const std::size_t windowSize = 64u * (1u + input.byte() % 64u);
    const std::uint8_t failures = input.byte();
    const auto imageBytes = input.take(windowSize);
    std::vector<std::uint8_t> image(imageBytes.begin(), imageBytes.end());
    image.resize(windowSize, 0xFF);

    FlakyAccess access(std::move(image), failures);
    EepromInterpreter interpreter(access);
    checkMirror(interpreter, access);
    for (int step = 0; step < 16 && !input.empty(); ++step) {
        const std::uint8_t kind = input.byte() % 3;
        const unsigned short id = input.word();
        try {
            if (kind == 0) {
                interpreter.getData(id);
            } else if (kind == 1) {
                const auto bytes = input.take(input.byte());
                interpreter.setData(id, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
            } else {
                interpreter.eraseAfterBlock(id);
            }
        } catch (const EepromException&) {
        }
        checkMirror(interpreter, access);
    }
    return 0;
}
