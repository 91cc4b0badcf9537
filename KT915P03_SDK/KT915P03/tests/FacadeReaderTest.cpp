// libKT915P03.so as LibKAD loads it, over the HID reader simulator: its
// exports against the shared header, and LibKAD's call sequence for an ID
// card through the facade alone.
#include "KT915P03_SDK.h"

#include "HidReaderSimulator.h"
#include "platform/CodePage936.h"
#include "platform/DynamicLibrary.h"
#include "platform/tests/ScopedVariable.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace velm::kt915p03::test {
namespace {

using velm::test::ScopedVariable;

// The Harvex names the facade forwards are the header's declarations.
#define KT915P03_TEST_DECLARED(name) static_assert(sizeof(&::name) != 0, #name);
KT_FACADE_HARVEX_EXPORTS(KT915P03_TEST_DECLARED)
#undef KT915P03_TEST_DECLARED

platform::DynamicLibrary& Facade()
{
    static platform::DynamicLibrary* library = [] {
        auto* opened = new platform::DynamicLibrary;
        const char* bin = getenv("VELM_BIN");
        if (!opened->Open(std::string(bin != nullptr ? bin : "bin") + "/DIDUD/kt/libKT915P03.so"))
            ADD_FAILURE() << opened->LastError();
        return opened;
    }();
    return *library;
}

template <class F>
F* Export(const char* name)
{
    F* function = Facade().Function<F*>(name);
    EXPECT_NE(function, nullptr) << name;
    return function;
}
#define KT_EXPORT(name) Export<std::remove_pointer_t<decltype(&::name)>>(#name)

std::string Gbk(const char16_t* text)
{
    return platform::ToCodePage936(text);
}

class FacadeReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        reader_ = std::make_unique<sim::hid::HidReaderSimulator>();
        std::string error;
        ASSERT_TRUE(reader_->Start(root_.Path(), &error)) << error;
    }
    void TearDown() override { reader_->Stop(); }

    platform::test::TempFolder root_;
    ScopedVariable rootVariable_{"VELM_HID_ROOT", root_.Path()};
    ScopedVariable tmpdir_{"TMPDIR", root_.Path()};
    std::unique_ptr<sim::hid::HidReaderSimulator> reader_;
};

TEST(FacadeExports, EveryListedNameAndNoOther)
{
    std::vector<const char*> names;
#define KT915P03_TEST_NAME(name) names.push_back(#name);
    KT_FACADE_HARVEX_EXPORTS(KT915P03_TEST_NAME)
    KT_FACADE_UNTARGETED_EXPORTS(KT915P03_TEST_NAME)
    KT_FACADE_PELLORA_EXPORTS(KT915P03_TEST_NAME)
#undef KT915P03_TEST_NAME
    EXPECT_EQ(names.size(), 257u);
    for (const char* name : names)
        EXPECT_NE(Facade().Symbol(name), nullptr) << name;
    // Harvex's and Pellora's functions the facade does not forward.
    for (const char* name : {"KT_Reader_Open", "SDT_OpenPort", "kt_THM07AC_ESAM_Reset", "kt_DeviceTest_RF",
                             "KT_DeviceTest_ResetSAM1", "kt_lib_version", "KT_Reader_STest"})
        EXPECT_EQ(Facade().Symbol(name), nullptr) << name;
}

TEST(FacadeExports, UntargetedNamesReturnTheirCode)
{
    auto* testModel = Export<int32_t()>("Test_HIDModel");
    auto* trackData = Export<int32_t(int32_t, char*, char*, char*)>("kt_mc_gettrackdata");
    ASSERT_NE(testModel, nullptr);
    ASSERT_NE(trackData, nullptr);
    char tracks[3][16] = {};
    EXPECT_EQ(testModel(), KT_FACADE_NO_FUNCTION);
    EXPECT_EQ(trackData(1, tracks[0], tracks[1], tracks[2]), KT_FACADE_NO_FUNCTION);
}

