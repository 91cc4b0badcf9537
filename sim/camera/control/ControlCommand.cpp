/*
 * Turns one text line from the control socket into a ControlCommand, or into a refusal carrying a
 * reason text. The line is first checked as a whole: its length, printable ASCII only, and not
 * empty. It is then split into space-separated words, the first word is looked up in a fixed
 * table, and the rest are checked by that command's rules, with number words going through
 * WholeNumber or SignedNumber and their ranges. The answer helpers build and recognise the ok and
 * error lines sent back.
 */
#include "control/ControlCommand.h"

#include "control/ControlTexts.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace velm::sim::camera::control {
namespace {

constexpr int32_t kMaxCorrupt = 10000;
constexpr int32_t kMaxFps = 60;

struct CommandName {
    std::string_view word;
    CommandKind kind;
};

// Looked up by exact, case-sensitive match of the first word.
constexpr CommandName kCommandNames[] = {
    {"unplug", CommandKind::Unplug},
    {"plug", CommandKind::Plug},
    {"scan", CommandKind::Scan},
    {"still", CommandKind::Still},
    {"lose-still", CommandKind::LoseStill},
    {"vendor-unit", CommandKind::VendorUnit},
    {"corrupt", CommandKind::Corrupt},
    {"fps", CommandKind::Fps},
    {"page", CommandKind::Page},
    {"face", CommandKind::Face},
    {"status", CommandKind::Status},
};

// A refusal keeps ok false, so callers read only error.
ParsedCommand Refuse(const char* reason)
{
    ParsedCommand parsed;
    parsed.error = reason;
    return parsed;
}

// Splits on spaces only. Runs of spaces collapse, and leading or trailing spaces make no empty
// words, so every word has at least one character.
std::vector<std::string_view> Words(std::string_view line)
{
    std::vector<std::string_view> words;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && line[at] == ' ')
            ++at;
        const size_t start = at;
        while (at < line.size() && line[at] != ' ')
            ++at;
        if (at > start)
            words.push_back(line.substr(start, at - start));
    }
    return words;
}

// Digits only: no sign, no space, no "0x".
bool WholeNumber(std::string_view word, int32_t low, int32_t high, int32_t* value)
{
    // The digit check is needed because from_chars would accept a leading minus. Leading zeros
    // pass ("007" is 7), and a number beyond int32_t makes from_chars fail with out of range.
    if (word.empty() || word.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    int32_t number = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), number);
    if (error != std::errc() || end != word.data() + word.size() || number < low || number > high)
        return false;
    *value = number;
    return true;
}

// An optional minus sign, then digits.
bool SignedNumber(std::string_view word, int32_t low, int32_t high, int32_t* value)
{
    const bool negative = !word.empty() && word.front() == '-';
    int32_t magnitude = 0;
    // The magnitude is limited to the wider of the two bounds, then the sign is applied and the
    // result checked again. With -30..30, "-31" fails the first check, and "-" or "--5" fail
    // because what is left is empty or not all digits.
    if (!WholeNumber(negative ? word.substr(1) : word, 0, std::max(-low, high), &magnitude))
        return false;
    const int32_t number = negative ? -magnitude : magnitude;
    if (number < low || number > high)
        return false;
    *value = number;
    return true;
}

constexpr int32_t kMaxPerson = 99999;
constexpr int32_t kMaxYaw = 30, kMaxRoll = 20, kMaxMove = 25;

// "face ..." after its first word.
const char* ParseFace(const std::vector<std::string_view>& words, ControlCommand* command)
{
    if (words.size() < 2)
        return text::kBadFace;
    const std::string_view action = words[1];
    // count is the number of words after the action word; each condition tests count before
    // reading words[2] or words[3].
    const size_t count = words.size() - 2;
    if (action == "person" || action == "photo") {
        // face is set before the arguments are checked, but a refusal discards the whole command.
        command->face = action == "person" ? FaceAction::Person : FaceAction::Photo;
        if (count != 1 || !WholeNumber(words[2], 0, kMaxPerson, &command->first))
            return text::kBadPerson;
    } else if (action == "none") {
        command->face = FaceAction::Nobody;
        if (count != 0)
            return text::kExtraWords;
    } else if (action == "turn") {
        command->face = FaceAction::Turn;
        if (count < 1 || count > 2 || !SignedNumber(words[2], -kMaxYaw, kMaxYaw, &command->first) ||
            (count == 2 && !SignedNumber(words[3], -kMaxRoll, kMaxRoll, &command->second)))
            return text::kBadTurn;
    } else if (action == "move") {
        command->face = FaceAction::Move;
        if (count != 2 || !SignedNumber(words[2], -kMaxMove, kMaxMove, &command->first) ||
            !SignedNumber(words[3], -kMaxMove, kMaxMove, &command->second))
            return text::kBadMove;
    } else if (action == "mask") {
        command->face = FaceAction::Mask;
        if (count != 1 || (words[2] != "on" && words[2] != "off"))
            return text::kOnOff;
        command->first = words[2] == "on" ? 1 : 0;
    } else {
        return text::kBadFace;
    }
    return nullptr;
}

