/*
 * Builds the fixture the driver tests share. SampleDeck loads the sample card file once and hands
 * out copies. SetUp points TMPDIR and VELM_COM_DIR at the scratch folder, lets a subclass change
 * the deck, starts the simulator on kPort and opens the driver's port on it. TearDown undoes these
 * steps in reverse order. GetU and Get8 call a getter with a large buffer and return its text, and
 * LogText turns the log's bytes into text.
 */
#include "DriverFixture.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace velm::tandrix::test {

sim::CardDeck SampleDeck()
{
    // Loaded once per test program, and a load error throws from the call that tried it. Each call
    // returns a copy, so a ChangeDeck never alters the shared deck.
    static const sim::CardDeck deck = [] {
        sim::CardDeck loaded;
        std::string error;
        if (!sim::LoadCardDeck(TANDRIX_SAMPLE_CARD, &loaded, &error))
            throw std::runtime_error(error);
        return loaded;
    }();
    return deck;
}

void DriverTest::SetUp()
{
    // Both variables point at the scratch folder before the reader starts or the port opens, so
    // the driver and the simulator work in the same place.
    tmpdir_ = std::make_unique<ScopedVariable>("TMPDIR", folder_);
    comFolder_ = std::make_unique<ScopedVariable>("VELM_COM_DIR", folder_);
    sim::CardDeck deck = SampleDeck();
    ChangeDeck(deck);
    // The deck is moved into the simulator here, so any change to it has to be made by ChangeDeck
    // before this line.
    reader_ = std::make_unique<sim::ReaderSimulator>(std::move(deck));
    std::string error;
    ASSERT_TRUE(reader_->Start(folder_, kPort, &error)) << error;
    ASSERT_GE(driver().MultiReader_OpenPort(kPort, 115200), 0);
}

void DriverTest::TearDown()
{
    // This also runs when SetUp stopped early, hence the null check. The variables are restored
    // last, after the reader is gone.
    driver().MultiReader_ClosePort();
    if (reader_)
        reader_->Stop();
    reader_.reset();
    comFolder_.reset();
    tmpdir_.reset();
}

std::string DriverTest::CardFile(const std::string& name) const
{
    return folder_ + "/velm/duzovoziriv/" + name;
}

std::string DriverTest::ReadFile(const std::string& path) const
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), {});
}

std::u16string GetU(int32_t (*getter)(char16_t*, int32_t*), int32_t* length)
{
    std::vector<char16_t> buffer(65536, u'\0');
    // The room is given in bytes: 65536 units are 131072. On success the getter's reported length
    // replaces it and is handed out, and the text ends at the first zero.
    int32_t room = static_cast<int32_t>(buffer.size() * sizeof(char16_t));
    if (getter(buffer.data(), &room) != TANDRIX_OK)
        return u"<failed>";
    if (length != nullptr)
        *length = room;
    return buffer.data();
}

std::string Get8(int32_t (*getter)(char*, int32_t*), int32_t* length)
{
    std::vector<char> buffer(65536, '\0');
    int32_t room = static_cast<int32_t>(buffer.size());
    if (getter(buffer.data(), &room) != TANDRIX_OK)
        return "<failed>";
    if (length != nullptr)
        *length = room;
    return buffer.data();
}

std::u16string LogText(const std::string& bytes)
{
    std::u16string text;
    // Starting at 2 skips the byte-order mark. Each pair of bytes is one little-endian unit, and
    // an odd last byte is dropped.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8));
    return text;
}

}  // namespace velm::tandrix::test
