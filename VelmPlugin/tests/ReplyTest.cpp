#include "protocol/Reply.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>

#include <string>

namespace velm {
namespace {

std::string JsoncppStyled(const Json::Value& value)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::StyledWriter writer;
    return writer.write(value);
#pragma GCC diagnostic pop
}

Json::Value Parsed(const std::string& text)
{
    Json::Value value;
    std::string errors;
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text << errors;
    return value;
}

// Pages have parsed the styled writer's layout for years: every reply and
// event text stays exactly what jsoncpp writes, whatever the members hold.
TEST(Reply, TextIsJsoncppsStyledLayout)
{
    const char* const documents[] = {
        R"({"error": 0, "id": 130, "version": "1.0.21.602"})",
        R"({})",
        R"([])",
        R"(17)",
        R"("text")",
        R"(null)",
        // Every kind of scalar, and names in the order they sort.
        R"({"b": true, "a": false, "n": null, "r": 0.1, "big": 9223372036854775807, "neg": -2147483648,
            "u": 18446744073709551615, "e": 1e300, "z": "", "A": 1, "_": 2})",
        // Texts that need escaping: quotes, controls, non-ASCII, outside the BMP.
        R"({"q": "a\"b\\c", "c": "\t\n\r\b\f\u0001\u001f", "u": "Zoë 北京", "s": "\ud83d\ude00", "slash": "C:/x\\y"})",
        // Arrays on one line and on many: short, many items, long items,
        // nested containers, empty ones, objects inside.
        R"({"short": [1, 2, 3], "texts": ["a", "b"], "empties": [[], {}], "mixed": [1, "x", null, true, 0.5]})",
        R"({"many": [1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28]})",
        R"({"long": ["aaaaaaaaaaaaaaaaaaaa", "bbbbbbbbbbbbbbbbbbbbbbbbb", "cccccccccccccccccccccccc"]})",
        // One line is "[ " + items + ", " between + " ]" up to 73 characters;
        // 24 items at most.
        R"({"fits": ["aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"]})",
        R"({"over": ["aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"]})",
        R"([0,1,2,3,4,5,6,7,8,9,0,1,2,3,4,5,6,7,8,9,0,1,2,3])",
        R"([0,1,2,3,4,5,6,7,8,9,0,1,2,3,4,5,6,7,8,9,0,1,2,3,4])",
        R"({"list": [{"name": "a", "size": [640, 480]}, {"name": "b", "size": []}], "id": 8, "error": 0})",
        R"({"deep": [[1, [2, [3, {"x": [4]}]]], [[]]], "o": {"p": {"q": {}}}})",
        R"([{"a": 1}, [1, 2], "x", []])",
    };
    for (const char* document : documents) {
        const Json::Value value = Parsed(document);
        EXPECT_EQ(StyledJson(value), JsoncppStyled(value)) << document;
    }
}

TEST(Reply, TextsWithZeroBytesAndLongTextsAsJsoncppWritesThem)
{
    Json::Value value(Json::objectValue);
    value["zero"] = Json::Value(std::string("a\0b", 3));
    value[std::string("na\0me", 5)] = 1;
    value["base64"] = std::string(200000, 'Q');
    value["invalid"] = std::string("\xc3\x28 \xff \xe2\x82", 7);
    EXPECT_EQ(StyledJson(value), JsoncppStyled(value));
    value.removeMember("zero");
    EXPECT_EQ(StyledJson(value), JsoncppStyled(value));
}

// "id" and "error" take their places among the members as if the object had
// them, and replace members of the same names.
TEST(Reply, CommandReplyHasIdAndErrorInTheirPlaces)
{
    const char* const members[] = {
        R"({})",
        R"({"version": "1.0.21.602"})",
        R"({"base64": "null", "model": "x"})",
        R"({"a": 1, "errors": 2, "err": 3, "i": 4, "idx": 5, "ID": 6, "z": [1, {"id": 7}]})",
        R"({"id": 99, "error": "handler's", "list": []})",
        R"({"e": {"f": [1, 2]}, "j": null})",
    };
    for (const char* text : members) {
        const Json::Value value = Parsed(text);
        Json::Value full = value;
        full["id"] = 130;
        full["error"] = -3;
        EXPECT_EQ(StyledReply(value, 130, -3), JsoncppStyled(full)) << text;
    }
    Json::Value zero(Json::objectValue);
    zero["text"] = Json::Value(std::string("a\0b", 3));
    Json::Value full = zero;
    full["id"] = 1;
    full["error"] = 0;
    EXPECT_EQ(StyledReply(zero, 1, 0), JsoncppStyled(full));
}

TEST(Reply, CheckFailureIsIdZeroWithTheError)
{
    EXPECT_EQ(CheckFailureReply(5), "{\n   \"error\" : 5,\n   \"id\" : 0\n}\n");
}

}  // namespace
}  // namespace velm
