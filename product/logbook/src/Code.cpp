#include "lgb/code/Code.h"

#include "TarvelVop/detail/Enumeration.h"

namespace lgb::code {

Code::Code(unsigned id, LogbookEntryType type) : m_id(id), m_type(type)
{
}

Code::~Code() = default;

bool Code::isEntry(const tarvel::vop::vtx::structs::LogbookEntry& entry) const
{
    return entry.code == std::uint64_t{m_id} && entry.type == m_type;
}

std::ostream& operator<<(std::ostream& out, const Code& code)
{
    // The letters are the entry type's own texts: "I", "W", "E".
    tarvel::vop::detail::streamEnumText(out, code.type());
    if (code.id() != 0) {
        out << code.id();
    }
    return out;
}

} // namespace lgb::code
