/*
 * Reads the ident block of a switch unit's type plate and logs it, treating the plate as optional.
 * The connection is wrapped as an EEPROM access, an interpreter is created over that access, and
 * the interpreter converts the block into the returned ident value. An exception at any of these
 * steps ends in one error line and an empty result.
 */
#include "switchControl/SwitchControlTypeplate.h"

#include "BusinessLog.h"
#include "kxeepromdata2/EepromInterpreterFactory.h"
#include "kxeepromdata2/converter/TypeConverters.h"
#include "switchControl/EepromAccess.h"

namespace businesslogic::vtx {

namespace {

constexpr unsigned short identBlockId = 2;

} // namespace

std::optional<kxeepromdata2::external::IdentType> SwitchControlTypeplateRead(ISwitchControlTelnetClient& i2c,
                                                                            std::string const& fullName,
                                                                            std::chrono::milliseconds requestWait)
{
    try {
        // Declared before the interpreter and therefore destroyed after it, so the access outlives
        // everything created from it. Being local, it is also gone by the time the function
        // returns or the handler runs.
        EepromAccess access(i2c, requestWait);
        auto const interpreter = kxeepromdata2::EepromInterpreterFactory().create(access);
        // The converter named here decides the type of the result; an exception thrown while
        // fetching the block skips the info line entirely, so no half-filled type plate is logged.
        auto const ident = interpreter->get<kxeepromdata2::converter::IdentConverter>(identBlockId);
        KX_BL_LOG(info, "SwitchControlDriver _TypeplateRead "
                            << fullName << " Ident2:...\n"
                            << "name:            " << ident.name << "\n"
                            << "partNo:          " << ident.partNumber.toString() << "\n"
                            << "variant:         " << ident.variant.toString() << "\n"
                            << "serialNo:        " << ident.serialNumber.toString() << "\n"
                            << "hwCode:          " << ident.hwCode << "\n"
                            << "productDate:     " << ident.productDate.toString() << "\n"
                            << "productIdx:      " << ident.productIndex.toString() << "\n"
                            << "readCode:        " << ident.readCode << "\n"
                            << "eepromSize:      " << ident.eepromsize << "\n"
                            << "alignment:       "
                            << (ident.alignment == kxeepromdata2::Alignment::Bit16 ? "16Bit" : "32Bit") << "\n"
                            << "testInstruction: " << ident.testInstruction.toString());
        return ident;
    } catch (...) {
        // The unit works without its type plate; whatever went wrong, the
        // driver's construction goes on.
        KX_BL_LOG(error, "SwitchControlDriver _TypeplateRead " << fullName
                                                               << " Exception occurred during getting typeplate");
    }
    return std::nullopt;
}

} // namespace businesslogic::vtx
