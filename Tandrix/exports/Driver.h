// The driver's process-wide state: one port, one store per card kind and
// the contexts of the card interfaces, each created on first use and freed
// by MultiReader_ClosePort (the photo decoder stays loaded).
#ifndef VELM_TANDRIX_EXPORTS_DRIVER_H
#define VELM_TANDRIX_EXPORTS_DRIVER_H

#include "cards/IdCardReader.h"
#include "cards/IdCardStore.h"
#include "cards/MagStripe.h"
#include "cards/MifareClassic.h"
#include "cards/PhotoStep.h"
#include "cards/SocialSecurityCard.h"
#include "support/DiagnosticLog.h"
#include "transport/CardExchange.h"
#include "transport/PortRecord.h"

#include <memory>

namespace velm::tandrix {

class Driver {
public:
    static Driver& Instance();

    // Created when missing (std::bad_alloc when that fails).
    PortRecord& Port();
    CardSlotContext& Slot();
    IdCardStore& IdStore();
    SscStore& SocialSecurityStore();
    const DiagnosticLog& Log();
    PhotoDecoderModule& PhotoDecoder() { return photoDecoder_; }

    // Null until created.
    IdCardStore* ExistingIdStore() { return idStore_.get(); }
    SscStore* ExistingSocialSecurityStore() { return sscStore_.get(); }
    MifareClassic* Mifare() { return mifare_.get(); }
    MagStripe* Stripe() { return stripe_.get(); }
    MifareClassic& CreateMifare();
    MagStripe& CreateStripe();

    // Closes the port and frees everything but the photo decoder.
    void Close();

private:
    std::unique_ptr<PortRecord> port_;
    std::unique_ptr<DiagnosticLog> log_;
    std::unique_ptr<CardSlotContext> slot_;
    std::unique_ptr<IdCardStore> idStore_;
    std::unique_ptr<SscStore> sscStore_;
    std::unique_ptr<MifareClassic> mifare_;
    std::unique_ptr<MagStripe> stripe_;
    PhotoDecoderModule photoDecoder_;
};

}  // namespace velm::tandrix

#endif  // VELM_TANDRIX_EXPORTS_DRIVER_H
