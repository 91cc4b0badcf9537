/*
 * Tests how a command is run and reported: the JSON reply each command builds, the Start and End
 * lines it writes to the log, how its arguments are shown in those lines, and how its texts reach
 * handlers as UTF-16. Each reply comes from a fresh CPlugin, so every case runs before any
 * initialization, and the device commands answer error 8. The log test runs each command against a
 * real log and prints the expected lines to a second log through format strings. It then compares
 * the two logs' messages with their time stamps stripped. Requests are parsed into Arguments
 * first, then handed to CommandCall together with the command table's row.
 */
#include "commands/CommandCall.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>

#include "platform/tests/TempFolder.h"
#include "plugin/CPlugin.h"
#include "protocol/CommandTable.h"

namespace velm {
namespace {

// A new CPlugin per reply keeps any state from passing between cases.
std::string Reply(int32_t id, const char* text)
{
    CPlugin plugin;
    return RunCommand(*FindCommand(id), text, plugin);
}

TEST(CommandCall, RepliesAreStyledWithTheirMembers)
{
    struct Case {
        int32_t id;
        const char* request;
        const char* reply;
    } cases[] = {
        {129, R"({"id": 129})", "{\n   \"error\" : 0,\n   \"id\" : 130,\n   \"version\" : \"1.0.21.602\"\n}\n"},
        {3, R"({"id": 3})", "{\n   \"error\" : 0,\n   \"id\" : 4\n}\n"},
        // Failed commands keep their reply members: texts read "null",
        // integers 0, and a list only on success.
        {5, R"({"id": 5})", "{\n   \"error\" : 8,\n   \"id\" : 6,\n   \"model\" : \"null\"\n}\n"},
        {137, R"({"id": 137})", "{\n   \"error\" : 8,\n   \"id\" : 138,\n   \"on\" : 0\n}\n"},
        {116, R"({"id": 116, "index": 0})", "{\n   \"error\" : 8,\n   \"id\" : 117\n}\n"},
        {86, R"({"id": 86})", "{\n   \"base64\" : \"null\",\n   \"error\" : 8,\n   \"id\" : 87\n}\n"},
        // Deleting an upload always succeeds, even before ID_Initialize.
        {30, R"({"id": 30})", "{\n   \"error\" : 0,\n   \"id\" : 31\n}\n"},
        // Closing the PIN pad always succeeds, even before ID_Initialize.
        {54, R"({"id": 54})", "{\n   \"error\" : 0,\n   \"id\" : 55\n}\n"},
        // The fingerprint sensor before ID_Initialize; its verification always
        // carries "similarity".
        {92, R"({"id": 92})", "{\n   \"error\" : 8,\n   \"id\" : 93\n}\n"},
        {100, R"({"id": 100, "feature1": "QQ==", "feature2": "QQ=="})",
         "{\n   \"error\" : 8,\n   \"id\" : 101,\n   \"similarity\" : 0\n}\n"},
    };
    // Replies are styled JSON, with keys in sorted order, three-space indentation and a trailing
    // newline. The reply id is the request id plus one, as 129 gives 130.
    for (const Case& c : cases)
        EXPECT_EQ(Reply(c.id, c.request), c.reply) << c.request;
}

// The messages of a log file's entries, stamps left out.
std::vector<std::string> LoggedMessages(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> messages;
    // Matches a date, a time with milliseconds and a bracketed number, and keeps the rest of the
    // line as the message. Lines not in this form are skipped.
    const std::regex entry(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} \[\d+\] (.*)$)");
    for (std::string line; std::getline(in, line);) {
        std::smatch match;
        if (std::regex_match(line, match, entry))
            messages.push_back(match[1]);
    }
    return messages;
}

// The start and end lines are put together without a format: they must be
// what u"%hs() Start%hs" and u"%hs() End, error: %d\n" print, texts beyond
// ASCII, escapes and a zero byte among the arguments included.
TEST(CommandCall, StartAndEndLinesAreTheFormatsLines)
{
    const platform::test::TempFolder folder;
    const std::string path = folder / "call.log";
    const std::string referencePath = folder / "reference.log";
    // The path bytes are widened one by one into a u16string for UTK_Log_Create.
    UTK_LOG log = UTK_Log_Create(std::u16string(path.begin(), path.end()).c_str());
    UTK_LOG reference = UTK_Log_Create(std::u16string(referencePath.begin(), referencePath.end()).c_str());
    ASSERT_NE(log, nullptr);
    ASSERT_NE(reference, nullptr);
    const struct {
        int32_t id;
        const char* request;
    } cases[] = {
        {129, R"({"id": 129})"},
        {3, R"({"id": 3})"},
        {13, R"({"id": 13, "index": -1, "file": "/tmp/\u00e9t\u00e9 \u4e2d.jpg", "dpi": 300})"},
        {13, R"({"id": 13, "index": 0, "file": "a\u0000b\u007f\u2028c\"d"})"},
        {13, "{\"id\": 13, \"index\": 0, \"file\": \"bad \xC3 \xFF \xE4\xB8 end\"}"},
        {100, R"({"id": 100, "feature1": "SECRET", "feature2": "xy"})"},
        {5, R"({"id": 5})"},
    };
    for (const auto& c : cases) {
        const CommandSpec& row = *FindCommand(c.id);
        Arguments arguments;
        ASSERT_TRUE(arguments.Parse(c.request, std::strlen(c.request))) << c.request;
        CPlugin plugin;
        plugin.SetLog(log);
        // The reply's error number is read back so that the reference End line prints the same
        // value.
        const std::string reply = RunCommand(row, arguments, plugin);
        std::smatch error;
        ASSERT_TRUE(std::regex_search(reply, error, std::regex(R"("error" : (-?\d+))"))) << reply;
        Json::Value unused;
        CPlugin quiet;
        // A second CommandCall on a separate plugin with no log supplies ShownArguments, so
        // building the reference never touches the plugin under test.
        const CommandCall call(row, arguments, quiet, unused);
        // The reference lines are printed through the format strings the real lines must equal, so
        // any difference in how texts, escapes or the zero byte are rendered shows in the
        // comparison.
        UTK_Log_Print(reference, u"%hs() Start%hs", row.name, call.ShownArguments().c_str());
        UTK_Log_Print(reference, u"%hs() End, error: %d\n", row.name, std::stoi(error[1]));
    }
    // Both logs are closed before they are read back.
    UTK_Log_Delete(log);
    UTK_Log_Delete(reference);
    const std::vector<std::string> expected = LoggedMessages(referencePath);
    // The reference must hold exactly one Start and one End line for each case.
    ASSERT_EQ(expected.size(), 2 * std::size(cases));
    std::vector<std::string> lines;
    // Only the Start and End messages are kept, because the handlers may write other entries to
    // the same log.
    for (const std::string& message : LoggedMessages(path))
        if (message.find("() Start") != std::string::npos || message.find("() End, error: ") != std::string::npos)
            lines.push_back(message);
    EXPECT_EQ(lines, expected);
}

