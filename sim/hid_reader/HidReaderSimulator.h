// The HID desk reader as a machine shows it, below a root folder that
// stands in for / (the reader's library is pointed at it with hid_root, or
// $VELM_HID_ROOT):
//
//   sys/class/hidraw/hidraw0   a desk keyboard (another vendor)
//   sys/class/hidraw/hidraw1   the reader's keyboard interface (the stripe)
//   sys/class/hidraw/hidraw2   the reader's command interface
//   sys/class/hidraw/hidraw3   a UPS (another vendor, vendor-defined reports)
//   sys/class/input/event0     the desk keyboard's key events
//   sys/class/input/event1     the reader keyboard's key events
//   dev/hidrawN, dev/input/eventN   a SOCK_SEQPACKET socket each
//   control                    the control socket (README.md)
//
// On dev/hidraw2 every message starts with one kind byte: 'S' + report (an
// output report by control transfer), 'W' + report (on the interrupt pipe),
// 'G' (fetch an input report by control transfer) from the host; 'G' +
// report (the report fetched) and 'R' + report (an input report on the
// interrupt pipe) from the reader. A report is 33 bytes: report ID 0 and
// 32 bytes. Answers go back the way the last output report came.
// The event sockets carry struct input_event records. The other nodes only
// count who connects to them: nothing should.
#ifndef VELM_SIM_HID_READER_HIDREADERSIMULATOR_H
#define VELM_SIM_HID_READER_HIDREADERSIMULATOR_H

#include "KeyboardTyping.h"
#include "ReaderFirmware.h"

#include "platform/Thread.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace velm::sim::hid {

class HidReaderSimulator {
public:
    struct Options {
        bool swappedIds = false;  // the reader reports vendor 261A, product 000C
    };

    HidReaderSimulator();
    explicit HidReaderSimulator(Options options);
    ~HidReaderSimulator();
    HidReaderSimulator(const HidReaderSimulator&) = delete;
    HidReaderSimulator& operator=(const HidReaderSimulator&) = delete;

    // Lays the devices out below root (created when missing), listens on
    // root/control and starts serving. False with the reason.
    bool Start(const std::string& root, std::string* error);
    // Stops serving and removes what Start laid out.
    void Stop();

    const std::string& Root() const { return root_; }
    std::string ControlPath() const { return root_ + "/control"; }

    // One control command (README.md): "ok", "error: ..." or a listing.
    std::string Execute(const std::string& line);

    // For tests in the same process: the firmware, under the simulator's lock.
    template <class Body>
    auto WithFirmware(Body&& body)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return body(firmware_);
    }
    // How often each node was connected to ("hidraw2", "event0", ...).
    int Connections(const std::string& node);
    // Waits until exactly `count` connections to the node are open, at most
    // timeoutMs (a guard against a hang); whether they are.
    bool WaitForOpenConnections(const std::string& node, size_t count, int timeoutMs);

private:
    enum class NodeKind { kReader, kReaderKeyboard, kOtherKeyboard, kOther };
    enum class Way { kControl, kInterrupt };

    struct Client {
        int fd = -1;
        Way way = Way::kControl;
        std::deque<Outgoing> queue;
        bool endlessBusy = false;
        int fetches = 0;
        bool blocked = false;
    };

    struct Node {
        std::string name;  // hidraw2, event1, ...
        NodeKind kind;
        bool reader;  // part of the reader: unplugged with it
        std::string uevent;
        std::string descriptor;  // hidraw only
        int listener = -1;
        std::vector<Client> clients;
        std::vector<EventBatch> pendingKeys;  // typed before anyone read
        int connections = 0;
    };

    void Serve();
    bool LayOut(Node& node, std::string* error);
    void Remove(Node& node);
    void Accept(Node& node);
    void ReadFromClient(Node& node, Client& client);
    // True when the reader is to be unplugged now.
    bool Deliver(Client& client);
    void Unplug();
    void Plug();
    void CloseClients(Node& node);
    void SendKeys(Node& node, const std::vector<EventBatch>& batches);
    void ServeControl(int fd);
    void Wake();
    // The control commands, each given the command's words.
    std::string ExecuteLocked(const std::vector<std::string>& words);
    std::string CardCommand(const std::vector<std::string>& words);
    std::string IdCardCommand(bool insert, const std::vector<std::string>& words);
    std::string SamCommand(const std::vector<std::string>& words);
    std::string FaultCommand(const std::vector<std::string>& words);
    std::string WaysCommand(const std::vector<std::string>& words);
    std::string ModuleCommand(const std::vector<std::string>& words);
    std::string PlugCommand(const std::vector<std::string>& words);
    std::string KeysCommand(const std::vector<std::string>& words);
    std::string ReportCommand(const std::vector<std::string>& words);
    std::string Listing(const std::vector<std::string>& lines);
    Node* FindNode(const std::string& name);
    std::string SysfsFolder(const Node& node) const;
    std::string DevPath(const Node& node) const;

    Options options_;
    std::mutex mutex_;
    std::condition_variable connectionsChanged_;
    ReaderFirmware firmware_;
    std::vector<Node> nodes_;
    bool plugged_ = true;
    int outputReports_ = 0;
    bool controlWay_ = true;
    bool interruptWay_ = true;
    std::string root_;
    int controlListener_ = -1;
    std::vector<int> controlClients_;
    int wake_ = -1;
    bool running_ = false;
    platform::Thread thread_;
};

// Sends one command to a simulator's control socket: its reply, or empty
// with the reason.
std::string SendControlCommand(const std::string& socket, const std::string& command, std::string* error);

}  // namespace velm::sim::hid

#endif  // VELM_SIM_HID_READER_HIDREADERSIMULATOR_H