// The first call brought in the three modules the facade carries, each
// known to the process by its name (Pellora finds Harvex and the codec so).
TEST(FacadeExports, TheCarriedModulesAreInByName)
{
    ASSERT_EQ(Export<int32_t()>("Test_HIDModel")(), KT_FACADE_NO_FUNCTION);
    for (const char* name : {"libHarvex.so", "libPellora.so", "libWebP.so"}) {
        void* module = dlopen(name, RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(module, nullptr) << name;
        if (module != nullptr)
            dlclose(module);
    }
}

// What LibKAD's kt_multi_card_reader calls for an ID card, in its order.
TEST_F(FacadeReader, LibKadSequenceReadsTheIdCard)
{
    const int32_t handle = KT_EXPORT(kt_reader_open)();
    ASSERT_GT(handle, 0);
    EXPECT_EQ(KT_EXPORT(kt_id_ResetID2Card)(handle), 0);
    ASSERT_EQ(KT_EXPORT(kt_id_read_card)(handle, 0), 0);
    const struct {
        decltype(&::kt_id_query_name) query;
        const char16_t* expected;
    } fields[] = {
        {KT_EXPORT(kt_id_query_name), u"王喆堃"},
        {KT_EXPORT(kt_id_query_sex), u"1"},
        {KT_EXPORT(kt_id_query_folk), u"01"},
        {KT_EXPORT(kt_id_query_birth), u"19880808"},
        {KT_EXPORT(kt_id_query_address), u"北京市海淀区中关村南大街甲五十九号院玥苑小区十二号楼三单元一二零一号室"},
        {KT_EXPORT(kt_id_query_number), u"11010819880808123X"},
        {KT_EXPORT(kt_id_query_organ), u"北京市公安局海淀分局"},
        {KT_EXPORT(kt_id_query_termbegin), u"20180808"},
        {KT_EXPORT(kt_id_query_termend), u"20380808"},
    };
    for (const auto& field : fields) {
        char text[KT_ID_TEXT_BYTES] = {};
        field.query(handle, text);
        EXPECT_EQ(std::string(text), Gbk(field.expected));
    }
    std::vector<uint8_t> bmp(KT_ID_BITMAP_ROOM, 0);
    int32_t length = 0;
    EXPECT_EQ(KT_EXPORT(kt_id_query_photo_data)(handle, 1, bmp.data(), &length), 0);
    ASSERT_GT(length, 54);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(KT_EXPORT(kt_reader_close)(handle), 0);
}

// What LibKAD calls for a social-security card: the sample holder's card
// on the contactless slot, read through Pellora.
TEST_F(FacadeReader, LibKadSequenceReadsTheSocialSecurityCard)
{
    const int32_t handle = KT_EXPORT(kt_reader_open)();
    ASSERT_GT(handle, 0);
    EXPECT_EQ(KT_EXPORT(kt_id_ResetID2Card)(handle), 0);
    ASSERT_EQ(KT_EXPORT(kt_rf_sb_FindCard)(0), 0);
    auto readSeven = [](decltype(&::kt_rf_sb_ReadCardIssuers) read, std::vector<std::string>* texts) {
        std::vector<std::vector<char>> outputs(7, std::vector<char>(2400, '\0'));
        const int32_t result = read(outputs[0].data(), outputs[1].data(), outputs[2].data(), outputs[3].data(),
                                    outputs[4].data(), outputs[5].data(), outputs[6].data());
        for (const auto& output : outputs)
            texts->push_back(output.data());
        return result;
    };
    std::vector<std::string> issuer;
    ASSERT_EQ(readSeven(KT_EXPORT(kt_rf_sb_ReadCardIssuers), &issuer), 0);
    EXPECT_EQ(issuer, (std::vector<std::string>{"110000D15600000501A1B2C3D4E5F600", "33", "332E3030", "110000000001",
                                                "20190101", "20290101", "B12345678"}));
    std::vector<std::string> holder;
    ASSERT_EQ(readSeven(KT_EXPORT(kt_rf_sb_ReadCardholder), &holder), 0);
    EXPECT_EQ(holder, (std::vector<std::string>{"11010819880808123X", Gbk(u"王喆堃"), "", Gbk(u"男"), Gbk(u"汉族"),
                                                "110108", "19880808"}));
    EXPECT_EQ(KT_EXPORT(kt_reader_close)(handle), 0);
}

// Without the card's application (an ID card alone in the field), the
// selection of its file fails with the card's status.
TEST_F(FacadeReader, FindWithoutTheCardFails)
{
    reader_->Execute("remove contactless");
    const int32_t handle = KT_EXPORT(kt_reader_open)();
    ASSERT_GT(handle, 0);
    EXPECT_LT(KT_EXPORT(kt_rf_sb_FindCard)(0), 0);
    EXPECT_EQ(KT_EXPORT(kt_reader_close)(handle), 0);
}

// The card's files behind its application, each read as LibKAD's callers
// read them: a find first, its PSAM in slot 1.
class FacadeSocialSecurity : public FacadeReader {
protected:
    void SetUp() override
    {
        FacadeReader::SetUp();
        handle_ = KT_EXPORT(kt_reader_open)();
        ASSERT_GT(handle_, 0);
    }
    void TearDown() override
    {
        KT_EXPORT(kt_reader_close)(handle_);
        FacadeReader::TearDown();
    }

    int32_t handle_ = 0;
    std::vector<char> output_ = std::vector<char>(2400, '\0');
};

std::vector<uint8_t> BytesOfHex(const std::string& text)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// What Pillow reads in an image file: its format, size and two pixels (red
// half above, blue half below).
std::string PillowReads(const std::string& path)
{
    const std::string command =
        "/usr/bin/python3 -c \"import sys; from PIL import Image; i = Image.open(sys.argv[1]); "
        "r = i.convert('RGB'); print(i.format, i.size[0], i.size[1], r.getpixel((0, 0)), "
        "r.getpixel((11, 15)))\" '" +
        path + "' 2>&1";
    std::string printed;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 256> chunk{};
        while (fgets(chunk.data(), int(chunk.size()), pipe) != nullptr)
            printed += chunk.data();
        pclose(pipe);
    }
    return printed;
}

