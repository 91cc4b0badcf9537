/*
 * Imitates a Linux hidraw and input device tree below a chosen root. For each node it writes the
 * sysfs uevent file and, for hidraw nodes, the report descriptor, and it puts a listening
 * seqpacket socket in place of the device file. One thread, Serve, polls a wake eventfd, the
 * control socket, the node listeners and their clients, all under mutex_. The reader node's
 * clients send output reports and fetch requests. The firmware answers them, and the answers are
 * queued per client and sent back as input messages. Unplug removes the reader's nodes and Plug
 * lays them out again. Text commands from control connections or from Execute run through
 * ExecuteLocked.
 */
#include "HidReaderSimulator.h"

#include "platform/SeqPacket.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <sstream>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velm::sim::hid {

namespace {
// The first byte of each message on a node socket gives its kind. S and G travel the control way,
// and W and R the interrupt way.
constexpr uint8_t kSetOutput = 'S';
constexpr uint8_t kWriteOutput = 'W';
constexpr uint8_t kGetInput = 'G';
constexpr uint8_t kInterruptInput = 'R';
// A report message is a kind byte plus these 33 bytes, and the firmware gets the 32 bytes after
// the first of them.
constexpr size_t kReportSize = 33;
// A longer datagram arrives cut to this size, and so fails the report-size check.
constexpr size_t kMessageRoom = 256;
// Caps the messages sent to one client in a single Deliver call, so that an endlessly busy client
// cannot hold the loop.
constexpr int kPushesPerRound = 64;

// Report descriptors: a boot keyboard, and a vendor page of 32-byte
// reports each way.
const std::string kKeyboardDescriptor(
    "\x05\x01\x09\x06\xA1\x01\x05\x07\x19\xE0\x29\xE7\x15\x00\x25\x01"
    "\x75\x01\x95\x08\x81\x02\xC0",
    23);
const std::string kVendorDescriptor(
    "\x06\x00\xFF\x09\x01\xA1\x01\x15\x00\x26\xFF\x00\x75\x08\x95\x20"
    "\x09\x01\x81\x02\x95\x20\x09\x01\x91\x02\xC0",
    27);

// Makes every prefix that ends before a '/', then the whole path: "/a/b" makes "/a" and then
// "/a/b". Starting at 1 skips the empty prefix of an absolute path, and an existing folder is no
// error.
void MakeFolders(const std::string& path)
{
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/')
            mkdir(path.substr(0, i).c_str(), 0755);
    }
}

// A single write call; a short write counts as failure.
bool WriteFile(const std::string& path, const std::string& text)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

// The nftw callback. With FTW_DEPTH a folder's entries are visited before the folder itself, so
// remove finds each folder empty.
int RemoveEntry(const char* path, const struct stat*, int, FTW*)
{
    return remove(path);
}

void SetNonBlocking(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    std::string word;
    while (in >> word)
        words.push_back(word);
    return words;
}

// Sends every input_event of the batch as one datagram, without blocking, so a full socket fails
// the send instead of stalling the thread.
bool SendBatch(int fd, const EventBatch& batch)
{
    return send(fd, batch.data(), batch.size() * sizeof(input_event), MSG_NOSIGNAL | MSG_DONTWAIT) > 0;
}
}  // namespace

HidReaderSimulator::HidReaderSimulator() : HidReaderSimulator(Options{}) {}

HidReaderSimulator::HidReaderSimulator(Options options) : options_(options)
{
    // swappedIds swaps the vendor and product numbers in both the HID identifier and the input
    // PRODUCT.
    const std::string reader = options.swappedIds ? "0003:0000261A:0000000C" : "0003:0000000C:0000261A";
    const std::string readerInput = options.swappedIds ? "3/261a/c/110" : "3/c/261a/110";
    auto hid = [](const std::string& id, const std::string& name) {
        return "DRIVER=hid-generic\nHID_ID=" + id + "\nHID_NAME=" + name + "\nHID_PHYS=usb-0000:00:14.0-2/input0\n";
    };
    auto input = [](const std::string& product, const std::string& name) {
        return "PRODUCT=" + product + "\nNAME=\"" + name + "\"\nEV=120013\n";
    };
    // The third field marks the reader's own nodes, the ones Unplug removes and Plug restores.
    // Every listener starts at -1 until LayOut opens it.
    nodes_ = {
        {"hidraw0",
         NodeKind::kOther,
         false,
         hid("0003:0000046D:0000C31C", "Logitech USB Keyboard"),
         kKeyboardDescriptor,
         -1,
         {},
         {},
         0},
        {"hidraw1",
         NodeKind::kOther,
         true,
         hid(reader, "KT915P03 Card Reader Keyboard"),
         kKeyboardDescriptor,
         -1,
         {},
         {},
         0},
        {"hidraw2", NodeKind::kReader, true, hid(reader, "KT915P03 Card Reader"), kVendorDescriptor, -1, {}, {}, 0},
        {"hidraw3",
         NodeKind::kOther,
         false,
         hid("0003:00000463:0000FFFF", "MGE UPS SYSTEMS UPS"),
         kVendorDescriptor,
         -1,
         {},
         {},
         0},
        {"event0",
         NodeKind::kOtherKeyboard,
         false,
         input("3/46d/c31c/111", "Logitech USB Keyboard"),
         "",
         -1,
         {},
         {},
         0},
        {"event1",
         NodeKind::kReaderKeyboard,
         true,
         input(readerInput, "KT915P03 Card Reader Keyboard"),
         "",
         -1,
         {},
         {},
         0},
    };
}

