// The termb stand-in: a reader whose port, card and answers come from a card
// description file of key = value lines:
//
//   port = 1003            the port the reader answers on; absent: no reader
//   read_result = 1        what CVR_Read_Content answers when a card lies there
//   [card]                 a card lies on the reader (absent: none)
//   cert_type = J          empty or absent for a resident ID card
//   name, sex, nation, birth_date, address, id_number, authority,
//   valid_from, valid_until, pass_number, nation_code, issues = 2
//   photo = face.jpg       a JPEG, relative to the description file
#include "termb.h"

#include "common/LibUTK.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace {

struct Reader {
    bool open = false;
    std::map<std::string, std::string> settings;
    bool cardPresent = false;
    std::map<std::string, std::string> card;
    std::string folder;
};

Reader gReader;

std::string Trim(const std::string &text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool LoadDescription(Reader &reader)
{
    const char *path = getenv("VELM_TERMB_CARD");
    if (path == nullptr || *path == '\0')
        return false;
    std::ifstream file(path);
    if (!file)
        return false;
    const std::string text(path);
    reader.folder = text.find('/') == std::string::npos ? "." : text.substr(0, text.rfind('/'));
    std::map<std::string, std::string> *section = &reader.settings;
    std::string line;
    while (std::getline(file, line)) {
        line = Trim(line.substr(0, line.find('#')));
        if (line.empty())
            continue;
        if (line == "[card]") {
            reader.cardPresent = true;
            section = &reader.card;
            continue;
        }
        const size_t equals = line.find('=');
        if (equals != std::string::npos)
            (*section)[Trim(line.substr(0, equals))] = Trim(line.substr(equals + 1));
    }
    return true;
}

std::string Value(const std::map<std::string, std::string> &section, const std::string &key)
{
    const auto found = section.find(key);
    return found != section.end() ? found->second : std::string();
}

int32_t CopyText(const std::string &key, char16_t *buffer, int32_t *length)
{
    if (buffer == nullptr || length == nullptr || !gReader.open || !gReader.cardPresent)
        return 0;
    std::unique_ptr<char16_t, decltype(&UTK_Free)> text(UTK_UTF8_To_UNICODE(Value(gReader.card, key).c_str()),
                                                        &UTK_Free);
    if (!text)
        return 0;
    const int32_t bytes = int32_t((UTK_WCSLEN(text.get()) + 1) * sizeof(char16_t));
    if (bytes > *length)
        return 0;
    memcpy(buffer, text.get(), size_t(bytes));
    *length = bytes;
    return 1;
}

} // namespace

extern "C" {

TERMB_API int32_t CVR_InitComm(int32_t port)
{
    Reader reader;
    if (!LoadDescription(reader) || Value(reader.settings, "port") != std::to_string(port))
        return 0;
    gReader = reader;
    gReader.open = true;
    return 1;
}

TERMB_API int32_t CVR_CloseComm(void)
{
    const bool wasOpen = gReader.open;
    gReader = Reader();
    return wasOpen ? 1 : 0;
}

TERMB_API int32_t CVR_Authenticate(void) { return gReader.open && gReader.cardPresent ? 1 : 0; }

TERMB_API int32_t CVR_Read_Content(int32_t mode)
{
    if (!gReader.open)
        return 4;
    if (!gReader.cardPresent)
        return 2;
    const std::string result = Value(gReader.settings, "read_result");
    return result.empty() ? 1 : atoi(result.c_str());
}

TERMB_API int32_t GetNationCodeU(char16_t *buffer, int32_t *length) { return CopyText("nation_code", buffer, length); }
TERMB_API int32_t GetPeopleNameU(char16_t *buffer, int32_t *length) { return CopyText("name", buffer, length); }
TERMB_API int32_t GetPeopleSexU(char16_t *buffer, int32_t *length) { return CopyText("sex", buffer, length); }
TERMB_API int32_t GetPeopleNationU(char16_t *buffer, int32_t *length) { return CopyText("nation", buffer, length); }
TERMB_API int32_t GetPeopleBirthdayU(char16_t *buffer, int32_t *length) { return CopyText("birth_date", buffer, length); }
TERMB_API int32_t GetPeopleAddressU(char16_t *buffer, int32_t *length) { return CopyText("address", buffer, length); }
TERMB_API int32_t GetPeopleIDCodeU(char16_t *buffer, int32_t *length) { return CopyText("id_number", buffer, length); }
TERMB_API int32_t GetDepartmentU(char16_t *buffer, int32_t *length) { return CopyText("authority", buffer, length); }
TERMB_API int32_t GetStartDateU(char16_t *buffer, int32_t *length) { return CopyText("valid_from", buffer, length); }
TERMB_API int32_t GetEndDateU(char16_t *buffer, int32_t *length) { return CopyText("valid_until", buffer, length); }
TERMB_API int32_t GetCertTypeU(char16_t *buffer, int32_t *length) { return CopyText("cert_type", buffer, length); }
TERMB_API int32_t GetPassCheckIDU(char16_t *buffer, int32_t *length) { return CopyText("pass_number", buffer, length); }

TERMB_API int32_t GetIssuesNumU(int32_t *count)
{
    if (count == nullptr || !gReader.open || !gReader.cardPresent)
        return 0;
    *count = atoi(Value(gReader.card, "issues").c_str());
    return 1;
}

TERMB_API int32_t Getbase64JpgData(char *buffer, int32_t *length)
{
    const std::string photo = Value(gReader.card, "photo");
    if (buffer == nullptr || length == nullptr || !gReader.open || photo.empty())
        return 0;
    std::ifstream file(photo[0] == '/' ? photo : gReader.folder + "/" + photo, std::ios::binary);
    const std::string jpeg((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    char *text = nullptr;
    size_t textLength = 0;
    if (jpeg.empty() || UTK_EncBase64(jpeg.data(), jpeg.size(), &text, &textLength) != UTK_OK)
        return 0;
    std::unique_ptr<char, decltype(&UTK_Free)> owned(text, &UTK_Free);
    if (int64_t(textLength) + 1 > *length)
        return 0;
    memcpy(buffer, text, textLength + 1);
    *length = int32_t(textLength + 1);
    return 1;
}

} // extern "C"
