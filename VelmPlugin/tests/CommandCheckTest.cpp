/*
 * Tests CheckCommand, which takes a raw request, decides whether it is JSON naming a known command
 * with arguments of the right types, returns the id and rewrites the buffer in place. It also
 * tests Arguments, the parser that reads a request into named JsonItems. ProtocolCommands writes
 * the protocol's commands and arguments out by hand, and the command table is compared with it row
 * by row. From the same list Request builds a full request for each command, then one with each
 * argument left out and one with each argument replaced by a value of a wrong kind, so every
 * argument's presence rule and type rule gets exercised. A last test checks the id set against
 * FindCommand over a range of ids.
 */
#include "protocol/CommandCheck.h"
#include "protocol/CommandTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace velm {
namespace {

// The message, the error expected, and the id that must come back, which is checked only when the
// error is kOk.
struct CheckCase {
    std::string message;
    PlugError error;
    int32_t id;  // expected when the check passes
};

PlugError Check(std::string message, int32_t* id)
{
    // An empty message is passed as a null pointer of size 0, which must give kValueMissing rather
    // than kMalformed.
    return CheckCommand(message.empty() ? nullptr : &message[0], message.size(), id);
}

TEST(CommandCheck, TypesAreTestedStrictly)
{
    // 100000 nested arrays: balanced, they must pass as an unknown member's value, and unbalanced
    // they must fail. Depth alone must not get a request refused.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // 90.0 and 9e1 are reals, so they fail where an integer is required. 2147483648 is beyond
    // int32 while -2147483648 fits. Real arguments accept forms like 1e-1 and 0E0, but an integer
    // 0 is refused where a real is needed. The id must be a listed command's id, so 2, 0 and 142
    // fail, as does 4294967425, which is 2^32 + 129. The member names are case-sensitive, trailing
    // text fails, and the top level must be an object.
    const CheckCase cases[] = {
        {R"({"id": 129})", kOk, 129},
        {R"({"id": 17, "angle": 90})", kOk, 17},
        {R"({"id": 17, "angle": 90.0})", kMalformed, 0},
        {R"({"id": 17, "angle": 9e1})", kMalformed, 0},
        {R"({"id": 17, "angle": "90"})", kMalformed, 0},
        {R"({"id": 17, "angle": 2147483648})", kMalformed, 0},
        {R"({"id": 17, "angle": -2147483648})", kOk, 17},
        {R"({"id": 19, "type": 1, "left": 0, "top": 0.0, "right": 1.0, "bottom": 1.0})", kMalformed, 0},
        {R"({"id": 19, "type": 1, "left": 0.0, "top": 0.0, "right": 1.0, "bottom": 1.0})", kOk, 19},
        {R"({"id": 19, "type": 1, "left": 1e-1, "top": 0E0, "right": 1.0, "bottom": 1.0})", kOk, 19},
        {R"({"id": 15, "width": 640, "height": 480})", kOk, 15},
        {R"({"id": 15, "index": 0, "width": 640, "height": 480})", kOk, 15},
        {R"({"id": 15, "index": "0", "width": 640, "height": 480})", kMalformed, 0},
        {R"({"id": 13, "index": 0, "dpi": 300, "color": 0, "round": 0, "adjust": 0, "bcr": 0, "bpd": 0,
             "quality": 80, "compress": 1})",
         kMalformed, 0},
        {R"({"id": 112, "images": "a.jpg", "language": "eng", "quality": 80, "file": "o.pdf"})", kMalformed, 0},
        {R"({"id": 112, "images": ["a.jpg"], "language": "eng", "quality": 80, "file": "o.pdf"})", kOk, 112},
        {R"({"id": 129, "unknown": {"nested": [1, 2, {"x": null}]}})", kOk, 129},
        {R"({"id": 129, "deep": )" + deep + "}", kOk, 129},
        {R"({"id": 129, "deep": )" + std::string(100000, '['), kMalformed, 0},
        {R"({"id": 2})", kMalformed, 0},
        {R"({"id": 0})", kMalformed, 0},
        {R"({"id": 142})", kMalformed, 0},
        {R"({"id": "129"})", kMalformed, 0},
        {R"({"id": 129.0})", kMalformed, 0},
        {R"({"id": 4294967425})", kMalformed, 0},
        {R"({"id": null})", kMalformed, 0},
        {R"({"ID": 129})", kMalformed, 0},
        {R"({"id": 129} trailing)", kMalformed, 0},
        {R"([129])", kMalformed, 0},
        {R"("id")", kMalformed, 0},
        {"not json", kMalformed, 0},
        {"{", kMalformed, 0},
        {"", kValueMissing, 0},
    };
    for (const CheckCase& c : cases) {
        // id starts at -1, so a passing check that never writes it shows up as a mismatch.
        int32_t id = -1;
        const PlugError error = Check(c.message, &id);
        EXPECT_EQ(error, c.error) << c.message.substr(0, 200);
        if (c.error == kOk) {
            EXPECT_EQ(id, c.id) << c.message.substr(0, 200);
        }
    }
}

