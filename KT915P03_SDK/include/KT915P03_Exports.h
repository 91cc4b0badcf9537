/*
 * The exports of the KT915P03 facade, as lists of names (X(name) each):
 * macros only, so that the facade's assembler stubs read them too. Every
 * name is forwarded to the function of that name in Harvex or in Pellora
 * (KT915P03_SDK.h declares them).
 */
#ifndef VELM_KT915P03_SDK_INCLUDE_KT915P03_EXPORTS_H
#define VELM_KT915P03_SDK_INCLUDE_KT915P03_EXPORTS_H

/* The facade's exports forwarded to Harvex (X(name) each). */
/* clang-format off */
#define KT_FACADE_HARVEX_EXPORTS(X)                                                                                    \
    X(ICC_Reader_Open) X(ICC_Reader_Close) X(ICC_Reader_Reset) X(ICC_Reader_PowerOff) X(ICC_Reader_Application)        \
    X(                                 ICC_Reader_GetLastError) X(ICC_Reader_Version) X(ICC_Reader_InsertCard)         \
    X(ICC_Reader_RemoveCard) X(ICC_Reader_GetStatus) X(ICC_Reader_Application_) X(ICC_Reader_Abort)                    \
    X(ICC_Reader_Resyn) X(KT_Reader_Reset) X(KT_Reader_Reset_bBeep) X(KT_Reader_PowerOff) X(KT_Reader_Application)     \
    X(KT_Reader_GetLastError) X(KT_Reader_Version) X(KT_Reader_GetVersionID) X(KT_Reader_UpdateVersionID)              \
    X(KT_Reader_GetUserInfo) X(KT_Reader_UpdateUserInfo) X(KT_Reader_AutoRecognition) X(KT_GetTerminalState)           \
    X(KT_CT_ReadInfo) X(KT_CT_ReadInfo_) X(kt_dev_beep) X(kt_dev_led) X(kt_id_ResetID2Card) X(kt_id_read_card)         \
    X(kt_id_query_name) X(kt_id_query_sex) X(kt_id_query_sexL) X(kt_id_query_folk) X(kt_id_query_folkL)                \
    X(kt_id_query_birth) X(kt_id_query_address) X(kt_id_query_number) X(kt_id_query_organ) X(kt_id_query_termbegin)    \
    X(kt_id_query_termend) X(kt_id_query_photo_data) X(kt_id_query_photo_file) X(kt_id_query_newaddress)               \
    X(kt_id_query_IDBaseInfo_text) X(kt_id_GetSAMno) X(kt_id_GetSAMStatus) X(kt_id_GetFPMsg) X(kt_CardMifare_Reset)    \
    X(kt_CardMifare_Authentication) X(kt_CardMifare_ReadBlock) X(kt_CardMifare_WriteBlock) X(kt_CardMifare_Increment)  \
    X(kt_CardMifare_Decrement) X(kt_CardMifare_Copy) X(kt_CardMifare_GetUID) X(kt_sle_reset_card)                      \
    X(kt_sle4442_read_card) X(kt_sle4428_read_card) KT_HARVEX_SENSOR_EXPORTS(X) KT_HARVEX_CAPTURE_EXPORTS(X)           \
    KT_HARVEX_ALGORITHM_EXPORTS(X)
/* clang-format on */

/* Exported by the facade and looked up in Harvex, which has no such
 * functions: they return KT_FACADE_NO_FUNCTION. */
#define KT_FACADE_UNTARGETED_EXPORTS(X) X(Test_HIDModel) X(kt_mc_gettrackdata)

