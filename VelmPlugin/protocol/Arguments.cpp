#include "protocol/Arguments.h"

#include <rapidjson/reader.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace velm {
namespace {

// Collects the members of the root object; values of nested containers are
// skipped except the scalar elements of an array member.
class MemberCollector : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, MemberCollector> {
public:
    explicit MemberCollector(std::map<std::string, JsonItem>& members) : members_(members) {}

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

    std::map<std::string, JsonItem>& members_;
    std::string key_;
    JsonItem* array_ = nullptr;
    int depth_ = 0;
};

}  // namespace

JsonItem Arguments::Number(const char* literal, size_t length)
{
    JsonItem item;
    item.text.assign(literal, length);
    const bool real = item.text.find_first_of(".eE") != std::string::npos;
    if (real) {
        item.kind = JsonKind::Real;
        item.real = std::strtod(item.text.c_str(), nullptr);
        return item;
    }
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(item.text.c_str(), &end, 10);
    if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) {
        item.kind = JsonKind::BigInteger;
        return item;
    }
    item.kind = JsonKind::Integer;
    item.integer = static_cast<int32_t>(value);
    return item;
}

bool Arguments::Parse(const char* text, size_t length)
{
    members_.clear();
    MemberCollector collector(members_);
    rapidjson::Reader reader;
    rapidjson::MemoryStream stream(text, length);
    constexpr unsigned kFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag;
    const bool parsed = !reader.Parse<kFlags>(stream, collector).IsError();
    if (!parsed)
        members_.clear();
    return parsed;
}

const JsonItem* Arguments::Find(const std::string& name) const
{
    const auto found = members_.find(name);
    return found == members_.end() ? nullptr : &found->second;
}

}  // namespace velm