// The photo after the PSAM answered the card's random number: a WebP image
// that Pillow reads, and that the codec module the facade carries turns
// into the bitmap Pillow sees the same.
TEST_F(FacadeSocialSecurity, PhotoThroughThePsamIsTheCardsWebpImage)
{
    ASSERT_EQ(KT_EXPORT(kt_rf_sb_FindCard)(1), 0);
    reader_->Execute("clear");
    ASSERT_EQ(KT_EXPORT(kt_rf_sb_ReadPhoto)(output_.data()), 0);
    const std::vector<uint8_t> photo = BytesOfHex(output_.data());
    ASSERT_EQ(photo.size(), 52u);
    const std::string webp = root_.Path() + "/photo.webp";
    WriteFile(webp, photo);
    EXPECT_EQ(PillowReads(webp), "WEBP 12 16 (200, 30, 40) (20, 60, 220)\n");

    void* codec = dlopen("libWebP.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(codec, nullptr);
    using Decode = int32_t(const uint8_t* coded, int32_t length, const char* imageFile);
    auto* decode = reinterpret_cast<Decode*>(dlsym(codec, "img_decode_to_buf"));
    ASSERT_NE(decode, nullptr);
    const std::string bmp = root_.Path() + "/photo.bmp";
    EXPECT_EQ(decode(photo.data(), int32_t(photo.size()), bmp.c_str()), 0);
    dlclose(codec);
    EXPECT_EQ(PillowReads(bmp), "BMP 12 16 (200, 30, 40) (20, 60, 220)\n");

    // The PSAM was given the card's identification: A from its answer to
    // reset, B (record 01's first six bytes, "sx") and C (two of them, "0000sh").
    const std::string history = reader_->Execute("history");
    EXPECT_NE(history.find("bfde670a20"), std::string::npos) << history;
    EXPECT_NE(history.find("0110110000d17378"
                           "0110303030307368"),
              std::string::npos)
        << history;
}

// Without its PSAM's answer the card keeps the photo: the PSAM gone after
// the find, or a find whose PSAM slot holds none.
TEST_F(FacadeSocialSecurity, PhotoWithoutThePsamFails)
{
    ASSERT_EQ(KT_EXPORT(kt_rf_sb_FindCard)(1), 0);
    reader_->Execute("remove psam");
    EXPECT_EQ(KT_EXPORT(kt_rf_sb_ReadPhoto)(output_.data()), -99);
    EXPECT_EQ(std::string(output_.data()), "");
    // Read without the authentication, the card refuses the file (69 82).
    std::vector<char> response(8001, '\0');
    int32_t length = 0;
    KT_EXPORT(KT_WSB_SendAPDU)(handle_, 4, "00A4000002EF08", 7, response.data(), &length);
    EXPECT_GE(KT_EXPORT(KT_WSB_SendAPDU)(handle_, 4, "00B0000000", 5, response.data(), &length), 0);
    EXPECT_EQ(std::string(response.data()), "6982");
}

// The find resets the PSAM slot it is given first: a slot without a module
// fails with Harvex's code and reads nothing of the card.
TEST_F(FacadeSocialSecurity, FindTestsItsPsamSlot)
{
    EXPECT_EQ(KT_EXPORT(kt_rf_sb_FindCard)(1), 0);
    reader_->Execute("remove psam");
    reader_->Execute("clear");
    EXPECT_LT(KT_EXPORT(kt_rf_sb_FindCard)(1), 0);
    EXPECT_EQ(reader_->Execute("history").find("00a4000002ef05"), std::string::npos) << "no card command after it";
    EXPECT_LT(KT_EXPORT(kt_rf_sb_FindCard)(3), 0) << "an empty slot";
}

TEST_F(FacadeSocialSecurity, Fingerprint)
{
    ASSERT_EQ(KT_EXPORT(kt_rf_sb_FindCard)(0), 0);
    ASSERT_EQ(KT_EXPORT(kt_rf_sb_ReadFingerprint)(output_.data()), 0);
    EXPECT_EQ(std::string(output_.data()), "4655000112D4A03C7E81A5C3F00F5AA50102030405060708090A0B0C0D0E0F10");
    reader_->Execute("remove contactless");
    EXPECT_LT(KT_EXPORT(kt_rf_sb_ReadFingerprint)(output_.data()), 0);
}

// A slot's answer to reset in lower-case text; slot 0 is the health card's.
TEST_F(FacadeSocialSecurity, PowerOn)
{
    char atr[128] = "untouched";
    int32_t length = -1;
    EXPECT_EQ(KT_EXPORT(KT_WSB_PowerOn)(handle_, 1, atr, &length, 0), 0);
    EXPECT_EQ(std::string(atr), "3b6900008197564d5053414d31");
    EXPECT_EQ(length, 26);
    EXPECT_LT(KT_EXPORT(KT_WSB_PowerOn)(handle_, 3, atr, &length, 0), 0);
    EXPECT_EQ(std::string(atr), "");
    EXPECT_EQ(length, 0);
    EXPECT_EQ(KT_EXPORT(KT_WSB_PowerOn)(handle_, 0, atr, &length, 0), KT_PELLORA_NO_HEALTH_CARD);
}

TEST_F(FacadeReader, OpenWithoutAReaderFails)
{
    reader_->Stop();
    EXPECT_EQ(KT_EXPORT(kt_reader_open)(), KT_PELLORA_READER_FAILED);
}

// ---- The terminal PSAM in slot 1, through Pellora ----

std::vector<uint8_t> Sm3(const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> digest(32);
    unsigned int length = 0;
    EXPECT_EQ(EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sm3(), nullptr), 1);
    return digest;
}