TEST(CommandCheck, BackslashesBecomeSlashesInTheQueuedText)
{
    // Two escaped backslashes are two characters each: one separator becomes two slashes.
    std::string message = R"({"id": 40, "file": "C:\\temp\\a.jpg"})";
    int32_t id = 0;
    // CheckCommand edits the message buffer itself. Each backslash character becomes a slash, so
    // each escaped pair in the JSON text turns into two slashes.
    ASSERT_EQ(CheckCommand(&message[0], message.size(), &id), kOk);
    EXPECT_EQ(message, R"({"id": 40, "file": "C://temp//a.jpg"})");

    // An escaped quote loses its escape and breaks the text.
    std::string quote = R"({"id": 40, "file": "a\"b"})";
    EXPECT_EQ(CheckCommand(&quote[0], quote.size(), &id), kMalformed);
}

// One Arguments reads message after message, as the endpoint's packets do:
// each reading shows its own members only, the last of a repeated name.
TEST(CommandCheck, ArgumentsReadAgainHoldOnlyTheNewMessage)
{
    // What one member must read as: its kind, its text (string contents, or a number's literal as
    // written, empty for every other kind) and its element count, which is nonzero only for
    // arrays.
    struct Expected {
        const char* name;
        JsonKind kind;
        const char* text;  // strings and number literals
        size_t items;
    };
    // A message, whether it must parse, the members it must hold, and names that must be absent
    // afterwards, including names left over from the case before.
    struct ReadCase {
        std::string message;
        bool parsed;
        std::vector<Expected> members;  // every member, by name
        std::vector<const char*> absent;
    };
    // The last duplicate wins whatever its kind: file reads as 2.5 after "a", as "b" after [1],
    // and as a two-element array after "b". Members of a nested object, such as "o": {"id": 5}, do
    // not replace the top-level id. A failed parse and "{}" both leave no members from earlier
    // messages.
    const std::vector<ReadCase> cases = {
        {R"({"id": 112, "images": ["a.jpg", 2, {"x": 1}], "language": "eng", "quality": 80, "file": "o.pdf"})",
         true,
         {{"id", JsonKind::Integer, "112", 0},
          {"images", JsonKind::Array, "", 3},
          {"language", JsonKind::String, "eng", 0},
          {"quality", JsonKind::Integer, "80", 0},
          {"file", JsonKind::String, "o.pdf", 0}},
         {}},
        {R"({"id": 17, "angle": 90})", true, {{"id", JsonKind::Integer, "17", 0}, {"angle", JsonKind::Integer, "90", 0}},
         {"images", "language", "quality", "file"}},
        {R"({"id": 40, "file": "a", "file": 2.5, "id": 41})", true,
         {{"id", JsonKind::Integer, "41", 0}, {"file", JsonKind::Real, "2.5", 0}}, {"angle"}},
        {R"({"id": 40, "file": [1], "file": "b"})", true,
         {{"id", JsonKind::Integer, "40", 0}, {"file", JsonKind::String, "b", 0}}, {}},
        {R"({"id": 40, "file": "b", "file": [1, 2]})", true,
         {{"id", JsonKind::Integer, "40", 0}, {"file", JsonKind::Array, "", 2}}, {}},
        {R"({"id": 129, "n": null, "t": true, "o": {"id": 5}})", true,
         {{"id", JsonKind::Integer, "129", 0},
          {"n", JsonKind::Null, "", 0},
          {"t", JsonKind::Bool, "", 0},
          {"o", JsonKind::Object, "", 0}},
         {"file"}},
        {R"({"id": 129, "file": )", false, {}, {"id", "file", "n"}},
        {"{}", true, {}, {"id", "o", "t"}},
    };
    // One Arguments is reused for every case, so a member kept from an earlier message would be
    // caught.
    Arguments arguments;
    for (const ReadCase& c : cases) {
        EXPECT_EQ(arguments.Parse(c.message.data(), c.message.size()), c.parsed) << c.message;
        for (const Expected& member : c.members) {
            const JsonItem* value = arguments.Find(member.name);
            ASSERT_NE(value, nullptr) << c.message << " " << member.name;
            EXPECT_EQ(value->kind, member.kind) << c.message << " " << member.name;
            EXPECT_EQ(value->text, member.text) << c.message << " " << member.name;
            EXPECT_EQ(value->items.size(), member.items) << c.message << " " << member.name;
        }
        for (const char* name : c.absent)
            EXPECT_FALSE(arguments.Has(name)) << c.message << " " << name;
    }
    // The integers as read, the elements of the array in order.
    const std::string message = R"({"id": -7, "images": ["x", 3]})";
    ASSERT_TRUE(arguments.Parse(message.data(), message.size()));
    // Integers carry their value in integer, and array elements keep their order and their own
    // kinds.
    EXPECT_EQ(arguments.Find("id")->integer, -7);
    const std::vector<JsonItem>& items = arguments.Find("images")->items;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].kind, JsonKind::String);
    EXPECT_EQ(items[0].text, "x");
    EXPECT_EQ(items[1].kind, JsonKind::Integer);
    EXPECT_EQ(items[1].integer, 3);
}

