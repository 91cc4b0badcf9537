// Every name the driver shares with the outside: its exports, the modules
// it loads (with the Windows names they replace), folders and files.
#ifndef VELM_TANDRIX_SUPPORT_NAMES_H
#define VELM_TANDRIX_SUPPORT_NAMES_H

namespace velm::tandrix::names {

struct ModuleName {
    const char* windows;
    const char* here;
};

constexpr ModuleName kDriver{"Tandrix.dll", "libTandrix.so"};
// The photo decoder lives beside the driver.
constexpr ModuleName kPhotoDecoder{"WltRS.dll", "libWltRS.so"};
constexpr const char* kPhotoDecoderFunction = "GetBmp";

// COM port n: "\\?\COMn" there; here the device platform::ComPortPath
// finds (the comN setting, $VELM_COM_DIR/COMn, else /dev/velm/COMn).

// Under the private runtime folder (the temporary folder there).
constexpr const char* kCardFolder = "duzovoziriv";
constexpr const char* kLogFile = "sdtapi.log";
constexpr const char* kCodedPhotoFile = "xp.wlt";
constexpr const char* kDecodedPhotoFile = "xp.bmp";  // written by the photo decoder
constexpr const char* kJpegPhotoFile = "xp.jpg";
constexpr const char* kBmpPhotoFile = "zp.bmp";
constexpr const char* kTextFile = "wz.txt";
constexpr const char* kFingerprintFile = "fp.dat";

}  // namespace velm::tandrix::names

// The exports, in the order of Tandrix.h; X(name) for each.
/* clang-format off */
#define TANDRIX_EXPORT_NAMES(X)                                                                                        \
    X(MultiReader_OpenPort) X(MultiReader_ClosePort) X(MultiReader_SendCmd) X(MultiReader_RecvData)                    \
    X(MultiReader_SetTimeout) X(MultiReader_GetTimeout) X(MultiReader_ReadIdCard) X(GetPeopleName) X(GetPeopleSex)     \
    X(GetPeopleNation) X(GetPeopleBirthday) X(GetPeopleAddress) X(GetPeopleIDCode) X(GetDepartment) X(GetStartDate)    \
    X(GetEndDate) X(Getbase64JpgData) X(Getbase64BMPData) X(GetPeopleNameU) X(GetPeopleSexU) X(GetPeopleNationU)       \
    X(GetPeopleBirthdayU) X(GetPeopleAddressU) X(GetPeopleIDCodeU) X(GetDepartmentU) X(GetStartDateU) X(GetEndDateU)   \
    X(Getbase64JpgDataU) X(Getbase64BMPDataU) X(GetBMPData) X(GetJpgData) X(GetSexCode) X(GetNationCode)               \
    X(Get_ICC_PowerOnReset) X(MultiReader_ReadSSC_Card) X(Get_ICC_SSC_IC) X(Get_ICC_SSC_Type) X(Get_ICC_SSC_Version)   \
    X(Get_ICC_SSC_SerialNumber) X(Get_ICC_SSC_TuckDate) X(Get_ICC_SSC_TermOFValidity) X(Get_ICC_SSC_ID)                \
    X(Get_ICC_SSC_UserID) X(Get_ICC_SSC_Name) X(Get_ICC_SSC_NameA) X(Get_ICC_SSC_Sex) X(Get_ICC_SSC_Volk)              \
    X(Get_ICC_SSC_Homeplace) X(Get_ICC_SSC_DateOFBirth) X(Get_ICC_FisCardID) X(Get_NonContact_FisCardID)               \
    X(Get_NonContact_PowerOnReset) X(M1_Init) X(M1_Request) X(M1_Auth) X(M1_Read) X(M1_Write) X(M1_SetValue)           \
    X(Mag_Init) X(Mag_Read) X(Mag_GetCardID)
/* clang-format on */

#endif  // VELM_TANDRIX_SUPPORT_NAMES_H
