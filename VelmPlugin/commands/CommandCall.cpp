#include "commands/CommandCall.h"

#include <charconv>
#include <memory>

#include "common/LibUTK.h"
#include "common/LogSafe.h"
#include "plugin/CPlugin.h"
#include "protocol/Reply.h"

namespace velm {
namespace {

// Long texts are shortened in the start line; logs are for reading.
constexpr size_t kLoggedTextLimit = 512;

const std::string kEmpty;
const std::u16string kEmpty16;
const std::vector<JsonItem> kNoItems;

std::string Shown(const ArgSpec& row, const JsonItem& value)
{
    switch (value.kind) {
    case JsonKind::String:
        if (row.logAs == LogAs::Size)
            return "<" + std::to_string(value.text.size()) + " bytes>";
        if (value.text.size() > kLoggedTextLimit)
            return LogSafe(std::string_view(value.text).substr(0, kLoggedTextLimit)) + "...";
        return LogSafe(value.text);
    case JsonKind::Integer:
        return std::to_string(value.integer);
    case JsonKind::Real:
        return value.text;
    case JsonKind::Array:
        return "[" + std::to_string(value.items.size()) + " items]";
    default:
        return "?";
    }
}

// Member names and the starting texts are the table's and the program's
// own constants: the reply refers to them instead of copying each.
Json::Value Skeleton(const CommandSpec& row)
{
    static const Json::StaticString kNull("null");
    static const Json::StaticString kEmpty("");
    Json::Value reply(Json::objectValue);
    for (const ReplySpec& member : row.reply) {
        Json::Value& value = reply[Json::StaticString(member.name)];
        switch (member.init) {
        case ReplyInit::NullText:
            value = kNull;
            break;
        case ReplyInit::EmptyText:
            value = kEmpty;
            break;
        case ReplyInit::ZeroInteger:
            value = 0;
            break;
        case ReplyInit::ListOnSuccess:
            value = Json::Value(Json::arrayValue);
            break;
        }
    }
    return reply;
}

}  // namespace

PlugError CommandCall::ConvertTexts()
{
    for (const ArgSpec& arg : row_.args) {
        const JsonItem* value = arguments_.Find(arg.name);
        if (arg.type != ArgType::String || value == nullptr || value->kind != JsonKind::String)
            continue;
        std::unique_ptr<char16_t, decltype(&UTK_Free)> text(UTK_UTF8_To_UNICODE(value->text.c_str()), &UTK_Free);
        if (!text)
            return kTextConversion;
        texts_[arg.name] = text.get();
    }
    return kOk;
}

int32_t CommandCall::Int(const char* name, int32_t fallback) const
{
    const JsonItem* value = arguments_.Find(name);
    return value != nullptr && value->kind == JsonKind::Integer ? value->integer : fallback;
}

double CommandCall::Real(const char* name, double fallback) const
{
    const JsonItem* value = arguments_.Find(name);
    return value != nullptr && value->kind == JsonKind::Real ? value->real : fallback;
}

const std::string& CommandCall::Utf8(const char* name) const
{
    const JsonItem* value = arguments_.Find(name);
    return value != nullptr && value->kind == JsonKind::String ? value->text : kEmpty;
}

const std::u16string& CommandCall::Text(const char* name) const
{
    const auto found = texts_.find(name);
    return found == texts_.end() ? kEmpty16 : found->second;
}

const std::vector<JsonItem>& CommandCall::Items(const char* name) const
{
    const JsonItem* value = arguments_.Find(name);
    return value != nullptr && value->kind == JsonKind::Array ? value->items : kNoItems;
}

std::string CommandCall::StartLine() const
{
    return std::string(row_.name) + "() Start" + ShownArguments();
}

std::string CommandCall::ShownArguments() const
{
    std::string shown;
    for (const ArgSpec& arg : row_.args) {
        const JsonItem* value = arguments_.Find(arg.name);
        if (value != nullptr)
            shown += ", " + arg.label + ": " + Shown(arg, *value);
    }
    return shown;
}

std::string RunCommand(const CommandSpec& row, const char* text, CPlugin& plugin)
{
    Arguments arguments;
    if (text != nullptr)
        arguments.Parse(text, std::char_traits<char>::length(text));
    return RunCommand(row, arguments, plugin);
}

std::string RunCommand(const CommandSpec& row, const Arguments& arguments, CPlugin& plugin)
{
    Json::Value reply = Skeleton(row);
    CommandCall call(row, arguments, plugin, reply);

    PlugError error = call.ConvertTexts();
    // The start and end lines as u"%hs() Start%hs" and u"%hs() End, error: %d\n"
    // print them, put together without reading a format (the table's names
    // are ASCII; a shown text ends at a zero byte as a %hs argument does).
    std::string line(row.name);
    line += "() Start";
    const std::string shown = call.ShownArguments();
    line.append(shown.c_str());
    UTK_Log_Write(plugin.Log(), line.data(), line.size());
    if (error == kOk) {
        try {
            error = row.handler != nullptr ? row.handler(call) : kFailed;
        } catch (PlugError thrown) {
            error = thrown;
        } catch (const std::bad_alloc&) {
            error = kOutOfMemory;
        } catch (...) {
            error = kFailed;
        }
    }
    line.assign(row.name);
    line += "() End, error: ";
    char digits[16];
    line.append(digits, std::to_chars(digits, digits + sizeof digits, static_cast<int>(error)).ptr);
    UTK_Log_Write(plugin.Log(), line.data(), line.size());

    for (const ReplySpec& member : row.reply)
        if (member.init == ReplyInit::ListOnSuccess && error != kOk)
            reply.removeMember(member.name);
    return StyledReply(reply, row.id + 1, static_cast<int>(error));
}

}  // namespace velm
