/*
 * Sends one hexadecimal command text to a reader slot through Harvex. It returns the answer both
 * as raw bytes and as text stripped of its first two bytes and of the 90 00 status word.
 */
#include "connection/ApduStep.h"

#include "convert/Conversions.h"

namespace velm::pellora {

int32_t SendApdu(ReaderConnection& connection, int32_t slot, const std::string& command, ApduAnswer* answer)
{
    answer->raw.clear();
    answer->value.clear();
    // The answer is cleared first, so every failure leaves it empty, except that raw keeps the
    // bytes of a short, non-9000 or unconvertible answer.
    if (!connection.IsOpen() || !connection.Harvex().IsBound())
        return kApduFailed;
    if (command.empty() || command.size() % 2 != 0)
        return kBadCommandText;
    std::vector<uint8_t> bytes(command.size() / 2);
    const int32_t length = AsciiToHex(command.data(), static_cast<int32_t>(command.size()), bytes.data());
    if (length < 0)
        return kCommandNotHex;
    std::vector<uint8_t> response(kResponseBytes, 0);
    int32_t responseLength = 0;
    const int32_t result = connection.Harvex().ICC_Reader_Application(connection.Handle(), slot, length, bytes.data(),
                                                                      response.data(), &responseLength);
    if (result < 0)
        return result;
    // The text form takes two characters per byte, so answers longer than 499 bytes are refused.
    if (responseLength < 0 || static_cast<size_t>(responseLength) > response.size() ||
        static_cast<size_t>(responseLength) * 2 > kMaxAnswerText)
        return kApduFailed;
    answer->raw.assign(response.begin(), response.begin() + responseLength);
    if (responseLength < 2)
        return kApduFailed;
    std::string text(static_cast<size_t>(responseLength) * 2 + 1, '\0');
    if (HexToAscii(answer->raw.data(), responseLength, 1, text.data()) < 0)
        return kApduFailed;
    text.resize(static_cast<size_t>(responseLength) * 2);
    if (text.compare(text.size() - 4, 4, "9000") != 0)
        return kApduFailed;
    // The record's tag and length, and the status word, are not the value.
    answer->value = text.size() >= 8 ? text.substr(4, text.size() - 8) : std::string();
    return 0;
}

}  // namespace velm::pellora
