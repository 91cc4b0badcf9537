// What the page and its readers learn of the service's tables: the client
// tables module velm.js imports (command ids, argument types, error texts)
// and the protocol reference, both written from the command table and the
// PlugError texts so that neither is copied by hand.
#ifndef VELM_VELMPLUGIN_TOOLS_CLIENTTABLES_H
#define VELM_VELMPLUGIN_TOOLS_CLIENTTABLES_H

#include <string>

namespace velm {

// web/velm-tables.js: an ES module exporting PROTOCOL and PLUG_ERRORS.
std::string ClientTablesModule();
// docs/protocol.md: every command, its arguments, its reply members, and every code.
std::string ProtocolReference();
// Why the tables cannot be written as they stand (ids or codes out of
// order, a code without a text), or empty.
std::string ClientTablesFault();

}  // namespace velm

#endif  // VELM_VELMPLUGIN_TOOLS_CLIENTTABLES_H
