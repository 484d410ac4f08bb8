#pragma once

// EEPROM images of readable preamplifier modules, built by eepimage.py from
// their descriptions with the calibration values a test needs.

#include <cstdint>
#include <string>
#include <vector>

#include "EepromImageTool.h"

namespace businesslogic::vtx::hw::test {

/// A CDE preamplifier with identity, main PCB and the amplifier calibration
/// (block 16002): rfAttFor0dBGain (a whole number) and the RF-input point.
inline std::vector<std::uint8_t> preCdeImage(unsigned rfAttFor0dBGain, double volt, double dBm)
{
    return kxeepromdata2::test::buildImage(
        R"({"windowSize": 512, "blocks": [
          {"type": "ident", "partNumber": "4120.8120", "variant": 2, "hwCode": 3, "serialNumber": 210002,
           "name": "PreAmpCde"},
          {"id": 10000, "version": 1, "partNumber": "4120.8130", "variant": 1, "productIndex": "01.00",
           "serialNumber": 310002},
          {"id": 16002, "type": "preAmpCdeCal", "version": 1, "detBias": 512, "rfAttFor0dBGain": )" +
        std::to_string(rfAttFor0dBGain) + R"(, "rfIn": {"volt": )" + std::to_string(volt) + R"(, "dBm": )" +
        std::to_string(dBm) + "}}]}");
}

/// An FG preamplifier (hardware code `hwCode`) with identity, main PCB, the
/// assembly calibration 512/600/640/300, odrRef 2048, tempRef 1900, vRef
/// 4000 and the calibration with `gain0dB`.
inline std::vector<std::uint8_t> preFgImage(double gain0dB, unsigned hwCode = 6)
{
    return kxeepromdata2::test::buildImage(
        R"({"windowSize": 512, "blocks": [
          {"type": "ident", "partNumber": "4120.9150", "variant": 12, "hwCode": )" +
        std::to_string(hwCode) + R"(, "serialNumber": 210004, "name": "PreAmpFg"},
          {"id": 10000, "version": 1, "partNumber": "4120.9160", "variant": 1, "productIndex": "01.00",
           "serialNumber": 310004},
          {"id": 16002, "type": "preAmpFgAssemblyCal", "version": 1, "vGateCha3024": 512, "vGateHmc998": 600,
           "vGateHmc994": 640, "scalePwrInC": 300, "odrRef": 2048, "tempRef": 1900, "vRef": 4000},
          {"id": 16003, "version": 1, "gain0dB": )" +
        std::to_string(gain0dB) + R"(, "rfIn": {"volt": 1.1, "dBm": -2.0}}]})");
}

} // namespace businesslogic::vtx::hw::test
