/*
 * Exercises DeviceModelTable by parsing JSON tables of camera models and card readers, then
 * checking what each entry yields. It checks members read as written, the defaults an entry gets
 * when it leaves members out, and the reader card kinds joined onto a model through its reader
 * type. It checks how Match and Classify pick a model from a USB id and a card name, and how Parse
 * refuses bad tables with a reason. It also covers the table VELM_MODEL_TABLE names and how
 * CameraToOpen chooses the name to open. Each test parses into its own table, so the tests share
 * no state.
 */
#include "common/DeviceModelTable.h"

#include <gtest/gtest.h>

namespace velm {
namespace {

// Three models: one that sets nearly every member, one that sets little beyond its required
// members and a name match, and a generic entry whose match is "any". The readers list maps each
// reader type number to the card kinds that reader reads.
const char kTable[] = R"({"models": [
  {"model": 5, "names": ["KB52W", "KB52W-A4"], "match": {"usb": ["1D6B:0102"], "name": "KB52W"},
   "camera": "KB52W", "second": "KB52W FACE", "alternative": "USB 2.0 Camera", "second_largest": "3840x2160",
   "border_trim": true, "output": "2480x3508", "reader": 3, "signpads": [1, 2], "fingerprints": [2],
   "display": "Velm KB52W", "virtual": true, "stills": "vendor",
   "extension_unit": {"guid": "{28F03370-6311-4A2E-BA2C-6890EB334016}", "unit": 6,
                      "selectors": {"10": 1, "13": 2, "24": 3, "29": 4}},
   "captures": ["4608x3456", "3672x2754"], "video": "1280x960", "small_still": "1024x768",
   "acknowledge_still_at_open": false, "config_block": 1024, "adjust_in_processing": true, "buzzer": true,
   "scan_wide": true, "a4_wide": true},
  {"model": 1, "names": ["VELM V500", "V500"], "match": {"name": ["VELM V500"]}, "camera": "VELM V500",
   "display": "Velm V500"},
  {"model": 16, "names": ["UVC Camera", "UVC"], "match": {"any": true}, "camera": "", "display": "USB camera",
   "reader": 2}
],
 "readers": [{"type": 3, "cards": ["id", "social_security"]}, {"type": 2, "cards": ["id"]}]})";

