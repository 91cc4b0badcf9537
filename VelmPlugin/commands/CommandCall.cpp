#include "commands/CommandCall.h"

#include <charconv>
#include <cstring>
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

const Json::StaticString kNullText("null");
const Json::StaticString kEmptyText("");

// A reply member's value before the command sets it.
void SetStart(Json::Value& value, ReplyInit init)
{
    switch (init) {
    case ReplyInit::NullText:
        value = kNullText;
        break;
    case ReplyInit::EmptyText:
        value = kEmptyText;
        break;
    case ReplyInit::ZeroInteger:
        value = 0;
        break;
    case ReplyInit::ListOnSuccess:
        if (value.isArray())
            value.clear();  // the list keeps its room
        else
            value = Json::Value(Json::arrayValue);
        break;
    }
}

// Member names and the starting texts are the table's and the program's
// own constants: the reply refers to them instead of copying each.
Json::Value Skeleton(const CommandSpec& row)
{
    Json::Value reply(Json::objectValue);
    for (const ReplySpec& member : row.reply)
        SetStart(reply[Json::StaticString(member.name)], member.init);
    return reply;
}

const ReplySpec* FindReplyMember(const CommandSpec& row, const char* name)
{
    for (const ReplySpec& member : row.reply)
        if (std::strcmp(member.name, name) == 0)
            return &member;
    return nullptr;
}

// The replies of the table's commands stay with the thread that runs them,
// one per row: after a command its members go back to their starting values
// in their places, so the next command of the row makes and destroys no
// reply. A reply that lost or gained a member is made anew for the next.
class KeptReply {
public:
    explicit KeptReply(const CommandSpec& row) : row_(row)
    {
        thread_local std::vector<Json::Value> kept;
        const std::vector<CommandSpec>& table = CommandTable();
        if (&row_ < table.data() || &row_ >= table.data() + table.size()) {
            own_ = Skeleton(row_);  // a row of its own, not the table's
            reply_ = &own_;
            return;
        }
        if (kept.size() != table.size())
            kept.resize(table.size());
        reply_ = &kept[static_cast<size_t>(&row_ - table.data())];
        if (reply_->isNull())
            *reply_ = Skeleton(row_);
    }
    ~KeptReply()
    {
        if (reply_ != &own_ && !BackToStart())
            *reply_ = Json::Value();
    }
    KeptReply(const KeptReply&) = delete;
    KeptReply& operator=(const KeptReply&) = delete;

    Json::Value& Reply() { return *reply_; }

private:
    // Every member back to its starting value; false (and nothing made)
    // when the reply is no longer the row's skeleton.
    bool BackToStart() noexcept
    {
        if (reply_->size() != row_.reply.size())
            return false;
        const auto end = reply_->end();
        for (auto member = reply_->begin(); member != end; ++member) {
            const char* nameEnd = nullptr;
            const ReplySpec* declared = FindReplyMember(row_, member.memberName(&nameEnd));
            if (declared == nullptr || (declared->init == ReplyInit::ListOnSuccess && !member->isArray()))
                return false;
            SetStart(*member, declared->init);
        }
        return true;
    }

    const CommandSpec& row_;
    Json::Value own_;
    Json::Value* reply_ = nullptr;
};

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
    std::string text;
    RunCommand(row, arguments, plugin, text);
    return text;
}

void RunCommand(const CommandSpec& row, const Arguments& arguments, CPlugin& plugin, std::string& replyText)
{
    KeptReply kept(row);
    Json::Value& reply = kept.Reply();
    CommandCall call(row, arguments, plugin, reply);

    PlugError error = call.ConvertTexts();
    // The start and end lines as u"%hs() Start%hs" and u"%hs() End, error: %d\n"
    // print them, put together without reading a format (the table's names
    // are ASCII; a shown text ends at a zero byte as a %hs argument does).
    // The thread keeps the line's room from one command to the next.
    thread_local std::string line;
    line.assign(row.name);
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
    StyledReply(reply, row.id + 1, static_cast<int>(error), replyText);
}

}  // namespace velm