// Every command's arguments as the protocol lists them, written out by hand
// and not read from the command table, so that a wrong row in the table
// cannot also write the expectations its check is held to.
enum Kind { I, R, S, A };  // integer, real, string, array
// One argument: its name, its kind, and whether the request may leave it out.
struct ProtocolArg {
    const char* name;
    Kind kind;
    bool optional;
};
struct ProtocolCommand {
    int32_t id;
    const char* name;
    std::vector<ProtocolArg> args;
};

const std::vector<ProtocolCommand>& ProtocolCommands()
{
    // Built once, on the first call. The order of the commands doesn't matter, since rows are
    // looked up by id, but the order of arguments within a command does, because Describe compares
    // them as text. Only 15's index, 78's and 90's no, and 112's psm are optional.
    static const std::vector<ProtocolCommand> commands = {
        {1, "ID_Initialize", {}},
        {3, "ID_Deinitialize", {}},
        {5, "ID_GetDeviceModel", {}},
        {7, "ID_GetDeviceID", {}},
        {9, "ID_OpenDevice", {{"index", I, false}}},
        {11, "ID_CloseDevice", {{"index", I, false}}},
        {13,
         "ID_GrabImage",
         {{"index", I, false},
          {"file", S, false},
          {"dpi", I, false},
          {"color", I, false},
          {"round", I, false},
          {"adjust", I, false},
          {"bcr", I, false},
          {"bpd", I, false},
          {"quality", I, false},
          {"compress", I, false}}},
        {15, "ID_SetResolution", {{"index", I, true}, {"width", I, false}, {"height", I, false}}},
        {17, "ID_SetAngle", {{"angle", I, false}}},
        {19,
         "ID_SetProcessType",
         {{"type", I, false}, {"left", R, false}, {"top", R, false}, {"right", R, false}, {"bottom", R, false}}},
        {21,
         "ID_SetProcessType2",
         {{"type", I, false}, {"left", R, false}, {"top", R, false}, {"right", R, false}, {"bottom", R, false}}},
        {23, "ID_SetTurnDetect", {{"detect", I, false}}},
        {26, "ID_Preview_Resolution", {{"index", I, false}, {"width", I, false}, {"height", I, false}}},
        {28, "ID_Http_Create", {{"file", S, false}, {"url", S, false}, {"option", S, false}, {"name", S, false}}},
        {30, "ID_Http_Delete", {}},
        {32,
         "ID_Watermark_Add",
         {{"index", I, false},
          {"type", I, false},
          {"pos", I, false},
          {"size", I, false},
          {"angle", I, false},
          {"ts", I, false},
          {"format", I, false},
          {"text", S, false},
          {"red", I, false},
          {"green", I, false},
          {"blue", I, false},
          {"alpha", I, false}}},
        {34, "ID_Watermark_Clear", {{"index", I, false}, {"type", I, false}}},
        {36, "ID_CreateFolder", {{"folder", S, false}}},
        {38, "ID_RenameFile", {{"file", S, false}, {"name", S, false}}},
        {40, "ID_DeleteFile", {{"file", S, false}}},
        {42, "ID_MultiObj_Clip", {{"image", S, false}, {"path", S, false}, {"prefix", S, false}, {"number", I, false}}},
        {44, "ID_GetIDCardOption", {}},
        {46, "ID_GetIDCardImage", {{"image", S, false}, {"paper", I, false}, {"dir", I, false}}},
        {48, "ID_GetSSCOption", {}},
        {50, "ID_ImageToPDF", {{"image", S, false}, {"pdf", S, false}}},
        {52, "ID_PK_OpenDevice", {{"mask", I, false}}},
        {54, "ID_PK_CloseDevice", {}},
        {57, "ID_SetPageFill", {{"on", I, false}}},
        {59, "ID_OCR_Document", {{"image", S, false}, {"file", S, false}}},
        {61, "ID_OCR_Paperwork", {{"image", S, false}, {"type", I, false}}},
        {63, "ID_Create_Face_Match", {{"type", I, false}, {"jpeg", S, false}, {"threshold", I, false}}},
        {65, "ID_Delete_Face_Match", {}},
        {68,
         "ID_GrabBase64",
         {{"index", I, false},
          {"dpi", I, false},
          {"color", I, false},
          {"round", I, false},
          {"adjust", I, false},
          {"bcr", I, false},
          {"bpd", I, false},
          {"quality", I, false}}},
        {70,
         "ID_OCR_Text",
         {{"left", I, false}, {"top", I, false}, {"right", I, false}, {"bottom", I, false}, {"base64", S, false}}},
        {74, "ID_SetScanWide", {{"wide", I, false}}},
        {76, "ID_Base64ToPDF", {{"base64", S, false}, {"pdf", S, false}}},
        {78, "ID_SP_OpenDevice", {{"no", I, true}}},
        {80, "ID_SP_CloseDevice", {}},
        {82, "ID_SP_Clear", {}},
        {84, "ID_SP_SaveImageFile", {{"image", S, false}}},
        {86, "ID_SP_GetJpgBase64", {}},
        {88,
         "ID_SP_SetPenOption",
         {{"mode", I, false}, {"weight", I, false}, {"red", I, false}, {"green", I, false}, {"blue", I, false}}},
        {90, "ID_FP_OpenDevice", {{"no", I, true}}},
        {92, "ID_FP_CloseDevice", {}},
        {94, "ID_FP_StartFeature", {}},
        {96, "ID_FP_StartFeature_Image", {{"image", S, false}}},
        {98, "ID_FP_StopFeature", {}},
        {100, "ID_FP_VerifyFeature", {{"feature1", S, false}, {"feature2", S, false}}},
        {102,
         "ID_BCR_Start",
         {{"freq", I, false},
          {"left", R, false},
          {"top", R, false},
          {"right", R, false},
          {"bottom", R, false},
          {"flag", I, false},
          {"content", S, false}}},
        {104, "ID_BCR_Stop", {}},
        {106, "ID_QueryDeviceID", {}},
        {108, "ID_SetEdgeRepair", {{"repair", I, false}}},
        {110, "ID_SetA4Wide", {{"on", I, false}}},
        {112,
         "ID_OCR_DocumentEx",
         {{"images", A, false}, {"language", S, false}, {"psm", I, true}, {"quality", I, false}, {"file", S, false}}},
        {114, "ID_SetAngle2", {{"angle", I, false}}},
        {116, "ID_GetResolutionList", {{"index", I, false}}},
        {118, "ID_GetFileBase64", {{"file", S, false}}},
        {120, "ID_SetBrightness", {{"value", I, false}}},
        {122, "ID_SetContrast", {{"value", I, false}}},
        {127, "ID_SetJpgMaxSize", {{"index", I, false}, {"priority", I, false}, {"size", I, false}}},
        {129, "ID_GetVersion", {}},
        {131, "ID_StartRecord", {{"index", I, false}, {"width", I, false}, {"height", I, false}, {"file", S, false}}},
        {133, "ID_StopRecord", {}},
        {135, "ID_SetBuzzerStatus", {{"on", I, false}}},
        {137, "ID_GetBuzzerStatus", {}},
        {139, "ID_WhiteCvTransparent", {{"src", S, false}, {"dst", S, false}}},
        {141, "ID_SetWhiteTransparent", {{"on", I, false}}},
    };
    return commands;
}

