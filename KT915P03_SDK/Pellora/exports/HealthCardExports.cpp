// The health card's C exports: the finds, the card's version and answer to
// reset, and the files by their paths.
#include "cards/HealthCard.h"

using namespace velm::pellora;

// The files' exports: the versions they serve, the code on other versions,
// the path from 3F00.
#define PELLORA_HEALTH_READER(name, versions, otherwise, ...)                                                \
    KT_API int32_t name(int32_t handle, int32_t record, uint8_t* output, int32_t size)                       \
    {                                                                                                        \
        static const uint8_t path[] = {__VA_ARGS__};                                                         \
        return Health().ReadOn(versions, otherwise, path, sizeof path, handle, record & 0xFF, output, size); \
    }
// Unlike the reader, which keeps only the low byte of record, the writer passes record whole. The
// path array is built from the trailing bytes and sizeof gives its length; for example DDF1, 0xEF,
// 0x05 expands to 3F 00 DD F1 EF 05, six bytes.
#define PELLORA_HEALTH_WRITER(name, versions, otherwise, ...)                                          \
    KT_API int32_t name(int32_t handle, int32_t record, const uint8_t* data, int32_t length)           \
    {                                                                                                  \
        static const uint8_t path[] = {__VA_ARGS__};                                                   \
        return Health().WriteOn(versions, otherwise, path, sizeof path, handle, record, data, length); \
    }
// Those of one record, the same on every call.
#define PELLORA_HEALTH_FIXED_READER(name, record, versions, otherwise, ...)                           \
    KT_API int32_t name(int32_t handle, uint8_t* output, int32_t size)                                \
    {                                                                                                 \
        static const uint8_t path[] = {__VA_ARGS__};                                                  \
        return Health().ReadOn(versions, otherwise, path, sizeof path, handle, record, output, size); \
    }
// The fixed forms bake the record number in at expansion, so their exports take no record
// argument.
#define PELLORA_HEALTH_FIXED_WRITER(name, record, versions, otherwise, ...)                            \
    KT_API int32_t name(int32_t handle, const uint8_t* data, int32_t length)                           \
    {                                                                                                  \
        static const uint8_t path[] = {__VA_ARGS__};                                                   \
        return Health().WriteOn(versions, otherwise, path, sizeof path, handle, record, data, length); \
    }
// The reader and writer of a file share one version mask, one code for other versions and one
// path.
#define PELLORA_HEALTH_FILE(reader, writer, versions, otherwise, ...) \
    PELLORA_HEALTH_READER(reader, versions, otherwise, __VA_ARGS__)   \
    PELLORA_HEALTH_WRITER(writer, versions, otherwise, __VA_ARGS__)

// Each level appends its two-byte id to its parent's path: DF03 expands to 3F 00 DD F1 DF 03, so a
// file under it, such as EE 01, has an eight-byte path.
#define MF 0x3F, 0x00
#define DDF1 MF, 0xDD, 0xF1
#define DF01 DDF1, 0xDF, 0x01
#define DF02 DDF1, 0xDF, 0x02
#define DF03 DDF1, 0xDF, 0x03
// Version masks: kOld serves versions 1 and 2, kNot2 versions 1 and 4, and kNot1 versions 2 and 4.
constexpr uint8_t kAll = kHealthAllVersions;
constexpr uint8_t kOld = kHealthVersion1 | kHealthVersion2;
constexpr uint8_t kNot2 = kHealthVersion1 | kHealthVersion4;
constexpr uint8_t kNot1 = kHealthVersion2 | kHealthVersion4;
// The code returned when the card's version is outside a file's mask; only the EE and ED record
// files under DF03 use kAbsent, every other file uses kNotFor.
constexpr int32_t kNotFor = kHealthNotForVersion;
constexpr int32_t kAbsent = kHealthNotOnVersion;

