#include "common/DeviceModelTable.h"

#include <json/reader.h>
#include <json/value.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace velm {
namespace {

// The table is small; anything larger is not one.
constexpr std::streamoff kMaxTableBytes = 1 << 20;

std::string Lower(std::string text)
{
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
    if (!(in >> w >> x >> h) || (x != 'x' && x != 'X') || w <= 0 || h <= 0 || !in.eof())
        return false;
    *width = w;
    *height = h;
    return true;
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
            return std::string();
        }
        if (!value.isString())
            throw std::string("\"") + key + "\" must be a text";
        return value.asString();
    }

    bool Flag(const char* key) const
    {
        const Json::Value& value = entry_[key];
        if (value.isNull())
            return false;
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

    void Size(const char* key, int32_t* width, int32_t* height) const
    {
        const std::string text = Text(key);
        if (!text.empty() && !ParseSize(text, width, height))
            throw std::string("\"") + key + "\" must read WIDTHxHEIGHT";
    }

    DeviceModel Read() const
    {
        if (!entry_.isObject())
            throw std::string("not an object");
        DeviceModel model;
        model.model = Number("model", 1, 999, true);
        const std::vector<std::string> names = Texts(entry_["names"], "names");
        if (names.size() != 2)
            throw std::string("\"names\" must hold the two names of the model");
        model.name1 = names[0];
        model.name2 = names[1];
        const Json::Value& match = entry_["match"];
        if (!match.isNull() && !match.isObject())
            throw std::string("\"match\" must be an object");
        if (match.isObject()) {
            for (const std::string& id : Texts(match["usb"], "usb"))
                model.usbIds.push_back(Lower(id));
            model.cardNames = Texts(match["name"], "name");
            model.matchesAny = match["any"].isBool() && match["any"].asBool();
        }
        if (entry_["camera"].isNull())
            throw std::string("\"camera\" is missing");
        model.cameras = Texts(entry_["camera"], "camera");
        if (model.cameras.empty())
            throw std::string("\"camera\" must name the main camera");
        model.camera = model.cameras.front();
        model.second = Text("second");
        model.alternative = Text("alternative");
        Size("second_largest", &model.secondLargestWidth, &model.secondLargestHeight);
        model.borderTrim = Flag("border_trim");
        Size("output", &model.outputWidth, &model.outputHeight);
        model.reader = Number("reader", 0, 7);
        model.signpads = Numbers("signpads", 1, 6, 2);
        model.fingerprints = Numbers("fingerprints", 1, 4, 2);
        model.display = Text("display", true);
        model.isVirtual = Flag("virtual");
        return model;
    }

private:
    const Json::Value& entry_;
};

}  // namespace

bool DeviceModelTable::Load(const std::string& path, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = path + ": cannot be read";
        return false;
    }
    in.seekg(0, std::ios::end);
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
    if (!root.isObject() || !root["models"].isArray()) {
        *error = "a \"models\" list is missing";
        return false;
    }
    std::vector<DeviceModel> models;
    for (Json::ArrayIndex i = 0; i < root["models"].size(); ++i) {
        try {
            DeviceModel model = EntryReader(root["models"][i]).Read();
            if (std::any_of(models.begin(), models.end(),
                            [&](const DeviceModel& other) { return other.model == model.model; }))
                throw std::string("model ") + std::to_string(model.model) + " is listed twice";
            models.push_back(std::move(model));
        } catch (const std::string& reason) {
            *error = "entry " + std::to_string(i + 1) + ": " + reason;
            return false;
        }
    }
    models_ = std::move(models);
    return true;
}

const DeviceModel* DeviceModelTable::Find(int32_t model) const
{
    for (const DeviceModel& entry : models_)
        if (entry.model == model)
            return &entry;
    return nullptr;
}

const DeviceModel* DeviceModelTable::Match(const std::string& usbId, const std::string& cardName) const
{
    const std::string id = Lower(usbId);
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

bool DeviceModelTable::KnowsCameraName(const std::string& deviceName) const
{
    const auto holds = [&](const std::string& name) {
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
    for (const std::string& device : present)
        for (const std::string& name : cameras)
            if (!name.empty() && device.find(name) != std::string::npos)
                return name;
    return camera;
}

}  // namespace velm