const char* KindName(Kind kind)
{
    // Anything other than I, R or S is named "array".
    return kind == I ? "integer" : kind == R ? "real" : kind == S ? "string" : "array";
}

Kind KindOf(ArgType type)
{
    // Maps the table's ArgType onto Kind so that both sides describe their arguments with the same
    // words. A value outside the four cases falls back to I.
    switch (type) {
    case ArgType::Integer:
        return I;
    case ArgType::Real:
        return R;
    case ArgType::String:
        return S;
    case ArgType::Array:
        return A;
    }
    return I;
}

// A value of each kind, and values of the other kinds that the check must
// refuse in its place.
const char* ValueOf(Kind kind)
{
    // One acceptable value per kind: the string carries its own quotes and the array holds one
    // string, so a request is JSON as built.
    return kind == I ? "1" : kind == R ? "0.5" : kind == S ? "\"x\"" : "[\"x\"]";
}
std::vector<const char*> WrongValuesFor(Kind kind)
{
    // Values to refuse in place of each kind. For integers this includes 1.0, a real with an
    // integral value, and for reals it includes the integer 1. null is refused for every kind, and
    // {} for strings and arrays.
    switch (kind) {
    case I:
        return {"0.5", "1.0", "\"1\"", "[1]", "null"};
    case R:
        return {"1", "\"0.5\"", "[0.5]", "null"};
    case S:
        return {"1", "[\"x\"]", "{}", "null"};
    case A:
        return {"\"x\"", "1", "{}", "null"};
    }
    return {};
}

