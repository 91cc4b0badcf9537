/*
 * Declares every command the page may send as one table sorted by id. Each row gives the id, the
 * name, the arguments with their kinds and whether they are required, reply members each paired
 * with a ReplyInit, the handler, and, in one row, that the request text is kept. BuildTable
 * assembles the rows from small helpers and then derives each argument's start-line label.
 * CommandTable builds the table once on first use, FindCommand binary-searches it, and
 * CheckCommand tests a message against the args and keepsText of the row found.
 */
#include "protocol/CommandTable.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "commands/Commands.h"

namespace velm {
namespace {

// Labels of the start line that are not simply the member's name capitalised.
std::string Label(const char* name)
{
    // Only names whose label is not the plain capitalised name need an entry; "dpi" gives "DPI",
    // while "index" falls through and gives "Index".
    static const struct {
        const char* name;
        const char* label;
    } kLabels[] = {
        {"file", "FileName"}, {"dpi", "DPI"}, {"bcr", "BCR"}, {"bpd", "BPD"}, {"url", "URL"},
    };
    for (const auto& entry : kLabels)
        if (std::strcmp(entry.name, name) == 0)
            return entry.label;
    // Only the first character is uppercased, and it is read without a check, so every argument
    // name must be non-empty.
    std::string label(name);
    label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
    return label;
}

ArgSpec Arg(const char* name, ArgType type, bool optional = false, LogAs logAs = LogAs::Value)
{
    // The label starts empty and is filled by BuildTable once the whole table exists.
    return ArgSpec{name, type, optional, std::string(), logAs};
}
ArgSpec Int(const char* name)
{
    return Arg(name, ArgType::Integer);
}
ArgSpec OptInt(const char* name)
{
    return Arg(name, ArgType::Integer, true);
}
ArgSpec Real(const char* name)
{
    return Arg(name, ArgType::Real);
}
ArgSpec Str(const char* name)
{
    return Arg(name, ArgType::String);
}
ArgSpec Arr(const char* name)
{
    return Arg(name, ArgType::Array);
}
// Bulky or personal text: the start line shows only its size.
ArgSpec Bulk(const char* name)
{
    // Still a required string; only how the start line logs it differs from Str.
    return Arg(name, ArgType::String, false, LogAs::Size);
}

std::vector<CommandSpec> BuildTable()
{
    // The grab settings of ID_GrabBase64; ID_GrabImage reuses them without their leading index.
    const std::vector<ArgSpec> kGrab = {Int("index"),  Int("dpi"), Int("color"), Int("round"),
                                        Int("adjust"), Int("bcr"), Int("bpd"),   Int("quality")};
    const std::vector<ArgSpec> kProcessType = {Int("type"), Real("left"), Real("top"), Real("right"), Real("bottom")};
    // The result is index, file, dpi, color, round, adjust, bcr, bpd, quality, compress: kGrab
    // from its second element on, followed by compress.
    std::vector<ArgSpec> grabImage = {Int("index"), Str("file")};
    grabImage.insert(grabImage.end(), kGrab.begin() + 1, kGrab.end());
    grabImage.push_back(Int("compress"));

    // Rows must stay in ascending id order with no id repeated, because FindCommand
    // binary-searches them and a row out of place would make lookups miss. ID_OCR_DocumentEx is
    // the only row whose last field is true, so its text is the only one CheckCommand keeps whole.
    std::vector<CommandSpec> table = {
        {1, "ID_Initialize", {}, {}, &Cmd_Initialize},
        {3, "ID_Deinitialize", {}, {}, &Cmd_Deinitialize},
        {5, "ID_GetDeviceModel", {}, {{"model", ReplyInit::NullText}}, &Cmd_GetDeviceModel},
        {7, "ID_GetDeviceID", {}, {{"did", ReplyInit::NullText}}, &Cmd_GetDeviceID},
        {9, "ID_OpenDevice", {Int("index")}, {}, &Cmd_OpenDevice},
        {11, "ID_CloseDevice", {Int("index")}, {}, &Cmd_CloseDevice},
        {13, "ID_GrabImage", grabImage, {}, &Cmd_GrabImage},
        {15, "ID_SetResolution", {OptInt("index"), Int("width"), Int("height")}, {}, &Cmd_SetResolution},
        {17, "ID_SetAngle", {Int("angle")}, {}, &Cmd_SetAngle},
        {19, "ID_SetProcessType", kProcessType, {}, &Cmd_SetProcessType},
        {21, "ID_SetProcessType2", kProcessType, {}, &Cmd_SetProcessType2},
        {23, "ID_SetTurnDetect", {Int("detect")}, {}, &Cmd_SetTurnDetect},
        {26, "ID_Preview_Resolution", {Int("index"), Int("width"), Int("height")}, {}, &Cmd_PreviewResolution},
        {28, "ID_Http_Create", {Str("file"), Str("url"), Str("option"), Str("name")}, {}, &Cmd_HttpCreate},
        {30, "ID_Http_Delete", {}, {}, &Cmd_HttpDelete},
        {32,
         "ID_Watermark_Add",
         {Int("index"), Int("type"), Int("pos"), Int("size"), Int("angle"), Int("ts"), Int("format"), Str("text"),
          Int("red"), Int("green"), Int("blue"), Int("alpha")},
         {},
         &Cmd_WatermarkAdd},
        {34, "ID_Watermark_Clear", {Int("index"), Int("type")}, {}, &Cmd_WatermarkClear},
        {36, "ID_CreateFolder", {Str("folder")}, {}, &Cmd_CreateFolder},
        {38, "ID_RenameFile", {Str("file"), Str("name")}, {}, &Cmd_RenameFile},
        {40, "ID_DeleteFile", {Str("file")}, {}, &Cmd_DeleteFile},
        {42, "ID_MultiObj_Clip", {Str("image"), Str("path"), Str("prefix"), Int("number")}, {}, &Cmd_MultiObjClip},
        {44, "ID_GetIDCardOption", {}, {}, &Cmd_GetIDCardOption},
        {46, "ID_GetIDCardImage", {Str("image"), Int("paper"), Int("dir")}, {}, &Cmd_GetIDCardImage},
        {48, "ID_GetSSCOption", {}, {}, &Cmd_GetSSCOption},
        {50, "ID_ImageToPDF", {Str("image"), Str("pdf")}, {}, &Cmd_ImageToPDF},
        {52, "ID_PK_OpenDevice", {Int("mask")}, {}, &Cmd_PK_OpenDevice},
        {54, "ID_PK_CloseDevice", {}, {}, &Cmd_PK_CloseDevice},
        {57, "ID_SetPageFill", {Int("on")}, {}, &Cmd_SetPageFill},
        {59, "ID_OCR_Document", {Str("image"), Str("file")}, {}, &Cmd_OCR_Document},
        {61, "ID_OCR_Paperwork", {Str("image"), Int("type")}, {}, &Cmd_OCR_Paperwork},
        {63, "ID_Create_Face_Match", {Int("type"), Bulk("jpeg"), Int("threshold")}, {}, &Cmd_CreateFaceMatch},
        {65, "ID_Delete_Face_Match", {}, {}, &Cmd_DeleteFaceMatch},
        {68, "ID_GrabBase64", kGrab, {}, &Cmd_GrabBase64},
        {70,
         "ID_OCR_Text",
         {Int("left"), Int("top"), Int("right"), Int("bottom"), Bulk("base64")},
         {},
         &Cmd_OCR_Text},
        {74, "ID_SetScanWide", {Int("wide")}, {}, &Cmd_SetScanWide},
        {76, "ID_Base64ToPDF", {Bulk("base64"), Str("pdf")}, {}, &Cmd_Base64ToPDF},
        {78, "ID_SP_OpenDevice", {OptInt("no")}, {}, &Cmd_SP_OpenDevice},
        {80, "ID_SP_CloseDevice", {}, {}, &Cmd_SP_CloseDevice},
        {82, "ID_SP_Clear", {}, {}, &Cmd_SP_Clear},
        {84, "ID_SP_SaveImageFile", {Str("image")}, {}, &Cmd_SP_SaveImageFile},
        {86, "ID_SP_GetJpgBase64", {}, {{"base64", ReplyInit::NullText}}, &Cmd_SP_GetJpgBase64},
        {88,
         "ID_SP_SetPenOption",
         {Int("mode"), Int("weight"), Int("red"), Int("green"), Int("blue")},
         {},
         &Cmd_SP_SetPenOption},
        {90, "ID_FP_OpenDevice", {OptInt("no")}, {}, &Cmd_FP_OpenDevice},
        {92, "ID_FP_CloseDevice", {}, {}, &Cmd_FP_CloseDevice},
        {94, "ID_FP_StartFeature", {}, {}, &Cmd_FP_StartFeature},
        {96, "ID_FP_StartFeature_Image", {Str("image")}, {}, &Cmd_FP_StartFeature_Image},
        {98, "ID_FP_StopFeature", {}, {}, &Cmd_FP_StopFeature},
        {100,
         "ID_FP_VerifyFeature",
         {Bulk("feature1"), Bulk("feature2")},
         {{"similarity", ReplyInit::ZeroInteger}},
         &Cmd_FP_VerifyFeature},
        {102,
         "ID_BCR_Start",
         {Int("freq"), Real("left"), Real("top"), Real("right"), Real("bottom"), Int("flag"), Bulk("content")},
         {},
         &Cmd_BCR_Start},
        {104, "ID_BCR_Stop", {}, {}, &Cmd_BCR_Stop},
        {106, "ID_QueryDeviceID", {}, {{"did", ReplyInit::NullText}}, &Cmd_QueryDeviceID},
        {108, "ID_SetEdgeRepair", {Int("repair")}, {}, &Cmd_SetEdgeRepair},
        {110, "ID_SetA4Wide", {Int("on")}, {}, &Cmd_SetA4Wide},
        {112,
         "ID_OCR_DocumentEx",
         {Arr("images"), Str("language"), OptInt("psm"), Int("quality"), Str("file")},
         {},
         &Cmd_OCR_DocumentEx,
         true},
        {114, "ID_SetAngle2", {Int("angle")}, {}, &Cmd_SetAngle2},
        {116, "ID_GetResolutionList", {Int("index")}, {{"list", ReplyInit::ListOnSuccess}}, &Cmd_GetResolutionList},
        {118, "ID_GetFileBase64", {Str("file")}, {{"base64", ReplyInit::NullText}}, &Cmd_GetFileBase64},
        {120, "ID_SetBrightness", {Int("value")}, {}, &Cmd_SetBrightness},
        {122, "ID_SetContrast", {Int("value")}, {}, &Cmd_SetContrast},
        {127, "ID_SetJpgMaxSize", {Int("index"), Int("priority"), Int("size")}, {}, &Cmd_SetJpgMaxSize},
        {129, "ID_GetVersion", {}, {{"version", ReplyInit::EmptyText}}, &Cmd_GetVersion},
        {131, "ID_StartRecord", {Int("index"), Int("width"), Int("height"), Str("file")}, {}, &Cmd_StartRecord},
        {133, "ID_StopRecord", {}, {}, &Cmd_StopRecord},
        {135, "ID_SetBuzzerStatus", {Int("on")}, {}, &Cmd_SetBuzzerStatus},
        {137, "ID_GetBuzzerStatus", {}, {{"on", ReplyInit::ZeroInteger}}, &Cmd_GetBuzzerStatus},
        {139, "ID_WhiteCvTransparent", {Str("src"), Str("dst")}, {}, &Cmd_WhiteCvTransparent},
        {141, "ID_SetWhiteTransparent", {Int("on")}, {}, &Cmd_SetWhiteTransparent},
    };
    // Runs after the table exists, so rows built from the kGrab and kProcessType copies get labels
    // too.
    for (auto& command : table)
        for (auto& arg : command.args)
            arg.label = Label(arg.name);
    return table;
}

}  // namespace

const std::vector<CommandSpec>& CommandTable()
{
    // The language guarantees one initialisation even under concurrent first calls; afterwards the
    // table is only read.
    static const std::vector<CommandSpec> table = BuildTable();
    return table;
}

const CommandSpec* FindCommand(int32_t id)
{
    const auto& table = CommandTable();
    // Finds the first row whose id is not below the key. Id 25 lands on row 26 and id 200 on the
    // end, and both give null; id 26 finds its row.
    const auto found = std::lower_bound(table.begin(), table.end(), id,
                                        [](const CommandSpec& row, int32_t key) { return row.id < key; });
    return found != table.end() && found->id == id ? &*found : nullptr;
}

}  // namespace velm
