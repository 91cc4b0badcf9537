// A stand-in for the sd-login and sd-bus calls of the host start, found
// first on the test's library path as "libsystemd.so.0". What the seat has
// comes from the environment:
//   FAKE_SD_SEAT         unset or "none": no active session; "self": a session
//                        ("c1") of the calling user; a number: of that user id
//   FAKE_SD_TYPE         the session's type (default "x11")
//   FAKE_SD_DISPLAY      its X display (default ":42"; "none": it has none)
//   FAKE_SD_SESSION_PID  a process id that belongs to the session
//   FAKE_SD_MANAGER_ENV  the user manager's environment, entries joined by
//                        ";" (unset: no user bus)
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#define FAKE_EXPORT __attribute__((visibility("default")))

namespace {

int Text(const char* variable, const char* fallback, char** value)
{
    const char* text = std::getenv(variable);
    if (text == nullptr)
        text = fallback;
    if (std::strcmp(text, "none") == 0)
        return -ENODATA;
    *value = strdup(text);
    return 0;
}

int bus;  // what a user bus handle points at

}  // namespace

extern "C" {

FAKE_EXPORT int sd_seat_get_active(const char* seat, char** session, uid_t* uid)
{
    const char* what = std::getenv("FAKE_SD_SEAT");
    if (what == nullptr || std::strcmp(what, "none") == 0 || seat == nullptr || std::strcmp(seat, "seat0") != 0)
        return -ENXIO;
    if (session != nullptr)
        *session = strdup("c1");
    if (uid != nullptr)
        *uid = std::strcmp(what, "self") == 0 ? geteuid() : static_cast<uid_t>(std::atol(what));
    return 0;
}

FAKE_EXPORT int sd_session_get_display(const char*, char** display)
{
    return Text("FAKE_SD_DISPLAY", ":42", display);
}

FAKE_EXPORT int sd_session_get_type(const char*, char** type)
{
    return Text("FAKE_SD_TYPE", "x11", type);
}

FAKE_EXPORT int sd_pid_get_session(pid_t pid, char** session)
{
    const char* member = std::getenv("FAKE_SD_SESSION_PID");
    if (member == nullptr || std::atol(member) != pid)
        return -ENODATA;
    *session = strdup("c1");
    return 0;
}

FAKE_EXPORT int sd_bus_open_user(void** handle)
{
    if (std::getenv("FAKE_SD_MANAGER_ENV") == nullptr)
        return -ENOENT;
    *handle = &bus;
    return 0;
}

FAKE_EXPORT int sd_bus_set_method_call_timeout(void*, uint64_t)
{
    return 0;
}

FAKE_EXPORT int sd_bus_get_property_strv(void* handle, const char* destination, const char* path, const char* interface,
                                         const char* member, void*, char*** value)
{
    const char* text = std::getenv("FAKE_SD_MANAGER_ENV");
    if (handle != &bus || text == nullptr || std::strcmp(destination, "org.freedesktop.systemd1") != 0 ||
        std::strcmp(path, "/org/freedesktop/systemd1") != 0 ||
        std::strcmp(interface, "org.freedesktop.systemd1.Manager") != 0 || std::strcmp(member, "Environment") != 0)
        return -EINVAL;
    std::vector<std::string> entries;
    for (std::string rest = text; !rest.empty();) {
        const size_t end = rest.find(';');
        entries.push_back(rest.substr(0, end));
        rest = end == std::string::npos ? std::string() : rest.substr(end + 1);
    }
    char** list = static_cast<char**>(std::calloc(entries.size() + 1, sizeof(char*)));
    for (size_t i = 0; i < entries.size(); ++i)
        list[i] = strdup(entries[i].c_str());
    *value = list;
    return 0;
}

FAKE_EXPORT void* sd_bus_flush_close_unref(void*)
{
    return nullptr;
}

}  // extern "C"
