// A stand-in for the sign-pad host, for LibPNX's tests: it takes the host's
// command line, connects over the real link client and answers requests as
// FAKE_INKPAD_MODE says:
//   normal      answers every request: the open with FAKE_INKPAD_OPEN_ERROR,
//               the close with 0, the others with FAKE_INKPAD_ERROR (default 0)
//   noconnect   never connects
//   silent      connects, answers nothing
//   drop        answers the open, then drops the link at the next request
//   opendrop    answers the open, then drops the link at once
//   notify      answers a clear, then sends the notifications 13 and 14
//   crossed     answers a pen request with a clear reply
//   lateclear   holds its answer to a clear until the next request comes and
//               sends it just before that request's answer
//   badtoken    connects with a token of its own
// It writes its pid to FAKE_INKPAD_PIDFILE and its arguments to
// FAKE_INKPAD_ARGS when those are set. An image reply carries
// FAKE_INKPAD_IMAGE_SIZE bytes of Base64 (default 4).
#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>
#include <libwebsockets.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "common/CLWS.h"

namespace {

std::string Env(const char* name, const char* fallback = "")
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : fallback;
}

struct Fake {
    velm::CLWS link;
    std::string mode;
    int error = 0;
    int openError = 0;
    size_t imageSize = 4;
    std::atomic<int> quit{0};
    bool clearHeld = false;  // link thread only

    void Send(const Json::Value& message)
    {
        Json::StyledWriter writer;
        const std::string text = writer.write(message);
        link.SendPacket(text.c_str(), static_cast<uint32_t>(text.size()), velm::kClwsText);
    }

    void Reply(int id, int result, bool image = false)
    {
        Json::Value message(Json::objectValue);
        message["id"] = id;
        message["error"] = result;
        if (image)
            message["base64"] = result == 0 ? std::string(imageSize, 'Q') : std::string("null");
        Send(message);
    }

    void OnRequest(int id)
    {
        if (mode == "silent")
            return;
        if (mode == "drop" && id != 1) {
            std::_Exit(0);  // the link drops with the process
        }
        if (mode == "lateclear") {
            if (id == 5) {
                clearHeld = true;
                return;
            }
            if (clearHeld) {
                clearHeld = false;
                Reply(6, 0);
            }
        }
        if (mode == "crossed" && id == 11) {
            Reply(6, 0);  // the reply of another request
            return;
        }
        const int result = id == 1 ? openError : id == 3 ? 0 : error;
        Reply(id + 1, result, id == 7);
        if (id == 5 && mode == "notify") {
            Json::Value note(Json::objectValue);
            note["id"] = 13;
            Send(note);
            note["id"] = 14;
            Send(note);
        }
        if (id == 3 || (id == 1 && (result != 0 || mode == "opendrop")))
            quit = 1;  // the main thread lets the reply go out, then ends
    }

    static void OnLink(int32_t state, char* data, uint32_t length, void* user)
    {
        auto* self = static_cast<Fake*>(user);
        if (state == velm::kClwsDisconnected)
            std::_Exit(0);
        if (state != velm::kClwsMessage)
            return;
        Json::Value message;
        Json::Reader reader;
        if (reader.parse(data, data + length, message) && message.isObject())
            self->OnRequest(message["id"].asInt());
    }
};

}  // namespace

int main(int argc, char** argv)
{
    if (!Env("FAKE_INKPAD_PIDFILE").empty())
        std::ofstream(Env("FAKE_INKPAD_PIDFILE")) << getpid() << "\n";
    if (!Env("FAKE_INKPAD_ARGS").empty()) {
        std::ofstream args(Env("FAKE_INKPAD_ARGS"));
        for (int i = 1; i < argc; ++i)
            args << argv[i] << "\n";
        args << "token:" << (Env("VELM_INKPAD_TOKEN").empty() ? "absent" : "present") << "\n";
    }
    if (argc != 4)
        return 0;
    lws_set_log_level(LLL_ERR, nullptr);
    static Fake fake;
    fake.mode = Env("FAKE_INKPAD_MODE", "normal");
    fake.error = std::atoi(Env("FAKE_INKPAD_ERROR", "0").c_str());
    fake.openError = std::atoi(Env("FAKE_INKPAD_OPEN_ERROR", "0").c_str());
    fake.imageSize = static_cast<size_t>(std::atol(Env("FAKE_INKPAD_IMAGE_SIZE", "4").c_str()));
    if (fake.mode == "noconnect") {
        pause();
        return 0;
    }
    velm::ClwsOptions options;
    options.token = fake.mode == "badtoken" ? std::string(32, '0') : Env("VELM_INKPAD_TOKEN");
    fake.link.SetOptions(options);
    if (!fake.link.StartupClient("127.0.0.1", std::atoi(argv[2]), &Fake::OnLink, &fake))
        return 0;
    while (fake.quit.load() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    fake.link.WaitSent(1000);
    std::_Exit(0);
}
