/*
 * Fetches the identification bytes of a switch unit's EEPROM with two timed exchanges on the I2C
 * connection. The telnet client's callback collects the answer in a shared buffer while read()
 * sends a request, sleeps and then judges what has arrived. The buffer is emptied before each
 * request, so the returned image comes from the second one. Writing and the size query are
 * answered with fixed values.
 */
#include "switchControl/EepromAccess.h"

#include <iomanip>
#include <memory>
#include <mutex>
#include <sstream>

#include "BusinessLog.h"
#include "kxeepromdata2/helper/ByteList.h"
#include "switchControl/SwitchControlTelnetClient.h"
#include "tarvel/system/Thread.h"

namespace businesslogic::vtx {

namespace {

using Bytes = std::vector<std::uint8_t>;
using Slave = SwitchControlTelnetClient::SlaveAddresses;
using Messages = SwitchControlTelnetClient::MessageFactory;

constexpr unsigned int identReadLength = 44;
constexpr unsigned char answerStart = 0x06;
constexpr unsigned char answerRead = 0x52;
constexpr unsigned char answerWrite = 0x57;
constexpr unsigned char answerRefused = 0x53;

// The answer bytes, shared with the received-bytes callback: the telnet
// client calls a copy of the callback outside its lock, so a callback
// already replaced may still run after read() has returned, and must find
// a buffer that is still there.
struct AnswerBuffer
{
    std::mutex mutex; // guards bytes
    Bytes bytes;
};

std::string hexOf(Bytes const& bytes)
{
    // The cast makes the stream print a number instead of a character, and the width is set again
    // for each byte because it lasts for one output: 06 53 becomes "0653".
    std::ostringstream text;
    text << std::hex << std::setfill('0');
    for (std::uint8_t const byte : bytes) {
        text << std::setw(2) << static_cast<unsigned int>(byte);
    }
    return text.str();
}

} // namespace

EepromAccess::EepromAccess(ISwitchControlTelnetClient& i2c, std::chrono::milliseconds requestWait)
    : _i2c(i2c), _requestWait(requestWait)
{
}

std::vector<std::uint8_t> EepromAccess::read() const
{
    auto const answer = std::make_shared<AnswerBuffer>();
    _i2c.MessageReceivedCallbackSet([answer](std::vector<unsigned char> const& chunk) {
        KX_BL_LOG(debug, "SwitchControlEepromAccess operator() " << chunk.size() << " bytes' received ("
                                                                  << kxeepromdata2::helper::ByteList{chunk} << ")");
        std::lock_guard lock(answer->mutex);
        answer->bytes.insert(answer->bytes.end(), chunk.begin(), chunk.end());
    });

    // The order matters: the write sets the address that the read starts from. A failed write is
    // logged and the read is still sent.
    for (Bytes const& request : {Messages::MessageWrite(Slave::Eeprom, 0, {0x00, 0x00}),
                                 Messages::MessageRead(Slave::Eeprom, 0, identReadLength)}) {
        {
            std::lock_guard lock(answer->mutex);
            answer->bytes.clear();
        }
        _i2c.Write(request);
        tarvel::system::this_thread::sleep_for(_requestWait);

        std::lock_guard lock(answer->mutex);
        Bytes& bytes = answer->bytes;
        if (bytes.size() < 2) {
            KX_BL_LOG(error, "SwitchControlEepromAccess read FAILED - Number of received bytes ("
                                 << bytes.size() << ") is lower than expected (2).'");
        } else if (bytes[0] == answerStart && (bytes[1] == answerRead || bytes[1] == answerWrite)) {
            KX_BL_LOG(debug, "SwitchControlEepromAccess read ACK received");
            // Drops the two status bytes so that data alone remains. A full read answer of 46
            // bytes leaves 44; the answer to the write leaves none.
            bytes.erase(bytes.begin(), bytes.begin() + 2);
        } else if (bytes[0] == answerStart && bytes[1] == answerRefused) {
            KX_BL_LOG(error, "SwitchControlEepromAccess read NACK received");
        } else {
            KX_BL_LOG(error, "SwitchControlEepromAccess read UNEXPECTED answer (0x" << hexOf(bytes) << ") received");
        }
    }

    // Bytes that come later belong to no request of this read.
    _i2c.MessageReceivedCallbackSet(nullptr);

    Bytes image;
    {
        std::lock_guard lock(answer->mutex);
        // Copied under the lock because a late callback may still be appending.
        image = answer->bytes;
    }
    // The two closing bytes are added after a failure too, so an unanswered read gives an image of
    // 2 bytes, never an empty one.
    image.push_back(0xFF);
    image.push_back(0xFF);
    KX_BL_LOG(debug, "SwitchControlEepromAccess read '" << image.size() << " bytes' received");
    return image;
}

bool EepromAccess::write(std::vector<std::uint8_t> const& /*bytes*/, unsigned int /*offset*/)
{
    KX_BL_LOG(warning, "SwitchControlEepromAccess write !implemented");
    return false;
}

unsigned int EepromAccess::eepromSize() const
{
    KX_BL_LOG(warning, "SwitchControlEepromAccess eepromSize !implemented");
    return 0;
}

} // namespace businesslogic::vtx