HidReaderSimulator::~HidReaderSimulator()
{
    Stop();
}

std::string HidReaderSimulator::SysfsFolder(const Node& node) const
{
    // The name prefix picks the class: with root "/tmp/r", "event1" lives in
    // "/tmp/r/sys/class/input/event1".
    bool hidraw = node.name.compare(0, 6, "hidraw") == 0;
    return root_ + (hidraw ? "/sys/class/hidraw/" : "/sys/class/input/") + node.name;
}

std::string HidReaderSimulator::DevPath(const Node& node) const
{
    bool hidraw = node.name.compare(0, 6, "hidraw") == 0;
    return root_ + (hidraw ? "/dev/" : "/dev/input/") + node.name;
}

bool HidReaderSimulator::LayOut(Node& node, std::string* error)
{
    std::string device = SysfsFolder(node) + "/device";
    MakeFolders(device);
    // Only the device file's folder is made; the socket itself takes the device path.
    MakeFolders(DevPath(node).substr(0, DevPath(node).rfind('/')));
    if (!WriteFile(device + "/uevent", node.uevent) ||
        (!node.descriptor.empty() && !WriteFile(device + "/report_descriptor", node.descriptor))) {
        *error = "cannot write below " + device + ": " + strerror(errno);
        return false;
    }
    // Mode 0666 lets any user connect. The listener is non-blocking, so Accept's loop ends when no
    // connection is waiting.
    node.listener = platform::SeqPacketListen(DevPath(node), error, 0666);
    if (node.listener < 0)
        return false;
    SetNonBlocking(node.listener);
    return true;
}

void HidReaderSimulator::CloseClients(Node& node)
{
    for (Client& client : node.clients)
        close(client.fd);
    node.clients.clear();
}

void HidReaderSimulator::Remove(Node& node)
{
    // The nodes go first, the connections after: whoever sees the reader
    // gone finds it gone from sysfs and /dev too.
    if (node.listener >= 0) {
        close(node.listener);
        node.listener = -1;
    }
    unlink(DevPath(node).c_str());
    nftw(SysfsFolder(node).c_str(), RemoveEntry, 8, FTW_DEPTH | FTW_PHYS);
}

bool HidReaderSimulator::Start(const std::string& root, std::string* error)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (running_) {
        *error = "already serving";
        return false;
    }
    root_ = root;
    // Strips trailing slashes but keeps a lone "/": "/tmp/r//" becomes "/tmp/r".
    while (root_.size() > 1 && root_.back() == '/')
        root_.pop_back();
    MakeFolders(root_);
    for (Node& node : nodes_) {
        if (!LayOut(node, error))
            return false;
    }
    controlListener_ = platform::SeqPacketListen(ControlPath(), error);
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (controlListener_ < 0 || wake_ < 0) {
        if (wake_ < 0)
            *error = std::string("eventfd: ") + strerror(errno);
        return false;
    }
    SetNonBlocking(controlListener_);
    // Set before the thread starts, or Serve would see it false and return at once.
    running_ = true;
    int started = thread_.Start([this] { Serve(); });
    if (started != 0) {
        running_ = false;
        *error = std::string("cannot start the simulator's thread: ") + strerror(started);
        return false;
    }
    return true;
}

void HidReaderSimulator::Stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Clean-up still goes on after a Start that failed once the control listener was open.
        if (!running_ && controlListener_ < 0)
            return;
        running_ = false;
    }
    // Wakes Serve out of poll so it sees running_ false. The lock is released first because Serve
    // needs it, and the descriptors close only after the join because Serve polls them.
    Wake();
    thread_.Join();
    std::lock_guard<std::mutex> lock(mutex_);
    for (Node& node : nodes_) {
        Remove(node);
        CloseClients(node);
    }
    for (int fd : controlClients_)
        close(fd);
    controlClients_.clear();
    if (controlListener_ >= 0) {
        close(controlListener_);
        unlink(ControlPath().c_str());
        controlListener_ = -1;
    }
    if (wake_ >= 0) {
        close(wake_);
        wake_ = -1;
    }
}

