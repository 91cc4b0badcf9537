// The members of one command message, as the page wrote them.
//
// One reader serves both the command check (on the endpoint's thread) and
// the worker, so both see exactly the same values. Numbers keep how they were
// written: a JSON number without fraction or exponent that fits 32 bits is an
// integer, one with a fraction or an exponent is a real, and anything else
// (an integer too large) is neither.
#ifndef VELM_VELMPLUGIN_PROTOCOL_ARGUMENTS_H
#define VELM_VELMPLUGIN_PROTOCOL_ARGUMENTS_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace velm {

enum class JsonKind { Null, Bool, Integer, Real, BigInteger, String, Array, Object };

struct JsonItem {
    JsonKind kind = JsonKind::Null;
    int32_t integer = 0;
    double real = 0.0;
    std::string text;             // strings, and the literal of numbers
    std::vector<JsonItem> items;  // arrays: their scalar elements (containers inside are kept as kind only)
};

class Arguments {
public:
    // Parses a JSON object; false when the text is not one (nesting of any
    // depth is read without recursion). What was read or kept of an earlier
    // message is gone.
    bool Parse(const char* text, size_t length);

    // Names are looked up without being copied into a string first.
    using MemberMap = std::map<std::string, JsonItem, std::less<>>;

    const JsonItem* Find(std::string_view name) const;
    bool Has(std::string_view name) const { return Find(name) != nullptr; }
    const MemberMap& Members() const { return members_; }

    // Keeps a copy of the request text, for the commands that pass it on whole.
    void KeepSource(const char* text, size_t length) { source_.assign(text, length); }
    const std::string& Source() const { return source_; }

    // Bytes the texts of the members and the kept source hold.
    size_t TextBytes() const;

    // Classifies a number literal as written.
    static JsonItem Number(const char* literal, size_t length);

private:
    MemberMap members_;
    std::string source_;
};

}  // namespace velm

#endif  // VELM_VELMPLUGIN_PROTOCOL_ARGUMENTS_H
