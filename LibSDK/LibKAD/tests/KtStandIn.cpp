// A stand-in for the KT915P03 SDK with the functions kt_multi_card_reader
// resolves, for the tests until the SDK itself is built: a reader with one
// resident ID card (texts in code page 936, a 102 x 126 photo whose top rows
// are red and bottom rows blue) and one social-security card.
//
// VELM_KT_FAIL names a step that fails ("open", "reset", "read", "find",
// "issuers", "holder"); VELM_KT_CALLS names a file that gets one line per
// call, so tests see that the reader was closed.
#include "common/LibUTK.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#define KT_API extern "C" __attribute__((visibility("default")))

namespace {

constexpr int32_t kHandle = 7;
constexpr int32_t kPhotoWidth = 102;
constexpr int32_t kPhotoHeight = 126;

void Called(const char* name)
{
    if (const char* path = getenv("VELM_KT_CALLS"))
        std::ofstream(path, std::ios::app) << name << "\n";
}

bool Fails(const char* step)
{
    const char* fail = getenv("VELM_KT_FAIL");
    return fail != nullptr && strcmp(fail, step) == 0;
}

// UTF-8 text as the SDK gives it: code page 936, zero-terminated.
void Gbk(char* out, size_t room, const char* utf8)
{
    std::unique_ptr<char16_t, decltype(&UTK_Free)> wide(UTK_UTF8_To_UNICODE(utf8), &UTK_Free);
    std::unique_ptr<char, decltype(&UTK_Free)> gbk(UTK_UNICODE_To_GBK(wide.get()), &UTK_Free);
    strncpy(out, gbk ? gbk.get() : "", room - 1);
}

std::string Env(const char* name, const char* fallback)
{
    const char* value = getenv(name);
    return value != nullptr ? value : fallback;
}

void Put32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(value >> (8 * i));
}

}  // namespace

KT_API int32_t kt_reader_open()
{
    Called("kt_reader_open");
    return Fails("open") ? -30001 : kHandle;
}
KT_API int32_t kt_reader_close(int32_t handle)
{
    Called("kt_reader_close");
    return handle == kHandle ? 0 : -30001;
}
KT_API int32_t kt_id_ResetID2Card(int32_t)
{
    Called("kt_id_ResetID2Card");
    return Fails("reset") ? -5 : 0;
}
KT_API int32_t kt_id_read_card(int32_t, int32_t)
{
    Called("kt_id_read_card");
    return Fails("read") ? -9 : 0;
}
KT_API int32_t kt_id_query_name(int32_t, char* out)
{
    Gbk(out, 64, "王小明");
    return 0;
}
KT_API int32_t kt_id_query_sex(int32_t, char* out)
{
    Gbk(out, 64, Env("VELM_KT_SEX", "2").c_str());
    return 0;
}
KT_API int32_t kt_id_query_folk(int32_t, char* out)
{
    Gbk(out, 64, Env("VELM_KT_FOLK", "37").c_str());
    return 0;
}
KT_API int32_t kt_id_query_birth(int32_t, char* out)
{
    Gbk(out, 64, "19880808");
    return 0;
}
KT_API int32_t kt_id_query_address(int32_t, char* out)
{
    Gbk(out, 64, "贵州省遵义市务川县");
    return 0;
}
KT_API int32_t kt_id_query_number(int32_t, char* out)
{
    Gbk(out, 64, "520326198808080022");
    return 0;
}
KT_API int32_t kt_id_query_organ(int32_t, char* out)
{
    Gbk(out, 64, "务川县公安局");
    return 0;
}
KT_API int32_t kt_id_query_termbegin(int32_t, char* out)
{
    Gbk(out, 64, "20180101");
    return 0;
}
KT_API int32_t kt_id_query_termend(int32_t, char* out)
{
    Gbk(out, 64, "20380101");
    return 0;
}

// A BMP file image, rows bottom first: the top half red, the bottom half blue.
KT_API int32_t kt_id_query_photo_data(int32_t, int32_t type, uint8_t* out, int32_t* length)
{
    const int32_t stride = (kPhotoWidth * 24 + 31) / 32 * 4;
    const int32_t size = 54 + stride * kPhotoHeight;
    out[0] = 'B';
    out[1] = 'M';
    Put32(out + 2, uint32_t(size));
    Put32(out + 10, 54);
    Put32(out + 14, 40);
    Put32(out + 18, kPhotoWidth);
    Put32(out + 22, kPhotoHeight);
    out[26] = 1;
    out[28] = 24;
    for (int32_t row = 0; row < kPhotoHeight; ++row) {
        const bool top = row >= kPhotoHeight / 2;  // stored bottom first
        uint8_t* line = out + 54 + size_t(row) * stride;
        for (int32_t x = 0; x < kPhotoWidth; ++x) {
            line[x * 3 + 0] = top ? 0 : 255;
            line[x * 3 + 1] = 0;
            line[x * 3 + 2] = top ? 255 : 0;
        }
    }
    *length = size;
    return type == 1 ? 0 : -1;
}

KT_API int32_t kt_rf_sb_FindCard(int32_t)
{
    Called("kt_rf_sb_FindCard");
    return Fails("find") ? -12 : 0;
}

KT_API int32_t kt_rf_sb_ReadCardIssuers(char* a, char* b, char* c, char* d, char* e, char* f, char* g)
{
    if (Fails("issuers"))
        return -20;
    const char* fields[] = {"520000D15600000501", "3", "2.00", "520000000001", "20190101", "20290101", "B87654321"};
    char* outs[] = {a, b, c, d, e, f, g};
    for (int i = 0; i < 7; ++i)
        Gbk(outs[i], 2400, fields[i]);
    return 0;
}

KT_API int32_t kt_rf_sb_ReadCardholder(char* a, char* b, char* c, char* d, char* e, char* f, char* g)
{
    if (Fails("holder"))
        return -21;
    const char* fields[] = {"520326198808080022", "王小明", "unused", "女", "仡佬族", "unused", "19880808"};
    char* outs[] = {a, b, c, d, e, f, g};
    for (int i = 0; i < 7; ++i)
        Gbk(outs[i], 2400, fields[i]);
    return 0;
}