// OpenSSL's SM2 verification of a signature (r, s) of a 32-byte hash
// under a public key (04, X, Y).
bool Sm2Verifies(const uint8_t* publicKey, const std::vector<uint8_t>& hash, const uint8_t* signature)
{
    OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_utf8_string(build, OSSL_PKEY_PARAM_GROUP_NAME, "SM2", 0);
    OSSL_PARAM_BLD_push_octet_string(build, OSSL_PKEY_PARAM_PUB_KEY, publicKey, 65);
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(build);
    EVP_PKEY_CTX* fromData = EVP_PKEY_CTX_new_from_name(nullptr, "SM2", nullptr);
    EVP_PKEY* key = nullptr;
    const bool made =
        EVP_PKEY_fromdata_init(fromData) == 1 && EVP_PKEY_fromdata(fromData, &key, EVP_PKEY_PUBLIC_KEY, params) == 1;
    EVP_PKEY_CTX_free(fromData);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(build);
    if (!made)
        return false;
    ECDSA_SIG* sig = ECDSA_SIG_new();
    ECDSA_SIG_set0(sig, BN_bin2bn(signature, 32, nullptr), BN_bin2bn(signature + 32, 32, nullptr));
    unsigned char* der = nullptr;
    const int derLength = i2d_ECDSA_SIG(sig, &der);
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(key, nullptr);
    const bool verified = context != nullptr && EVP_PKEY_verify_init(context) == 1 &&
                          EVP_PKEY_verify(context, der, static_cast<size_t>(derLength), hash.data(), hash.size()) == 1;
    EVP_PKEY_CTX_free(context);
    OPENSSL_free(der);
    ECDSA_SIG_free(sig);
    EVP_PKEY_free(key);
    return verified;
}