std::string_view WithoutLineEnd(std::string_view line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

}  // namespace

ParsedCommand ParseControlLine(std::string_view line)
{
    // The length limit applies before the line end is removed, so a trailing newline counts toward
    // kMaxLineBytes.
    if (line.size() > kMaxLineBytes)
        return Refuse(text::kTooLong);
    line = WithoutLineEnd(line);
    // Any byte outside printable ASCII refuses the line, including a tab and every byte of a UTF-8
    // sequence.
    for (const char c : line)
        if (c < 0x20 || c > 0x7E)
            return Refuse(text::kNotText);
    const std::vector<std::string_view> words = Words(line);
    if (words.empty())
        return Refuse(text::kEmpty);

    ParsedCommand parsed;
    const CommandName* name = nullptr;
    for (const CommandName& candidate : kCommandNames)
        if (candidate.word == words[0])
            name = &candidate;
    if (name == nullptr)
        return Refuse(text::kUnknown);
    parsed.command.kind = name->kind;

    switch (name->kind) {
    case CommandKind::Unplug:
    case CommandKind::Plug: {
        if (words.size() > 2)
            return Refuse(text::kExtraWords);
        int32_t camera = kAllCameras;
        // With no camera word the command stays at kAllCameras; a named camera must be 0 or 1.
        if (words.size() == 2 && !WholeNumber(words[1], 0, 1, &camera))
            return Refuse(text::kBadCamera);
        parsed.command.camera = camera;
        break;
    }
    case CommandKind::VendorUnit:
        if (words.size() != 2 || (words[1] != "on" && words[1] != "off"))
            return Refuse(text::kOnOff);
        parsed.command.count = words[1] == "on" ? 1 : 0;
        break;
    case CommandKind::Corrupt:
    case CommandKind::Fps: {
        const bool fps = name->kind == CommandKind::Fps;
        // corrupt takes 0 to kMaxCorrupt frames; fps needs 1 to kMaxFps, so a rate of zero is
        // refused.
        if (words.size() != 2 ||
            !WholeNumber(words[1], fps ? 1 : 0, fps ? kMaxFps : kMaxCorrupt, &parsed.command.count))
            return Refuse(fps ? text::kBadFps : text::kBadCount);
        break;
    }
    case CommandKind::Page:
        // Words never returns an empty word, so front() is valid here. Any word starting with a
        // slash is taken as a path, and because words are split on spaces, a path cannot contain
        // one.
        if (words.size() != 2 || (words[1] != "sheet" && words[1].front() != '/'))
            return Refuse(text::kBadPage);
        parsed.command.page = words[1] == "sheet" ? std::string() : std::string(words[1]);
        break;
    case CommandKind::Face:
        if (const char* refusal = ParseFace(words, &parsed.command))
            return Refuse(refusal);
        break;
    // Reached by scan, still, lose-still and status, which take no arguments.
    default:
        if (words.size() != 1)
            return Refuse(text::kExtraWords);
    }
    parsed.ok = true;
    return parsed;
}

std::string OkAnswer(const std::string& detail)
{
    return detail.empty() ? std::string(text::kOk) : std::string(text::kOk) + " " + detail;
}

std::string ErrorAnswer(const std::string& reason)
{
    return std::string(text::kErrorPrefix) + reason;
}

bool IsOkAnswer(const std::string& answer)
{
    // An answer is ok when it is exactly kOk or starts with kOk and a space; kOk followed directly
    // by other characters does not match.
    return answer == text::kOk || answer.rfind(std::string(text::kOk) + " ", 0) == 0;
}

}  // namespace velm::sim::camera::control
