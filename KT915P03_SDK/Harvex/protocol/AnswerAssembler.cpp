/*
 * Feeds input reports into a growing payload. Each report is sorted as a continuation, an end
 * marked by 90 00, a listed status, or something to pass over. It stops at a size limit.
 */
#include "protocol/AnswerAssembler.h"

#include "protocol/StatusTable.h"
#include "support/Codes.h"

namespace velm::harvex {

namespace {
// Where the last 90 00 pair starts, or -1; the byte after the report
// counts as 0, so a report ending in 90 holds the pair.
int LastOkPair(const uint8_t* report)
{
    // Scans from the last byte down, so the last pair in the report wins; for example 0x90 at byte
    // 31 returns 31.
    for (int i = static_cast<int>(kReportData) - 1; i >= 0; --i) {
        uint8_t next = i + 1 < static_cast<int>(kReportData) ? report[i + 1] : 0;
        if (report[i] == 0x90 && next == 0x00)
            return i;
    }
    return -1;
}
}  // namespace

AnswerAssembler::Step AnswerAssembler::Append(const uint8_t* bytes, size_t count)
{
    // Checked before inserting, so an overflow leaves the payload as it was.
    if (payload_.size() + count > kMaxAnswer) {
        code_ = kNoAnswer;
        return Step::kFailed;
    }
    payload_.insert(payload_.end(), bytes, bytes + count);
    return Step::kMore;
}

AnswerAssembler::Step AnswerAssembler::Take(const uint8_t* report)
{
    // A continuation adds its bytes 0 to 29.
    if (report[kContinuationData] == kContinuationMark)
        return Append(report, kContinuationData);
    int pair = LastOkPair(report);
    if (pair >= 0) {
        // Only the bytes before the pair are added; the pair and what follows are dropped.
        if (Append(report, static_cast<size_t>(pair)) == Step::kFailed)
            return Step::kFailed;
        code_ = kOk;
        return Step::kComplete;
    }
    std::optional<int32_t> status = ListedStatus(report[0], report[1]);
    // An unlisted or positive status is passed over and more reports are awaited.
    if (!status || *status > 0)
        return Step::kMore;
    code_ = *status;
    if (code_ == kOk) {
        // Code 0 ends with an empty answer, dropping any continuation data gathered before.
        payload_.clear();
        return Step::kComplete;
    }
    return Step::kFailed;
}

}  // namespace velm::harvex