/* The facade's exports forwarded to Pellora (X(name) each). */
/* clang-format off */
#define KT_FACADE_PELLORA_EXPORTS(X)                                                                                   \
    X(kt_reader_open) X(kt_reader_close) KT_FACADE_HEALTH_APP_EXPORTS(X) KT_FACADE_HEALTH_CARD_EXPORTS(X)              \
    X(kt_rf_cup_yl_GetCardVersion) X(kt_rf_VerifyPINSAM1) X(kt_rf_ResetSAM1AndVerifyPIN) X(kt_rf_SAM_Reset)            \
    X(kt_rf_SAM_VerifyPIN) X(kt_rf_SAM_ChangePIN) X(kt_rf_SAM_Public) X(kt_rf_SAM_Terminal) X(kt_rf_SAM_PublicApp)     \
    X(kt_rf_SAM_OrgCertificate) X(kt_rf_SAM_Certificate) X(kt_rf_SAM_SM3Digest) X(kt_rf_SAM_SM2SignHash)               \
    X(kt_rf_sb_FindCard) X(kt_rf_sb_ReadCardIssuers) X(kt_rf_sb_ReadCardholder) X(kt_rf_sb_ReadFingerprint)            \
    X(kt_rf_sb_ReadPhoto) KT_FACADE_WSB_EXPORTS(X) KT_FACADE_DC_EXPORTS(X) X(kt_al_ascii_to_bcd) X(kt_al_bcd_to_ascii) \
    X(kt_al_ascii_to_hex) X(kt_al_hex_to_ascii)
/* clang-format on */

/* clang-format off */
#define KT_FACADE_HEALTH_APP_EXPORTS(X)                                                                                \
    X(kt_rf_yl_cpu_find_card) X(kt_rf_yl_cpu_find_cardB) X(kt_rf_yl_cpu_card_restinfo) X(kt_rf_yl_cpu_read_issuingOrg) \
    X(kt_rf_yl_cpu_write_issuingOrg) X(kt_rf_yl_cpu_read_demographicInfo1) X(kt_rf_yl_cpu_write_demographicInfo1)      \
    X(kt_rf_yl_cpu_read_hospital) X(kt_rf_yl_cpu_write_hospital) X(kt_rf_yl_cpu_read_address)                          \
    X(kt_rf_yl_cpu_write_address) X(kt_rf_yl_cpu_read_linkman) X(kt_rf_yl_cpu_write_linkman)                           \
    X(kt_rf_yl_cpu_read_demographicInfo2) X(kt_rf_yl_cpu_write_demographicInfo2) X(kt_rf_yl_cpu_read_idcardInfo)       \
    X(kt_rf_yl_cpu_write_idcardInfo) X(kt_rf_yl_cpu_read_illNum) X(kt_rf_yl_cpu_write_illNum)                          \
    X(kt_rf_yl_cpu_read_BiometricIdentifier) X(kt_rf_yl_cpu_write_BiometricIdentifier)                                 \
    X(kt_rf_yl_cpu_read_SpecialIdentifier) X(kt_rf_yl_cpu_write_SpecialIdentifier)                                     \
    X(kt_rf_yl_cpu_read_AllergicReaction)                                                                              \
    X(                                            kt_rf_yl_cpu_write_AllergicReaction)                                 \
    X(kt_rf_yl_cpu_read_Immunization) X(kt_rf_yl_cpu_write_Immunization) X(kt_rf_yl_cpu_read_HospitalEffectiveSign)    \
    X(kt_rf_yl_cpu_write_HospitalEffectiveSign) X(kt_rf_yl_cpu_read_OutpatientServiceEffectiveSign)                    \
    X(kt_rf_yl_cpu_write_OutpatientServiceEffectiveSign)                                                               \
    X(                                                                     kt_rf_yl_cpu_RewriteRecord_HospitalEffectiveSign)\
    X(kt_rf_yl_cpu_EraseRecord_HospitalEffectiveSign)                                                                  \
    X(                                                                        kt_rf_yl_cpu_RewriteRecord_OutpatientServiceEffectiveSign)\
    X(kt_rf_yl_cpu_EraseRecord_OutpatientServiceEffectiveSign) X(kt_rf_yl_cpu_read_ef) X(kt_rf_yl_cpu_write_ef)         \
    X(GetCardRestInfo)
/* clang-format on */

