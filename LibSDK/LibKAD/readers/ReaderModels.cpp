// Which back-end serves a reader model and card type.
#include "Backends.h"

#include "DriverFiles.h"
#include "Errors.h"
#include "Request.h"

namespace velm::kad {
namespace {

// Models whose back-ends drive vendor libraries this system does not ship
// yet: the read fails the way a missing driver does.
int32_t NoBackend(const ReadContext &context, const char16_t *backend, const char *driver)
{
    ReaderDriver load(context, backend, driver);
    UTK_Log_Print(context.log, u"KAD::%s() error: this reader model is not supported", backend);
    return KAD_ERROR_LOAD_DRIVER;
}

} // namespace

bool ModelReads(uint32_t readerModel, int32_t cardType)
{
    switch (readerModel) {
    case 0:
    case 5:
        return cardType == KAD_CARD_DETECT || cardType == KAD_CARD_ID || cardType == KAD_CARD_PERMIT;
    case 1:
    case 2:
    case 6:
        return cardType == KAD_CARD_ID || cardType == KAD_CARD_SSC;
    case 3:
    case 4:
        return cardType == KAD_CARD_ID;
    default:
        return false;
    }
}

int32_t RunBackend(const ReadContext &context, uint32_t readerModel, int32_t &cardType, CardRecords &records,
                   PhotoText &photo)
{
    return exports::GuardedCode(kCodes, [&]() -> int32_t {
        switch (readerModel) {
        case 0:
            if (cardType == KAD_CARD_DETECT)
                return HsSingleCardReaderV2(context, cardType, records, photo);
            return HsSingleCardReader(context, cardType, records, photo);
        case 1:
            return HsMultiCardReader(context, cardType, records, photo);
        case 2:
            return NoBackend(context, u"mt_multi_card_reader",
                             cardType == KAD_CARD_SSC ? drivers::kMtSocialSecurity : drivers::kMtIdCard);
        case 3:
            return NoBackend(context, u"zz_card_reader", drivers::kZz);
        case 4:
            return NoBackend(context, u"xt_card_reader", drivers::kXt);
        case 5:
            return NoBackend(context, u"kt_single_card_reader", drivers::kKtSingle);
        case 6:
            return KtMultiCardReader(context, cardType, records, photo);
        default:
            return KAD_ERROR_READER_MODEL;
        }
    });
}

} // namespace velm::kad
