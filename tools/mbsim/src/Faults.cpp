/*
 * Maps each fault kind to its name and to the scope in which it applies. One table holds the rows,
 * and both lookups walk it from the start: the one by kind throws when nothing is found, the one
 * by name returns an empty optional. FaultTable gets the scope of a fault from here.
 */
#include "kxmbsim/Faults.h"

#include "tarvel/system/Exception.h"

namespace kxmbsim {

const std::vector<FaultKindInfo>& faultKinds()
{
    // Built on the first call and kept until the program ends, so references into it stay valid. A
    // new kind needs a row here, or faultKindInfo throws and FaultTable::add refuses the fault.
    // Names have to stay unique, since the first hit wins.
    static const std::vector<FaultKindInfo> kinds = {
        {FaultKind::NoAck, "noAck", FaultScope::AnyAnswer},
        {FaultKind::WrongMsgCnt, "wrongMsgCnt", FaultScope::AnyAnswer},
        {FaultKind::DelayAck, "delayAck", FaultScope::AnyAnswer},
        {FaultKind::SplitParts, "splitParts", FaultScope::AnyAnswer},
        {FaultKind::BadChecksum, "badChecksum", FaultScope::TextAnswer},
        {FaultKind::MissingChecksum, "missingChecksum", FaultScope::TextAnswer},
        {FaultKind::ChecksumWithoutBlank, "checksumWithoutBlank", FaultScope::TextAnswer},
        {FaultKind::ChecksumHexPrefix, "checksumHexPrefix", FaultScope::TextAnswer},
        {FaultKind::NotOk, "notOk", FaultScope::TextAnswer},
        {FaultKind::EmptyText, "emptyText", FaultScope::TextAnswer},
        {FaultKind::ExtraWords, "extraWords", FaultScope::TextAnswer},
        {FaultKind::BinaryNoData, "binaryNoData", FaultScope::BinaryAnswer},
        {FaultKind::ResultBitZero, "resultBitZero", FaultScope::HwAccessAnswer},
        {FaultKind::EepromShortReply, "eepromShortReply", FaultScope::EepromReadAnswer},
        {FaultKind::HwStateFailure, "hwStateFailure", FaultScope::HwStateAnswer},
        {FaultKind::HwStateShort, "hwStateShort", FaultScope::HwStateAnswer},
        {FaultKind::PvInvalidChannel, "pvInvalidChannel", FaultScope::ProcessValue},
        {FaultKind::PvSmallMaxChNum, "pvSmallMaxChNum", FaultScope::ProcessValue},
        {FaultKind::PvUnknownKey, "pvUnknownKey", FaultScope::ProcessValue},
        {FaultKind::PvDataType, "pvDataType", FaultScope::ProcessValue},
        {FaultKind::LogTextOversize, "logTextOversize", FaultScope::LogText},
        {FaultKind::TransistorMissing, "transistorMissing", FaultScope::TransistorReport},
        {FaultKind::TransistorLate, "transistorLate", FaultScope::TransistorReport},
        {FaultKind::TransistorOkContinues, "transistorOkContinues", FaultScope::TransistorReport},
        {FaultKind::TransistorRunning, "transistorRunning", FaultScope::TransistorReport},
    };
    return kinds;
}

const FaultKindInfo& faultKindInfo(FaultKind kind)
{
    for (const auto& info : faultKinds()) {
        if (info.kind == kind) {
            return info;
        }
    }
    // A kind without a row has no name to show, so the message carries its number.
    TARVEL_THROW(tarvel::system::LogicError, "fault kind " + std::to_string(static_cast<int>(kind)) + " unknown");
}

std::optional<FaultKind> faultKindFromName(std::string_view name)
{
    for (const auto& info : faultKinds()) {
        // Compared exactly, case included: "noAck" gives FaultKind::NoAck, while "NoAck" gives
        // nothing.
        if (name == info.name) {
            return info.kind;
        }
    }
    return std::nullopt;
}

} // namespace kxmbsim
