// Which back-end reads which card types on which reader model: one table
// that KAD_Reader's check and the worker both read.
#include "Backends.h"

#include "Errors.h"
#include "Request.h"

#include <initializer_list>

namespace velm::kad {
namespace {

// A set of card types (kad_card_type), one bit each.
constexpr uint32_t CardTypes(std::initializer_list<int32_t> types)
{
    uint32_t set = 0;
    for (int32_t type : types)
        set |= 1u << type;
    return set;
}

struct ReaderModel {
    uint32_t model;
    uint32_t cardTypes;  // what KAD_Reader accepts for the model
    Backend read;
};

// A model appears once per back-end that serves it.
constexpr ReaderModel kReaderModels[] = {
    {0, CardTypes({KAD_CARD_DETECT}), &HsSingleCardReaderV2},
    {0, CardTypes({KAD_CARD_ID, KAD_CARD_PERMIT}), &HsSingleCardReader},
    {1, CardTypes({KAD_CARD_ID, KAD_CARD_SSC}), &HsMultiCardReader},
    {2, CardTypes({KAD_CARD_ID, KAD_CARD_SSC}), &MtMultiCardReader},
    {3, CardTypes({KAD_CARD_ID}), &ZzCardReader},
    {4, CardTypes({KAD_CARD_ID}), &XtCardReader},
    {5, CardTypes({KAD_CARD_DETECT, KAD_CARD_ID, KAD_CARD_PERMIT}), &KtSingleCardReader},
    {6, CardTypes({KAD_CARD_ID, KAD_CARD_SSC}), &KtMultiCardReader},
};

constexpr bool EveryModelHasARow()
{
    for (uint32_t model = 0; model <= KAD_READER_MODEL_MAX; ++model) {
        bool found = false;
        for (const ReaderModel& row : kReaderModels)
            found = found || row.model == model;
        if (!found)
            return false;
    }
    return true;
}
static_assert(EveryModelHasARow(), "every reader model KAD_Reader accepts needs a row");

const ReaderModel* FindReaderModel(uint32_t model, int32_t cardType)
{
    if (cardType < 0 || cardType > 31)
        return nullptr;
    for (const ReaderModel& row : kReaderModels)
        if (row.model == model && (row.cardTypes & (1u << cardType)) != 0)
            return &row;
    return nullptr;
}

}  // namespace

bool ModelReads(uint32_t readerModel, int32_t cardType)
{
    return FindReaderModel(readerModel, cardType) != nullptr;
}

int32_t RunBackend(const ReadContext& context, uint32_t readerModel, int32_t& cardType, CardRecords& records,
                   PhotoText& photo)
{
    return exports::GuardedCode(kCodes, [&]() -> int32_t {
        const ReaderModel* row = FindReaderModel(readerModel, cardType);
        if (row == nullptr)
            return readerModel <= KAD_READER_MODEL_MAX ? KAD_ERROR_CARD_TYPE : KAD_ERROR_READER_MODEL;
        return row->read(context, cardType, records, photo);
    });
}

}  // namespace velm::kad
