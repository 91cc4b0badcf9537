/*
 * Turns sent frames and received answers into hexadecimal log text with secret bytes shown as
 * "**", and appends each entry to the frame log file. LoggedFrame takes the first SecretRule that
 * matches the class, instruction and parameter 1, and hides the byte range it names. LoggedAnswer
 * hides SLE4442 security-memory reads, judged by the frame sent before the answer. Sent records
 * that frame even when logging is off. Each Append opens the file afresh, seeks to the end and
 * writes one entry.
 */
#include "transport/FrameLog.h"

#include "support/Messages.h"
#include "support/Names.h"

#include "platform/RuntimeDir.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace velm::harvex {

namespace {
// Zero serves as the sentinel: as a count it means up to the frame's end, and as answerFrom it
// means none.
constexpr size_t kToEnd = 0;

// Frames that carry secrets, and where. A frame matches when its class
// (the reader's, or any other for card commands), instruction and, where
// given, parameter 1 agree.
struct SecretRule {
    enum Class { kReader, kCard } cls;
    uint8_t ins;
    int p1;             // -1: any
    size_t from;        // first secret byte of the frame
    size_t count;       // kToEnd: to the end
    size_t answerFrom;  // first secret byte of the answer's data; kToEnd: none
};

// Order matters because RuleFor returns the first match. A reader frame ff 88 … has bytes 5 to 10
// hidden: the six-byte Mifare key.
constexpr SecretRule kSecretRules[] = {
    {SecretRule::kReader, 0x88, -1, 5, 6, kToEnd},         // Mifare key
    {SecretRule::kCard, 0x20, -1, 5, kToEnd, kToEnd},      // VERIFY: the PIN
    {SecretRule::kCard, 0x24, -1, 5, kToEnd, kToEnd},      // CHANGE REFERENCE DATA: old and new PIN
    {SecretRule::kCard, 0x2C, -1, 5, kToEnd, kToEnd},      // RESET RETRY COUNTER: unblocking code and PIN
    {SecretRule::kCard, 0x5E, -1, 5, kToEnd, kToEnd},      // change PIN (proprietary class)
    {SecretRule::kCard, 0x50, -1, 5, 16, kToEnd},          // security chip, operation with a key: the key
    {SecretRule::kReader, 0x30, 0x02, 5, kToEnd, kToEnd},  // memory card commands beyond reading
    {SecretRule::kReader, 0x30, 0x03, 5, kToEnd, kToEnd},  // (writing, PSC checks and changes)
    {SecretRule::kReader, 0x30, 0x04, 5, kToEnd, kToEnd},  // carry the PSC
    {SecretRule::kReader, 0x30, 0x05, 5, kToEnd, kToEnd}, {SecretRule::kReader, 0x31, 0x02, 5, kToEnd, kToEnd},
    {SecretRule::kReader, 0x31, 0x03, 5, kToEnd, kToEnd}, {SecretRule::kReader, 0x31, 0x04, 5, kToEnd, kToEnd},
    {SecretRule::kReader, 0x31, 0x05, 5, kToEnd, kToEnd},
};

// SLE4442 security memory (area 2): the error counter, then the PSC.
constexpr uint8_t kSleSecurityArea = 0x02;

const SecretRule* RuleFor(const Bytes& frame)
{
    // Frames shorter than four bytes match no rule and are logged in full.
    if (frame.size() < 4)
        return nullptr;
    for (const SecretRule& rule : kSecretRules) {
        // A kReader rule matches only frames whose class byte is kReaderClass; a kCard rule
        // matches only frames with any other class.
        bool classMatches = (rule.cls == SecretRule::kReader) == (frame[0] == kReaderClass);
        if (classMatches && frame[1] == rule.ins && (rule.p1 < 0 || frame[2] == rule.p1))
            return &rule;
    }
    return nullptr;
}

std::string Hex(const Bytes& bytes, size_t hideFrom, size_t hideTo)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Bytes in [hideFrom, hideTo) become "**". The frame ff 88 04 60 06 with six key bytes and
        // range 5 to 11 gives "ff88046006************"; Hex(x, 0, 0) hides nothing.
        if (i >= hideFrom && i < hideTo) {
            text += "**";
        } else {
            text.push_back(kDigits[bytes[i] >> 4]);
            text.push_back(kDigits[bytes[i] & 0x0F]);
        }
    }
    return text;
}

