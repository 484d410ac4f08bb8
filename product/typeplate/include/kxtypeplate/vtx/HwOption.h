#pragma once

#include <kxtypeplate/vtx/Data.h>

#include <TarvelVop/converter/common/structs/HwOption.h>
#include <tarvel/system/Signals.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace kxtypeplate::vtx {

/// The observable list of hardware options of one region. Every assignment,
/// also of an equal list, signals the new list.
struct HwOptions
{
    tarvel::system::signals::Value<std::vector<tarvel::vop::common::structs::HwOption>,
                                   tarvel::system::signals::AssignAlways>
        options;
};

/// The setters of a hardware option list; both answer whether the list was
/// changed and stored.
struct HwOptionsSet
{
    std::function<bool(const tarvel::vop::common::structs::HwOption&)> add;
    /// Takes a position in the list (from 0), not an option number.
    std::function<bool(unsigned int)> remove;
};

using IHwOption = IData<HwOptions, HwOptionsSet>;

/// The hardware options of one region, kept in user block 12001 of its
/// image. The block is read once, at construction; afterwards the list in
/// memory is the reference and every change rewrites the whole block.
///
/// A change is assigned to the list (and signalled) only after the block
/// was written: a refused or failed change leaves the list as it was.
/// `add` and `remove` may be called from any thread; they are serialised
/// with each other. The interpreter is shared with the region's other data
/// objects; its owner keeps their calls apart.
class HwOption : public Data<IHwOption>
{
public:
    static constexpr unsigned short kBlockId = 12001;
    /// Entries of the block.
    static constexpr std::size_t kMaxOptions = 20;

    /// Reads block 12001. A missing, empty or broken block gives the empty
    /// list without a log; an entry whose part number or variant is out of
    /// range is skipped with an error log. Throws nothing of the image.
    explicit HwOption(kxeepromdata2::IEepromInterpreter& interpreter);

private:
    void connectSetter();
    /// Checks the option (number 1 to 65535, partNr and date convertible,
    /// fewer than 20 listed), then writes the list with the option appended.
    /// False (with an error log) for a refused option or a failed write.
    /// Throws the interpreter's exceptions when the block cannot be appended.
    bool _add(const tarvel::vop::common::structs::HwOption& option);
    /// False with a warning for a position not in the list.
    bool _remove(unsigned int position);
    /// Writes `list` to the block and, when that succeeded, assigns it.
    bool _store(std::vector<tarvel::vop::common::structs::HwOption> list);

    // Serialises add and remove: each one builds on the list the one before
    // stored.
    std::mutex m_changeMutex;
};

/// Sets every element's partName from the option-name table and assigns the
/// list back (which signals).
void fillOptionPartNames(HwOptions& options);

namespace optionlist {
/// The name of an option number, "unknown" for a number not in the table.
std::string getOptionName(unsigned int optionNr);
} // namespace optionlist

} // namespace kxtypeplate::vtx