TEST(DeviceModelTable, ReadsEveryMemberOfAnEntry)
{
    DeviceModelTable table;
    std::string error;
    // ASSERT stops the test when parsing fails, since every later Find would then return null and
    // be dereferenced; the printed error tells why.
    ASSERT_TRUE(table.Parse(kTable, &error)) << error;
    ASSERT_EQ(table.Models().size(), 3u);
    const DeviceModel* model = table.Find(5);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->name1, "KB52W");
    EXPECT_EQ(model->name2, "KB52W-A4");
    // Written as "1D6B:0102" in the table but expected in lower case, so Parse lowers USB ids
    // before storing them.
    EXPECT_EQ(model->usbIds, std::vector<std::string>{"1d6b:0102"});
    // A "name" match written as a single string still yields a one-element list; entry 1 writes
    // the same member as a list.
    EXPECT_EQ(model->cardNames, std::vector<std::string>{"KB52W"});
    EXPECT_EQ(model->camera, "KB52W");
    EXPECT_EQ(model->second, "KB52W FACE");
    EXPECT_EQ(model->alternative, "USB 2.0 Camera");
    // "3840x2160" is split at the x into 3840 and 2160.
    EXPECT_EQ(model->secondLargestWidth, 3840);
    EXPECT_EQ(model->secondLargestHeight, 2160);
    EXPECT_TRUE(model->borderTrim);
    EXPECT_EQ(model->outputWidth, 2480);
    EXPECT_EQ(model->outputHeight, 3508);
    EXPECT_EQ(model->reader, 3);
    EXPECT_EQ(model->signpads, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(model->fingerprints, std::vector<int32_t>{2});
    EXPECT_EQ(model->display, "Velm KB52W");
    EXPECT_TRUE(model->isVirtual);
    EXPECT_EQ(model->stills, StillKind::Vendor);
    // The entry has no "second_match", so it has no second USB ids, yet its second card names
    // still hold its "second" camera name.
    EXPECT_TRUE(model->secondUsbIds.empty());
    EXPECT_EQ(model->secondCardNames, std::vector<std::string>{"KB52W FACE"});  // the second camera's name
    EXPECT_TRUE(model->vendorUnit.Present());
    // The braces are dropped and the hex is lowered.
    EXPECT_EQ(model->vendorUnit.guid, "28f03370-6311-4a2e-ba2c-6890eb334016");
    EXPECT_EQ(model->vendorUnit.unit, 6);
    EXPECT_EQ(model->vendorUnit.SelectorOf(10), 1);
    EXPECT_EQ(model->vendorUnit.SelectorOf(29), 4);
    // An instruction missing from "selectors" gives 0, the same value the shipped-table test
    // treats as "no selector".
    EXPECT_EQ(model->vendorUnit.SelectorOf(11), 0);
    EXPECT_EQ(model->captures, (std::vector<PixelSize>{{4608, 3456}, {3672, 2754}}));
    EXPECT_EQ(model->video, (PixelSize{1280, 960}));
    EXPECT_EQ(model->smallStill, (PixelSize{1024, 768}));
    EXPECT_FALSE(model->acknowledgeStillAtOpen);
    EXPECT_EQ(model->configBlockLength, 1024);
    EXPECT_TRUE(model->adjustInProcessing);
    EXPECT_TRUE(model->buzzer);
    EXPECT_TRUE(model->scanWide);
    EXPECT_TRUE(model->a4Wide);
    // Entry 5 names reader 3, whose cards are "id" and "social_security"; model 16 names reader 2,
    // which lists only "id".
    EXPECT_TRUE(model->readerCards.idCards);
    EXPECT_TRUE(model->readerCards.socialSecurity);
    EXPECT_TRUE(table.Find(16)->readerCards.idCards);
    EXPECT_FALSE(table.Find(16)->readerCards.socialSecurity);
    // What an entry leaves out.
    const DeviceModel& plain = *table.Find(1);
    // Entry 1 leaves out every optional member, so these are the defaults: no captures, 1536x1152
    // video and small still, a still acknowledged at open, no config block, and every flag off.
    EXPECT_TRUE(plain.captures.empty());
    EXPECT_EQ(plain.video, (PixelSize{1536, 1152}));
    EXPECT_EQ(plain.smallStill, (PixelSize{1536, 1152}));
    EXPECT_TRUE(plain.acknowledgeStillAtOpen);
    EXPECT_EQ(plain.configBlockLength, 0);
    EXPECT_FALSE(plain.adjustInProcessing || plain.buzzer || plain.scanWide || plain.a4Wide);
    // With no "reader" member the model gets no card kinds.
    EXPECT_FALSE(plain.readerCards.idCards || plain.readerCards.socialSecurity);
    EXPECT_FALSE(table.Find(1)->isVirtual);
    EXPECT_EQ(table.Find(1)->stills, StillKind::None);
    EXPECT_FALSE(table.Find(1)->vendorUnit.Present());
    // Find returns null for a model number the table does not list.
    EXPECT_EQ(table.Find(2), nullptr);
}

TEST(DeviceModelTable, MatchesByUsbIdThenNameThenTheGenericEntry)
{
    DeviceModelTable table;
    std::string error;
    ASSERT_TRUE(table.Parse(kTable, &error)) << error;
    // Each case pairs a USB id and a card name with the model Match should pick.
    struct Case {
        const char* usb;
        const char* card;
        int32_t model;
    } cases[] = {
        {"1d6b:0102", "anything", 5},        {"1D6B:0102", "", 5}, {"046d:0825", "VELM V500: USB Camera", 1},
        {"046d:0825", "HD Webcam C270", 16}, {"", "", 16},
    };
    // The table's generic entry matches anything, so no case here expects null. A known USB id
    // wins whatever the name, in either letter case, even when the name is empty. With an unknown
    // id, a card name holding entry 1's name picks entry 1. Any other name falls through to the
    // generic entry 16.
    for (const Case& c : cases) {
        const DeviceModel* found = table.Match(c.usb, c.card);
        // ASSERT rather than EXPECT, because the next line dereferences found.
        ASSERT_NE(found, nullptr) << c.card;
        EXPECT_EQ(found->model, c.model) << c.usb << " " << c.card;
    }
    // KnowsCameraName accepts a name that holds entry 5's second camera name or its "alternative".
    // It refuses a webcam name that no entry claims, even though Match sends that name to the
    // generic entry.
    EXPECT_TRUE(table.KnowsCameraName("KB52W FACE: USB Video"));
    EXPECT_TRUE(table.KnowsCameraName("Generic USB 2.0 Camera"));
    EXPECT_FALSE(table.KnowsCameraName("HD Webcam C270"));
}

