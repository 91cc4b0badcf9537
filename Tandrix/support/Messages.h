// The driver's log entries and error texts, as the reader's users know them.
#ifndef VELM_TANDRIX_SUPPORT_MESSAGES_H
#define VELM_TANDRIX_SUPPORT_MESSAGES_H

namespace velm::tandrix::messages {

// ID card read, in sdtapi.log.
constexpr const char16_t* kReadCommandFollows = u"准备发送读卡指令，需要发送的指令在下一行\r\n";
constexpr const char16_t* kReadCommandFailed = u"读卡指令发送失败\r\n\r\n";
constexpr const char16_t* kReadCommandSent = u"读卡指令发送成功\r\n";
constexpr const char16_t* kReadAnswerFollows = u"读卡指令有返回数据，数据在下一行\r\n";
constexpr const char16_t* kReadFailedAnswerFollows = u"读卡失败，读卡指令有返回数据，数据在下一行\r\n";
constexpr const char16_t* kReadDone = u"读完数据\r\n\r\n";
constexpr const char16_t* kLineEnd = u"\r\n";
// A message box there; a log entry here.
constexpr const char16_t* kNoPhotoDecoder = u"Could not get CVR_GetBmp address!";

// Frame errors (framing a command, unframing an answer).
constexpr const char16_t* kOddLength = u"长度不是偶数";
constexpr const char16_t* kRoomInvalid = u"缓冲区地址无效";
constexpr const char16_t* kRoomTooSmall = u"缓冲区长度不够";
constexpr const char16_t* kBodyTooLong = u"指令长度超出一个字节";
constexpr const char16_t* kBadHeader = u"数据头不正确";
constexpr const char16_t* kBadLength = u"数据长度不正确";

}  // namespace velm::tandrix::messages

#endif  // VELM_TANDRIX_SUPPORT_MESSAGES_H
