#include "protocol/Reply.h"

#include <json/writer.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace velm {
namespace {

// Lines of arrays written on one line end before this column (jsoncpp's).
constexpr size_t kRightMargin = 74;
constexpr size_t kIndentSize = 3;

bool IsPlainCharacter(unsigned char c)
{
    return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
}

// A growing text whose appends are inlined (each append to a std::string
// is a call into the library): a reply is written in many small pieces,
// into a string whose room the caller may keep from one reply to the next.
class Text {
public:
    explicit Text(std::string& buffer) : buffer_(buffer) { buffer_.resize(std::max<size_t>(buffer_.capacity(), 256)); }

    Text& operator+=(std::string_view piece)
    {
        append(piece.data(), piece.data() + piece.size());
        return *this;
    }
    Text& operator+=(char c)
    {
        if (used_ == buffer_.size())
            Grow(1);
        buffer_[used_++] = c;
        return *this;
    }
    void append(const char* begin, const char* end)
    {
        const size_t length = static_cast<size_t>(end - begin);
        if (buffer_.size() - used_ < length)
            Grow(length);
        std::memcpy(&buffer_[used_], begin, length);
        used_ += length;
    }
    bool empty() const { return used_ == 0; }
    char back() const { return buffer_[used_ - 1]; }

    // The text written ends the buffer.
    void Finish() { buffer_.resize(used_); }

private:
    void Grow(size_t length) { buffer_.resize(std::max(buffer_.size() * 2, used_ + length)); }

    std::string& buffer_;
    size_t used_ = 0;
};

// The styled layout written straight into one string: the same text
// jsoncpp's StyledWriter gives, without its copy of every member name and
// a lookup of each member by that copy. Texts that need escaping are
// quoted by jsoncpp itself; a text holding a zero byte is left to the
// StyledWriter (Unsupported), whose quoting reads past it.
class StyledText {
public:
    struct Unsupported {};

    // An integer member written in its place among an object's members,
    // in the place of a member of the same name.
    struct Extra {
        std::string_view name;
        int value;
    };

    explicit StyledText(std::string& text) : document_(text) {}

    void Write(const Json::Value& root)
    {
        WriteValue(root);
        document_ += '\n';
        document_.Finish();
    }

    // An object with members added, sorted by name with the others.
    void Write(const Json::Value& root, std::initializer_list<Extra> extras)
    {
        WriteObject(root, extras);
        document_ += '\n';
        document_.Finish();
    }

private:
    void Push(std::string_view text)
    {
        if (childValues_ != nullptr)
            childValues_->emplace_back(text);
        else
            document_ += text;
    }

    void PushInteger(Json::LargestInt value)
    {
        char digits[24];
        Push(std::string_view(digits,
                              static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits)));
    }