// What the table says a camera is: the USB id first, then the longest name
// its card name holds; a USB id that a document camera and its second
// camera share (one USB device) leaves the choice to the name.
TEST(DeviceModelTable, ClassifiesCamerasByUsbIdThenTheLongestName)
{
    DeviceModelTable table;
    std::string error;
    // Entry 5 gives its second camera its own USB id. Entry 7 gives its main and second camera the
    // same USB id, so for entry 7 the USB id picks the model and the card name picks the role.
    // This table has no "readers" list at all.
    ASSERT_TRUE(table.Parse(R"({"models": [
      {"model": 5, "names": ["KB52W", "KB52W-A4"], "match": {"usb": ["aaaa:0001"], "name": "KB52W"},
       "camera": "KB52W", "second": "KB52W FACE", "second_match": {"usb": ["aaaa:0002"]}, "display": "x"},
      {"model": 7, "names": ["TZ810", "TZ810-A3"], "match": {"usb": ["bbbb:0001"], "name": ["TZ810"]},
       "camera": "TZ810", "second": "TZ FACE", "second_match": {"usb": ["bbbb:0001"], "name": ["TZ810 FACE"]},
       "display": "x"},
      {"model": 16, "names": ["UVC Camera", "UVC"], "match": {"any": true}, "camera": "", "display": "x"}
    ]})",
                            &error))
        << error;
    // Each case gives the expected model number (0 for no model), the camera role, what decided
    // the match, and the text that matched.
    const struct Case {
        const char* usb;
        const char* card;
        int32_t model;
        CameraRole role;
        MatchKind kind;
        const char* matched;
    } cases[] = {
        {"AAAA:0001", "Some Camera", 5, CameraRole::Main, MatchKind::UsbId, "aaaa:0001"},
        {"aaaa:0002", "KB52W: KB52W", 5, CameraRole::Second, MatchKind::UsbId, "aaaa:0002"},  // the id wins
        {"", "KB52W: KB52W", 5, CameraRole::Main, MatchKind::Name, "KB52W"},
        {"", "KB52W FACE: KB52W FACE", 5, CameraRole::Second, MatchKind::Name, "KB52W FACE"},  // longest
        {"bbbb:0001", "TZ810: TZ810", 7, CameraRole::Main, MatchKind::UsbId, "bbbb:0001"},
        {"bbbb:0001", "TZ810 FACE: TZ810 FACE", 7, CameraRole::Second, MatchKind::UsbId, "bbbb:0001"},
        {"bbbb:0001", "USB Video", 7, CameraRole::Main, MatchKind::UsbId, "bbbb:0001"},  // no name decides
        {"04f2:b6d9", "Integrated Camera", 0, CameraRole::Main, MatchKind::None, ""},
        {"", "", 0, CameraRole::Main, MatchKind::None, ""},
    };
    for (const Case& c : cases) {
        // Without a USB id, a card name holding both entry 5's main name and its longer second
        // name takes the longer one, so the role is Second. Entry 7's shared id with "USB Video"
        // matches neither name, so the role stays Main. Unlike Match, Classify returns no model
        // and kind None for an unknown id or empty input, rather than the generic entry.
        const CameraMatch match = table.Classify(c.usb, c.card);
        // A null model is compared as 0, the number the no-match cases expect.
        EXPECT_EQ(match.model != nullptr ? match.model->model : 0, c.model) << c.usb << " " << c.card;
        EXPECT_EQ(match.role, c.role) << c.card;
        EXPECT_EQ(match.kind, c.kind) << c.card;
        EXPECT_EQ(match.matched, c.matched) << c.card;
    }
    // Generic returns the entry whose match is "any", the same object Find(16) returns.
    EXPECT_EQ(table.Generic(), table.Find(16));
}