/* clang-format off */
#define KT_FACADE_HEALTH_CARD_EXPORTS(X)                                                                               \
    X(kt_rf_cpu_yl_read_cardInfo) X(kt_rf_cpu_yl_write_cardInfo) X(kt_rf_cpu_yl_read_photo)                            \
    X(kt_rf_cpu_yl_write_photo) X(                                    kt_rf_cpu_yl_read_HospitalInformation1)          \
    X(kt_rf_cpu_yl_write_HospitalInformation1) X(kt_rf_cpu_yl_read_HospitalInformation2)                               \
    X(kt_rf_cpu_yl_write_HospitalInformation2)                                                                         \
    X(                                     kt_rf_cpu_yl_read_HospitalInformation3)                                     \
    X(kt_rf_cpu_yl_write_HospitalInformation3) X(kt_rf_cpu_yl_read_HospitalInformation4)                               \
    X(kt_rf_cpu_yl_write_HospitalInformation4)                                                                         \
    X(                                     kt_rf_cpu_yl_read_HospitalInformation5)                                     \
    X(kt_rf_cpu_yl_write_HospitalInformation5) X(kt_rf_cpu_yl_read_OutpatientServiceInformation1)                      \
    X(kt_rf_cpu_yl_write_OutpatientServiceInformation1) X(kt_rf_cpu_yl_read_OutpatientServiceInformation2)             \
    X(                                                                       kt_rf_cpu_yl_write_OutpatientServiceInformation2)\
    X(kt_rf_cpu_yl_read_OutpatientServiceInformation3)                                                                 \
    X(                                                                       kt_rf_cpu_yl_write_OutpatientServiceInformation3)\
    X(kt_rf_cpu_yl_read_OutpatientServiceInformation4)                                                                 \
    X(                                                                       kt_rf_cpu_yl_write_OutpatientServiceInformation4)\
    X(kt_rf_cpu_yl_read_FingerprintFile) X(kt_rf_cpu_yl_write_FingerprintFile) X(kt_rf_cpu_yl_read_OutpatientExpenses) \
    X(kt_rf_cpu_yl_write_OutpatientExpenses) X(kt_rf_cpu_yl_read_PayInfoFile) X(kt_rf_cpu_yl_write_PayInfoFile)        \
    X(kt_rf_cpu_yl_read_Binaryphoto) X(kt_rf_cpu_yl_write_Binaryphoto) X(kt_rf_cpu_yl_GetCardUid)                      \
    X(kt_rf_cpu_yl_AppcationLock_ddf1) X(kt_rf_cpu_yl_AppcationUnLock_ddf1) X(kt_rf_cpu_yl_AppcationLock_df01)         \
    X(kt_rf_cpu_yl_AppcationUnLock_df01) X(kt_rf_cpu_yl_AppcationLock_df02) X(kt_rf_cpu_yl_AppcationUnLock_df02)       \
    X(kt_rf_cpu_yl_AppcationLock_df03) X(kt_rf_cpu_yl_AppcationUnLock_df03) X(kt_rf_cpu_yl_CardLock)
/* clang-format on */

/* clang-format off */
#define KT_FACADE_WSB_EXPORTS(X)                                                                                       \
    X(KT_WSB_OpenDevice) X(KT_WSB_CloseDevice) X(KT_WSB_PowerOn) X(KT_WSB_SendAPDU) X(KT_WSB_VerifyPIN)                \
    X(KT_WSB_SM3Digest) X(KT_WSB_SM2SignHash) X(KT_WSB_RDDF1EF05) X(KT_WSB_RDDF1EF06) X(KT_WSB_RDDF1EF07)              \
    X(KT_WSB_WDDF1EF07) X(KT_WSB_RDDF1EF08) X(KT_WSB_WDDF1EF08) X(KT_WSB_RDF01EF05) X(KT_WSB_WDF01EF05)                \
    X(KT_WSB_RDF01EF06) X(KT_WSB_WDF01EF06) X(KT_WSB_RDF01EF07) X(KT_WSB_WDF01EF07) X(KT_WSB_RDF01EF08)                \
    X(KT_WSB_WDF01EF08) X(KT_WSB_RDF02EF05) X(KT_WSB_WDF02EF05) X(KT_WSB_RDF02EF06) X(KT_WSB_WDF02EF06)                \
    X(KT_WSB_RDF02EF07) X(KT_WSB_WDF02EF07) X(KT_WSB_RDF02EF08) X(KT_WSB_WDF02EF08) X(KT_WSB_RDF03EF05)                \
    X(KT_WSB_WDF03EF05) X(KT_WSB_EDF03EF05) X(KT_WSB_RDF03EF06) X(KT_WSB_WDF03EF06) X(KT_WSB_EDF03EF06)                \
    X(KT_WSB_RDF03EE00) X(KT_WSB_WDF03EE00) X(KT_WSB_RDF03ED00) X(KT_WSB_WDF03ED00)
