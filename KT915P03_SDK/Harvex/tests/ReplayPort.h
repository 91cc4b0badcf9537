// A port that plays input reports given beforehand and keeps the output
// reports it is sent: the reader's side written out in the test itself, or
// taken from a fuzzer's input.
#ifndef VELM_KT915P03_SDK_HARVEX_TESTS_REPLAYPORT_H
#define VELM_KT915P03_SDK_HARVEX_TESTS_REPLAYPORT_H

#include "transport/HidPort.h"

#include <cstring>
#include <deque>
#include <vector>

namespace velm::harvex::test {

class ReplayPort : public HidPort {
public:
    using Report = std::vector<uint8_t>;  // the bytes after the report ID

    explicit ReplayPort(std::deque<Report> reports, std::vector<Report>* written = nullptr)
        : reports_(std::move(reports)), written_(written)
    {
    }

    PortResult Write(const uint8_t* report, size_t size, Way, int) override
    {
        if (written_ != nullptr)
            written_->emplace_back(report + 1, report + size);
        return {PortStatus::kOk, size};
    }
    PortResult Read(uint8_t* report, size_t room, Way, int) override
    {
        if (reports_.empty())
            return {PortStatus::kTimeout, 0};
        Report next = std::move(reports_.front());
        reports_.pop_front();
        size_t count = std::min(next.size() + 1, room);
        report[0] = 0;
        if (count > 1)
            std::memcpy(report + 1, next.data(), count - 1);
        return {PortStatus::kOk, count};
    }
    void Flush() override {}
    int Descriptor() const override { return 1000; }

private:
    std::deque<Report> reports_;
    std::vector<Report>* written_;
};

// A report of 32 bytes beginning with these.
inline ReplayPort::Report ReportOf(std::initializer_list<uint8_t> bytes)
{
    ReplayPort::Report report(bytes);
    report.resize(32, 0);
    return report;
}

}  // namespace velm::harvex::test

#endif  // VELM_KT915P03_SDK_HARVEX_TESTS_REPLAYPORT_H