TEST(DeviceModelTable, RefusesBadTablesWithTheReason)
{
    // Each case pairs a bad table with a piece of the error it must produce; only a substring is
    // checked, so the rest of the message may vary.
    const struct Case {
        const char* text;
        const char* reason;
    } cases[] = {
        {"not json", "not JSON"},
        {R"({"entries": []})", "\"models\" list is missing"},
        {R"({"models": [{"names": ["a", "b"], "camera": "a", "display": "A"}]})", "entry 1: \"model\" is missing"},
        {R"({"models": [{"model": 1, "names": ["a"], "camera": "a", "display": "A"}]})", "entry 1: \"names\""},
        {R"({"models": [{"model": 1, "names": ["a", "b"], "display": "A"}]})", "entry 1: \"camera\" is missing"},
        {R"({"models": [{"model": 1, "names": ["a", "b"], "camera": "a", "display": "A", "reader": 9}]})",
         "entry 1: \"reader\" must be a number from 0 to 7"},
        {R"({"models": [{"model": 1, "names": ["a", "b"], "camera": "a", "display": "A", "output": "big"}]})",
         "entry 1: \"output\" must read WIDTHxHEIGHT"},
        {R"({"models": [{"model": 1, "names": ["a", "b"], "camera": "a", "display": "A", "signpads": [1, 2, 3]}]})",
         "entry 1: \"signpads\""},
        {R"({"models": [{"model": 1, "names": ["a", "b"], "camera": "a", "display": "A"},
                        {"model": 1, "names": ["c", "d"], "camera": "c", "display": "C"}]})",
         "entry 2: model 1 is listed twice"},
        {R"({"models": [{"model": 1, "names": ["a", "b"], "camera": "a", "display": "A",
                         "match": {"usb": ["1d6b"]}}]})",
         "entry 1: \"match\" holds \"1d6b\", not a USB id"},
        {R"({"models": [{"model": 1, "names": ["a", "b"], "camera": "a", "display": "A",
                         "second_match": {"usb": ["1d6b:01021"]}}]})",
         "entry 1: \"second_match\" holds"},
        {R"({"models": [{"model": 1, "names": ["a", "b"], "camera": "a", "display": "A", "stills": "yes"}]})",
         "entry 1: \"stills\" must be \"vendor\" or \"stream\""},
        {R"({"models": [{"model": 1, "names": ["a", "b"], "camera": "a", "display": "A",
                         "extension_unit": {"selectors": {"10": 1}}}]})",
         "needs its \"guid\" or its \"unit\""},
        {R"({"models": [{"model": 1, "names": ["a", "b"], "camera": "a", "display": "A",
                         "extension_unit": {"guid": "28f03370-6311-4a2e-ba2c", "selectors": {"10": 1}}}]})",
         "\"guid\" must read"},
        {R"({"models": [{"model": 1, "names": ["a", "b"], "camera": "a", "display": "A",
                         "extension_unit": {"unit": 300, "selectors": {"10": 1}}}]})",
         "\"unit\" must be a number from 1 to 255"},
        {R"({"models": [{"model": 1, "names": ["a", "b"], "camera": "a", "display": "A",
                         "extension_unit": {"unit": 6, "selectors": {"ten": 1}}}]})",
         "\"selectors\" maps instructions"},
        {R"({"models": [{"model": 1, "names": ["a", "b"], "camera": "a", "display": "A",
                         "extension_unit": {"unit": 6}}]})",
         "\"selectors\" must map"},
        {R"({"models": [{"model": 1, "names": ["a", "b"], "camera": "a", "display": "A",
                         "captures": ["2592x1944", "large"]}]})",
         "entry 1: \"captures\" holds \"large\", not WIDTHxHEIGHT"},
        {R"({"models": [{"model": 1, "names": ["a", "b"], "camera": "a", "display": "A", "video": "1536"}]})",
         "entry 1: \"video\" must read WIDTHxHEIGHT"},
        {R"({"models": [{"model": 1, "names": ["a", "b"], "camera": "a", "display": "A", "config_block": 1}]})",
         "entry 1: \"config_block\" must be a number from 2 to 65535"},
        {R"({"models": [{"model": 1, "names": ["a", "b"], "camera": "a", "display": "A", "buzzer": 1}]})",
         "entry 1: \"buzzer\" must be true or false"},
        {R"({"models": [], "readers": [{"type": 8, "cards": ["id"]}]})",
         "reader entry 1: \"type\" must be a number from 1 to 7"},
        {R"({"models": [], "readers": [{"type": 2, "cards": ["id"]}, {"type": 2, "cards": ["id"]}]})",
         "reader entry 2: reader type 2 is listed twice"},
        {R"({"models": [], "readers": [{"type": 2, "cards": ["id", "bank"]}]})",
         "reader entry 1: \"cards\" holds what no reader reads"},
        {R"({"models": [], "readers": [{"type": 2}]})", "reader entry 1: \"cards\" must list"},
    };
    // A fresh table per case, so an empty Models() shows that this failed parse kept nothing, not
    // just that nothing was there before.
    for (const Case& c : cases) {
        DeviceModelTable table;
        std::string error;
        EXPECT_FALSE(table.Parse(c.text, &error)) << c.text;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // Even when an earlier entry was valid, a refused table leaves no models behind.
        EXPECT_TRUE(table.Models().empty());
    }
}

