/*
 * Loads a JSON table of device models and answers lookups over it. Load reads a file of at most 1
 * MiB and passes its text to Parse. Parse reads the optional "readers" list first, then reads each
 * "models" entry through EntryReader. Every reading helper throws its reason as a std::string, and
 * Parse turns that into the error, prefixed with the entry's number. The table is replaced only
 * when every entry has been read. Find, Match, Generic and Classify search the models in table
 * order; USB ids are lowercased both when parsed and when looked up, so case does not matter.
 */
#include "common/DeviceModelTable.h"

#include <json/reader.h>
#include <json/value.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>

namespace velm {
namespace {

// The table is small; anything larger is not one.
constexpr std::streamoff kMaxTableBytes = 1 << 20;
// The card reader types: LibKAD's reader models.
constexpr int32_t kLastReaderType = 7;

std::string Lower(std::string text)
{
    // Each byte goes through unsigned char, so tolower never sees a negative value for bytes above
    // 127.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// "1920x1080" -> width and height.
bool ParseSize(const std::string& text, int32_t* width, int32_t* height)
{
    int w = 0, h = 0;
    char x = 0;
    std::istringstream in(text);
    // "1920x1080" reads w 1920, x 'x', h 1080 and ends at eof. "1920x1080p" leaves the 'p' unread,
    // so it is not at eof and is refused. Spaces around the x are skipped by >> and pass.
    if (!(in >> w >> x >> h) || (x != 'x' && x != 'X') || w <= 0 || h <= 0 || !in.eof())
        return false;
    *width = w;
    *height = h;
    return true;
}

bool ParseNumber(const std::string& text, int32_t low, int32_t high, int32_t* value)
{
    // At most 9 digits, so the largest input, 999999999, fits in int32 and stoi cannot overflow.
    // Only plain digits are accepted, with no sign and no spaces.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int32_t number = std::stoi(text);
    if (number < low || number > high)
        return false;
    *value = number;
    return true;
}

bool IsHex(const std::string& text, size_t from, size_t count)
{
    // Reads text[from .. from+count-1] without checking bounds; the callers check the length
    // first.
    for (size_t i = from; i < from + count; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

// "vvvv:pppp" in hexadecimal.
bool IsUsbId(const std::string& text)
{
    // "046d:0825": nine characters, a colon at index 4, and hex digits on both sides.
    return text.size() == 9 && text[4] == ':' && IsHex(text, 0, 4) && IsHex(text, 5, 4);
}

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx".
bool IsGuid(const std::string& text)
{
    if (text.size() != 36)
        return false;
    // The dashes of a 36-character GUID; the hex groups between them are 8, 4, 4, 4 and 12 long.
    for (const size_t dash : {8, 13, 18, 23})
        if (text[dash] != '-')
            return false;
    return IsHex(text, 0, 8) && IsHex(text, 9, 4) && IsHex(text, 14, 4) && IsHex(text, 19, 4) && IsHex(text, 24, 12);
}

bool Holds(const std::vector<std::string>& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Reads one entry; throws the reason as a string.
class EntryReader {
public:
    explicit EntryReader(const Json::Value& entry) : entry_(entry) {}

    std::string Text(const char* key, bool required = false) const
    {
        const Json::Value& value = entry_[key];
        if (value.isNull()) {
            if (required)
                throw std::string("\"") + key + "\" is missing";
            // An absent key and an explicit "" both give an empty text, and callers treat empty as
            // not given.
            return std::string();
        }
        if (!value.isString())
            throw std::string("\"") + key + "\" must be a text";
        return value.asString();
    }

    bool Flag(const char* key, bool absent = false) const
    {
        const Json::Value& value = entry_[key];
        if (value.isNull())
            return absent;
        if (!value.isBool())
            throw std::string("\"") + key + "\" must be true or false";
        return value.asBool();
    }

    int32_t Number(const char* key, int32_t low, int32_t high, bool required = false) const
    {
        const Json::Value& value = entry_[key];
        if (value.isNull()) {
            if (required)
                throw std::string("\"") + key + "\" is missing";
            // An absent optional number reads as 0. Unit relies on this: 0 lies outside its 1..255
            // range, so it marks a unit that was not given.
            return 0;
        }
        if (!value.isInt() || value.asInt() < low || value.asInt() > high)
            throw std::string("\"") + key + "\" must be a number from " + std::to_string(low) + " to " +
                std::to_string(high);
        return value.asInt();
    }

    std::vector<int32_t> Numbers(const char* key, int32_t low, int32_t high, size_t most) const
    {
        std::vector<int32_t> numbers;
        const Json::Value& value = entry_[key];
        if (value.isNull())
            return numbers;
        // The count is checked before any item, so a list longer than most is refused whole.
        if (!value.isArray() || value.size() > most)
            throw std::string("\"") + key + "\" must be a list of at most " + std::to_string(most) + " numbers";
        for (const Json::Value& item : value) {
            if (!item.isInt() || item.asInt() < low || item.asInt() > high)
                throw std::string("\"") + key + "\" holds a number outside " + std::to_string(low) + " to " +
                    std::to_string(high);
            numbers.push_back(item.asInt());
        }
        return numbers;
    }

    // Static and given a value rather than a key, so it also reads values nested inside objects,
    // as Recognition does. A single text counts as a list of one.
    static std::vector<std::string> Texts(const Json::Value& value, const char* key)
    {
        std::vector<std::string> texts;
        if (value.isNull())
            return texts;
        if (value.isString())
            return {value.asString()};
        if (!value.isArray())
            throw std::string("\"") + key + "\" must be a text or a list of texts";
        for (const Json::Value& item : value) {
            if (!item.isString())
                throw std::string("\"") + key + "\" must hold texts";
            texts.push_back(item.asString());
        }
        return texts;
    }

    // {"usb": [...], "name": [...]}: how a camera is recognised.
    static void Recognition(const Json::Value& value, const char* key, std::vector<std::string>* usbIds,
                            std::vector<std::string>* names)
    {
        if (value.isNull())
            return;
        if (!value.isObject())
            throw std::string("\"") + key + "\" must be an object";
        for (const std::string& id : Texts(value["usb"], "usb")) {
            if (!IsUsbId(id))
                throw std::string("\"") + key + "\" holds \"" + id + "\", not a USB id vvvv:pppp";
            // Stored lowercased so that Match and Classify, which lowercase their input, compare
            // ids case-insensitively.
            usbIds->push_back(Lower(id));
        }
        *names = Texts(value["name"], "name");
    }

    StillKind Stills() const
    {
        const std::string text = Text("stills");
        // An absent or empty "stills" means none.
        if (text.empty())
            return StillKind::None;
        if (text == "vendor")
            return StillKind::Vendor;
        if (text == "stream")
            return StillKind::Stream;
        throw std::string("\"stills\" must be \"vendor\" or \"stream\"");
    }

    VendorUnit Unit() const
    {
        VendorUnit unit;
        const Json::Value& value = entry_["extension_unit"];
        if (value.isNull())
            return unit;
        if (!value.isObject())
            throw std::string("\"extension_unit\" must be an object");
        const EntryReader reader(value);
        unit.guid = Lower(reader.Text("guid"));
        // A 38-character "{...}" form loses its braces, leaving the 36-character body that IsGuid
        // checks.
        if (unit.guid.size() == 38 && unit.guid.front() == '{' && unit.guid.back() == '}')
            unit.guid = unit.guid.substr(1, 36);
        if (!unit.guid.empty() && !IsGuid(unit.guid))
            throw std::string("\"extension_unit\": \"guid\" must read xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx");
        unit.unit = reader.Number("unit", 1, 255);
        // At least one way to find the unit must be given; the guid may be empty when the unit
        // number is set.
        if (unit.guid.empty() && unit.unit == 0)
            throw std::string("\"extension_unit\" needs its \"guid\" or its \"unit\"");
        const Json::Value& selectors = value["selectors"];
        if (!selectors.isObject() || selectors.empty())
            throw std::string("\"extension_unit\": \"selectors\" must map instructions to selectors");
        for (const std::string& key : selectors.getMemberNames()) {
            const Json::Value& selector = selectors[key];
            int32_t instruction = 0;
            // JSON object keys are always texts, so the instruction is parsed from the key: "12":
            // 34 maps instruction 12 to selector 34.
            if (!ParseNumber(key, 1, 255, &instruction) || !selector.isInt() || selector.asInt() < 1 ||
                selector.asInt() > 255)
                throw std::string(
                    "\"extension_unit\": \"selectors\" maps instructions 1 to 255 to selectors "
                    "1 to 255");
            unit.selectors.push_back({instruction, static_cast<uint8_t>(selector.asInt())});
        }
        return unit;
    }

    void Size(const char* key, int32_t* width, int32_t* height) const
    {
        const std::string text = Text(key);
        // An absent size leaves width and height as they were.
        if (!text.empty() && !ParseSize(text, width, height))
            throw std::string("\"") + key + "\" must read WIDTHxHEIGHT";
    }

    void Size(const char* key, PixelSize* size) const { Size(key, &size->width, &size->height); }

    std::vector<PixelSize> Sizes(const char* key) const
    {
        std::vector<PixelSize> sizes;
        for (const std::string& text : Texts(entry_[key], key)) {
            PixelSize size;
            if (!ParseSize(text, &size.width, &size.height))
                throw std::string("\"") + key + "\" holds \"" + text + "\", not WIDTHxHEIGHT";
            sizes.push_back(size);
        }
        return sizes;
    }

    DeviceModel Read() const
    {
        if (!entry_.isObject())
            throw std::string("not an object");
        DeviceModel model;
        // Required and unique in the table (checked in Parse); Find looks models up by this
        // number.
        model.model = Number("model", 1, 999, true);
        const std::vector<std::string> names = Texts(entry_["names"], "names");
        // Exactly two names; a single text reads as a list of one and is refused.
        if (names.size() != 2)
            throw std::string("\"names\" must hold the two names of the model");
        model.name1 = names[0];
        model.name2 = names[1];
        const Json::Value& match = entry_["match"];
        Recognition(match, "match", &model.usbIds, &model.cardNames);
        // Only a boolean true counts; any other "any" value reads as false without an error.
        model.matchesAny = match.isObject() && match["any"].isBool() && match["any"].asBool();
        // Checked separately because Texts gives an empty list for null, which would otherwise be
        // reported with the message meant for an empty list.
        if (entry_["camera"].isNull())
            throw std::string("\"camera\" is missing");
        model.cameras = Texts(entry_["camera"], "camera");
        if (model.cameras.empty())
            throw std::string("\"camera\" must name the main camera");
        // The first camera listed is the fallback of CameraToOpen.
        model.camera = model.cameras.front();
        model.second = Text("second");
        Recognition(entry_["second_match"], "second_match", &model.secondUsbIds, &model.secondCardNames);
        // When second_match gives no names, the second camera's own name serves as its card name.
        if (model.secondCardNames.empty() && !model.second.empty())
            model.secondCardNames.push_back(model.second);
        model.alternative = Text("alternative");
        Size("second_largest", &model.secondLargestWidth, &model.secondLargestHeight);
        model.borderTrim = Flag("border_trim");
        Size("output", &model.outputWidth, &model.outputHeight);
        // 0 when absent; reader types in "readers" start at 1, so such a model gets no reader
        // cards.
        model.reader = Number("reader", 0, kLastReaderType);
        model.signpads = Numbers("signpads", 1, 6, 2);
        model.fingerprints = Numbers("fingerprints", 1, 4, 2);
        model.display = Text("display", true);
        model.isVirtual = Flag("virtual");
        model.stills = Stills();
        model.vendorUnit = Unit();
        model.captures = Sizes("captures");
        Size("video", &model.video);
        Size("small_still", &model.smallStill);
        // Unlike the other flags, this one is true when absent.
        model.acknowledgeStillAtOpen = Flag("acknowledge_still_at_open", true);
        // 0 when absent, otherwise 2 to 65535.
        model.configBlockLength = Number("config_block", 2, 65535);
        model.adjustInProcessing = Flag("adjust_in_processing");
        model.buzzer = Flag("buzzer");
        model.scanWide = Flag("scan_wide");
        model.a4Wide = Flag("a4_wide");
        return model;
    }

private:
    const Json::Value& entry_;
};

// The "readers" list: what each reader type reads.
std::map<int32_t, ReaderCards> ReadReaders(const Json::Value& readers)
{
    std::map<int32_t, ReaderCards> types;
    if (readers.isNull())
        return types;
    if (!readers.isArray())
        throw std::string("\"readers\" must be a list");
    for (Json::ArrayIndex i = 0; i < readers.size(); ++i) {
        // Entries are numbered from 1 in messages.
        const std::string where = "reader entry " + std::to_string(i + 1) + ": ";
        const Json::Value& entry = readers[i];
        if (!entry.isObject())
            throw where + "not an object";
        int32_t type = 0;
        // Number's reason lacks the entry prefix, so it is caught here and prefixed.
        try {
            type = EntryReader(entry).Number("type", 1, kLastReaderType, true);
        } catch (const std::string& reason) {
            throw where + reason;
        }
        if (types.count(type) != 0)
            throw where + "reader type " + std::to_string(type) + " is listed twice";
        // Creates the entry with its defaults; if this entry then fails, the whole map is
        // discarded with the error anyway.
        ReaderCards& cards = types[type];
        if (!entry["cards"].isArray())
            throw where + "\"cards\" must list what the reader reads";
        for (const Json::Value& card : entry["cards"]) {
            // A card that is not a text becomes an empty name and is refused below.
            const std::string name = card.isString() ? card.asString() : std::string();
            if (name == "id")
                cards.idCards = true;
            else if (name == "social_security")
                cards.socialSecurity = true;
            else
                throw where + "\"cards\" holds what no reader reads; cards are \"id\" and \"social_security\"";
        }
    }
    return types;
}

}  // namespace

bool DeviceModelTable::Load(const std::string& path, std::string* error)
{
    // Opened in binary mode so that tellg counts bytes.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = path + ": cannot be read";
        return false;
    }
    in.seekg(0, std::ios::end);
    // The limit is 1 << 20 = 1048576 bytes; a file of exactly that size is read.
    if (in.tellg() > kMaxTableBytes) {
        *error = path + ": larger than a device-model table can be";
        return false;
    }
    in.seekg(0);
    std::ostringstream text;
    text << in.rdbuf();
    if (!Parse(text.str(), error)) {
        *error = path + ": " + *error;
        return false;
    }
    return true;
}

bool DeviceModelTable::Parse(const std::string& text, std::string* error)
{
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    Json::Value root;
    std::string reason;
    std::istringstream in(text);
    if (!Json::parseFromStream(builder, in, &root, &reason)) {
        *error = "not JSON: " + reason;
        return false;
    }
    // "models" is required; "readers" may be absent.
    if (!root.isObject() || !root["models"].isArray()) {
        *error = "a \"models\" list is missing";
        return false;
    }
    std::map<int32_t, ReaderCards> readers;
    try {
        // Readers are read first so that each model can take its reader's cards as it is read.
        readers = ReadReaders(root["readers"]);
    } catch (const std::string& reason) {
        *error = reason;
        return false;
    }
    std::vector<DeviceModel> models;
    for (Json::ArrayIndex i = 0; i < root["models"].size(); ++i) {
        try {
            DeviceModel model = EntryReader(root["models"][i]).Read();
            // A linear check for each entry, quadratic overall, which is fine for a table this
            // small.
            if (std::any_of(models.begin(), models.end(),
                            [&](const DeviceModel& other) { return other.model == model.model; }))
                throw std::string("model ") + std::to_string(model.model) + " is listed twice";
            const auto cards = readers.find(model.reader);
            if (cards != readers.end())
                model.readerCards = cards->second;
            models.push_back(std::move(model));
        } catch (const std::string& reason) {
            *error = "entry " + std::to_string(i + 1) + ": " + reason;
            return false;
        }
    }
    // Reached only when every entry has passed; on any error the earlier models_ stay unchanged.
    models_ = std::move(models);
    return true;
}

const DeviceModel* DeviceModelTable::Find(int32_t model) const
{
    // The first model with that number. The pointer stays valid until a later successful Parse
    // replaces models_.
    for (const DeviceModel& entry : models_)
        if (entry.model == model)
            return &entry;
    return nullptr;
}

const DeviceModel* DeviceModelTable::Match(const std::string& usbId, const std::string& cardName) const
{
    const std::string id = Lower(usbId);
    // Three passes in order of priority: an exact main-camera USB id, then the first model whose
    // card name occurs in cardName, then the first model marked "any". An empty usbId skips the
    // first pass.
    for (const DeviceModel& entry : models_)
        if (!id.empty() && std::find(entry.usbIds.begin(), entry.usbIds.end(), id) != entry.usbIds.end())
            return &entry;
    for (const DeviceModel& entry : models_)
        for (const std::string& name : entry.cardNames)
            if (!name.empty() && cardName.find(name) != std::string::npos)
                return &entry;
    for (const DeviceModel& entry : models_)
        if (entry.matchesAny)
            return &entry;
    return nullptr;
}

const DeviceModel* DeviceModelTable::Generic() const
{
    // The same as Match's last pass.
    for (const DeviceModel& entry : models_)
        if (entry.matchesAny)
            return &entry;
    return nullptr;
}

CameraMatch DeviceModelTable::Classify(const std::string& usbId, const std::string& cardName) const
{
    const std::string id = Lower(usbId);
    // Gathers every (model, role) pair whose main or second USB ids hold the id; a single hit
    // decides the match on its own.
    std::vector<CameraMatch> byId;
    for (const DeviceModel& entry : models_) {
        // With no id, byId stays empty and every model is a candidate for the name search.
        if (id.empty())
            break;
        if (Holds(entry.usbIds, id))
            byId.push_back({&entry, CameraRole::Main, MatchKind::UsbId, id});
        if (Holds(entry.secondUsbIds, id))
            byId.push_back({&entry, CameraRole::Second, MatchKind::UsbId, id});
    }
    if (byId.size() == 1)
        return byId.front();
    // The longest name the card name holds; among the USB id's candidates
    // when several share the id (a document camera and its second camera
    // on one USB device).
    const auto candidate = [&](const DeviceModel& entry, CameraRole role) {
        // With no id hits, every pair is a candidate; otherwise only the pairs the id hit are.
        return byId.empty() || std::any_of(byId.begin(), byId.end(), [&](const CameraMatch& match) {
                   return match.model == &entry && match.role == role;
               });
    };
    CameraMatch byName;
    const auto consider = [&](const DeviceModel& entry, CameraRole role, const std::vector<std::string>& names) {
        if (!candidate(entry, role))
            return;
        for (const std::string& name : names)
            if (!name.empty() && cardName.find(name) != std::string::npos && name.size() > byName.matched.size())
                byName = {&entry, role, MatchKind::Name, name};
    };
    for (const DeviceModel& entry : models_) {
        consider(entry, CameraRole::Main, entry.cardNames);
        consider(entry, CameraRole::Second, entry.secondCardNames);
    }
    if (byId.empty())
        return byName;
    // Several id hits and a name among them: the name picks the model and role, but the kind stays
    // UsbId with the id as what matched.
    if (byName.model != nullptr)
        return {byName.model, byName.role, MatchKind::UsbId, id};
    // Several id hits and no name among them: the first in table order.
    return byId.front();
}

uint8_t VendorUnit::SelectorOf(int32_t instruction) const
{
    // Gives 0 when no selector is mapped; parsed selectors are 1 to 255, so 0 never stands for a
    // real one.
    for (const Selector& entry : selectors)
        if (entry.instruction == instruction)
            return entry.selector;
    return 0;
}

bool DeviceModelTable::KnowsCameraName(const std::string& deviceName) const
{
    const auto holds = [&](const std::string& name) {
        // Empty names are skipped because find("") returns 0 and would match every device.
        return !name.empty() && deviceName.find(name) != std::string::npos;
    };
    for (const DeviceModel& entry : models_) {
        if (std::any_of(entry.cameras.begin(), entry.cameras.end(), holds) || holds(entry.second) ||
            holds(entry.alternative))
            return true;
    }
    return false;
}

std::string DeviceModel::CameraToOpen(const std::vector<std::string>& present) const
{
    // Present devices are tried in their own order. For each one, the first listed camera name it
    // contains is returned, as the table writes it rather than as the device does. Example:
    // cameras ["A", "B"] and present ["X B"] give "B"; no hit gives the first camera.
    for (const std::string& device : present)
        for (const std::string& name : cameras)
            if (!name.empty() && device.find(name) != std::string::npos)
                return name;
    return camera;
}

}  // namespace velm