class FacadePsam : public FacadeReader {
protected:
    void SetUp() override
    {
        FacadeReader::SetUp();
        handle_ = KT_EXPORT(kt_reader_open)();
        ASSERT_GT(handle_, 0);
        uint8_t atr[64] = {};
        ASSERT_EQ(KT_EXPORT(kt_rf_SAM_Reset)(handle_, 1, atr, error_), 0);
    }
    void TearDown() override
    {
        KT_EXPORT(kt_reader_close)(handle_);
        FacadeReader::TearDown();
    }

    int32_t handle_ = 0;
    char error_[64] = {};
};

// Whole blocks of 192 bytes, an exact multiple among them (whose last block
// must still close the digest), and a short last block.
TEST_F(FacadePsam, Sm3DigestsAreOpenSslsForEveryBlockSplit)
{
    for (int32_t length : {1, 100, 191, 192, 193, 384, 400}) {
        std::vector<uint8_t> data(static_cast<size_t>(length));
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<uint8_t>(i * 7 + length);
        std::vector<uint8_t> digest(32, 0);
        int32_t digestLength = 0;
        ASSERT_EQ(KT_EXPORT(kt_rf_SAM_SM3Digest)(handle_, data.data(), length, digest.data(), &digestLength, error_), 0)
            << length;
        EXPECT_EQ(digestLength, 32);
        EXPECT_EQ(digest, Sm3(data)) << length;
    }
}

TEST_F(FacadePsam, Sm2SignaturesVerifyWithOpenSslUnderTheModulesKey)
{
    std::vector<uint8_t> certificate(190, 0);
    ASSERT_EQ(KT_EXPORT(kt_rf_SAM_Certificate)(handle_, certificate.data(), error_), 0);
    ASSERT_EQ(certificate[0], 0x04);
    const std::vector<uint8_t> hash = Sm3({'e', 'x', 'c', 'h', 'a', 'n', 'g', 'e'});
    uint8_t signature[64] = {};
    int32_t signatureLength = 0;
    ASSERT_EQ(KT_EXPORT(kt_rf_SAM_SM2SignHash)(handle_, hash.data(), 32, signature, &signatureLength, error_), 0);
    EXPECT_EQ(signatureLength, 64);
    EXPECT_TRUE(Sm2Verifies(certificate.data(), hash, signature));
    std::vector<uint8_t> other = hash;
    other[0] ^= 0x01;
    EXPECT_FALSE(Sm2Verifies(certificate.data(), other, signature));
    // A hash of another length is not sent.
    EXPECT_EQ(KT_EXPORT(kt_rf_SAM_SM2SignHash)(handle_, hash.data(), 31, signature, &signatureLength, error_), -63);
}

