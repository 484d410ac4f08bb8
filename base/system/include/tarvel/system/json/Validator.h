#pragma once

#include <memory>
#include <string>

namespace tarvel::system::json {

/// Chooses the schema draft and with it the validating back end.
enum class SchemaVersion : int
{
    draft4 = 0, ///< RapidJSON's schema validator
    draft7 = 1, ///< valijson
};

namespace detail {
class ValidatorImpl;
}

/// A compiled JSON schema that checks JSON texts.
///
/// "multipleOf" accepts a number when it lies within a relative 1e-9 of a
/// whole multiple of the step, so decimal steps such as 0.1 or 0.001 accept
/// the decimals a user types (0.3, 23.3). The draft-4 back end applies this
/// to "multipleOf" at the schema root and below "properties" and "items";
/// elsewhere (inside "anyOf", "not", ...) the library's own exact check stays.
///
/// Threads: one Validator may be used from several threads at once (the
/// draft-4 back end checks one text at a time, draft 7 needs no lock).
class Validator
{
public:
    /// Same as Validator(schema, SchemaVersion::draft4).
    explicit Validator(std::string schema);

    /// Compiles `schema`. Throws std::invalid_argument for a schema text that
    /// is not JSON (or not UTF-8), for a schema the back end could not take
    /// safely ("invalid schema: '<keyword>' at '<JSON pointer>' <why>": a
    /// keyword value of the wrong type, a sub-schema that is no schema, a
    /// "multipleOf" <= 0, a pattern the back end cannot compile, a "$ref"
    /// that does not resolve inside the schema or that makes a schema refer
    /// to itself without descending into the instance), for anything else
    /// the back end refuses, and "invalid version" for a `version` that is
    /// neither draft4 nor draft7.
    Validator(std::string schema, SchemaVersion version);

    ~Validator();
    Validator(Validator&& other) noexcept;
    Validator& operator=(Validator&& other) noexcept;
    Validator(const Validator&) = delete;
    Validator& operator=(const Validator&) = delete;

    /// Returns when `json` is valid against the schema; otherwise throws
    /// std::invalid_argument saying why. Texts nested deeper than 1000
    /// levels, and texts whose strings are not UTF-8, count as unreadable.
    /// - draft 4: text that is not JSON gives the text itself; a violation
    ///   gives "Invalid schema:" + schema text + ". Invalid keyword: " + the
    ///   keyword that failed first (such as "type" or "multipleOf"; a
    ///   property refused by "additionalProperties": false beside
    ///   "patternProperties" reports "not");
    /// - draft 7: every violation, one per line, as
    ///   "<instance location>: <reason>".
    /// A moved-from Validator throws tarvel::system::LogicError.
    void validate(const char* json) const;

private:
    std::unique_ptr<detail::ValidatorImpl> m_impl;
};

} // namespace tarvel::system::json
