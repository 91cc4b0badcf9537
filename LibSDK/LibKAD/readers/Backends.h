// The reader back-ends: each performs one read on the worker and returns a
// kad_error; a failure after the reader was opened closes it first. Which
// back-end serves which reader model and card types: ReaderModels.cpp.
#ifndef VELM_LIBSDK_LIBKAD_READERS_BACKENDS_H
#define VELM_LIBSDK_LIBKAD_READERS_BACKENDS_H

#include "CardRecords.h"
#include "ReaderDriver.h"

#include <cstdint>

namespace velm::kad {

// One read: cardType is the type asked for, and becomes the type read (the
// detecting back-ends store 1 or 3 into it).
using Backend = int32_t (*)(const ReadContext& context, int32_t& cardType, CardRecords& records, PhotoText& photo);

// termb: card type 1 or 3 into the ID card or the permit record.
int32_t HsSingleCardReader(const ReadContext& context, int32_t& cardType, CardRecords& records, PhotoText& photo);
// termb, detecting: stores 1 or 3 into cardType.
int32_t HsSingleCardReaderV2(const ReadContext& context, int32_t& cardType, CardRecords& records, PhotoText& photo);
// Tandrix: card type 1 or 2.
int32_t HsMultiCardReader(const ReadContext& context, int32_t& cardType, CardRecords& records, PhotoText& photo);
// KT915P03: card type 1 or 2.
int32_t KtMultiCardReader(const ReadContext& context, int32_t& cardType, CardRecords& records, PhotoText& photo);
// mtx_32 for card type 1, SSCardDriver for card type 2.
int32_t MtMultiCardReader(const ReadContext& context, int32_t& cardType, CardRecords& records, PhotoText& photo);
// ReadNonContactCard: card type 1.
int32_t ZzCardReader(const ReadContext& context, int32_t& cardType, CardRecords& records, PhotoText& photo);
// IDCardReader: card type 1.
int32_t XtCardReader(const ReadContext& context, int32_t& cardType, CardRecords& records, PhotoText& photo);
// CommonInterface: card type 1 or 3, or detecting (0): stores 1 or 3 into cardType.
int32_t KtSingleCardReader(const ReadContext& context, int32_t& cardType, CardRecords& records, PhotoText& photo);

// The read of a multi-card reader once its driver is loaded: open the
// reader, then read the social-security card or the ID card. The session
// closes the reader however the read ends.
template <class Session>
int32_t ReadMultiCard(Session& session, int32_t cardType, CardRecords& records, PhotoText& photo)
{
    const int32_t result = session.Open();
    if (result != KAD_OK)
        return result;
    if (cardType == KAD_CARD_SSC)
        return session.ReadSocialSecurityCard(records.ssc);
    return session.ReadIdCard(records.id, photo);
}

// What the worker runs for a request: the back-end of the model and card
// type; cardType becomes the type that was read. The result's record is
// set from it by the caller.
int32_t RunBackend(const ReadContext& context, uint32_t readerModel, int32_t& cardType, CardRecords& records,
                   PhotoText& photo);

// The serial port the Tandrix back-end last opened (0: none), one for the
// whole process.
int32_t RememberedSerialPort();
void ForgetSerialPort();

}  // namespace velm::kad

#endif  // VELM_LIBSDK_LIBKAD_READERS_BACKENDS_H