TEST_F(FacadePsam, PinVerifyAndChange)
{
    uint8_t tries = 0xEE;
    EXPECT_EQ(KT_EXPORT(kt_rf_SAM_VerifyPIN)(handle_, "1234", &tries, error_), 0);
    EXPECT_EQ(KT_EXPORT(kt_rf_SAM_VerifyPIN)(handle_, "9999", &tries, error_), -67);
    EXPECT_EQ(tries, 2);
    EXPECT_EQ(KT_EXPORT(kt_rf_SAM_VerifyPIN)(handle_, "12a4", &tries, error_), -67) << "not digits: not sent";
    EXPECT_EQ(tries, 2);
    EXPECT_EQ(KT_EXPORT(kt_rf_SAM_ChangePIN)(handle_, "1234", "567890", error_), 0);
    EXPECT_EQ(KT_EXPORT(kt_rf_SAM_VerifyPIN)(handle_, "1234", &tries, error_), -67);
    EXPECT_EQ(KT_EXPORT(kt_rf_SAM_VerifyPIN)(handle_, "567890", &tries, error_), 0);
    // The stored PIN is the one last verified.
    EXPECT_EQ(KT_EXPORT(kt_rf_ResetSAM1AndVerifyPIN)(0, nullptr, 0), 0);
}

// With no tries left, the module answers a change with 63 C0: a failure,
// and the PIN is not presented again.
TEST_F(FacadePsam, PinChangeAnswered63C0Fails)
{
    uint8_t tries = 0xEE;
    for (int i = 0; i < 3; ++i)
        KT_EXPORT(kt_rf_SAM_VerifyPIN)(handle_, "0000", &tries, error_);
    reader_->Execute("clear");
    EXPECT_EQ(KT_EXPORT(kt_rf_SAM_ChangePIN)(handle_, "1234", "4321", error_), -67);
    EXPECT_EQ(KT_EXPORT(kt_rf_SAM_VerifyPIN)(handle_, "1234", &tries, error_), -67);
}

std::string HexOf(const std::vector<uint8_t>& bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : bytes) {
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0x0F]);
    }
    return text;
}

// The module in hexadecimal text, and an APDU passed through to its slot.
TEST_F(FacadePsam, TextFormsAndPassThrough)
{
    std::vector<uint8_t> data(384);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 13);
    const std::string dataText = HexOf(data);
    char digestText[129] = {};
    int32_t length = 0x7F00;
    ASSERT_EQ(
        KT_EXPORT(KT_WSB_SM3Digest)(handle_, dataText.c_str(), int32_t(dataText.size()), digestText, &length, error_),
        0);
    EXPECT_EQ(std::string(digestText), HexOf(Sm3(data)));
    EXPECT_EQ(length, 0x7F00 | 64);

    const std::vector<uint8_t> hash = Sm3(data);
    const std::string hashText = HexOf(hash);
    char signatureText[129] = {};
    ASSERT_EQ(KT_EXPORT(KT_WSB_SM2SignHash)(handle_, hashText.c_str(), 64, signatureText, &length, error_), 0);
    EXPECT_EQ(length & 0xFF, 128);
    std::vector<uint8_t> certificate(190, 0);
    ASSERT_EQ(KT_EXPORT(kt_rf_SAM_Certificate)(handle_, certificate.data(), error_), 0);
    std::vector<uint8_t> signature(64);
    for (size_t i = 0; i < 64; ++i)
        signature[i] = static_cast<uint8_t>(std::stoi(std::string(signatureText + 2 * i, 2), nullptr, 16));
    EXPECT_TRUE(Sm2Verifies(certificate.data(), hash, signature.data()));

    std::vector<char> response(8001, '\0');
    int32_t responseLength = 0;
    EXPECT_GE(KT_EXPORT(KT_WSB_SendAPDU)(handle_, 1, "00A40000020016", 7, response.data(), &responseLength), 0);
    EXPECT_EQ(std::string(response.data()), "9000");
    EXPECT_EQ(responseLength, 4);
    uint8_t tries = 0xEE;
    EXPECT_EQ(KT_EXPORT(KT_WSB_VerifyPIN)(handle_, 1, "1234", &tries, error_), 0);
    EXPECT_EQ(KT_EXPORT(KT_WSB_VerifyPIN)(handle_, 4, "1234", &tries, error_), -8);
    int32_t version = 0;
    EXPECT_EQ(KT_EXPORT(KT_DC_Get_Version)(0, &version, 0), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&version)), "1.6");
}