TEST(DeviceModelTable, TheShippedTableLoads)
{
    DeviceModelTable table;
    std::string error;
    // Load reads the table from the path in VELM_MODEL_TABLE instead of from text.
    ASSERT_TRUE(table.Load(VELM_MODEL_TABLE, &error)) << error;
    // Every model number from 1 to 16 must have an entry.
    for (int32_t model = 1; model <= 16; ++model)
        EXPECT_NE(table.Find(model), nullptr) << model;
    // The result is dereferenced at once, so the shipped table must have a generic entry that
    // takes an unknown id and name.
    EXPECT_EQ(table.Match("ffff:ffff", "Any webcam")->model, 16);
    for (const DeviceModel& model : table.Models())
        EXPECT_FALSE(model.display.empty()) << model.model;
    // The models whose captures wait for a still, and the unit that carries their instructions.
    for (const int32_t model : {5, 6, 7, 8, 15}) {
        // Models 5, 6, 7, 8 and 15 take vendor stills, and each must map instructions 10, 13, 24
        // and 29 to a nonzero selector. The loop below covers the other eleven models, so all 16
        // are checked.
        EXPECT_EQ(table.Find(model)->stills, StillKind::Vendor) << model;
        for (const int32_t instruction : {10, 13, 24, 29})
            EXPECT_NE(table.Find(model)->vendorUnit.SelectorOf(instruction), 0) << model << " " << instruction;
    }
    for (const int32_t model : {1, 2, 3, 4, 9, 10, 11, 12, 13, 14, 16})
        EXPECT_EQ(table.Find(model)->stills, StillKind::None) << model;

    // A separate table, so the failed load cannot disturb the one checked above; error is reused
    // and now holds the load's reason.
    DeviceModelTable missing;
    EXPECT_FALSE(missing.Load("/nonexistent/VelmModels.json", &error));
    EXPECT_NE(error.find("cannot be read"), std::string::npos);
}

// Each camera the shipped table identifies by its name is opened under a
// name that camera has: the camera library opens the camera whose name
// holds the one it is given.
TEST(DeviceModelTable, EveryCameraIdentifiedByNameOpensUnderANameItHas)
{
    DeviceModelTable table;
    std::string error;
    ASSERT_TRUE(table.Load(VELM_MODEL_TABLE, &error)) << error;
    // The card "X: X" must lead Match back to this very entry (compared by address), so no earlier
    // entry's name claims it first. CameraToOpen is then given an unrelated webcam listed before
    // that card, and the name it returns must be found inside the card.
    for (const DeviceModel& model : table.Models())
        for (const std::string& match : model.cardNames) {
            // As a UVC camera lists itself, beside a webcam listed before it.
            const std::string card = match + ": " + match;
            ASSERT_EQ(table.Match("", card), &model) << card;
            const std::string name = model.CameraToOpen({"HD Webcam C270", card});
            EXPECT_FALSE(name.empty()) << card;
            EXPECT_NE(card.find(name), std::string::npos) << card << " opened as " << name;
        }
}

TEST(DeviceModelTable, AMainCameraOfSeveralNamesOpensUnderTheOnePresent)
{
    DeviceModelTable table;
    std::string error;
    // "camera" written as a list: the camera member keeps the first name and cameras keeps all of
    // them.
    ASSERT_TRUE(table.Parse(R"({"models": [{"model": 7, "names": ["TZ810", "TZ810-A3"],
        "match": {"name": ["TZ810", "TZ811"]}, "camera": ["TZ810", "TZ811"], "display": "TZ"}]})",
                            &error))
        << error;
    const DeviceModel& model = *table.Find(7);
    EXPECT_EQ(model.camera, "TZ810");
    EXPECT_EQ(model.cameras, (std::vector<std::string>{"TZ810", "TZ811"}));
    const struct {
        std::vector<std::string> present;
        const char* opened;
    } cases[] = {
        {{"TZ811: TZ811"}, "TZ811"},
        {{"TZ810: TZ810"}, "TZ810"},
        {{"USB 2.0 Camera", "TZ811"}, "TZ811"},
        {{"TZ811", "TZ810"}, "TZ811"},  // the first listed, as the model was identified by it
        {{}, "TZ810"},                  // nothing listed: the first name
    };
    // The name opened is the first present name that holds one of the model's camera names;
    // unrelated names are skipped. When both names are present, the one listed first wins, and an
    // empty list falls back to the first camera name.
    for (const auto& c : cases)
        EXPECT_EQ(model.CameraToOpen(c.present), c.opened) << c.opened;
    // The second name in the cameras list also counts as a known camera name.
    EXPECT_TRUE(table.KnowsCameraName("TZ811: TZ811"));
}

}  // namespace
}  // namespace velm
