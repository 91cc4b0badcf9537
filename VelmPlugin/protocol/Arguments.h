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

struct JsonMember {
    std::string name;
    JsonItem value;
};

class Arguments {
public:
    // Parses a JSON object; false when the text is not one (nesting of any
    // depth is read without recursion). What was read or kept of an earlier
    // message is gone; the room it took is kept for the next one, so
    // reading a command like the one before allocates nothing.
    bool Parse(const char* text, size_t length);

    // A member named twice has the value written last.
    const JsonItem* Find(std::string_view name) const;
    bool Has(std::string_view name) const { return Find(name) != nullptr; }
    // The members in the order written (a repeated name more than once).
    const JsonMember* begin() const { return members_.data(); }
    const JsonMember* end() const { return members_.data() + used_; }

    // Keeps a copy of the request text, for the commands that pass it on whole.
    void KeepSource(const char* text, size_t length) { source_.assign(text, length); }
    const std::string& Source() const { return source_; }

    // Bytes held: the members' room (also what an earlier, longer message
    // left), their texts and the kept source.
    size_t TextBytes() const;

    // Classifies a number literal as written.
    static JsonItem Number(const char* literal, size_t length);
    // The same into an item, keeping the room its text had.
    static void ReadNumber(const char* literal, size_t length, JsonItem& item);

private:
    friend class MemberCollector;

    // The next member's place: a slot an earlier message used, or a new one.
    JsonMember& AddMember(const char* name, size_t length);

    // members_[0, used_) are this message's; the rest wait with their room.
    std::vector<JsonMember> members_;
    size_t used_ = 0;
    std::string source_;
};

}  // namespace velm

#endif  // VELM_VELMPLUGIN_PROTOCOL_ARGUMENTS_H
