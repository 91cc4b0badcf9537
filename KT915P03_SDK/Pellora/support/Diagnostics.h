// Pellora's diagnostics log, switched on by the configuration file
// ylCardConfig.xml (<ConfigInfo><HAVELOG>1</HAVELOG></ConfigInfo>), read at
// every open. The file is taken only from the administrator's settings
// folder and only while it and its folder belong to root and no one else
// may write them. The log, bug.log, lies in the private runtime folder
// (mode 0600): its lines tell which card command failed, never a PIN or a
// key.
#ifndef VELM_KT915P03_SDK_PELLORA_SUPPORT_DIAGNOSTICS_H
#define VELM_KT915P03_SDK_PELLORA_SUPPORT_DIAGNOSTICS_H

#include <string>
#include <sys/types.h>

namespace velm::pellora {

class Diagnostics {
public:
    static constexpr char kConfigName[] = "ylCardConfig.xml";
    static constexpr char kLogName[] = "bug.log";

    // The switch from the configuration file at `path` kept by `owner`; off
    // for a missing, untrusted or unreadable file.
    void Configure(const std::string& path, uid_t owner);
    // From the administrator's folder.
    void ConfigureFromSystem();
    bool IsOn() const { return on_; }

    // One line: the local time, the message, CR LF. Nothing while off.
    void Write(const std::string& message) const;

private:
    bool on_ = false;
};

// The process's log.
Diagnostics& DiagnosticsLog();

// Whether the XML text switches the log on.
bool HaveLogInConfig(const std::string& xml);

}  // namespace velm::pellora

#endif  // VELM_KT915P03_SDK_PELLORA_SUPPORT_DIAGNOSTICS_H
