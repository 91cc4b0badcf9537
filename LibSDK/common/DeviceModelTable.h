// The device-model table: what the service and the camera library know
// about each supported desk camera model.
//
// It is a JSON file shipped beside the service (VelmModels.json) that
// deployers may extend. Each entry says how to recognise the model, how to
// open its cameras, and which peripherals come with it:
//
//   {"models": [{
//      "model": 5,                          number reported for the model (1 to 16)
//      "names": ["KB52W", "KB52W-A4"],      the two names the camera library reports
//      "match": {"usb": ["1d6b:0102"],      how its document camera is recognised: USB
//                "name": ["KB52W"]},        vendor:product ids, or text in its card name
//      "camera": "KB52W",                   name the main camera is opened under; a model
//                                           sold under several names lists them all
//                                           (["TZ810", "TZ811"]) and opens the one present
//      "second": "KB52W Face",              second camera name (optional)
//      "second_match": {"usb": [...],       how the second camera is recognised (optional;
//                       "name": [...]},     default: its card name holds "second")
//      "alternative": "USB 2.0 Camera",     alternative second camera name (optional)
//      "second_largest": "1920x1080",       largest size of the second camera (optional)
//      "border_trim": false,                preview and captures lose a 2 % margin
//      "output": "2480x3508",               fixed output size of captures (optional)
//      "reader": 1,                         card reader type (1 to 7, 0: none)
//      "signpads": [1, 2],                  sign-pad models (up to two)
//      "fingerprints": [1],                 fingerprint back-end types (up to two)
//      "display": "Velm KB52W A4 camera",   name ID_GetDeviceModel answers
//      "stills": "vendor",                  how the document camera takes stills: "vendor"
//                                           (vendor instruction 10, else from the stream),
//                                           "stream" (from the stream), absent: none
//      "extension_unit": {                  the vendor's UVC extension unit (optional):
//        "guid": "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx",  found in the camera's USB
//        "unit": 6,                                      descriptors, else this unit id
//        "selectors": {"10": 1, "13": 2, "24": 3, "29": 4}},  instruction -> control selector
//      "virtual": true,                     the simulated camera may present it
//      "captures": ["4608x3456", ...],      capture sizes of the main camera, largest first
//      "video": "1536x1152",                the mode the main camera streams at (default 1536x1152)
//      "small_still": "1536x1152",          the small image of a vendor still pair (default 1536x1152)
//      "acknowledge_still_at_open": true,   a vendor-still camera gets instruction 13 at its open
//      "config_block": 4096,                transfer length of the configuration block
//                                           (instruction 24); absent: the model has none
//      "adjust_in_processing": false,       brightness and contrast are applied in processing,
//                                           not by the camera
//      "buzzer": false,                     the camera has the vendor's buzzer (instruction 29)
//      "scan_wide": false,                  captures take the scan width 1 or 2
//      "a4_wide": false                     the preview and captures may show the A4 area only
//   }],
//   "readers": [{                           what each card reader type reads
//      "type": 2,                           the number a model's "reader" names
//      "cards": ["id", "social_security"]   resident ID cards, social-security cards
//   }]}
//
// A model whose reader type the "readers" list leaves out reads no card.
//
// An entry whose "match" is {"any": true} is the generic entry: when no
// document camera the table names is present, the first camera the table
// does not name at all is that model.
#ifndef VELM_LIBSDK_COMMON_DEVICEMODELTABLE_H
#define VELM_LIBSDK_COMMON_DEVICEMODELTABLE_H

#include <cstdint>
#include <string>
#include <vector>

namespace velm {

// How the document camera of a model takes still images.
enum class StillKind {
    None,    // it takes none: captures use the preview frames
    Vendor,  // vendor instruction 10; a camera that cannot take it: from the stream
    Stream,  // from the stream at the capture resolution
};

// The vendor's UVC extension unit: which unit carries the vendor
// instructions, and the control selector of each instruction.
struct VendorUnit {
    struct Selector {
        int32_t instruction = 0;
        uint8_t selector = 0;
    };
    std::string guid;  // "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" (lower case); empty: not known
    int32_t unit = 0;  // unit id (1 to 255); 0: not known
    std::vector<Selector> selectors;

