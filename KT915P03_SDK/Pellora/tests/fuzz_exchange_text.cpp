// Exchange text from a caller: parsed into a record of each kind (the
// first bytes choosing the first item number and the spacer), and any
// record made is given back as text that parses again.
#include "cards/ExchangeText.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace velm::pellora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int firstItem = data[0] % 100;
    const char spacer = static_cast<char>(data[1]);
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    for (TreatmentRecord kind : {TreatmentRecord::kHospital, TreatmentRecord::kOutpatient}) {
        const TreatmentDictionary& dictionary = TreatmentDictionary::Of(kind);
        std::vector<uint8_t> image;
        if (TextToRecord(dictionary, text, firstItem, spacer, &image) != 0)
            continue;
        std::string back;
        if (!RecordToText(dictionary, image.data(), dictionary.Fields().size() - 1, firstItem, spacer, &back) ||
            back.size() > MaxTextBytes(dictionary))
            __builtin_trap();
        std::vector<uint8_t> again;
        if (TextToRecord(dictionary, back, firstItem, spacer, &again) != 0)
            __builtin_trap();
    }
    return 0;
}
