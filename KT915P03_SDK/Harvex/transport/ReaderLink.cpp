/*
 * Carries each reader command as a length announcement and its answer, then the frame and its
 * answer, over CMyHid reports. SendFrame cuts frames into zero-padded reports. ReceiveAnswer feeds
 * reports to an AnswerAssembler until it completes, fails or 10 s pass. Transceive and Command
 * then judge the status word. lastError_ and errorShown_ carry over from one call to the next.
 */
#include "transport/ReaderLink.h"

#include "idcard/SamFrame.h"
#include "protocol/AnswerAssembler.h"
#include "protocol/Answers.h"
#include "protocol/LedTable.h"
#include "support/Codes.h"

#include "platform/Deadline.h"

#include <algorithm>

namespace velm::harvex {

namespace {
// What a failed command with error indication shows.
const Bytes kErrorSignal = {0x01, 0x01, 0x03, 0x01};
}  // namespace

int32_t ReaderLink::Fail(int32_t code)
{
    if (code < 0)
        lastError_ = code;
    return code;
}

int32_t ReaderLink::SendFrame(const Bytes& frame)
{
    if (frame.empty() || frame.size() > kMaxFrame)
        return Fail(kBadArgument);
    log_.Sent(frame);
    // For example, with 32-byte chunks a 70-byte frame goes at offsets 0, 32 and 64; the last
    // chunk copies min(32, 6) = 6 bytes and keeps 26 zeros.
    for (size_t at = 0; at < frame.size(); at += kReportData) {
        uint8_t chunk[kReportData] = {};
        std::copy_n(frame.begin() + static_cast<long>(at), std::min(kReportData, frame.size() - at), chunk);
        int32_t written = device_.WriteReport(chunk);
        if (written < 0)
            return Fail(written);
        if (written < static_cast<int32_t>(kReportSize))
            return Fail(kFailed);
    }
    return static_cast<int32_t>(frame.size());
}

int32_t ReaderLink::ReceiveAnswer(Bytes* payload)
{
    platform::Deadline deadline(kAnswerDeadlineMs, timing_.now);
    AnswerAssembler answer;
    for (;;) {
        uint8_t report[kReportData];
        int32_t count = device_.ReadReport(report);
        if (count < 0)
            return Fail(count);
        // Checked after the read, so a report that comes after the deadline is dropped as no
        // answer; a read failure still wins over it.
        if (deadline.Passed())
            return Fail(kNoAnswer);
        if (count != static_cast<int32_t>(kReportData))
            return Fail(kShortReport);
        switch (answer.Take(report)) {
        case AnswerAssembler::Step::kMore:
            continue;
        case AnswerAssembler::Step::kFailed:
            return Fail(answer.Code());
        case AnswerAssembler::Step::kComplete:
            *payload = answer.Payload();
            if (!payload->empty())
                log_.Received(*payload);
            lastError_ = kOk;
            return kOk;
        }
    }
}

int32_t ReaderLink::AnnounceAndSend(const Bytes& frame)
{
    // Reports a reader sent after an earlier exchange gave up on it must
    // not be taken for this answer. Only before a command: between the
    // reports of one exchange, a flush would drop the answer itself.
    device_.Flush();
    Bytes ignored;
    int32_t result = SendFrame(Announcement(frame.size()));
    if (result >= 0)
        result = ReceiveAnswer(&ignored);
    if (result == kOk)
        result = SendFrame(frame);
    return result < 0 ? result : kOk;
}

int32_t ReaderLink::Transceive(const Bytes& frame, Bytes* payload, bool errorIndication, bool samAnswers)
{
    // Checked before AnnounceAndSend, so a bad frame neither flushes the device nor announces
    // anything.
    if (frame.empty() || frame.size() > kMaxFrame)
        return Fail(kBadArgument);
    Bytes answer;
    int32_t result = AnnounceAndSend(frame);
    if (result == kOk)
        result = ReceiveAnswer(&answer);
    if (result == kOk && !(samAnswers && IsSamFrame(answer)))
        result = std::min(PayloadStatus(answer), kOk);
    if (result == kOk) {
        *payload = std::move(answer);
        if (errorIndication)
            errorShown_ = false;
        lastError_ = kOk;
        return kOk;
    }
    // SignalCommand runs its own exchange without error indication, so it cannot come back here.
    // Fail(result) after it makes this command's code the last error again, over any failure of
    // the signal.
    if (errorIndication && !errorShown_) {
        SignalCommand(0x00, kErrorSignal);
        errorShown_ = true;
    }
    return Fail(result);
}

int32_t ReaderLink::Command(const Bytes& frame, Bytes* payload, bool errorIndication)
{
    int32_t result = Transceive(frame, payload, errorIndication);
    if (result == kOk && PayloadStatus(*payload) != kOk)
        return Fail(kFailed);
    return result;
}

int32_t ReaderLink::SignalCommand(uint8_t selection, const Bytes& data)
{
    Bytes frame = CommandFrame(ReaderCommand::kSignal, selection, data);
    Bytes answer;
    int32_t result = AnnounceAndSend(frame);
    if (result == kOk)
        result = ReceiveAnswer(&answer);
    if (result == kOk && PayloadStatus(answer) != kOk)
        result = kWaitFailed;
    return Fail(result);
}

int32_t ReaderLink::Signal(int key1, int key2, int count, bool on)
{
    uint8_t s = on ? 1 : 0;
    // For example, key2 2, count 3 and on give {1, 1, 3, 1}; with key2 0 or count 0, only the
    // switch byte is set.
    Bytes data = key2 != 0 && count > 0 ? Bytes{1, 1, static_cast<uint8_t>(count), s} : Bytes{0, 0, 0, s};
    return SignalCommand(LedSelection(kSignalGroup, key1, key2), data);
}

}  // namespace velm::harvex