void HidReaderSimulator::Wake()
{
    uint64_t one = 1;
    // Adding 1 to the eventfd makes it readable, which ends Serve's poll.
    if (wake_ >= 0 && write(wake_, &one, sizeof(one)) < 0) {
        // Already awake: the counter is full.
    }
}

int HidReaderSimulator::Connections(const std::string& name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Node* node = FindNode(name);
    // Counts accepted connections for a known node; an unknown name gives -1.
    return node != nullptr ? node->connections : -1;
}

HidReaderSimulator::Node* HidReaderSimulator::FindNode(const std::string& name)
{
    for (Node& node : nodes_) {
        if (node.name == name)
            return &node;
    }
    return nullptr;
}

void HidReaderSimulator::Accept(Node& node)
{
    for (;;) {
        // Takes every waiting connection until accept4 fails on the empty non-blocking listener.
        int fd = accept4(node.listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        ++node.connections;
        Client client;
        client.fd = fd;
        node.clients.push_back(std::move(client));
        // Keys held while no one was reading go to the clients as soon as one connects.
        if (!node.pendingKeys.empty()) {
            SendKeys(node, node.pendingKeys);
            node.pendingKeys.clear();
        }
    }
}

void HidReaderSimulator::SendKeys(Node& node, const std::vector<EventBatch>& batches)
{
    // Keys no one is reading yet (or any more: a reader that has left but
    // was not seen leaving) wait for the next one.
    bool delivered = false;
    // A client takes the keys only if every batch goes out; after the first failed send the &&
    // skips the rest for that client.
    for (Client& client : node.clients) {
        bool sent = client.fd >= 0;
        for (const EventBatch& batch : batches)
            sent = sent && SendBatch(client.fd, batch);
        delivered = delivered || sent;
    }
    if (!delivered)
        node.pendingKeys.insert(node.pendingKeys.end(), batches.begin(), batches.end());
}

void HidReaderSimulator::ReadFromClient(Node& node, Client& client)
{
    for (;;) {
        uint8_t message[kMessageRoom];
        ssize_t n = recv(client.fd, message, sizeof(message), MSG_DONTWAIT);
        // Reads until the socket is empty. End of stream or a hard error closes the client and
        // marks it -1, and Serve erases it after delivery.
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            close(client.fd);
            client.fd = -1;
            return;
        }
        // A node other than the reader has its messages read and dropped.
        if (n < 0 || node.kind != NodeKind::kReader)
            return;
        const uint8_t kind = message[0];
        // A one-byte G asks for one input report by the control way.
        if (kind == kGetInput && n == 1 && controlWay_) {
            client.way = Way::kControl;
            ++client.fetches;
        } else if ((kind == kSetOutput && controlWay_) || (kind == kWriteOutput && interruptWay_)) {
            if (static_cast<size_t>(n) != 1 + kReportSize)
                continue;  // not a report of this reader's size: the write fails
            client.way = kind == kSetOutput ? Way::kControl : Way::kInterrupt;
            client.endlessBusy = false;
            ++outputReports_;
            // The report starts after the kind byte and the byte that follows it, so it is 32
            // bytes long.
            FirmwareAnswer answer = firmware_.TakeOutput(Bytes(message + 2, message + 1 + kReportSize));
            client.queue.insert(client.queue.end(), answer.reports.begin(), answer.reports.end());
            // The answers join the client's queue in order. An endlessly busy answer has Deliver
            // keep sending busy status reports once the queue is empty.
            client.endlessBusy = answer.endlessBusy;
        }
        // While the reader is unplugged, at most one message is taken per call.
        if (!plugged_)
            return;
    }
}

