// The texts of the card events 311 and 313: the field members filled from
// the card records, and the events around them. Every value is escaped for
// a JSON string, so the event stays valid JSON whatever a card holds.
#ifndef VELM_VELMPLUGIN_EVENTS_CARDTEXT_H
#define VELM_VELMPLUGIN_EVENTS_CARDTEXT_H

#include <cstdint>
#include <string>

#include "common/LibKAD.h"

namespace velm {

// The text between the quotes of a JSON string: '"', '\' and control
// characters escaped, everything else unchanged.
std::u16string JsonEscaped(const std::u16string& text);

// "name": "...", "sex": "...", ... "enddate": "..." of an ID card.
std::u16string IdCardFields(const kad_id_card& card);
// "IC": "...", "Type": "...", ... "SSN": "..." of a social-security card.
std::u16string SocialSecurityFields(const kad_ssc_card& card);

// The events as sent (UTF-8): fields and header already escaped.
std::string IdCardFieldsEvent(int32_t error, const std::string& header, const std::string& fields);
std::string IdCardBareEvent(int32_t error);
std::string IdCardImageEvent(int32_t error, const std::string& image);
std::string SocialSecurityEvent(int32_t error, const std::string& fields);

}  // namespace velm

#endif  // VELM_VELMPLUGIN_EVENTS_CARDTEXT_H
