/*
 * Decides from an XML configuration whether diagnostics are on and, while they are, appends
 * timestamped lines to bug.log. Configure takes the file only through ReadTrustedFile for the
 * given owner and keeps the parsed switch in on_. Write checks on_ on every call and opens,
 * appends to and closes the log each time. DiagnosticsLog hands out one shared instance.
 */
#include "support/Diagnostics.h"

#include "platform/ModulePath.h"
#include "platform/RuntimeDir.h"
#include "platform/TrustedSettings.h"

#include <tinyxml.h>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace velm::pellora {

// Only the first top-level ConfigInfo element counts. Its HAVELOG text must start with '1', so
// "10" also switches the log on, while an empty element does not.
bool HaveLogInConfig(const std::string& xml)
{
    TiXmlDocument document;
    document.Parse(xml.c_str());
    if (document.Error())
        return false;
    for (const TiXmlElement* element = document.FirstChildElement(); element != nullptr;
         element = element->NextSiblingElement()) {
        if (std::string(element->Value()) != "ConfigInfo")
            continue;
        const TiXmlElement* haveLog = element->FirstChildElement("HAVELOG");
        const TiXmlNode* value = haveLog != nullptr ? haveLog->FirstChild() : nullptr;
        return value != nullptr && value->Value() != nullptr && value->Value()[0] == '1';
    }
    return false;
}

void Diagnostics::Configure(const std::string& path, uid_t owner)
{
    std::string text;
    on_ = platform::ReadTrustedFile(path, &text, nullptr, owner) && HaveLogInConfig(text);
}

void Diagnostics::ConfigureFromSystem()
{
    // Owner 0 is root.
    Configure(platform::DirectoryOf(platform::kSystemSettingsFile) + "/" + kConfigName, 0);
}

void Diagnostics::Write(const std::string& message) const
{
    if (!on_)
        return;
    const std::string folder = platform::PrivateRuntimeDir();
    const int fd = folder.empty() ? -1 : platform::CreatePrivateFile(folder + "/" + kLogName, false);
    FILE* file = fd < 0 ? nullptr : fdopen(fd, "a");
    if (file == nullptr) {
        if (fd >= 0)
            close(fd);
        std::fputs("Cannot open output file.\n", stderr);
        return;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The fields are padded with spaces, not zeros: January 5 prints as " 1- 5". The message
    // follows the seconds directly.
    std::fprintf(file, "%4d-%2d-%2d-%2d-%2d-%2d%s\r\n", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                 local.tm_hour, local.tm_min, local.tm_sec, message.c_str());
    std::fclose(file);
}

Diagnostics& DiagnosticsLog()
{
    static Diagnostics log;
    return log;
}

}  // namespace velm::pellora
