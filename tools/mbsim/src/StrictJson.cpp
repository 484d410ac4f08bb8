/*
 * Runs jsoncpp's reader with its strict settings and turns its success flag and report into an
 * optional value and an error text.
 */
#include "StrictJson.h"

#include <memory>

namespace kxmbsim {

std::optional<Json::Value> parseStrictJson(std::string_view text, std::string* errors)
{
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string report;
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &report)) {
        // Written only on failure; after a success the caller's string keeps its old content.
        if (errors != nullptr) {
            // jsoncpp ends its report with a line feed.
            while (!report.empty() && (report.back() == '\n' || report.back() == ' ')) {
                report.pop_back();
            }
            *errors = report;
        }
        return std::nullopt;
    }
    return root;
}

} // namespace kxmbsim