TEST_F(FacadePsam, PublicFilesAndBadArguments)
{
    uint8_t terminal[6] = {};
    ASSERT_EQ(KT_EXPORT(kt_rf_SAM_Terminal)(handle_, terminal, error_), 0);
    EXPECT_EQ(std::vector<uint8_t>(terminal, terminal + 6), (std::vector<uint8_t>{0, 0, 0, 0, 0, 1}));
    std::vector<uint8_t> app(25, 0);
    ASSERT_EQ(KT_EXPORT(KT_DC_RSAMPublicApp)(handle_, app.data(), error_), 0);
    EXPECT_EQ(app[0], 0xA0);
    EXPECT_EQ(app[24], 0xA0 + 24);
    uint8_t atr[64] = {};
    EXPECT_EQ(KT_EXPORT(kt_rf_SAM_Reset)(handle_, 4, atr, error_), -8);
    EXPECT_EQ(std::string(error_), Gbk(u"参数错误"));
    EXPECT_EQ(KT_EXPORT(kt_rf_SAM_Terminal)(handle_ + 1, terminal, error_), -8);
}

// The health card through the facade: found, its version and answer to
// reset, a record written and read by its path after the terminal chip's
// authentication, a version-2 card not locked.
TEST_F(FacadeReader, HealthCardReachesPellora)
{
    ASSERT_EQ(reader_->Execute("insert contact health 2 " VELM_HEALTH_CARD_DESCRIPTION), "ok");
    const int32_t handle = KT_EXPORT(kt_reader_open)();
    ASSERT_GT(handle, 0);
    ASSERT_EQ(KT_EXPORT(kt_rf_yl_cpu_find_cardB)(0), 0);
    EXPECT_EQ(KT_EXPORT(kt_rf_cup_yl_GetCardVersion)(), 2);
    uint8_t atr[60] = {};
    EXPECT_EQ(KT_EXPORT(kt_rf_yl_cpu_card_restinfo)(atr), 17);
    uint8_t again[60] = {};
    EXPECT_EQ(KT_EXPORT(GetCardRestInfo)(again), 17);
    EXPECT_EQ(std::vector<uint8_t>(atr, atr + 17), std::vector<uint8_t>(again, again + 17));
    // A file by its path, written and read back.
    const uint8_t address[] = {0x3F, 0x00, 0xDD, 0xF1, 0xDF, 0x01, 0xEF, 0x05};
    const uint8_t data[] = {'R', 'O', 'O', 'M', ' ', '1', '2', '0', '1'};
    EXPECT_EQ(KT_EXPORT(kt_rf_yl_cpu_write_ef)(address, 8, handle, 3, data, sizeof data), 0);
    uint8_t record[200] = {};
    EXPECT_EQ(KT_EXPORT(kt_rf_yl_cpu_read_ef)(address, 8, handle, 3, record, 0), 128);
    EXPECT_EQ(std::string(record, record + sizeof data), "ROOM 1201");
    EXPECT_EQ(KT_EXPORT(kt_rf_cpu_yl_AppcationLock_ddf1)(handle, 1), -9992);
    EXPECT_EQ(KT_EXPORT(kt_rf_cpu_yl_CardLock)(handle), -9992);
    KT_EXPORT(kt_reader_close)(handle);
}

