// What each PlugError means, in the words a page shows its user. The client
// tables (web/velm-tables.js) and the protocol reference are written from
// this list, so a new code gets its text here and nowhere else (the build
// stops on a code without one).
#ifndef VELM_VELMPLUGIN_PROTOCOL_PLUGERRORTEXT_H
#define VELM_VELMPLUGIN_PROTOCOL_PLUGERRORTEXT_H

#include <vector>

#include "protocol/PlugError.h"

namespace velm {

struct PlugErrorText {
    PlugError code;
    const char* name;  // the enumerator, as in PlugError.h
    const char* text;
};

// Every code, in ascending order.
const std::vector<PlugErrorText>& PlugErrorTexts();

}  // namespace velm

#endif  // VELM_VELMPLUGIN_PROTOCOL_PLUGERRORTEXT_H