    void PushUnsigned(Json::LargestUInt value)
    {
        char digits[24];
        Push(std::string_view(digits,
                              static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits)));
    }

    template <class Out>
    static void AppendQuoted(Out& out, const char* begin, const char* end)
    {
        if (std::all_of(begin, end, [](char c) { return IsPlainCharacter(static_cast<unsigned char>(c)); })) {
            out += '"';
            out.append(begin, end);
            out += '"';
            return;
        }
        if (std::memchr(begin, 0, static_cast<size_t>(end - begin)) != nullptr)
            throw Unsupported{};
        out += Json::valueToQuotedString(std::string(begin, end).c_str());
    }

    void PushQuoted(const char* begin, const char* end)
    {
        if (childValues_ != nullptr)
            AppendQuoted(childValues_->emplace_back(), begin, end);
        else
            AppendQuoted(document_, begin, end);
    }

    void WriteValue(const Json::Value& value)
    {
        switch (value.type()) {
        case Json::nullValue:
            Push("null");
            break;
        case Json::intValue:
            PushInteger(value.asLargestInt());
            break;
        case Json::uintValue:
            PushUnsigned(value.asLargestUInt());
            break;
        case Json::realValue:
            Push(Json::valueToString(value.asDouble()));
            break;
        case Json::booleanValue:
            Push(value.asBool() ? "true" : "false");
            break;
        case Json::stringValue: {
            const char* begin = nullptr;
            const char* end = nullptr;
            if (value.getString(&begin, &end))
                PushQuoted(begin, end);
            else
                Push("");
            break;
        }
        case Json::arrayValue:
            WriteArray(value);
            break;
        case Json::objectValue:
            WriteObject(value, {});
            break;
        }
    }

    // extras: sorted by name, as jsoncpp sorts (bytes, then length).
    void WriteObject(const Json::Value& value, std::initializer_list<Extra> extras)
    {
        if (value.empty() && extras.size() == 0) {
            Push("{}");
            return;
        }
        WriteWithIndent("{");
        ++depth_;
        auto extra = extras.begin();
        bool first = true;
        const auto writeName = [&](const char* name, size_t length) {
            if (!first)
                document_ += ',';
            first = false;
            WriteIndent();
            AppendQuoted(document_, name, name + length);
            document_ += " : ";
        };
        const auto writeExtra = [&] {
            writeName(extra->name.data(), extra->name.size());
            PushInteger(extra->value);
            ++extra;
        };
        const auto end = value.end();
        for (auto member = value.begin(); member != end; ++member) {
            const char* nameEnd = nullptr;
            const char* name = member.memberName(&nameEnd);
            const std::string_view fullName(name, static_cast<size_t>(nameEnd - name));
            while (extra != extras.end() && extra->name < fullName)
                writeExtra();
            if (extra != extras.end() && extra->name == fullName)
                continue;  // the extra member takes its place
            // The styled writer quotes a name as a C string.
            writeName(name, std::strlen(name));
            WriteValue(*member);
        }
        while (extra != extras.end())
            writeExtra();
        --depth_;
        WriteWithIndent("}");
    }

    void WriteArray(const Json::Value& value)
    {
        const Json::ArrayIndex size = value.size();
        if (size == 0) {
            Push("[]");
            return;
        }
        std::vector<std::string> children;
        if (!OneLine(value, children)) {
            WriteWithIndent("[");
            ++depth_;
            for (Json::ArrayIndex index = 0; index < size; ++index) {
                if (index > 0)
                    document_ += ',';
                if (!children.empty()) {
                    WriteWithIndent(children[index]);
                } else {
                    WriteIndent();
                    WriteValue(value[index]);
                }
            }
            --depth_;
            WriteWithIndent("]");
            return;
        }
        document_ += "[ ";
        for (Json::ArrayIndex index = 0; index < size; ++index) {
            if (index > 0)
                document_ += ", ";
            document_ += children[index];
        }
        document_ += " ]";
    }

    // Whether an array fits on one line: only scalars (or empty
    // containers), few, and short enough; their texts are then in children.
    bool OneLine(const Json::Value& value, std::vector<std::string>& children)
    {
        const Json::ArrayIndex size = value.size();
        if (size * 3 >= kRightMargin)
            return false;
        for (Json::ArrayIndex index = 0; index < size; ++index) {
            const Json::Value& child = value[index];
            if ((child.isArray() || child.isObject()) && !child.empty())
                return false;
        }
        children.reserve(size);
        std::vector<std::string>* outer = childValues_;
        childValues_ = &children;
        size_t lineLength = 4 + (size - 1) * 2;
        for (Json::ArrayIndex index = 0; index < size; ++index) {
            WriteValue(value[index]);
            lineLength += children[index].size();
        }
        childValues_ = outer;
        return lineLength < kRightMargin;
    }

    void WriteIndent()
    {
        if (!document_.empty()) {
            const char last = document_.back();
            if (last == ' ')
                return;  // already indented
            if (last != '\n')
                document_ += '\n';
        }
        static const std::string kSpaces(kIndentSize * 32, ' ');
        for (size_t left = depth_ * kIndentSize; left > 0;) {
            const size_t piece = std::min(left, kSpaces.size());
            document_ += std::string_view(kSpaces.data(), piece);
            left -= piece;
        }
    }

    void WriteWithIndent(std::string_view text)
    {
        WriteIndent();
        document_ += text;
    }

    Text document_;
    size_t depth_ = 0;  // of the containers being written
    std::vector<std::string>* childValues_ = nullptr;
};

}  // namespace

std::string StyledJson(const Json::Value& value)
{
    try {
        std::string text;
        StyledText(text).Write(value);
        return text;
    } catch (const StyledText::Unsupported&) {
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::StyledWriter writer;
    return writer.write(value);
#pragma GCC diagnostic pop
}

void StyledReply(const Json::Value& members, int32_t id, int32_t error, std::string& text)
{
    if (members.isObject()) {
        try {
            StyledText(text).Write(members, {{"error", error}, {"id", id}});
            return;
        } catch (const StyledText::Unsupported&) {
        }
    }
    Json::Value reply = members;
    reply["id"] = id;
    reply["error"] = error;
    text = StyledJson(reply);
}

std::string StyledReply(const Json::Value& members, int32_t id, int32_t error)
{
    std::string text;
    StyledReply(members, id, error, text);
    return text;
}

std::string CheckFailureReply(int32_t code)
{
    Json::Value reply(Json::objectValue);
    reply["id"] = 0;
    reply["error"] = code;
    return StyledJson(reply);
}

}  // namespace velm