/* clang-format on */

/* clang-format off */
#define KT_FACADE_DC_EXPORTS(X)                                                                                        \
    X(KT_DC_PowerOff) X(KT_DC_Get_Version) X(KT_DC_ChangePIN) X(KT_DC_RSAMPublic) X(KT_DC_RSAMTerminal)                \
    X(KT_DC_RSAMPublicApp) X(KT_DC_RSAMOrgCertificate) X(KT_DC_RSAMCertificate) X(KT_DC_RSign_DF03EE00)                \
    X(KT_DC_RDF03EE00) X(KT_DC_WDF03EE00) X(KT_DC_RSign_DF03ED00) X(KT_DC_RDF03ED00) X(KT_DC_WDF03ED00)                \
    X(KT_DC_RDF03EDEE_Item) X(KT_DC_SetSpacer)
/* clang-format on */

/* Harvex's fingerprint exports, by the module each forwards to. */
/* clang-format off */
#define KT_HARVEX_SENSOR_EXPORTS(X)                                                                                    \
    X(KT_ZW_Init) X(KT_ZW_Close) X(KT_ZW_GetErrorInfo) X(KT_ZW_GetFPBmpData) X(KT_ZW_GetCharFromSensor)                \
    X(KT_ZW_Match2Char) X(KT_ZW_GetCharFromBMP) X(KT_ZW_MatchCharFromSensor)
/* clang-format on */
/* clang-format off */
#define KT_HARVEX_CAPTURE_EXPORTS(X)                                                                                   \
    X(MPS_LIVESCAN_Init) X(MPS_LIVESCAN_Close) X(MPS_LIVESCAN_GetChannelCount) X(MPS_LIVESCAN_SetBright)               \
    X(MPS_LIVESCAN_SetContrast) X(MPS_LIVESCAN_GetBright) X(MPS_LIVESCAN_GetContrast) X(MPS_LIVESCAN_GetMaxImageSize)  \
    X(MPS_LIVESCAN_GetCaptWindow) X(MPS_LIVESCAN_SetCaptWindow) X(MPS_LIVESCAN_Setup) X(MPS_LIVESCAN_BeginCapture)     \
    X(MPS_LIVESCAN_GetFPRawData) X(MPS_LIVESCAN_GetFPBmpData) X(MPS_LIVESCAN_EndCapture) X(MPS_LIVESCAN_GetVersion)    \
    X(MPS_LIVESCAN_GetDesc) X(MPS_LIVESCAN_GetErrorInfo) X(MPS_LIVESCAN_SetBufferEmpty)
/* clang-format on */
/* clang-format off */
#define KT_HARVEX_ALGORITHM_EXPORTS(X)                                                                                 \
    X(MPS_FP_GetVersion) X(MPS_FP_Begin) X(MPS_FP_FeatureExtract) X(MPS_FP_FeatureMatch) X(MPS_FP_ImageMatch)          \
    X(MPS_FP_Compress) X(MPS_FP_Decompress) X(MPS_FP_GetQualityScore) X(MPS_FP_GenFeatureFromEmpty1)                   \
    X(MPS_FP_GenFeatureFromEmpty2) X(MPS_FP_End)
/* clang-format on */

#endif  // VELM_KT915P03_SDK_INCLUDE_KT915P03_EXPORTS_H
