// Reader models whose back-ends drive vendor libraries this system does not
// ship yet: the read fails the way a missing driver does. A back-end that
// comes takes its model's place here, in a file of its own.
#include "Backends.h"

#include "DriverFiles.h"
#include "Errors.h"

namespace velm::kad {
namespace {

int32_t NoBackend(const ReadContext &context, const char16_t *backend, const char *driver)
{
    ReaderDriver load(context, backend, driver);
    UTK_Log_Print(context.log, u"KAD::%s() error: this reader model is not supported", backend);
    return KAD_ERROR_LOAD_DRIVER;
}

} // namespace

int32_t MtMultiCardReader(const ReadContext &context, int32_t &cardType, CardRecords &, PhotoText &)
{
    return NoBackend(context, u"mt_multi_card_reader",
                     cardType == KAD_CARD_SSC ? drivers::kMtSocialSecurity : drivers::kMtIdCard);
}

int32_t ZzCardReader(const ReadContext &context, int32_t &, CardRecords &, PhotoText &)
{
    return NoBackend(context, u"zz_card_reader", drivers::kZz);
}

int32_t XtCardReader(const ReadContext &context, int32_t &, CardRecords &, PhotoText &)
{
    return NoBackend(context, u"xt_card_reader", drivers::kXt);
}

int32_t KtSingleCardReader(const ReadContext &context, int32_t &, CardRecords &, PhotoText &)
{
    return NoBackend(context, u"kt_single_card_reader", drivers::kKtSingle);
}

} // namespace velm::kad
