// The resident ID card with the reader's handle: fields as text in code
// page 936, the photo coded or as a BMP, the fingerprints, the SAM.
#include "exports/Harvex.h"

#include <cstring>

using namespace velm::harvex;

namespace {
// The ID card family that lives in the process-wide Harvex instance.
IdCardFamily& IdCard()
{
    return Harvex::Instance().idCard;
}

void CopyText(const std::string& text, char* output)
{
    // Copies the text with its NUL. The output must hold size()+1 bytes, and no capacity is
    // checked.
    std::memcpy(output, text.c_str(), text.size() + 1);
}

// Shared by the plain field queries. After the handle and null checks it always gives kOk, even
// when the field is empty, in which case only the NUL is written.
int32_t QueryField(int32_t handle, IdField field, char* output)
{
    return WithHandle(handle, [&](CReader&) {
        if (output == nullptr)
            return kBadArgument;
        CopyText(IdCard().Field(field), output);
        return kOk;
    });
}
}  // namespace

extern "C" KT_API int32_t kt_id_ResetID2Card(int32_t handle)
{
    // Finds and selects a card. Its result code is returned unchanged.
    return WithHandle(handle, [](CReader&) { return IdCard().FindAndSelect(); });
}

extern "C" KT_API int32_t kt_id_read_card(int32_t handle, int32_t mode)
{
    // Any non-zero mode becomes true for Read; only zero means false.
    return WithHandle(handle, [&](CReader&) { return IdCard().Read(mode != 0); });
}

extern "C" KT_API int32_t kt_id_query_name(int32_t handle, char* text)
{
    return QueryField(handle, IdField::kName, text);
}

extern "C" KT_API int32_t kt_id_query_sex(int32_t handle, char* text)
{
    return QueryField(handle, IdField::kSex, text);
}

extern "C" KT_API int32_t kt_id_query_sexL(int32_t handle, char* text)
{
    return WithHandle(handle, [&](CReader&) {
        std::string name;
        if (text == nullptr)
            return kBadArgument;
        // A sex field that SexName cannot map gives kShortReport and leaves text unwritten.
        if (!SexName(IdCard().Field(IdField::kSex), &name))
            return kShortReport;  // the code the SDK has always given for it
        CopyText(name, text);
        return kOk;
    });
}

extern "C" KT_API int32_t kt_id_query_folk(int32_t handle, char* text)
{
    return QueryField(handle, IdField::kNation, text);
}

extern "C" KT_API int32_t kt_id_query_folkL(int32_t handle, char* text)
{
    return WithHandle(handle, [&](CReader&) {
        if (text == nullptr)
            return kBadArgument;
        // The nation code from the card is turned into its name before copying, with no failure
        // path.
        CopyText(NationName(IdCard().Field(IdField::kNation)), text);
        return kOk;
    });
}

extern "C" KT_API int32_t kt_id_query_birth(int32_t handle, char* text)
{
    return QueryField(handle, IdField::kBirth, text);
}

extern "C" KT_API int32_t kt_id_query_address(int32_t handle, char* text)
{
    return QueryField(handle, IdField::kAddress, text);
}

extern "C" KT_API int32_t kt_id_query_number(int32_t handle, char* text)
{
    return QueryField(handle, IdField::kNumber, text);
}

extern "C" KT_API int32_t kt_id_query_organ(int32_t handle, char* text)
{
    return QueryField(handle, IdField::kAuthority, text);
}

extern "C" KT_API int32_t kt_id_query_termbegin(int32_t handle, char* text)
{
    return QueryField(handle, IdField::kValidFrom, text);
}

extern "C" KT_API int32_t kt_id_query_termend(int32_t handle, char* text)
{
    return QueryField(handle, IdField::kValidUntil, text);
}

extern "C" KT_API int32_t kt_id_query_photo_data(int32_t handle, int32_t type, uint8_t* output, int32_t* length)
{
    return WithHandle(handle, [&](CReader&) {
        if (output == nullptr || length == nullptr)
            return kBadArgument;
        Bytes photo;
        if (type == 0) {
            const Bytes& record = IdCard().Record();
            // Type 0 copies kIdPhotoBytes raw bytes starting at kIdTextBytes of the record. The
            // record must be at least kIdTextBytes + kIdPhotoBytes long.
            photo.assign(record.begin() + kIdTextBytes, record.begin() + kIdTextBytes + kIdPhotoBytes);
        } else {
            // Any other type asks the family for a bitmap. A failure is returned before anything
            // is written.
            int32_t result = IdCard().PhotoBitmap(&photo);
            if (result != kOk)
                return result;
        }
        CopyOut(photo, output, length);
        return kOk;
    });
}

extern "C" KT_API int32_t kt_id_query_photo_file(int32_t, int32_t type, const char* path)
{
    // The handle argument is ignored and not checked, so this runs under Guarded alone.
    return Guarded([&](CReader&) {
        if (path == nullptr)
            return kBadArgument;
        return IdCard().PhotoFile(type, path);
    });
}

extern "C" KT_API int32_t kt_id_query_newaddress(int32_t handle, char* text)
{
    return WithHandle(handle, [&](CReader&) {
        if (text == nullptr)
            return kBadArgument;
        Bytes raw;
        int32_t result = IdCard().NewAddress(&raw);
        if (result != kOk)
            return result;
        // An empty read converts zero units, giving just the NUL. Otherwise a fixed
        // kNewAddressUnits units are converted from offset 0.
        CopyText(Ucs2ToText(raw, 0, raw.empty() ? 0 : IdCardFamily::kNewAddressUnits), text);
        return kOk;
    });
}

extern "C" KT_API int32_t kt_id_query_IDBaseInfo_text(int32_t handle, uint8_t* output)
{
    return WithHandle(handle, [&](CReader&) {
        if (output == nullptr)
            return kBadArgument;
        const Bytes& record = IdCard().Record();
        // Copies the same kIdPhotoBytes span from offset kIdTextBytes as photo type 0. It returns
        // that byte count as the result instead of kOk.
        std::memcpy(output, record.data() + kIdTextBytes, kIdPhotoBytes);
        return static_cast<int32_t>(kIdPhotoBytes);
    });
}

extern "C" KT_API int32_t kt_id_GetSAMno(int32_t handle, int32_t* length, uint8_t* output)
{
    return WithHandle(handle, [&](CReader& reader) {
        if (output == nullptr || length == nullptr)
            return kBadArgument;
        Bytes id;
        bool complete = false;
        int32_t result = IdCard().SamId(&id, &complete);
        if (result != kOk)
            return result;
        // The id bytes are copied without writing a count, since length is set separately below.
        CopyOut(id, output, nullptr);
        *length = complete ? static_cast<int32_t>(id.size()) : 1;
        if (!complete)
            reader.Fail(kFailed);
        return kOk;
    });
}

extern "C" KT_API int32_t kt_id_GetSAMStatus(int32_t handle)
{
    return WithHandle(handle, [](CReader&) { return IdCard().SamStatus(); });
}

extern "C" KT_API int32_t kt_id_GetFPMsg(int32_t handle, uint8_t* output, int32_t* length)
{
    return WithHandle(handle, [&](CReader&) {
        if (output == nullptr || length == nullptr)
            return kBadArgument;
        const Bytes& fingerprint = IdCard().Fingerprint();
        // With no fingerprint data, the first four output bytes are zeroed and length becomes 0.
        if (fingerprint.empty())
            std::memset(output, 0, 4);
        CopyOut(fingerprint, output, length);
        return kOk;
    });
}
