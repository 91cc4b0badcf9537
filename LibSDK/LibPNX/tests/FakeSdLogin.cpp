// A stand-in for the three sd-login calls of the host start, found first on
// the test's library path as "libsystemd.so.0". FAKE_SD_SEAT says what the
// seat has: unset or "none" no active session; "self" a session of the
// calling user; a number, a session of that user id. The session is an X11
// one on display ":42".
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern "C" {

__attribute__((visibility("default"))) int sd_seat_get_active(const char* seat, char** session, uid_t* uid)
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

__attribute__((visibility("default"))) int sd_session_get_display(const char*, char** display)
{
    *display = strdup(":42");
    return 0;
}

__attribute__((visibility("default"))) int sd_session_get_type(const char*, char** type)
{
    *type = strdup("x11");
    return 0;
}

}  // extern "C"
