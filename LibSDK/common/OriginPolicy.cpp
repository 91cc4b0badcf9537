/*
 * Decides whether a WebSocket handshake's Origin and Host header values are let in. AllowOrigin
 * and AllowHost store their texts lower-cased, origins also without trailing slashes, so later
 * lookups are exact comparisons of normalised text. OriginAllowed admits an absent header, an http
 * or https loopback origin on any port, or a listed origin. HostAllowed first reduces the header
 * to its name with HostName, refuses a malformed or absent one, then admits loopback names or
 * listed hosts.
 */
#include "common/OriginPolicy.h"

#include <algorithm>
#include <cctype>

namespace velm {
namespace {

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string WithoutTrailingSlash(std::string text)
{
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    return text;
}

bool AllDigits(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

}  // namespace

void OriginPolicy::AllowOrigin(const std::string& origin)
{
    origins_.push_back(WithoutTrailingSlash(Lower(origin)));
}

void OriginPolicy::AllowHost(const std::string& host)
{
    hosts_.push_back(Lower(host));
}

std::string OriginPolicy::HostName(const std::string& hostHeader)
{
    std::string host = Lower(hostHeader);
    // A bracketed IPv6 name may be followed only by nothing or ':' and digits: "[::1]:8080" gives
    // "[::1]", while "[::1]x" or a missing ']' gives an empty name.
    if (!host.empty() && host[0] == '[') {
        const auto close = host.find(']');
        if (close == std::string::npos)
            return std::string();
        const std::string rest = host.substr(close + 1);
        if (!rest.empty() && !(rest[0] == ':' && AllDigits(rest.substr(1))))
            return std::string();
        return host.substr(0, close + 1);
    }
    // The first colon splits the name from the port, so "a:b:80" leaves "b:80", which is not all
    // digits and yields an empty name.
    const auto colon = host.find(':');
    if (colon == std::string::npos)
        return host;
    if (!AllDigits(host.substr(colon + 1)))
        return std::string();
    return host.substr(0, colon);
}

bool OriginPolicy::IsLoopbackHost(const std::string& name)
{
    return name == "localhost" || name == "127.0.0.1" || name == "[::1]";
}

bool OriginPolicy::IsLoopbackOrigin(const std::string& originText)
{
    const std::string origin = WithoutTrailingSlash(Lower(originText));
    std::string rest;
    if (origin.rfind("http://", 0) == 0)
        rest = origin.substr(7);
    else if (origin.rfind("https://", 0) == 0)
        rest = origin.substr(8);
    else
        return false;
    if (rest.find_first_of("/?#@") != std::string::npos)
        return false;
    return IsLoopbackHost(HostName(rest));
}

bool OriginPolicy::OriginAllowed(const char* origin) const
{
    if (origin == nullptr)
        return true;
    if (IsLoopbackOrigin(origin))
        return true;
    const std::string wanted = WithoutTrailingSlash(Lower(origin));
    return std::find(origins_.begin(), origins_.end(), wanted) != origins_.end();
}

bool OriginPolicy::HostAllowed(const char* host) const
{
    if (host == nullptr)
        return false;
    const std::string name = HostName(host);
    // An empty name means the header could not be parsed; it is refused before any list lookup.
    if (name.empty())
        return false;
    if (IsLoopbackHost(name))
        return true;
    return std::find(hosts_.begin(), hosts_.end(), name) != hosts_.end();
}

}  // namespace velm