extern "C" {

// The int32_t argument is ignored.
KT_API int32_t kt_rf_yl_cpu_find_card(int32_t)
{
    return Health().Find();
}

KT_API int32_t kt_rf_yl_cpu_find_cardB(int32_t)
{
    return Health().FindB();
}

KT_API int32_t kt_rf_cup_yl_GetCardVersion()
{
    return Health().Version();
}

KT_API int32_t kt_rf_yl_cpu_card_restinfo(uint8_t* output)
{
    return Health().RestInfo(output);
}

// A second name for kt_rf_yl_cpu_card_restinfo.
KT_API int32_t GetCardRestInfo(uint8_t* output)
{
    return Health().RestInfo(output);
}

// The caller's own path and record go to Read without any version mask.
KT_API int32_t kt_rf_yl_cpu_read_ef(const uint8_t* path, int32_t pathLength, int32_t handle, int32_t record,
                                    uint8_t* output, int32_t size)
{
    return Health().Read(path, pathLength, handle, record, output, size);
}

KT_API int32_t kt_rf_yl_cpu_write_ef(const uint8_t* path, int32_t pathLength, int32_t handle, int32_t record,
                                     const uint8_t* data, int32_t length)
{
    return Health().Write(path, pathLength, handle, record, data, length);
}

// cardInfo sits directly under 3F00 as 0005, record 0, versions 1 and 2 only. The illNum,
// AllergicReaction and Immunization readers take the caller's record, while their writers always
// use record 1. PayInfoFile serves version 4 only. HospitalInformation3,
// OutpatientServiceInformation3 and 4 and OutpatientExpenses serve versions 1 and 4.
// HospitalInformation4 and 5 can be read on every version but written only on versions 2 and 4.
// FingerprintFile uses record 0 and SpecialIdentifier uses record 1 for both reading and writing.
PELLORA_HEALTH_FIXED_READER(kt_rf_cpu_yl_read_cardInfo, 0, kOld, kNotFor, MF, 0x00, 0x05)
PELLORA_HEALTH_FIXED_WRITER(kt_rf_cpu_yl_write_cardInfo, 0, kOld, kNotFor, MF, 0x00, 0x05)
PELLORA_HEALTH_FILE(kt_rf_yl_cpu_read_issuingOrg, kt_rf_yl_cpu_write_issuingOrg, kAll, kNotFor, DDF1, 0xEF, 0x05)
PELLORA_HEALTH_FILE(kt_rf_yl_cpu_read_demographicInfo1, kt_rf_yl_cpu_write_demographicInfo1, kAll, kNotFor, DDF1, 0xEF,
                    0x06)
PELLORA_HEALTH_FILE(kt_rf_yl_cpu_read_hospital, kt_rf_yl_cpu_write_hospital, kOld, kNotFor, DDF1, 0xEF, 0x07)
PELLORA_HEALTH_FILE(kt_rf_cpu_yl_read_PayInfoFile, kt_rf_cpu_yl_write_PayInfoFile, kHealthVersion4, kNotFor, DDF1, 0xEF,
                    0x08)
PELLORA_HEALTH_FIXED_READER(kt_rf_cpu_yl_read_FingerprintFile, 0, kOld, kNotFor, DDF1, 0xEF, 0x09)
PELLORA_HEALTH_FIXED_WRITER(kt_rf_cpu_yl_write_FingerprintFile, 0, kOld, kNotFor, DDF1, 0xEF, 0x09)
PELLORA_HEALTH_READER(kt_rf_yl_cpu_read_illNum, kOld, kNotFor, DDF1, 0xEF, 0x0A)
PELLORA_HEALTH_FIXED_WRITER(kt_rf_yl_cpu_write_illNum, 1, kOld, kNotFor, DDF1, 0xEF, 0x0A)
PELLORA_HEALTH_FILE(kt_rf_yl_cpu_read_address, kt_rf_yl_cpu_write_address, kAll, kNotFor, DF01, 0xEF, 0x05)
PELLORA_HEALTH_FILE(kt_rf_yl_cpu_read_linkman, kt_rf_yl_cpu_write_linkman, kAll, kNotFor, DF01, 0xEF, 0x06)
PELLORA_HEALTH_FILE(kt_rf_yl_cpu_read_demographicInfo2, kt_rf_yl_cpu_write_demographicInfo2, kAll, kNotFor, DF01, 0xEF,
                    0x07)
PELLORA_HEALTH_FILE(kt_rf_yl_cpu_read_idcardInfo, kt_rf_yl_cpu_write_idcardInfo, kAll, kNotFor, DF01, 0xEF, 0x08)
PELLORA_HEALTH_FILE(kt_rf_yl_cpu_read_BiometricIdentifier, kt_rf_yl_cpu_write_BiometricIdentifier, kAll, kNotFor, DF02,
                    0xEF, 0x05)
PELLORA_HEALTH_FIXED_READER(kt_rf_yl_cpu_read_SpecialIdentifier, 1, kAll, kNotFor, DF02, 0xEF, 0x06)
PELLORA_HEALTH_FIXED_WRITER(kt_rf_yl_cpu_write_SpecialIdentifier, 1, kAll, kNotFor, DF02, 0xEF, 0x06)
PELLORA_HEALTH_READER(kt_rf_yl_cpu_read_AllergicReaction, kAll, kNotFor, DF02, 0xEF, 0x07)
PELLORA_HEALTH_FIXED_WRITER(kt_rf_yl_cpu_write_AllergicReaction, 1, kAll, kNotFor, DF02, 0xEF, 0x07)
PELLORA_HEALTH_READER(kt_rf_yl_cpu_read_Immunization, kAll, kNotFor, DF02, 0xEF, 0x08)
PELLORA_HEALTH_FIXED_WRITER(kt_rf_yl_cpu_write_Immunization, 1, kAll, kNotFor, DF02, 0xEF, 0x08)
PELLORA_HEALTH_FILE(kt_rf_yl_cpu_read_HospitalEffectiveSign, kt_rf_yl_cpu_write_HospitalEffectiveSign, kAll, kNotFor,
                    DF03, 0xEF, 0x05)
PELLORA_HEALTH_FILE(kt_rf_yl_cpu_read_OutpatientServiceEffectiveSign, kt_rf_yl_cpu_write_OutpatientServiceEffectiveSign,
                    kAll, kNotFor, DF03, 0xEF, 0x06)
PELLORA_HEALTH_FILE(kt_rf_cpu_yl_read_HospitalInformation1, kt_rf_cpu_yl_write_HospitalInformation1, kAll, kAbsent,
                    DF03, 0xEE, 0x01)
PELLORA_HEALTH_FILE(kt_rf_cpu_yl_read_HospitalInformation2, kt_rf_cpu_yl_write_HospitalInformation2, kAll, kAbsent,
                    DF03, 0xEE, 0x02)
PELLORA_HEALTH_FILE(kt_rf_cpu_yl_read_HospitalInformation3, kt_rf_cpu_yl_write_HospitalInformation3, kNot2, kAbsent,
                    DF03, 0xEE, 0x03)
PELLORA_HEALTH_READER(kt_rf_cpu_yl_read_HospitalInformation4, kAll, kAbsent, DF03, 0xEE, 0x04)
PELLORA_HEALTH_WRITER(kt_rf_cpu_yl_write_HospitalInformation4, kNot1, kAbsent, DF03, 0xEE, 0x04)
PELLORA_HEALTH_READER(kt_rf_cpu_yl_read_HospitalInformation5, kAll, kAbsent, DF03, 0xEE, 0x05)
PELLORA_HEALTH_WRITER(kt_rf_cpu_yl_write_HospitalInformation5, kNot1, kAbsent, DF03, 0xEE, 0x05)
PELLORA_HEALTH_FILE(kt_rf_cpu_yl_read_OutpatientServiceInformation1, kt_rf_cpu_yl_write_OutpatientServiceInformation1,
                    kAll, kAbsent, DF03, 0xED, 0x01)
PELLORA_HEALTH_FILE(kt_rf_cpu_yl_read_OutpatientServiceInformation2, kt_rf_cpu_yl_write_OutpatientServiceInformation2,
                    kAll, kAbsent, DF03, 0xED, 0x02)
PELLORA_HEALTH_FILE(kt_rf_cpu_yl_read_OutpatientServiceInformation3, kt_rf_cpu_yl_write_OutpatientServiceInformation3,
                    kNot2, kAbsent, DF03, 0xED, 0x03)
PELLORA_HEALTH_FILE(kt_rf_cpu_yl_read_OutpatientServiceInformation4, kt_rf_cpu_yl_write_OutpatientServiceInformation4,
                    kNot2, kAbsent, DF03, 0xED, 0x04)
PELLORA_HEALTH_FILE(kt_rf_cpu_yl_read_OutpatientExpenses, kt_rf_cpu_yl_write_OutpatientExpenses, kNot2, kAbsent, DF03,
                    0xED, 0x05)

KT_API int32_t kt_rf_cpu_yl_GetCardUid(int32_t handle, uint8_t* output, int32_t* length)
{
    // length is a pointer, so the UID's length comes back through it.
    return Health().Uid(handle, output, length);
}

KT_API int32_t kt_rf_cpu_yl_read_Binaryphoto(int32_t handle, uint8_t* output, int32_t size)
{
    // The photo's raw bytes go into the caller's buffer of size bytes; the read_photo and
    // write_photo exports below take an image file name and its length instead.
    return Health().ReadPhotoFile(handle, output, size);
}

KT_API int32_t kt_rf_cpu_yl_write_Binaryphoto(int32_t handle, const uint8_t* data, int32_t length)
{
    return Health().WritePhotoFile(handle, data, length);
}

KT_API int32_t kt_rf_cpu_yl_read_photo(int32_t handle, const char* imageFile, int32_t nameLength)
{
    return Health().ReadPhoto(handle, imageFile, nameLength);
}

KT_API int32_t kt_rf_cpu_yl_write_photo(int32_t handle, const char* imageFile, int32_t nameLength)
{
    return Health().WritePhoto(handle, imageFile, nameLength);
}

// Each effective-sign file gets an erase and a rewrite export that differ only in the final flag,
// true to erase; the file numbers are those of the DF03 files with the same names above.
#define PELLORA_HEALTH_EFFECTIVE_SIGN(name, file)                                    \
    KT_API int32_t kt_rf_yl_cpu_EraseRecord_##name(int32_t handle, int32_t record)   \
    {                                                                                \
        return Health().EraseOrRewrite(file, handle, record, true);                  \
    }                                                                                \
    KT_API int32_t kt_rf_yl_cpu_RewriteRecord_##name(int32_t handle, int32_t record) \
    {                                                                                \
        return Health().EraseOrRewrite(file, handle, record, false);                 \
    }
PELLORA_HEALTH_EFFECTIVE_SIGN(HospitalEffectiveSign, 0xEF05)
PELLORA_HEALTH_EFFECTIVE_SIGN(OutpatientServiceEffectiveSign, 0xEF06)
#undef PELLORA_HEALTH_EFFECTIVE_SIGN

// The applications' locks: the second argument is the block command's P2.
#define PELLORA_HEALTH_LOCKS(name, df)                                           \
    KT_API int32_t kt_rf_cpu_yl_AppcationLock_##name(int32_t handle, int32_t p2) \
    {                                                                            \
        return Health().Lock(handle, df, true, static_cast<uint8_t>(p2));        \
    }                                                                            \
    KT_API int32_t kt_rf_cpu_yl_AppcationUnLock_##name(int32_t handle)           \
    {                                                                            \
        return Health().Lock(handle, df, false, 0);                              \
    }
PELLORA_HEALTH_LOCKS(ddf1, 0xDDF1)
PELLORA_HEALTH_LOCKS(df01, 0xDF01)
PELLORA_HEALTH_LOCKS(df02, 0xDF02)
PELLORA_HEALTH_LOCKS(df03, 0xDF03)
#undef PELLORA_HEALTH_LOCKS

KT_API int32_t kt_rf_cpu_yl_CardLock(int32_t handle)
{
    // The whole-card lock passes 0 where the application locks pass a DF's id, with P2 0.
    return Health().Lock(handle, 0, true, 0);
}

}  // extern "C"
