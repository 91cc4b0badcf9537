// Reads one swipe from the reader's own keyboard interface (its input
// event nodes, found by the reader's USB ids): never from another keyboard,
// and without listening to the desktop's keys. The keeping reading takes
// the reader's keyboard for itself while it reads, so the swipe does not
// also type into the window in front; the passing one lets it through.
#ifndef VELM_KT915P03_SDK_HARVEX_STRIPE_STRIPEREADER_H
#define VELM_KT915P03_SDK_HARVEX_STRIPE_STRIPEREADER_H

#include "stripe/StripeText.h"
#include "support/Timing.h"

#include <cstdint>
#include <string>

namespace velm::harvex {

enum class StripeReading { kKeepKeys, kPassKeys };

// kOk with the tracks; -1 when no keyboard of the reader can be read,
// Escape comes before a start key, the reader goes away, or a track cannot
// be cut; -2 when waitMs pass first.
int32_t ReadStripe(const std::string& root, StripeReading reading, int32_t waitMs, const Timing& timing,
                   StripeTracks* tracks);

}  // namespace velm::harvex

#endif  // VELM_KT915P03_SDK_HARVEX_STRIPE_STRIPEREADER_H