// A success answer begins or ends with 90 00, or begins with AA AA AA; any payload of fewer than
// two bytes counts as an error.
bool IsSuccessAnswer(const Bytes& payload)
{
    size_t n = payload.size();
    bool startsOk = n >= 2 && payload[0] == 0x90 && payload[1] == 0x00;
    bool endsOk = n >= 2 && payload[n - 2] == 0x90 && payload[n - 1] == 0x00;
    bool idAnswer = n >= 3 && payload[0] == 0xAA && payload[1] == 0xAA && payload[2] == 0xAA;
    return startsOk || endsOk || idAnswer;
}

std::string CurrentStamp()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    // tm_year counts from 1900 and tm_mon from 0. Nanoseconds are cut down to whole milliseconds,
    // 0 to 999.
    return FrameLogStamp(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                         local.tm_sec, static_cast<int>(now.tv_nsec / 1000000));
}
}  // namespace

std::string FrameLogStamp(int year, int month, int day, int hour, int minute, int second, int millisecond)
{
    char stamp[64];
    snprintf(stamp, sizeof(stamp), "%04d:%02d:%02d_%02d:%02d:%02d_%03d ", year, month, day, hour, minute, second,
             millisecond);
    return stamp;
}

std::string LoggedFrame(const Bytes& frame)
{
    const SecretRule* rule = RuleFor(frame);
    if (rule == nullptr)
        return Hex(frame, 0, 0);
    // A from + count past the frame's end just hides up to the end, because Hex stops at
    // bytes.size().
    size_t to = rule->count == kToEnd ? frame.size() : rule->from + rule->count;
    return Hex(frame, rule->from, to);
}

std::string LoggedAnswer(const Bytes& sent, const Bytes& payload)
{
    // A read (reader class, instruction 0x30, parameter 1 0x01) of area 2, the SLE4442 security
    // memory.
    bool securityMemory = sent.size() >= 4 && sent[0] == kReaderClass && sent[1] == 0x30 && sent[2] == 0x01 &&
                          sent[3] == kSleSecurityArea;
    // Keeps the first byte, the error counter, and the last two bytes. A six-byte answer shows
    // byte 0, stars bytes 1 to 3, and shows bytes 4 and 5.
    if (securityMemory && payload.size() > 2)
        return Hex(payload, 1, payload.size() - 2);
    return Hex(payload, 0, 0);
}

void FrameLog::Configure(FrameLogMode mode, std::string folder)
{
    mode_ = mode;
    folder_ = std::move(folder);
}

void FrameLog::Append(const char* direction, const std::string& hex)
{
    // An empty folder_ falls back to the private runtime folder. If that is empty too, nothing is
    // written and only the stderr message appears.
    std::string folder = folder_.empty() ? platform::PrivateRuntimeDir() : folder_;
    int fd = folder.empty() ? -1 : platform::CreatePrivateFile(folder + "/" + names::kFrameLogFile, false);
    if (fd < 0) {
        fputs(messages::kCannotOpenLog, stderr);
        return;
    }
    // An entry without a direction is just CR LF and the stamp, which is how the errors-only mode
    // leaves a success answer.
    std::string entry = "\r\n" + CurrentStamp();
    if (direction != nullptr)
        entry += std::string(direction) + hex + "\n";
    // If the seek fails, the entry is dropped and the file is only closed. Interrupted writes are
    // retried, and any other short write ends the entry.
    if (lseek(fd, 0, SEEK_END) >= 0) {
        size_t done = 0;
        while (done < entry.size()) {
            ssize_t n = write(fd, entry.data() + done, entry.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
    }
    close(fd);
}

void FrameLog::Sent(const Bytes& frame)
{
    // Recorded before the mode check, so the next answer is always judged by the frame that caused
    // it.
    lastSent_ = frame;
    if (mode_ != FrameLogMode::kOff)
        Append("-->>", LoggedFrame(frame));
}

void FrameLog::Received(const Bytes& payload)
{
    if (mode_ == FrameLogMode::kOff)
        return;
    if (mode_ == FrameLogMode::kErrors && IsSuccessAnswer(payload))
        Append(nullptr, {});
    else
        Append("<<--", LoggedAnswer(lastSent_, payload));
}

}  // namespace velm::harvex