    bool Present() const { return (unit != 0 || !guid.empty()) && !selectors.empty(); }
    // The selector of an instruction; 0 when the unit has none for it.
    uint8_t SelectorOf(int32_t instruction) const;
};

// A width and a height in pixels.
struct PixelSize {
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const PixelSize& other) const { return width == other.width && height == other.height; }
    bool operator!=(const PixelSize& other) const { return !(*this == other); }
};

// What a card reader type reads.
struct ReaderCards {
    bool idCards = false;         // "id": resident ID cards
    bool socialSecurity = false;  // "social_security": social-security cards
};

struct DeviceModel {
    int32_t model = 0;
    std::string name1;
    std::string name2;
    std::vector<std::string> usbIds;     // "vvvv:pppp", lower case
    std::vector<std::string> cardNames;  // substrings of the V4L2 card name
    bool matchesAny = false;
    std::string camera;                // the main camera's (first) name
    std::vector<std::string> cameras;  // every name the main camera may have, camera first
    std::string second;
    std::vector<std::string> secondUsbIds;     // "vvvv:pppp", lower case
    std::vector<std::string> secondCardNames;  // substrings of its card name; default {second}
    std::string alternative;
    int32_t secondLargestWidth = 0;
    int32_t secondLargestHeight = 0;
    bool borderTrim = false;
    int32_t outputWidth = 0;
    int32_t outputHeight = 0;
    int32_t reader = 0;
    std::vector<int32_t> signpads;
    std::vector<int32_t> fingerprints;
    std::string display;
    bool isVirtual = false;
    StillKind stills = StillKind::None;
    VendorUnit vendorUnit;
    std::vector<PixelSize> captures;     // the main camera's capture sizes, largest first
    PixelSize video{1536, 1152};         // the mode the main camera streams at
    PixelSize smallStill{1536, 1152};    // the small image of a vendor still pair
    bool acknowledgeStillAtOpen = true;  // instruction 13 right after the open (vendor stills)
    int32_t configBlockLength = 0;       // instruction 24's transfer length; 0: no block
    bool adjustInProcessing = false;     // brightness and contrast applied in processing
    bool buzzer = false;
    bool scanWide = false;
    bool a4Wide = false;
    ReaderCards readerCards;  // what its reader type reads (the table's "readers")

    // The name to open the main camera under, given the names of the
    // cameras present in their listed order: the first of them that holds
    // one of the model's names gives it; else the model's first name.
    std::string CameraToOpen(const std::vector<std::string>& present) const;
};

// A camera as the table names it: the document (main) or second camera of
// a model, recognised by its USB id or by a name its card name holds.
enum class CameraRole { Main, Second };
enum class MatchKind { None, UsbId, Name };
struct CameraMatch {
    const DeviceModel* model = nullptr;  // null: the table does not name the camera
    CameraRole role = CameraRole::Main;
    MatchKind kind = MatchKind::None;
    std::string matched;  // the USB id or the name that matched
};

class DeviceModelTable {
public:
    // Reads the table; false with a reason ("VelmModels.json: entry 3: ...").
    bool Load(const std::string& path, std::string* error);
    bool Parse(const std::string& text, std::string* error);

    const std::vector<DeviceModel>& Models() const { return models_; }
    const DeviceModel* Find(int32_t model) const;
    // The model of a V4L2 camera: by USB id, then by card name, then the generic entry.
    const DeviceModel* Match(const std::string& usbId, const std::string& cardName) const;
    // What the table says a camera is, from its USB id and card name.
    CameraMatch Classify(const std::string& usbId, const std::string& cardName) const;
    // The generic entry, null when the table has none.
    const DeviceModel* Generic() const;
    // Whether a camera name contains a main, second or alternative camera name of any entry.
    bool KnowsCameraName(const std::string& deviceName) const;

    // The default file name, beside the program and the libraries.
    static constexpr const char* kFileName = "VelmModels.json";

private:
    std::vector<DeviceModel> models_;
};

}  // namespace velm

#endif  // VELM_LIBSDK_COMMON_DEVICEMODELTABLE_H
