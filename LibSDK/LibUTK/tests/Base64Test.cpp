/*
 * Checks UTK_EncBase64 and UTK_DecBase64 against known vectors, every byte value, tolerated and
 * refused text, and bad arguments. The Decode and Encode helpers copy each result into a
 * std::string, check the zero byte after it and release the buffer with UTK_Free. Every test
 * therefore also exercises the ownership contract: the caller frees what these calls allocate.
 */
#include "common/LibUTK.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What one decode produced: the status code, the decoded bytes, and whether a zero byte follows
// them.
struct Decoded {
    int32_t code;
    std::string bytes;
    bool terminated;  // the block carries a zero byte after the data
};

Decoded Decode(const std::string& text)
{
    // Non-null, nonzero starting values, so the failure branch proves that UTK_DecBase64 itself
    // resets data to nullptr and size to 0 rather than leaving them as they were.
    void* data = reinterpret_cast<void*>(1);
    size_t size = 12345;
    int32_t code = UTK_DecBase64(text.data(), text.size(), &data, &size);
    Decoded result{code, {}, false};
    if (code == UTK_OK) {
        EXPECT_NE(data, nullptr);
        result.bytes.assign(static_cast<const char*>(data), size);
        // Reads one byte past size, so this relies on the returned block holding size + 1 bytes.
        result.terminated = static_cast<const char*>(data)[size] == 0;
    } else {
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(size, 0u);
    }
    // Runs on both branches; after a failure data is already nullptr here.
    UTK_Free(data);
    return result;
}

std::string Encode(const std::string& bytes)
{
    char* text = nullptr;
    size_t length = 0;
    EXPECT_EQ(UTK_EncBase64(bytes.data(), bytes.size(), &text, &length), UTK_OK);
    std::string encoded(text, length);
    // The encoded text must carry a zero byte just past its length.
    EXPECT_EQ(text[length], '\0');
    UTK_Free(text);
    return encoded;
}

TEST(Base64, KnownVectorsRoundTrip)
{
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\0\xff\xfe", 3), "AP/+"},
    };
    for (const auto& [bytes, text] : vectors) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Encode(bytes), text);
        Decoded decoded = Decode(text);
        EXPECT_EQ(decoded.code, UTK_OK);
        EXPECT_EQ(decoded.bytes, bytes);
        EXPECT_TRUE(decoded.terminated);
    }
}

TEST(Base64, EveryByteValueRoundTrips)
{
    std::string bytes;
    // Each round appends another 256 values plus one byte. The lengths 257, 514 and 771 leave
    // remainders 2, 1 and 0 modulo 3, so the encoder meets both padded tails and the unpadded one.
    for (int round = 0; round < 3; ++round) {
        for (int value = 0; value < 256; ++value)
            bytes += static_cast<char>(value);
        bytes += static_cast<char>(round);  // lengths 257, 514, 771: every tail length
        std::string text = Encode(bytes);
        // Padding always brings the text to whole groups of four characters.
        EXPECT_EQ(text.size() % 4, 0u);
        EXPECT_EQ(Decode(text).bytes, bytes);
    }
}

TEST(Base64, AcceptsWhiteSpaceAndMissingPadding)
{
    // Space, tab, CR and LF are skipped anywhere, even between padding characters, and a final
    // group of two or three characters may leave out its padding.
    const std::pair<std::string, std::string> accepted[] = {
        {"Zm9v\r\nYmFy", "foobar"},
        {" Zm9v\tYg== \n", "foob"},
        {"Zm9vYg", "foob"},
        {"Zm9vYmE", "fooba"},
        {"Zg= =", "f"},
        {"  \r\n", ""},
        {"", ""},
        {"Zh==", "f"},  // unused low bits are ignored
    };
    for (const auto& [text, bytes] : accepted) {
        SCOPED_TRACE(text);
        Decoded decoded = Decode(text);
        EXPECT_EQ(decoded.code, UTK_OK);
        EXPECT_EQ(decoded.bytes, bytes);
        EXPECT_TRUE(decoded.terminated);
    }
}

TEST(Base64, RefusesBadText)
{
    // These are refused: characters outside the standard alphabet (including '-', '_', form feed,
    // vertical tab, a high byte and an embedded zero), a lone fifth character, padding of the
    // wrong count, and anything after padding.
    const std::string refused[] = {
        "Zm9v!",     "Zm9vY",    "Zg=",   "Zg===",  "Zm9v====", "Zg==Zg==", "Z===",
        "=",         "Zm9-",     "Zm9_",  "\fZg==", "Zg==\v",   "Zm\x80v",  std::string("Zm\0v", 4),
        "Zm9vYmFy=", "Zm8=Zg==", "Zm8=a",
    };
    for (const std::string& text : refused) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Decode(text).code, UTK_ERROR_INVALID_BASE64);
    }
}

TEST(Base64, ChecksItsArguments)
{
    char* text = nullptr;
    void* data = nullptr;
    size_t size = 0;
    EXPECT_EQ(UTK_EncBase64("x", 1, nullptr, &size), UTK_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(UTK_EncBase64(nullptr, 1, &text, &size), UTK_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(UTK_DecBase64(nullptr, 4, &data, &size), UTK_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(UTK_DecBase64("Zg==", 4, nullptr, &size), UTK_ERROR_INVALID_ARGUMENT);
    // Unlike UTK_EncBase64, the decoder requires a size pointer.
    EXPECT_EQ(UTK_DecBase64("Zg==", 4, &data, nullptr), UTK_ERROR_INVALID_ARGUMENT);

    // Empty input with no data pointer is fine, and the length is optional.
    ASSERT_EQ(UTK_EncBase64(nullptr, 0, &text, nullptr), UTK_OK);
    EXPECT_STREQ(text, "");
    UTK_Free(text);
}

TEST(Base64, DecodesOnlyTheGivenLength)
{
    const char text[] = "Zm9vYmFy";
    void* data = nullptr;
    size_t size = 0;
    // Only the first four characters are read, so "Zm9v" gives "foo" even though the buffer goes
    // on.
    ASSERT_EQ(UTK_DecBase64(text, 4, &data, &size), UTK_OK);
    EXPECT_EQ(std::string(static_cast<char*>(data), size), "foo");
    UTK_Free(data);
}

}  // namespace
