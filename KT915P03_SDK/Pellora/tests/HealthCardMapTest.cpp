// Pellora's health-card map and key rules against the card description the
// reader simulator makes its cards from: every file of every version with
// its access conditions, key index and short identifier, and the vectors.
#include "cards/HealthCard.h"

#include "platform/Settings.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace velm::pellora {
namespace {

std::vector<uint8_t> Hex(const std::string& text)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    for (std::string part; std::getline(stream, part, separator);)
        parts.push_back(part);
    return parts;
}

class HealthCardDescription : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(description_.Load(VELM_HEALTH_CARD_DESCRIPTION, &error)) << error;
    }
    std::vector<uint8_t> Vector(const std::string& name) const { return Hex(description_.Get(name, "")); }

    platform::Settings description_;
};

TEST_F(HealthCardDescription, KeyRulesGiveTheVectors)
{
    const std::vector<uint8_t> atr = Vector("vector_atr");
    ASSERT_EQ(atr.size(), 17u);
    EXPECT_EQ(CryptogramRequest(atr.data(), Vector("vector_challenge").data()), Vector("vector_auth_request"));
    EXPECT_EQ(Cryptogram(Vector("vector_auth_result").data()), Vector("vector_cryptogram"));
    EXPECT_EQ(std::vector<uint8_t>(HealthCard::kTerminalValue, HealthCard::kTerminalValue + 8),
              Vector("terminal_value"));
}

// "124:DDF1/EF05:1x64:r0:w2:k0021:s5" for every version listed, and no
// file of Pellora's map that the card does not have.
TEST_F(HealthCardDescription, MapMatchesTheCards)
{
    size_t described[8] = {};
    for (const std::string& entry : description_.GetList("file")) {
        SCOPED_TRACE(entry);
        const std::vector<std::string> parts = Split(entry, ':');
        ASSERT_EQ(parts.size(), 7u);
        std::vector<uint16_t> path;
        for (const std::string& id : Split(parts[1], '/'))
            path.push_back(static_cast<uint16_t>(std::stoul(id, nullptr, 16)));
        const bool transparent = parts[2][0] == 'b';
        for (char v : parts[0]) {
            const int version = v - '0';
            ++described[version];
            const HealthFile* file = FindHealthFile(version, path);
            ASSERT_NE(file, nullptr) << "version " << version;
            EXPECT_EQ(file->bytes, transparent ? std::stoul(parts[2].substr(1)) : 0u);
            EXPECT_EQ(file->records, transparent ? 0u : std::stoul(parts[2]));
            EXPECT_EQ(file->read, std::stoul(parts[3].substr(1)));
            const unsigned long write = std::stoul(parts[4].substr(1));
            // A file the card never lets write: Pellora knows it is not written on that version.
            EXPECT_EQ(file->write, write == 3 ? 0xFF : write);
            EXPECT_EQ(file->keyIndex, std::stoul(parts[5].substr(1), nullptr, 16));
            EXPECT_EQ(file->sfi, std::stoul(parts[6].substr(1)));
        }
    }
    EXPECT_EQ(described[1], 27u);
    EXPECT_EQ(FindHealthFile(2, {0xDDF1, 0xDF03, 0xEE03}), nullptr);
    EXPECT_EQ(FindHealthFile(4, {0x0005}), nullptr);
    EXPECT_EQ(FindHealthFile(3, {0xDDF1, 0xEF05}), nullptr);
}

}  // namespace
}  // namespace velm::pellora
