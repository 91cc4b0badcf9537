#include "protocol/CommandCheck.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace velm {
namespace {

struct CheckCase {
    std::string message;
    PlugError error;
    int32_t id;  // expected when the check passes
};

PlugError Check(std::string message, int32_t* id)
{
    return CheckCommand(message.empty() ? nullptr : &message[0], message.size(), id);
}

TEST(CommandCheck, TypesAreTestedStrictly)
{
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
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
             "quality": 80, "compress": 1})", kMalformed, 0},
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
    ASSERT_EQ(CheckCommand(&message[0], message.size(), &id), kOk);
    EXPECT_EQ(message, R"({"id": 40, "file": "C://temp//a.jpg"})");

    // An escaped quote loses its escape and breaks the text.
    std::string quote = R"({"id": 40, "file": "a\"b"})";
    EXPECT_EQ(CheckCommand(&quote[0], quote.size(), &id), kMalformed);
}

TEST(CommandCheck, EveryCommandNeedsItsRequiredArguments)
{
    for (const CommandSpec& command : CommandTable()) {
        // A message with every argument of the right type passes ...
        std::string full = "{\"id\": " + std::to_string(command.id);
        for (const ArgSpec& arg : command.args) {
            const char* value = arg.type == ArgType::Integer ? "1"
                              : arg.type == ArgType::Real    ? "0.5"
                              : arg.type == ArgType::String  ? "\"x\""
                                                             : "[\"x\"]";
            full += std::string(", \"") + arg.name + "\": " + value;
        }
        int32_t id = 0;
        std::string message = full + "}";
        EXPECT_EQ(Check(message, &id), kOk) << message;
        // ... and without any one required argument it does not.
        for (const ArgSpec& missing : command.args) {
            std::string partial = "{\"id\": " + std::to_string(command.id);
            for (const ArgSpec& arg : command.args)
                if (&arg != &missing)
                    partial += std::string(", \"") + arg.name + "\": " +
                               (arg.type == ArgType::Integer ? "1"
                                : arg.type == ArgType::Real  ? "0.5"
                                : arg.type == ArgType::String ? "\"x\"" : "[]");
            partial += "}";
            EXPECT_EQ(Check(partial, &id), missing.optional ? kOk : kMalformed) << partial;
        }
    }
}

TEST(CommandCheck, TheTableNamesExactlyTheProtocolsCommands)
{
    const std::set<int32_t> expected = {1,   3,   5,   7,   9,   11,  13,  15,  17,  19,  21,  23,  26,  28,
                                        30,  32,  34,  36,  38,  40,  42,  44,  46,  48,  50,  52,  54,  57,
                                        59,  61,  63,  65,  68,  70,  74,  76,  78,  80,  82,  84,  86,  88,
                                        90,  92,  94,  96,  98,  100, 102, 104, 106, 108, 110, 112, 114, 116,
                                        118, 120, 122, 127, 129, 131, 133, 135, 137, 139, 141};
    std::set<int32_t> actual;
    for (const CommandSpec& command : CommandTable())
        actual.insert(command.id);
    EXPECT_EQ(actual, expected);
    for (int32_t id = -1; id <= 300; ++id)
        EXPECT_EQ(FindCommand(id) != nullptr, expected.count(id) == 1) << id;
}

}  // namespace
}  // namespace velm
