#ifndef VELM_VELMPLUGIN_PROTOCOL_VERSION_H
#define VELM_VELMPLUGIN_PROTOCOL_VERSION_H

namespace velm {

// The version the service logs at start and ID_GetVersion answers.
constexpr const char* kPluginVersion = "1.0.21.602";
constexpr const char16_t* kPluginVersion16 = u"1.0.21.602";

}  // namespace velm

#endif  // VELM_VELMPLUGIN_PROTOCOL_VERSION_H
