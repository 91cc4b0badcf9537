#include "protocol/Arguments.h"

#include <rapidjson/reader.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

namespace velm {
namespace {

// Messages up to this length are read with the thread's kept reader.
constexpr size_t kKeptReaderLimit = 4096;

// Collects the members of the root object; values of nested containers are
// skipped except the scalar elements of an array member.
class MemberCollector : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, MemberCollector> {
public:
    explicit MemberCollector(Arguments::MemberMap& members) : members_(members) {}

    bool Null() { return Value(JsonItem{}); }
    bool Bool(bool) { return Value(Item(JsonKind::Bool)); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool)
    {
        return Value(Arguments::Number(text, length));
    }
    bool String(const char* text, rapidjson::SizeType length, bool)
    {
        JsonItem item = Item(JsonKind::String);
        item.text.assign(text, length);
        return Value(std::move(item));
    }
    bool Key(const char* text, rapidjson::SizeType length, bool)
    {
        if (depth_ == 1)
            key_.assign(text, length);
        return true;
    }
    bool StartObject() { return Open(JsonKind::Object); }
    bool EndObject(rapidjson::SizeType) { return Close(); }
    bool StartArray() { return Open(JsonKind::Array); }
    bool EndArray(rapidjson::SizeType) { return Close(); }

private:
    static JsonItem Item(JsonKind kind)
    {
        JsonItem item;
        item.kind = kind;
        return item;
    }

    bool Open(JsonKind kind)
    {
        if (depth_ == 0) {
            if (kind != JsonKind::Object)
                return false;  // a command is an object
        } else if (depth_ == 1) {
            members_[key_] = Item(kind);
            array_ = kind == JsonKind::Array ? &members_[key_] : nullptr;
        } else if (depth_ == 2 && array_ != nullptr) {
            array_->items.push_back(Item(kind));
        }
        ++depth_;
        return true;
    }

    bool Close()
    {
        --depth_;
        if (depth_ <= 1)
            array_ = nullptr;
        return true;
    }

    bool Value(JsonItem item)
    {
        if (depth_ == 1)
            members_[key_] = std::move(item);
        else if (depth_ == 2 && array_ != nullptr)
            array_->items.push_back(std::move(item));
        else if (depth_ == 0)
            return false;
        return true;
    }

    Arguments::MemberMap& members_;
    std::string key_;
    JsonItem* array_ = nullptr;
    int depth_ = 0;
};

}  // namespace

JsonItem Arguments::Number(const char* literal, size_t length)
{
    JsonItem item;
    item.text.assign(literal, length);
    const std::string_view written(literal, length);
    const bool real = written.find_first_of(".eE") != std::string_view::npos;
    if (real) {
        item.kind = JsonKind::Real;
        item.real = std::strtod(item.text.c_str(), nullptr);
        return item;
    }
    // The reader has checked the literal: an optional minus and digits.
    int32_t value = 0;
    const auto [end, error] = std::from_chars(literal, literal + length, value);
    if (error != std::errc() || end != literal + length) {
        item.kind = JsonKind::BigInteger;
        return item;
    }
    item.kind = JsonKind::Integer;
    item.integer = value;
    return item;
}

bool Arguments::Parse(const char* text, size_t length)
{
    members_.clear();
    source_.clear();
    MemberCollector collector(members_);
    // The reader's stack (for nesting, numbers and texts) stays with the
    // thread from one message to the next, so reading the usual short
    // command allocates nothing for it; a long message has a reader of its
    // own, whose stack goes when it is read.
    thread_local rapidjson::Reader keptReader;
    std::optional<rapidjson::Reader> ownReader;
    rapidjson::Reader& reader = length <= kKeptReaderLimit ? keptReader : ownReader.emplace();
    rapidjson::MemoryStream stream(text, length);
    constexpr unsigned kFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag;
    const bool parsed = !reader.Parse<kFlags>(stream, collector).IsError();
    if (!parsed)
        members_.clear();
    return parsed;
}

size_t Arguments::TextBytes() const
{
    size_t bytes = source_.capacity();
    for (const auto& [name, item] : members_) {
        bytes += name.capacity() + item.text.capacity() + item.items.capacity() * sizeof(JsonItem);
        for (const JsonItem& element : item.items)
            bytes += element.text.capacity();
    }
    return bytes;
}

const JsonItem* Arguments::Find(std::string_view name) const
{
    const auto found = members_.find(name);
    return found == members_.end() ? nullptr : &found->second;
}

}  // namespace velm