TEST(CommandCall, StartLineNamesEveryArgument)
{
    CPlugin plugin;
    Arguments arguments;
    const std::string request =
        R"({"id": 13, "index": 0, "file": "/tmp/a.jpg", "dpi": 300, "color": 1, "round": 0, "adjust": 1,
            "bcr": 0, "bpd": 0, "quality": 80, "compress": 1})";
    ASSERT_TRUE(arguments.Parse(request.data(), request.size()));
    Json::Value reply;
    CommandCall call(*FindCommand(13), arguments, plugin, reply);
    // Each argument is shown with its label (Index, FileName, DPI and so on) and its value, in the
    // command's argument order.
    EXPECT_EQ(call.StartLine(),
              "ID_GrabImage() Start, Index: 0, FileName: /tmp/a.jpg, DPI: 300, Color: 1, Round: 0, Adjust: 1, "
              "BCR: 0, BPD: 0, Quality: 80, Compress: 1");
}

TEST(CommandCall, PersonalDataIsLoggedOnlyBySize)
{
    CPlugin plugin;
    Arguments arguments;
    const std::string request = R"({"id": 100, "feature1": "SECRETFEATURE", "feature2": "xy"})";
    ASSERT_TRUE(arguments.Parse(request.data(), request.size()));
    Json::Value reply;
    CommandCall call(*FindCommand(100), arguments, plugin, reply);
    // The feature texts are shown only as their byte counts: 13 for "SECRETFEATURE" and 2 for
    // "xy".
    EXPECT_EQ(call.StartLine(), "ID_FP_VerifyFeature() Start, Feature1: <13 bytes>, Feature2: <2 bytes>");
}

TEST(CommandCall, TextsReachHandlersAsUtf16)
{
    CPlugin plugin;
    Arguments arguments;
    const std::string request = "{\"id\": 36, \"folder\": \"/tmp/\xE8\xBA\xAB\xE4\xBB\xBD\"}";
    ASSERT_TRUE(arguments.Parse(request.data(), request.size()));
    Json::Value reply;
    CommandCall call(*FindCommand(36), arguments, plugin, reply);
    ASSERT_EQ(call.ConvertTexts(), kOk);
    // The UTF-8 path arrives decoded into UTF-16 units after ConvertTexts, and a name missing from
    // the request reads as an empty text.
    EXPECT_EQ(call.Text("folder"), u"/tmp/\u8EAB\u4EFD");
    EXPECT_EQ(call.Text("absent"), u"");
}

}  // namespace
}  // namespace velm
