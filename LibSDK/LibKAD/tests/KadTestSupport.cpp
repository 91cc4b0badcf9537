/*
 * Implements the shared test helpers declared in KadTestSupport.h. Outcomes::Callback may run on a
 * thread other than the test's, so it copies one read callback into a ReadOutcome and appends it
 * under the mutex, then wakes waiters. WaitFor and All take the same mutex, so a test can block
 * until the n-th outcome arrives and then read a snapshot. The remaining helpers convert UTF-16
 * for messages, cut fixed-size fields at their zero, read files whole and name the build folder.
 */
#include "KadTestSupport.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

namespace velm::kad::test {

std::string Utf8(const std::u16string& text)
{
    // The converted text is freed with UTK_Free through the unique_ptr, and a null result prints a
    // placeholder rather than being dereferenced.
    std::unique_ptr<char, decltype(&UTK_Free)> converted(UTK_UNICODE_To_UTF8(text.c_str()), &UTK_Free);
    return converted ? converted.get() : "<unconvertible>";
}

std::u16string FieldOf(const char16_t (&field)[KAD_FIELD_UNITS])
{
    // Stops at the first zero unit or, for a field with no zero, after all KAD_FIELD_UNITS units.
    return std::u16string(field, std::find(field, field + KAD_FIELD_UNITS, u'\0'));
}

void Outcomes::Callback(int32_t error, uint32_t photoLength, const char* photo, const kad_result* result, void* user)
{
    ReadOutcome outcome;
    outcome.error = error;
    outcome.cardType = result->card_type;
    outcome.recordSet = result->record != nullptr;
    outcome.photoGiven = photo != nullptr;
    if (photo != nullptr)
        outcome.photo.assign(photo, photoLength);
    // The record bytes go into the member that matches card_type. For any other card type
    // recordSet is true but all three records stay zero.
    if (result->record != nullptr) {
        if (result->card_type == KAD_CARD_ID)
            memcpy(&outcome.id, result->record, sizeof(outcome.id));
        else if (result->card_type == KAD_CARD_SSC)
            memcpy(&outcome.ssc, result->record, sizeof(outcome.ssc));
        else if (result->card_type == KAD_CARD_PERMIT)
            memcpy(&outcome.permit, result->record, sizeof(outcome.permit));
    }
    auto* self = static_cast<Outcomes*>(user);
    // The lock covers only the append, and notify_all wakes every WaitFor caller so each one
    // rechecks its own count.
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->outcomes_.push_back(outcome);
    self->arrived_.notify_all();
}

bool Outcomes::WaitFor(size_t count, int seconds)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate also covers outcomes that arrived before the wait began. The call returns
    // false if the count is still short when the seconds run out.
    return arrived_.wait_for(lock, std::chrono::seconds(seconds), [&] { return outcomes_.size() >= count; });
}

std::vector<ReadOutcome> Outcomes::All()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy, so the caller can index it without holding the lock while callbacks keep
    // arriving.
    return outcomes_;
}

std::string ReadText(const std::string& path)
{
    // A missing or unreadable file gives an empty string, the same as an empty file.
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::string BinFolder()
{
    const char* bin = getenv("VELM_BIN");
    // With VELM_BIN unset this is empty, so paths built on it start at "/DIDUD/...".
    return bin != nullptr ? bin : "";
}

}  // namespace velm::kad::test

// Card texts are drawn by LibGFX, whose fontconfig keeps its process-wide
// configuration until FcFini, which no library may call while others may
// still use fontconfig. LeakSanitizer reads this in sanitizer builds;
// elsewhere it is unused.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