// A hospital-stay record written as exchange text on a version-4 card:
// signed through the PSAM (the signature verified by OpenSSL under the
// module's certificate, stored beside it), read back item by item, marked
// valid by its effective sign until a signed read erases it.
TEST_F(FacadePsam, ExchangeTextSignedOnVersion4)
{
    ASSERT_EQ(reader_->Execute("insert contact health 4 " VELM_HEALTH_CARD_DESCRIPTION), "ok");
    ASSERT_EQ(KT_EXPORT(kt_rf_yl_cpu_find_card)(0), 0);
    const std::string name = Gbk(u"北京市第一医院");
    const std::string text = "064" + std::string(name.size() < 10 ? "000" : "00") + std::to_string(name.size()) + name +
                             "|0650009123456789|066000820240229|067000203|";
    char error[64] = {};
    ASSERT_EQ(KT_EXPORT(KT_DC_WDF03EE00)(handle_, 2, text.c_str(), error, 64), 0) << error;

    const uint8_t file[] = {0x3F, 0x00, 0xDD, 0xF1, 0xDF, 0x03, 0xEE, 0x02};
    std::vector<uint8_t> record(1893, 0);
    ASSERT_EQ(KT_EXPORT(kt_rf_yl_cpu_read_ef)(file, 8, handle_, 0, record.data(), 1893), 1893);
    EXPECT_EQ(std::string(record.begin(), record.begin() + static_cast<long>(name.size())), name);
    std::vector<uint8_t> certificate(190, 0);
    ASSERT_EQ(KT_EXPORT(kt_rf_SAM_Certificate)(handle_, certificate.data(), error), 0);
    EXPECT_EQ(std::vector<uint8_t>(record.begin() + 1703, record.end()), certificate);
    const std::vector<uint8_t> digest = Sm3(std::vector<uint8_t>(record.begin(), record.begin() + 1639));
    EXPECT_TRUE(Sm2Verifies(certificate.data(), digest, record.data() + 1639));
    std::vector<uint8_t> changed(record.begin(), record.begin() + 1639);
    changed[0] ^= 0x01;
    EXPECT_FALSE(Sm2Verifies(certificate.data(), Sm3(changed), record.data() + 1639));

    const uint8_t signs[] = {0x3F, 0x00, 0xDD, 0xF1, 0xDF, 0x03, 0xEF, 0x05};
    uint8_t sign[16] = {};
    ASSERT_EQ(KT_EXPORT(kt_rf_yl_cpu_read_ef)(signs, 8, handle_, 2, sign, 16), 16);
    EXPECT_EQ(sign[0], 0x01);

    std::vector<char> out(KT_DC_HOSPITAL_TEXT_BYTES + 1, 0);
    ASSERT_EQ(KT_EXPORT(KT_DC_RDF03EE00)(handle_, 2, out.data(), 0, 64), 1893);
    const std::string read(out.data());
    // A digits field is read as all its bytes: 03 and its FF.
    EXPECT_EQ(read.substr(0, text.size() + 2), text.substr(0, text.size() - 7) + "000403ff|");
    EXPECT_EQ(read.size() - read.rfind("|2100010ffffffffff|"), 19u);  // the last item: 其他住院费用
    EXPECT_EQ(read.find("|211"), std::string::npos);                  // no signature

    std::fill(out.begin(), out.end(), 0);
    ASSERT_EQ(KT_EXPORT(KT_DC_RSign_DF03EE00)(handle_, 2, out.data(), 0, 64), 0);
    const std::string all(out.data());
    std::string signature;
    for (size_t i = 1639; i < 1703; ++i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", record[i]);
        signature += hex;
    }
    EXPECT_NE(all.find("|2100010ffffffffff|2110128" + signature + "|2120380"), std::string::npos);
    EXPECT_EQ(all.size(), read.size() + 7 + 128 + 1 + 7 + 380 + 1);
    ASSERT_EQ(KT_EXPORT(kt_rf_yl_cpu_read_ef)(signs, 8, handle_, 2, sign, 16), 16);
    EXPECT_EQ(sign[0], 0xFF);  // erased by the signed read
}

}  // namespace
}  // namespace velm::kt915p03::test
