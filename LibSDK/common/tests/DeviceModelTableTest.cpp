#include "common/DeviceModelTable.h"

#include <gtest/gtest.h>

namespace velm {
namespace {

const char kTable[] = R"({"models": [
  {"model": 5, "names": ["KB52W", "KB52W-A4"], "match": {"usb": ["1D6B:0102"], "name": "KB52W"},
   "camera": "KB52W", "second": "KB52W FACE", "alternative": "USB 2.0 Camera", "second_largest": "3840x2160",
   "border_trim": true, "output": "2480x3508", "reader": 3, "signpads": [1, 2], "fingerprints": [2],
   "display": "Velm KB52W", "virtual": true},
  {"model": 1, "names": ["VELM V500", "V500"], "match": {"name": ["VELM V500"]}, "camera": "VELM V500",
   "display": "Velm V500"},
  {"model": 16, "names": ["UVC Camera", "UVC"], "match": {"any": true}, "camera": "", "display": "USB camera"}
]})";

TEST(DeviceModelTable, ReadsEveryMemberOfAnEntry)
{
    DeviceModelTable table;
    std::string error;
    ASSERT_TRUE(table.Parse(kTable, &error)) << error;
    ASSERT_EQ(table.Models().size(), 3u);
    const DeviceModel* model = table.Find(5);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->name1, "KB52W");
    EXPECT_EQ(model->name2, "KB52W-A4");
    EXPECT_EQ(model->usbIds, std::vector<std::string>{"1d6b:0102"});
    EXPECT_EQ(model->cardNames, std::vector<std::string>{"KB52W"});
    EXPECT_EQ(model->camera, "KB52W");
    EXPECT_EQ(model->second, "KB52W FACE");
    EXPECT_EQ(model->alternative, "USB 2.0 Camera");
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
    EXPECT_FALSE(table.Find(1)->isVirtual);
    EXPECT_EQ(table.Find(2), nullptr);
}

TEST(DeviceModelTable, MatchesByUsbIdThenNameThenTheGenericEntry)
{
    DeviceModelTable table;
    std::string error;
    ASSERT_TRUE(table.Parse(kTable, &error)) << error;
    struct Case {
        const char* usb;
        const char* card;
        int32_t model;
    } cases[] = {
        {"1d6b:0102", "anything", 5},
        {"1D6B:0102", "", 5},
        {"046d:0825", "VELM V500: USB Camera", 1},
        {"046d:0825", "HD Webcam C270", 16},
        {"", "", 16},
    };
    for (const Case& c : cases) {
        const DeviceModel* found = table.Match(c.usb, c.card);
        ASSERT_NE(found, nullptr) << c.card;
        EXPECT_EQ(found->model, c.model) << c.usb << " " << c.card;
    }
    EXPECT_TRUE(table.KnowsCameraName("KB52W FACE: USB Video"));
    EXPECT_TRUE(table.KnowsCameraName("Generic USB 2.0 Camera"));
    EXPECT_FALSE(table.KnowsCameraName("HD Webcam C270"));
}

TEST(DeviceModelTable, RefusesBadTablesWithTheReason)
{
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
    };
    for (const Case& c : cases) {
        DeviceModelTable table;
        std::string error;
        EXPECT_FALSE(table.Parse(c.text, &error)) << c.text;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_TRUE(table.Models().empty());
    }
}

TEST(DeviceModelTable, TheShippedTableLoads)
{
    DeviceModelTable table;
    std::string error;
    ASSERT_TRUE(table.Load(VELM_MODEL_TABLE, &error)) << error;
    for (int32_t model = 1; model <= 16; ++model)
        EXPECT_NE(table.Find(model), nullptr) << model;
    EXPECT_EQ(table.Match("ffff:ffff", "Any webcam")->model, 16);
    for (const DeviceModel& model : table.Models())
        EXPECT_FALSE(model.display.empty()) << model.model;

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
    ASSERT_TRUE(table.Parse(R"({"models": [{"model": 7, "names": ["TZ810", "TZ810-A3"],
        "match": {"name": ["TZ810", "TZ811"]}, "camera": ["TZ810", "TZ811"], "display": "TZ"}]})", &error))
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
    for (const auto& c : cases)
        EXPECT_EQ(model.CameraToOpen(c.present), c.opened) << c.opened;
    EXPECT_TRUE(table.KnowsCameraName("TZ811: TZ811"));
}

}  // namespace
}  // namespace velm
