// The members of one command message, as the page wrote them.
//
// One reader serves both the command check (on the endpoint's thread) and
// the worker, so both see exactly the same values. Numbers keep how they were
// written: a JSON number without fraction or exponent that fits 32 bits is an
// integer, one with a fraction or an exponent is a real, and anything else
// (an integer too large) is neither.
#ifndef VELM_PLUGIN_ARGUMENTS_H
#define VELM_PLUGIN_ARGUMENTS_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace velm {

enum class JsonKind { Null, Bool, Integer, Real, BigInteger, String, Array, Object };

struct JsonItem {
    JsonKind kind = JsonKind::Null;
    int32_t integer = 0;
    double real = 0.0;
    std::string text;              // strings, and the literal of numbers
    std::vector<JsonItem> items;   // arrays: their scalar elements (containers inside are kept as kind only)
};

class Arguments {
public:
    // Parses a JSON object; false when the text is not one (nesting of any
    // depth is read without recursion).
    bool Parse(const char* text, size_t length);

    const JsonItem* Find(const std::string& name) const;
    bool Has(const std::string& name) const { return Find(name) != nullptr; }
    const std::map<std::string, JsonItem>& Members() const { return members_; }

    // Classifies a number literal as written.
    static JsonItem Number(const char* literal, size_t length);

private:
    std::map<std::string, JsonItem> members_;
};

}  // namespace velm

#endif