// The request of a command with every argument present, one left out or one
// replaced by another value.
std::string Request(const ProtocolCommand& command, const ProtocolArg* left = nullptr,
                    const ProtocolArg* replaced = nullptr, const char* replacement = nullptr)
{
    // Arguments are matched by address, so left and replaced must point into command.args itself.
    // With neither given, ID_SetAngle builds {"id": 17, "angle": 1}.
    std::string message = "{\"id\": " + std::to_string(command.id);
    for (const ProtocolArg& arg : command.args) {
        if (&arg == left)
            continue;
        // The replacement is written raw, so it must already be a JSON value such as "\"1\"" or
        // "null".
        message += std::string(", \"") + arg.name + "\": " + (&arg == replaced ? replacement : ValueOf(arg.kind));
    }
    return message + "}";
}

std::string Describe(const std::vector<ArgSpec>& args)
{
    std::string text;
    for (const ArgSpec& arg : args)
        text += std::string(arg.name) + ":" + KindName(KindOf(arg.type)) + (arg.optional ? "?" : "") + " ";
    return text;
}
std::string Describe(const std::vector<ProtocolArg>& args)
{
    std::string text;
    // Writes the hand-written list in the same form as the table's, so the two Describe results
    // compare as plain strings and any difference shows as text in the failure.
    for (const ProtocolArg& arg : args)
        text += std::string(arg.name) + ":" + KindName(arg.kind) + (arg.optional ? "?" : "") + " ";
    return text;
}

