// Command handlers, grouped by domain into files of this folder. Each
// returns the reply's "error" and may set reply members.
#ifndef VELM_VELMPLUGIN_COMMANDS_COMMANDS_H
#define VELM_VELMPLUGIN_COMMANDS_COMMANDS_H

#include "commands/CommandCall.h"
#include "common/DeviceModelTable.h"
#include "common/LibPRX.h"

#include <vector>

namespace velm {

class CPlugin;

// Session.cpp
PlugError Cmd_Initialize(CommandCall& call);
PlugError Cmd_Deinitialize(CommandCall& call);
PlugError Cmd_GetVersion(CommandCall& call);

// Camera.cpp
PlugError Cmd_GetDeviceModel(CommandCall& call);
PlugError Cmd_GetDeviceID(CommandCall& call);
PlugError Cmd_QueryDeviceID(CommandCall& call);
PlugError Cmd_OpenDevice(CommandCall& call);
PlugError Cmd_CloseDevice(CommandCall& call);
PlugError Cmd_SetResolution(CommandCall& call);
PlugError Cmd_GetResolutionList(CommandCall& call);
PlugError Cmd_PreviewResolution(CommandCall& call);
PlugError Cmd_SetBrightness(CommandCall& call);
PlugError Cmd_SetContrast(CommandCall& call);
PlugError Cmd_SetBuzzerStatus(CommandCall& call);
PlugError Cmd_GetBuzzerStatus(CommandCall& call);
// The model of the connected camera (camera 0's, or the one ID_OpenDevice opened).
PlugError CameraModelOf(CPlugin& plugin, int32_t* model);
// Peripheral "no" (1 or 2) of the connected model's list (a member of
// DeviceModel: its sign pads or fingerprint sensors); 0 when there is none.
int32_t ModelPeripheral(CPlugin& plugin, int32_t no, std::vector<int32_t> DeviceModel::*list);
// The connected desk camera's model and names (camera 0's while it is open).
PlugError Identify(CPlugin& plugin, int slotIndex, int32_t* model, std::string* name1, std::string* name2);
// The name camera 0 of that model opens under.
std::string MainCameraName(CPlugin& plugin, const DeviceModel& entry);

// CaptureSettings.cpp
PlugError Cmd_SetAngle(CommandCall& call);
PlugError Cmd_SetAngle2(CommandCall& call);
PlugError Cmd_SetProcessType(CommandCall& call);
PlugError Cmd_SetProcessType2(CommandCall& call);
PlugError Cmd_SetTurnDetect(CommandCall& call);
PlugError Cmd_SetPageFill(CommandCall& call);
PlugError Cmd_SetEdgeRepair(CommandCall& call);
PlugError Cmd_SetWhiteTransparent(CommandCall& call);
PlugError Cmd_SetScanWide(CommandCall& call);
PlugError Cmd_SetA4Wide(CommandCall& call);
PlugError Cmd_SetJpgMaxSize(CommandCall& call);
PlugError Cmd_WatermarkAdd(CommandCall& call);
PlugError Cmd_WatermarkClear(CommandCall& call);

// Grab.cpp
PlugError Cmd_GrabImage(CommandCall& call);
PlugError Cmd_GrabBase64(CommandCall& call);
// Hands a job and its image (and the still's small companion) to LibPRX.
PlugError RunCaptureJob(CPlugin& plugin, const prx_job& job, const std::vector<uint8_t>& image,
                        const std::vector<uint8_t>& second, const char16_t* failureLine);

// MultiObject.cpp
PlugError Cmd_MultiObjClip(CommandCall& call);

// Cards.cpp
PlugError Cmd_GetIDCardOption(CommandCall& call);
PlugError Cmd_GetIDCardImage(CommandCall& call);
PlugError Cmd_GetSSCOption(CommandCall& call);

// PinPad.cpp
PlugError Cmd_PK_OpenDevice(CommandCall& call);
PlugError Cmd_PK_CloseDevice(CommandCall& call);
// Closes the PIN pad if it is open (ID_Deinitialize).
void ClosePinPad(CPlugin& plugin);

// Face.cpp
PlugError Cmd_CreateFaceMatch(CommandCall& call);
PlugError Cmd_DeleteFaceMatch(CommandCall& call);
// Ends face matching if it runs (its end event, ID_Delete_Face_Match, camera 1 closing, the end of the session).
void EndFaceMatching(CPlugin& plugin);

// SignPad.cpp
PlugError Cmd_SP_OpenDevice(CommandCall& call);
PlugError Cmd_SP_CloseDevice(CommandCall& call);
PlugError Cmd_SP_Clear(CommandCall& call);
PlugError Cmd_SP_SaveImageFile(CommandCall& call);
PlugError Cmd_SP_GetJpgBase64(CommandCall& call);
PlugError Cmd_SP_SetPenOption(CommandCall& call);
// Closes an open sign pad (the end of the session).
void CloseSignPad(CPlugin& plugin);

// Fingerprint.cpp
PlugError Cmd_FP_OpenDevice(CommandCall& call);
PlugError Cmd_FP_CloseDevice(CommandCall& call);
PlugError Cmd_FP_StartFeature(CommandCall& call);
PlugError Cmd_FP_StartFeature_Image(CommandCall& call);
PlugError Cmd_FP_StopFeature(CommandCall& call);
PlugError Cmd_FP_VerifyFeature(CommandCall& call);
// Closes an open fingerprint sensor, ending its job (the end of the session).
void CloseFingerprint(CPlugin& plugin);

// Upload.cpp
PlugError Cmd_HttpCreate(CommandCall& call);
PlugError Cmd_HttpDelete(CommandCall& call);
PlugError Cmd_StartRecord(CommandCall& call);
PlugError Cmd_StopRecord(CommandCall& call);
// Deletes the running upload, if any (ID_Http_Delete, the end of the session).
void DeleteUpload(CPlugin& plugin);
// The upload of that number ended: deletes it and gives true when it is the
// running one; false for an upload deleted before its end was taken.
bool EndUpload(CPlugin& plugin, uint32_t number);

// Ocr.cpp
PlugError Cmd_OCR_Document(CommandCall& call);
PlugError Cmd_OCR_DocumentEx(CommandCall& call);
PlugError Cmd_OCR_Text(CommandCall& call);
PlugError Cmd_OCR_Paperwork(CommandCall& call);

// Barcode.cpp
PlugError Cmd_BCR_Start(CommandCall& call);
PlugError Cmd_BCR_Stop(CommandCall& call);
// Ends the barcode reading that runs (its result, if any comes, is dropped).
void StopBarcodeReading(CPlugin& plugin);

// Files.cpp
PlugError Cmd_CreateFolder(CommandCall& call);
PlugError Cmd_RenameFile(CommandCall& call);
PlugError Cmd_DeleteFile(CommandCall& call);
PlugError Cmd_GetFileBase64(CommandCall& call);
PlugError Cmd_ImageToPDF(CommandCall& call);
PlugError Cmd_Base64ToPDF(CommandCall& call);
PlugError Cmd_WhiteCvTransparent(CommandCall& call);
// The reply's error for a LibIMK result of ID_ImageToPDF and of ID_Base64ToPDF.
PlugError ImageToPdfError(int32_t result);
PlugError JpegToPdfError(int32_t result);

}  // namespace velm

#endif  // VELM_VELMPLUGIN_COMMANDS_COMMANDS_H