// Sends queued answers until the way has nothing more to take. It returns true only when an unplug
// entry reaches the front; the queue is then dropped, and Serve unplugs after every client has
// been served.
bool HidReaderSimulator::Deliver(Client& client)
{
    client.blocked = false;
    int pushes = 0;
    for (;;) {
        if (client.fd < 0 || !plugged_)
            return false;
        bool control = client.way == Way::kControl;
        // The control way sends one message per counted fetch; the interrupt way sends as long as
        // it is enabled.
        if (control ? client.fetches == 0 : !interruptWay_)
            return false;
        if (pushes == kPushesPerRound) {
            client.blocked = true;  // more next round, once the loop has looked around
            return false;
        }
        Outgoing next;
        if (!client.queue.empty())
            next = client.queue.front();
        else if (client.endlessBusy)
            next = {ReaderFirmware::StatusReport(0x60, 0x00), false};
        else
            return false;
        if (next.unplug) {
            client.queue.clear();
            return true;
        }
        Bytes message{control ? kGetInput : kInterruptInput, 0x00};
        message.insert(message.end(), next.data.begin(), next.data.end());
        if (send(client.fd, message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
            // A full socket sets blocked, so Serve also polls it for POLLOUT and retries on the
            // next round.
            client.blocked = errno == EAGAIN || errno == EWOULDBLOCK;
            return false;
        }
        if (!client.queue.empty())
            client.queue.pop_front();
        if (control)
            --client.fetches;
        ++pushes;
    }
}

void HidReaderSimulator::Unplug()
{
    if (!plugged_)
        return;
    plugged_ = false;
    // All the reader's nodes leave sysfs and /dev before any of their connections close.
    for (Node& node : nodes_) {
        if (node.reader)
            Remove(node);
    }
    for (Node& node : nodes_) {
        if (node.reader)
            CloseClients(node);
    }
}

void HidReaderSimulator::Plug()
{
    if (plugged_)
        return;
    for (Node& node : nodes_) {
        std::string error;
        // LayOut errors are ignored here, and the reader counts as plugged in any case.
        if (node.reader)
            LayOut(node, &error);
    }
    plugged_ = true;
}

void HidReaderSimulator::ServeControl(int fd)
{
    char message[4096];
    size_t size = 0;
    // Takes one packet of at most 4095 bytes. A timeout leaves the connection open; any other
    // result closes the connection and drops it.
    platform::PacketResult got = platform::ReceivePacket(fd, message, sizeof(message) - 1, &size, 0);
    if (got == platform::PacketResult::kTimeout)
        return;
    if (got != platform::PacketResult::kPacket) {
        close(fd);
        controlClients_.erase(std::find(controlClients_.begin(), controlClients_.end(), fd));
        return;
    }
    std::string reply = ExecuteLocked(Words(std::string(message, size)));
    platform::SendPacket(fd, reply.data(), reply.empty() ? 0 : reply.size());
}

void HidReaderSimulator::Serve()
{
    for (;;) {
        std::vector<pollfd> waiters;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!running_)
                return;
            waiters.push_back({wake_, POLLIN, 0});
            waiters.push_back({controlListener_, POLLIN, 0});
            for (int fd : controlClients_)
                waiters.push_back({fd, POLLIN, 0});
            for (Node& node : nodes_) {
                if (node.listener >= 0)
                    waiters.push_back({node.listener, POLLIN, 0});
                for (Client& client : node.clients)
                    waiters.push_back({client.fd, static_cast<short>(POLLIN | (client.blocked ? POLLOUT : 0)), 0});
            }
        }
        if (poll(waiters.data(), waiters.size(), -1) < 0 && errno != EINTR)
            return;
        std::lock_guard<std::mutex> lock(mutex_);
        uint64_t count;
        // Empties the wake counter so the next poll blocks until a new Wake.
        while (read(wake_, &count, sizeof(count)) > 0) {
        }
        for (const pollfd& waiter : waiters) {
            if (waiter.revents == 0)
                continue;
            int fd = waiter.fd;
            if (fd == controlListener_) {
                int client = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (client >= 0)
                    controlClients_.push_back(client);
                continue;
            }
            if (std::find(controlClients_.begin(), controlClients_.end(), fd) != controlClients_.end()) {
                ServeControl(fd);
                continue;
            }
            // A ready descriptor may be a node listener or one of its clients.
            for (Node& node : nodes_) {
                if (fd == node.listener)
                    Accept(node);
                for (Client& client : node.clients) {
                    if (client.fd == fd)
                        ReadFromClient(node, client);
                }
            }
        }
        // Every client is served each round, ready or not, so answers queued by commands or reads
        // go out. The clients closed during the round are erased afterwards.
        bool unplug = false;
        for (Node& node : nodes_) {
            for (Client& client : node.clients)
                unplug = Deliver(client) || unplug;
            node.clients.erase(
                std::remove_if(node.clients.begin(), node.clients.end(), [](const Client& c) { return c.fd < 0; }),
                node.clients.end());
        }
        if (unplug)
            Unplug();
        connectionsChanged_.notify_all();
    }
}

bool HidReaderSimulator::WaitForOpenConnections(const std::string& name, size_t count, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // True once the node's current number of clients equals count exactly. Serve notifies after
    // each round, and a timeout or an unknown name gives false.
    return connectionsChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        Node* node = FindNode(name);
        return node != nullptr && node->clients.size() == count;
    });
}

std::string HidReaderSimulator::Execute(const std::string& line)
{
    std::string reply;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        reply = ExecuteLocked(Words(line));
    }
    // Wakes Serve so it rebuilds its poll list and delivers whatever the command changed.
    Wake();
    return reply;
}

}  // namespace velm::sim::hid
