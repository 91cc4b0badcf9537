/*
 * Builds a ReaderCard, which describes a card reader and the card in it, from an INI-style text
 * file named by VELM_READER_CARD. It also turns a card photo into the forms handed out: a 24-bit
 * BMP file or Base64 JPEG text. ParseReaderCard routes each key=value line to a setter chosen by
 * the current [section]. The photo functions either return the stored bytes given in the file or
 * render the image through LibIMK at 102 x 126. WritePrivateFile writes bytes to a file that only
 * its owner can read and write.
 */
#include "CardFile.h"

#include "common/LibIMK.h"
#include "common/LibUTK.h"
#include "common/UtkText.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace velm::outside {
namespace {

// Every rendered photo is scaled to this size in pixels.
constexpr int32_t kPhotoWidth = 102;
constexpr int32_t kPhotoHeight = 126;
// LoadReaderCard reads at most this many bytes of the file and ignores the rest.
constexpr size_t kLargestFile = 64 * 1024;
// photo_block bytes are cut or zero-padded to exactly this length.
constexpr size_t kLargestStoredPhoto = 1024;

// The nation names as the ID card prints them, by their national code.
const char* const kNations[56] = {
    "汉",   "蒙古",   "回",   "藏",     "维吾尔",   "苗",   "彝",       "壮",     "布依",   "朝鲜", "满",   "侗",
    "瑶",   "白",     "土家", "哈尼",   "哈萨克",   "傣",   "黎",       "傈僳",   "佤",     "畲",   "高山", "拉祜",
    "水",   "东乡",   "纳西", "景颇",   "柯尔克孜", "土",   "达斡尔",   "仫佬",   "羌",     "布朗", "撒拉", "毛难",
    "仡佬", "锡伯",   "阿昌", "普米",   "塔吉克",   "怒",   "乌孜别克", "俄罗斯", "鄂温克", "崩龙", "保安", "裕固",
    "京",   "塔塔尔", "独龙", "鄂伦春", "赫哲",     "门巴", "珞巴",     "基诺",
};

// Also strips '\r', so files with CRLF line ends parse the same as files with LF ends.
std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// True only for exactly count ASCII digits; '01' passes for a count of 2, while '1' does not.
bool IsDigits(const std::string& text, size_t count)
{
    return text.size() == count && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A single digit is mapped by its code: 1, 2 and 9 have their own texts, and any other digit gives
// the unknown text. Any other value is kept as written.
std::string SexText(const std::string& value)
{
    if (!IsDigits(value, 1))
        return value;
    switch (value[0]) {
    case '1':
        return "男";
    case '2':
        return "女";
    case '9':
        return "未说明";
    default:
        return "未知";
    }
}

// Two digits index the table, so '01' gives the first entry and '56' the last. Codes 00 and 57 to
// 99 give the 'other' text, and anything that is not two digits is kept as written.
std::string NationText(const std::string& value)
{
    if (!IsDigits(value, 2))
        return value;
    const int code = std::atoi(value.c_str());
    return code >= 1 && code <= 56 ? kNations[code - 1] : "其他";
}

// Decodes pairs of characters as hex up to 1024 bytes, then pads with zeros to exactly 1024. A
// final odd character is dropped, and each pair decodes only as far as strtoul reads it (0 when it
// reads nothing).
std::vector<uint8_t> HexBytes(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size() && bytes.size() < kLargestStoredPhoto; i += 2)
        bytes.push_back(static_cast<uint8_t>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
    bytes.resize(kLargestStoredPhoto, 0);
    return bytes;
}

// Reads leading decimal digits after optional whitespace and sign; the result is 0 when there are
// none.
int32_t Number(const std::string& value)
{
    return static_cast<int32_t>(std::strtol(value.c_str(), nullptr, 10));
}

void SetHolder(HolderCard& card, const std::string& key, const std::string& value, const std::string& folder)
{
    // Plain text keys are written through this map from names to members; keys that match nothing
    // are ignored.
    std::map<std::string, std::string*> texts = {
        {"name", &card.name},
        {"birth_date", &card.birthDate},
        {"address", &card.address},
        {"id_number", &card.idNumber},
        {"authority", &card.authority},
        {"valid_from", &card.validFrom},
        {"valid_until", &card.validUntil},
        {"pass_number", &card.passNumber},
        {"cert_type", &card.certType},
    };
    if (const auto found = texts.find(key); found != texts.end())
        *found->second = value;
    else if (key == "sex") {
        card.sex = SexText(value);
        card.sexCode = IsDigits(value, 1) ? value : "";
    } else if (key == "nation") {
        card.nation = NationText(value);
        card.nationCode = IsDigits(value, 2) ? value : "";
    } else if (key == "issues")
        card.issues = Number(value);
    else if (key == "photo")
        card.photo.image = !value.empty() && value[0] == '/' ? value : folder + "/" + value;
    else if (key == "photo_block")
        card.photo.stored = HexBytes(value);
}

// Every field is stored as written; sex and nation are not decoded here, unlike in SetHolder.
void SetSocialSecurity(SocialSecurityCard& card, const std::string& key, const std::string& value)
{
    std::map<std::string, std::string*> texts = {
        {"identification_code", &card.identificationCode},
        {"card_type", &card.cardType},
        {"version", &card.version},
        {"institution", &card.institution},
        {"issue_date", &card.issueDate},
        {"valid_until", &card.validUntil},
        {"card_number", &card.cardNumber},
        {"social_security_number", &card.socialSecurityNumber},
        {"name", &card.name},
        {"sex", &card.sex},
        {"nation", &card.nation},
        {"birthplace", &card.birthplace},
        {"birth_date", &card.birthDate},
    };
    if (const auto found = texts.find(key); found != texts.end())
        *found->second = value;
}

// attached becomes false only for 'no', 'false' or '0'. Each fault line adds one name, and
// duplicates are kept. Any other key is stored as the answer code for the function of that name.
void SetReader(ReaderCard& card, const std::string& key, const std::string& value)
{
    if (key == "attached")
        card.attached = value != "no" && value != "false" && value != "0";
    else if (key == "port")
        card.port = Number(value);
    else if (key == "fault")
        card.faults.push_back(value);
    else
        card.answers[key] = Number(value);
}

// These deleters let unique_ptr release LibIMK instances and UTK blocks on every return path.
struct ImkDeleter {
    void operator()(void* instance) const { IMK_Delete(instance); }
};
struct UtkDeleter {
    void operator()(void* block) const { UTK_Free(block); }
};

// The photo's pixels at 102 x 126, 24-bit, top row first (a plain grey
// photo when the card names no image); empty when the image cannot be read.
std::vector<uint8_t> PhotoPixels(const CardPhoto& photo)
{
    // Rows are padded to a multiple of four bytes: 102*3 = 306 rounds up to 308.
    const size_t stride = (kPhotoWidth * 3 + 3) & ~size_t(3);
    if (photo.image.empty())
        return std::vector<uint8_t>(stride * kPhotoHeight, 0xC0);
    std::unique_ptr<void, ImkDeleter> imk(IMK_Create());
    const std::u16string path = Utf16Of(photo.image);
    int32_t width = 0, height = 0;
    void* dib = nullptr;
    // A missing LibIMK instance or a failed decode yields empty pixels.
    if (!imk || IMK_IMAGE_To_DIB(imk.get(), path.c_str(), nullptr, &width, &height, nullptr, nullptr, &dib) != IMK_OK)
        return {};
    std::unique_ptr<void, UtkDeleter> pixels(dib);
    // The image is scaled only when its size differs; reset frees the decoded block once the
    // scaled one replaces it.
    if (width != kPhotoWidth || height != kPhotoHeight) {
        void* scaled = nullptr;
        if (IMK_RGB_SCALE(imk.get(), width, height, pixels.get(), kPhotoWidth, kPhotoHeight, &scaled, 1) != IMK_OK)
            return {};
        pixels.reset(scaled);
    }
    const auto* bytes = static_cast<const uint8_t*>(pixels.get());
    // Copies 308 * 126 = 38808 bytes from the block.
    return std::vector<uint8_t>(bytes, bytes + stride * kPhotoHeight);
}

// Appends the low bytes of value least significant first, which is the byte order of BMP headers.
void Put(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Returns an empty string when encoding fails; the UTK buffer is freed on return.
std::string Base64(const void* data, size_t size)
{
    char* text = nullptr;
    size_t length = 0;
    if (UTK_EncBase64(data, size, &text, &length) != UTK_OK)
        return {};
    std::unique_ptr<char, UtkDeleter> owned(text);
    return std::string(text, length);
}

}  // namespace

// Gives the code configured for a function name, or normal when the file sets none.
int32_t ReaderCard::Answer(const char* function, int32_t normal) const
{
    const auto found = answers.find(function);
    return found != answers.end() ? found->second : normal;
}

bool ReaderCard::Fault(const char* name) const
{
    return std::find(faults.begin(), faults.end(), name) != faults.end();
}

// attached starts as true, so a file without a reader section still describes an attached reader.
// Blank lines, comment lines, lines without '=' and lines outside any known section are ignored.
ReaderCard ParseReaderCard(const std::string& text, const std::string& folder)
{
    ReaderCard card;
    card.attached = true;
    std::optional<HolderCard> idCard, permit;
    std::istringstream lines(text);
    std::string line, section;
    while (std::getline(lines, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            // Each section header creates its card only the first time, so a repeated section adds
            // to the same card. A permit starts with certType 'J', which a later cert_type line
            // can still replace.
            section = Trim(line.substr(1, line.size() - 2));
            if (section == "idcard" && !idCard)
                idCard.emplace();
            if (section == "permit" && !permit)
                permit.emplace().certType = "J";
            if (section == "ssc" && !card.socialSecurity)
                card.socialSecurity.emplace();
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = Trim(line.substr(0, equals)), value = Trim(line.substr(equals + 1));
        // The optional for the current section always exists here, because its section header
        // emplaced it.
        if (section == "idcard")
            SetHolder(*idCard, key, value, folder);
        else if (section == "permit")
            SetHolder(*permit, key, value, folder);
        else if (section == "ssc")
            SetSocialSecurity(*card.socialSecurity, key, value);
        else if (section == "reader")
            SetReader(card, key, value);
        else if (section == "contact" && key == "atr")
            card.atr = value;
    }
    // When both an ID card and a permit are given, the permit becomes the holder, and its nation
    // fields are cleared even if the file set them.
    card.holder = permit ? permit : idCard;
    if (permit) {
        card.holder->nation.clear();
        card.holder->nationCode.clear();
    }
    return card;
}

ReaderCard LoadReaderCard()
{
    // An unset or empty variable, or a file that cannot be opened, returns a default-constructed
    // ReaderCard and skips ParseReaderCard's attached = true. Relative photo paths resolve against
    // the path up to its last slash, or '.' when there is none.
    const char* path = getenv("VELM_READER_CARD");
    if (path == nullptr || *path == '\0')
        return {};
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return {};
    std::string text(kLargestFile, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(file.gcount()));
    const std::string name(path);
    const size_t slash = name.rfind('/');
    return ParseReaderCard(text, slash == std::string::npos ? "." : name.substr(0, slash));
}

std::vector<uint8_t> PhotoBitmapFile(const CardPhoto& photo)
{
    // Stored bytes are returned exactly as given, with no BMP header added. Otherwise the pixels
    // are wrapped in a 54-byte header made of 14 file bytes and 40 information bytes.
    if (!photo.stored.empty())
        return photo.stored;
    const std::vector<uint8_t> pixels = PhotoPixels(photo);
    if (pixels.empty())
        return {};
    const uint32_t stride = (kPhotoWidth * 3 + 3) & ~3u;
    const uint32_t imageSize = stride * kPhotoHeight;
    std::vector<uint8_t> file;
    file.push_back('B');
    file.push_back('M');
    // The file size is 54 + 38808 = 38862 bytes.
    Put(file, 54 + imageSize, 4);
    Put(file, 0, 4);
    Put(file, 54, 4);  // where the pixels begin
    Put(file, 40, 4);  // the information header
    Put(file, kPhotoWidth, 4);
    Put(file, kPhotoHeight, 4);  // positive: bottom row first
    Put(file, 1, 2);             // planes
    Put(file, 24, 2);            // bits a pixel
    Put(file, 0, 4);             // no compression
    Put(file, imageSize, 4);
    Put(file, 3780, 4);  // 96 dots per inch, in dots per metre
    Put(file, 3780, 4);
    Put(file, 0, 4);
    Put(file, 0, 4);
    // The pixels are held top row first, so rows are written from last to first to give the
    // bottom-up layout that the positive height declares.
    for (int32_t row = kPhotoHeight - 1; row >= 0; --row)
        file.insert(file.end(), pixels.begin() + row * stride, pixels.begin() + (row + 1) * stride);
    return file;
}

// Stored bytes are encoded as they are, whatever maxLength is. Otherwise JPEG quality steps down
// through 90, 80, ... 10 until the Base64 text fits within maxLength. The result is empty when
// nothing fits or encoding fails.
std::string PhotoBase64Jpeg(const CardPhoto& photo, size_t maxLength)
{
    if (!photo.stored.empty())
        return Base64(photo.stored.data(), photo.stored.size());
    const std::vector<uint8_t> pixels = PhotoPixels(photo);
    std::unique_ptr<void, ImkDeleter> imk(IMK_Create());
    if (pixels.empty() || !imk)
        return {};
    for (int32_t quality = 90; quality > 0; quality -= 10) {
        void* jpeg = nullptr;
        uint32_t length = 0;
        if (IMK_DIB_To_JPEG(imk.get(), IMK_LAYOUT_BGR, kPhotoWidth, kPhotoHeight, pixels.data(), quality, 96, 96, &jpeg,
                            &length) != IMK_OK)
            return {};
        std::unique_ptr<void, UtkDeleter> owned(jpeg);
        std::string text = Base64(jpeg, length);
        if (text.size() <= maxLength)
            return text;
    }
    return {};
}

bool WritePrivateFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // O_NOFOLLOW refuses a symbolic link at the path. The open mode applies only to a newly
    // created file, so fchmod also sets 0600 on a file that already existed.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool written = fchmod(fd, 0600) == 0;
    // Retries on EINTR; a zero-byte or failed write ends the loop with written set to false.
    for (size_t done = 0; written && done < bytes.size();) {
        const ssize_t count = write(fd, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        written = count > 0;
        done += written ? size_t(count) : 0;
    }
    // close runs even after a failed write, and the result is true only when it and every write
    // succeeded.
    return close(fd) == 0 && written;
}

}  // namespace velm::outside