TEST(CommandCheck, TheTableHoldsEveryCommandsArgumentsAsTheProtocolLists)
{
    // Equal counts, together with a row found for each protocol id below, leave no room for rows
    // the protocol lacks unless an id repeats.
    EXPECT_EQ(CommandTable().size(), ProtocolCommands().size());
    for (const ProtocolCommand& command : ProtocolCommands()) {
        const CommandSpec* row = FindCommand(command.id);
        ASSERT_NE(row, nullptr) << command.name;
        EXPECT_STREQ(row->name, command.name) << command.id;
        EXPECT_EQ(Describe(row->args), Describe(command.args)) << command.name;
    }
}

TEST(CommandCheck, EveryCommandNeedsItsRequiredArgumentsOfTheirTypes)
{
    int32_t id = 0;
    for (const ProtocolCommand& command : ProtocolCommands()) {
        // Adds the command's name to every failure inside this loop.
        SCOPED_TRACE(command.name);
        std::string message = Request(command);
        // The full request must pass and return the command's own id.
        EXPECT_EQ(Check(message, &id), kOk) << message;
        EXPECT_EQ(id, command.id);
        for (const ProtocolArg& arg : command.args) {
            // Left out: only an optional argument may be.
            message = Request(command, &arg);
            // Leaving out an optional argument passes, while leaving out a required one makes the
            // request malformed.
            EXPECT_EQ(Check(message, &id), arg.optional ? kOk : kMalformed) << message;
            // Present, an optional argument too must have its type.
            for (const char* wrong : WrongValuesFor(arg.kind)) {
                // Each wrong value is tried in the argument's place, so optional arguments too
                // must have their type when present.
                message = Request(command, nullptr, &arg, wrong);
                EXPECT_EQ(Check(message, &id), kMalformed) << message;
            }
        }
    }
}

TEST(CommandCheck, TheTableNamesExactlyTheProtocolsCommands)
{
    // Kept apart from ProtocolCommands, so that a command dropped from that list still shows up
    // here.
    const std::set<int32_t> expected = {
        1,  3,   5,   7,   9,   11,  13,  15,  17,  19,  21,  23,  26,  28,  30,  32,  34,  36,  38,  40,  42, 44, 46,
        48, 50,  52,  54,  57,  59,  61,  63,  65,  68,  70,  74,  76,  78,  80,  82,  84,  86,  88,  90,  92, 94, 96,
        98, 100, 102, 104, 106, 108, 110, 112, 114, 116, 118, 120, 122, 127, 129, 131, 133, 135, 137, 139, 141};
    std::set<int32_t> actual;
    for (const CommandSpec& command : CommandTable())
        actual.insert(command.id);
    EXPECT_EQ(actual, expected);
    // Every id from -1 to 300 is looked up: FindCommand must find exactly the listed ids and
    // return null for all the others, such as 2 and 130.
    for (int32_t id = -1; id <= 300; ++id)
        EXPECT_EQ(FindCommand(id) != nullptr, expected.count(id) == 1) << id;
}

}  // namespace
}  // namespace velm
