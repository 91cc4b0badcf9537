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

void Reset(JsonItem& item, JsonKind kind)
{
    item.kind = kind;
    item.integer = 0;
    item.real = 0.0;
    item.text.clear();
    item.items.clear();
}

JsonItem Item(JsonKind kind)
{
    JsonItem item;
    item.kind = kind;
    return item;
}

}  // namespace

// Collects the members of the root object into the places the arguments
// keep; values of nested containers are skipped except the scalar elements
// of an array member.
class MemberCollector : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, MemberCollector> {
public:
    explicit MemberCollector(Arguments& arguments) : arguments_(arguments) {}

    bool Null() { return Scalar(JsonKind::Null); }
    bool Bool(bool) { return Scalar(JsonKind::Bool); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool)
    {
        if (depth_ == 1)
            Arguments::ReadNumber(text, length, member_->value);
        else if (depth_ == 2 && array_ != nullptr)
            array_->items.push_back(Arguments::Number(text, length));
        return depth_ != 0;
    }
    bool String(const char* text, rapidjson::SizeType length, bool)
    {
        if (depth_ == 1) {
            Reset(member_->value, JsonKind::String);
            member_->value.text.assign(text, length);
        } else if (depth_ == 2 && array_ != nullptr) {
            array_->items.push_back(Item(JsonKind::String));
            array_->items.back().text.assign(text, length);
        }
        return depth_ != 0;
    }
    bool Key(const char* text, rapidjson::SizeType length, bool)
    {
        if (depth_ == 1)
            member_ = &arguments_.AddMember(text, length);
        return true;
    }
    bool StartObject() { return Open(JsonKind::Object); }
    bool EndObject(rapidjson::SizeType) { return Close(); }
    bool StartArray() { return Open(JsonKind::Array); }
    bool EndArray(rapidjson::SizeType) { return Close(); }

private:
    bool Open(JsonKind kind)
    {
        if (depth_ == 0) {
            if (kind != JsonKind::Object)
                return false;  // a command is an object
        } else if (depth_ == 1) {
            Reset(member_->value, kind);
            array_ = kind == JsonKind::Array ? &member_->value : nullptr;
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

    bool Scalar(JsonKind kind)
    {
        if (depth_ == 1)
            Reset(member_->value, kind);
        else if (depth_ == 2 && array_ != nullptr)
            array_->items.push_back(Item(kind));
        return depth_ != 0;
    }

    Arguments& arguments_;
    JsonMember* member_ = nullptr;  // the member whose value comes next (depth 1)
    JsonItem* array_ = nullptr;     // the array member being read
    int depth_ = 0;
};

JsonItem Arguments::Number(const char* literal, size_t length)
{
    JsonItem item;
    ReadNumber(literal, length, item);
    return item;
}

void Arguments::ReadNumber(const char* literal, size_t length, JsonItem& item)
{
    Reset(item, JsonKind::Real);
    item.text.assign(literal, length);
    const std::string_view written(literal, length);
    const bool real = written.find_first_of(".eE") != std::string_view::npos;
    if (real) {
        item.real = std::strtod(item.text.c_str(), nullptr);
        return;
    }
    // The reader has checked the literal: an optional minus and digits.
    int32_t value = 0;
    const auto [end, error] = std::from_chars(literal, literal + length, value);
    if (error != std::errc() || end != literal + length) {
        item.kind = JsonKind::BigInteger;
        return;
    }
    item.kind = JsonKind::Integer;
    item.integer = value;
}

JsonMember& Arguments::AddMember(const char* name, size_t length)
{
    if (used_ == members_.size())
        members_.emplace_back();
    JsonMember& member = members_[used_++];
    member.name.assign(name, length);
    Reset(member.value, JsonKind::Null);
    return member;
}

bool Arguments::Parse(const char* text, size_t length)
{
    used_ = 0;
    source_.clear();
    MemberCollector collector(*this);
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
        used_ = 0;
    return parsed;
}

size_t Arguments::TextBytes() const
{
    size_t bytes = source_.capacity() + members_.capacity() * sizeof(JsonMember);
    for (const auto& [name, item] : members_) {
        bytes += name.capacity() + item.text.capacity() + item.items.capacity() * sizeof(JsonItem);
        for (const JsonItem& element : item.items)
            bytes += element.text.capacity();
    }
    return bytes;
}

const JsonItem* Arguments::Find(std::string_view name) const
{
    // The last of a repeated name counts, as it would in an object.
    for (size_t i = used_; i > 0; --i)
        if (members_[i - 1].name == name)
            return &members_[i - 1].value;
    return nullptr;
}

}  // namespace velm
