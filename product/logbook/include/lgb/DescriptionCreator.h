#pragma once

// The descriptions of fetched logbook entries: an optional unit/device
// prefix, then the code's text with its end mark ("!" or "."), or for
// entries of the VTA520 generation the product name and a free text; in the
// service logbook a service remark may follow.
//
// Threads: no state; any thread, concurrently (each call works on its entry).

#include <cstdint>
#include <string>

#include "TarvelVop/converter/vtx/structs/LogbookEntry.h"
#include "lgb/code/Code.h"

namespace lgb {

/// The customer logbook's creator.
class DescriptionCreator
{
public:
    virtual ~DescriptionCreator();

    /// Replaces the entry's description; true when the entry is shown.
    /// False (with an error record) for a service-only entry (code 0) of a
    /// VTx generation and when building the text throws a
    /// tarvel::system::Exception (an unknown enumeration text in the
    /// parameters, an unknown product type). Other exceptions (a parameter
    /// of the wrong JSON type) leave create.
    virtual bool create(tarvel::vop::vtx::structs::LogbookEntry& entry);

    /// Appends the code text and end mark (generations Unknown and VTx930).
    bool createVTx(tarvel::vop::vtx::structs::LogbookEntry& entry);
    /// Appends the product name of "typeProduct", a blank and "text" of the
    /// parameters (VTA520 generation); no end mark, any code number.
    bool create520(tarvel::vop::vtx::structs::LogbookEntry& entry);
    /// The code text of the creator of the code's entry type; "unknown
    /// entry" for another type value.
    std::string createText(const code::Code& code, const std::string& params) const;
};

/// The service logbook's creator: service-only entries keep their stored
/// text behind the prefix; coded entries get a blank and the parameters'
/// "service" text after the end mark when it is not empty.
class ServiceDescriptionCreator : public DescriptionCreator
{
public:
    bool create(tarvel::vop::vtx::structs::LogbookEntry& entry) override;
};

/// The prefix naming the entry's device and unit: "Device 0, Unit 1: ",
/// "Device 2: ", "Unit 3: ", or empty when both are negative. Numbers are
/// the low 32 bits taken as signed.
class UnitDeviceDescriptionCreator
{
public:
    static std::string create(const tarvel::vop::vtx::structs::LogbookEntry& entry);
};

/// Empty when not `valid`, else the decimal text of `number`.
std::string getStr(bool valid, std::int32_t number);
/// "Device D, Unit U", "Device D" or "Unit U" by which texts are present,
/// then ": ".
std::string createString(const std::string& device, const std::string& unit);

} // namespace lgb
