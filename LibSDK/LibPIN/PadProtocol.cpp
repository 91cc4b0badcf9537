/*
 * Translates between the caller's mask, the pad's frame bodies and the key callback. OptionsOf
 * pulls the digit count, time-out, function keys and echo out of the mask and brings them into
 * range. StartBody writes those options as a fixed-width start body. ReportOf maps a pad body to a
 * report kind, flag and text that never carries the entered digits, and PadDevicePath picks the
 * device from the environment.
 */
#include "PadProtocol.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "common/LibPIN.h"
#include "platform/ComPort.h"

namespace velm::pin {
namespace {

constexpr int kMinDigits = 4;
constexpr int kMostDigits = 12;
constexpr int kDefaultDigits = 6;
constexpr int kMinTimeout = 5;
constexpr int kDefaultTimeout = 30;

// The pad's frames that the callback hears of, as it hears of them.
struct Report {
    std::string_view body;
    PadReport::Kind kind;
    int32_t flag;
    const char16_t* text;
    bool functionKey;
};
// Looked up by exact body; function-key rows count only when the entry asked for them, and any
// body not listed stays kIgnored.
constexpr Report kReports[] = {
    {"K*", PadReport::kKey, PIN_FLAG_KEY, u"*", false},
    {"K<", PadReport::kKey, PIN_FLAG_KEY, u"back", false},
    {"KC", PadReport::kKey, PIN_FLAG_KEY, u"clear", false},
    {"K1", PadReport::kKey, PIN_FLAG_KEY, u"F1", true},
    {"K2", PadReport::kKey, PIN_FLAG_KEY, u"F2", true},
    {"K3", PadReport::kKey, PIN_FLAG_KEY, u"F3", true},
    {"K4", PadReport::kKey, PIN_FLAG_KEY, u"F4", true},
    {"C", PadReport::kEnd, PIN_FLAG_CANCEL, u"cancel", false},
    {"T", PadReport::kEnd, PIN_FLAG_TIMEOUT, u"timeout", false},
};

bool TwoDigits(std::string_view text, int* value)
{
    if (text.size() != 2 || text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9')
        return false;
    *value = (text[0] - '0') * 10 + (text[1] - '0');
    return true;
}

}  // namespace

EntryOptions OptionsOf(uint32_t mask)
{
    EntryOptions options;
    const int digits = static_cast<int>(mask & PIN_MASK_DIGITS);
    // Zero means the default of six; otherwise 1 to 3 become 4 and anything past 12 becomes 12, so
    // a mask of 2 gives four digits.
    options.maxDigits = digits == 0 ? kDefaultDigits : std::clamp(digits, kMinDigits, kMostDigits);
    const int timeout = static_cast<int>((mask & PIN_MASK_TIMEOUT) >> PIN_MASK_TIMEOUT_SHIFT);
    // The time-out has only a lower bound: a mask time-out of 1 becomes 5 seconds, and zero means
    // 30.
    options.timeoutSeconds = timeout == 0 ? kDefaultTimeout : std::max(timeout, kMinTimeout);
    options.functionKeys = (mask & PIN_MASK_FUNCTION_KEYS) != 0;
    options.echo = (mask & PIN_MASK_NO_ECHO) == 0;
    return options;
}

std::string StartBody(const EntryOptions& options)
{
    char body[16];
    // Fixed layout of E, two digits, three digits of seconds, then '1' or '0' and '*' or '-'; the
    // default options give "E060300*".
    snprintf(body, sizeof body, "E%02d%03d%c%c", options.maxDigits, options.timeoutSeconds,
             options.functionKeys ? '1' : '0', options.echo ? '*' : '-');
    return body;
}

PadReport ReportOf(std::string_view body, bool fnKeys)
{
    PadReport report;
    int digits = 0;
    // A finished entry reports only its length, never the digits: "D06" becomes "enter:6".
    if (body.size() == 3 && body[0] == 'D' && TwoDigits(body.substr(1), &digits)) {
        report.kind = PadReport::kEnd;
        report.flag = PIN_FLAG_KEY;
        const std::string text = "enter:" + std::to_string(digits);
        report.text.assign(text.begin(), text.end());
        return report;
    }
    for (const Report& entry : kReports)
        if (entry.body == body) {
            if (entry.functionKey && !fnKeys)
                return report;
            report.kind = entry.kind;
            report.flag = entry.flag;
            report.text = entry.text;
            return report;
        }
    return report;
}

std::string PadDevicePath()
{
    const char* named = std::getenv("VELM_PINPAD");
    if (named == nullptr || named[0] == '\0') {
        const char* folder = std::getenv(platform::kComFolderVariable);
        return std::string(folder != nullptr && folder[0] != '\0' ? folder : platform::kDefaultComFolder) +
               "/PINPAD";
    }
    const std::string value(named);
    if (value[0] == '/')
        return value;
    if (value.size() > 3 && (value.compare(0, 3, "com") == 0 || value.compare(0, 3, "COM") == 0)) {
        int number = 0;
        // The loop stops once the number passes the last port, so a long run of digits cannot
        // overflow; any non-digit before that gives an empty path.
        for (size_t i = 3; i < value.size() && number <= platform::kLastComPort; ++i) {
            if (value[i] < '0' || value[i] > '9')
                return std::string();
            number = number * 10 + (value[i] - '0');
        }
        if (number >= platform::kFirstComPort && number <= platform::kLastComPort)
            return platform::ComPortPath(number);
    }
    return std::string();
}

}  // namespace velm::pin
