/*
 * Serves a pseudo-terminal as the reader. Start links folder/COMn to it and runs Serve on its own
 * thread, which cuts incoming bytes into frames; for each frame, Answer builds a reply under the
 * mutex and Deliver writes it after the lock is released. Answer records the body, dispatches it
 * through HandleBody to the smart cards, the Mifare card, the stripe or the ID card text, then
 * applies the switched-on fault. Insert, Remove, Load, SetFault, Commands and ClearCommands take
 * the same mutex, which is how control calls and the serving thread share cards and fault state.
 */
#include "ReaderSimulator.h"

#include "IdCardSide.h"
#include "ReaderFrames.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace velm::sim {

namespace {
constexpr size_t kMaxCommandsKept = 1000;
// Every answer body starts with one of these two-digit reader statuses; card data, where any,
// follows "00".
constexpr const char* kReaderOk = "00";
constexpr const char* kNoCard = "01";
constexpr const char* kMalformed = "02";
constexpr const char* kBadCheck = "03";
constexpr const char* kNotPowered = "04";
constexpr std::string_view kGarbage = "\x15\x15?!";

const std::map<std::string, CardKind> kKinds = {{"idcard", CardKind::kIdCard},
                                                {"contact", CardKind::kContact},
                                                {"contactless", CardKind::kContactless},
                                                {"mifare", CardKind::kMifare},
                                                {"magstripe", CardKind::kMagStripe}};

const std::map<std::string, Fault> kFaults = {{"none", Fault::kNone},           {"silence", Fault::kSilence},
                                              {"split", Fault::kSplit},         {"garbage", Fault::kGarbage},
                                              {"badlength", Fault::kBadLength}, {"idlength", Fault::kIdLengthFields},
                                              {"6c", Fault::kWrongLength},      {"61", Fault::kMoreBytes}};

std::string Errno(const char* what)
{
    return std::string(what) + ": " + strerror(errno);
}

int Decimal(std::string_view digits)
{
    int value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return digits.empty() ? -1 : value;
}

bool MakeRaw(int fd)
{
    termios line{};
    if (tcgetattr(fd, &line) != 0)
        return false;
    cfmakeraw(&line);
    return tcsetattr(fd, TCSANOW, &line) == 0;
}
}  // namespace

std::string EncodeTrack(const std::string& track, int number)
{
    // Track 1 is the hex of each character's byte. For tracks 2 and 3, "1234=56" keeps the digits,
    // turns "=" into D and drops anything else, giving "1234D56"; seven digits then get an F:
    // "1234D56F".
    if (number == 1)
        return HexOf(reinterpret_cast<const uint8_t*>(track.data()), track.size());
    std::string digits;
    for (char c : track) {
        if (c >= '0' && c <= '9')
            digits.push_back(c);
        else if (c == '=')
            digits.push_back('D');
    }
    if (digits.size() % 2 != 0)
        digits.push_back('F');
    return digits;
}

ReaderSimulator::ReaderSimulator(CardDeck deck)
{
    Load(std::move(deck));
}

ReaderSimulator::~ReaderSimulator()
{
    Stop();
}

void ReaderSimulator::RebuildCards()
{
    contactCard_ = SmartCard::Contact(deck_);
    contactlessCard_ = SmartCard::Contactless(deck_);
    if (deck_.mifare)
        mifare_.emplace(*deck_.mifare);
    else
        mifare_.reset();
    // The contact card must be powered again with "31" before "32" commands are answered.
    contactPowered_ = false;
}

void ReaderSimulator::Load(CardDeck deck)
{
    std::lock_guard<std::mutex> lock(mutex_);
    deck_ = std::move(deck);
    // A newly loaded deck has every kind present, even kinds it has no card for; HandleBody
    // answers those with "01" through its Empty and null checks.
    std::fill(std::begin(present_), std::end(present_), true);
    RebuildCards();
}

void ReaderSimulator::Insert(CardKind kind)
{
    std::lock_guard<std::mutex> lock(mutex_);
    present_[static_cast<int>(kind)] = true;
}

void ReaderSimulator::Remove(CardKind kind)
{
    std::lock_guard<std::mutex> lock(mutex_);
    present_[static_cast<int>(kind)] = false;
    // After reinsertion, "32" answers "04" until "31" is sent again.
    if (kind == CardKind::kContact)
        contactPowered_ = false;
    if (kind == CardKind::kMifare && mifare_)
        mifare_->LeaveField();
}

void ReaderSimulator::SetFault(Fault fault, int count, int pauseMs)
{
    std::lock_guard<std::mutex> lock(mutex_);
    fault_ = fault;
    // Negative counts and pauses become 0; a count of 0 keeps the fault until it is replaced.
    faultCount_ = count < 0 ? 0 : count;
    pauseMs_ = pauseMs < 0 ? 0 : pauseMs;
}

std::vector<std::string> ReaderSimulator::Commands() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return commands_;
}

void ReaderSimulator::ClearCommands()
{
    std::lock_guard<std::mutex> lock(mutex_);
    commands_.clear();
}

bool ReaderSimulator::Start(const std::string& folder, int port, std::string* error)
{
    // Releases any previous terminal, link and thread, so Start can be called again on a running
    // simulator.
    Stop();
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128];
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof(name)) != 0) {
        *error = Errno("cannot create the pseudo-terminal");
        Stop();
        return false;
    }
    // Holding the terminal's own end keeps it alive between the driver's
    // opens; raw from the start, so that nothing is echoed back.
    slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The master is non-blocking so reads and writes return EAGAIN instead of waiting; the pipe is
    // the channel Stop writes to.
    if (slave_ < 0 || !MakeRaw(slave_) || fcntl(master_, F_SETFL, O_NONBLOCK) != 0 ||
        pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        *error = Errno("cannot set up the pseudo-terminal");
        Stop();
        return false;
    }
    std::string link = folder + "/COM" + std::to_string(port);
    struct stat info {};
    // An existing link is replaced; any other file of that name, or a link that cannot be removed,
    // makes Start fail.
    if (lstat(link.c_str(), &info) == 0 && (!S_ISLNK(info.st_mode) || unlink(link.c_str()) != 0)) {
        *error = link + " exists and is not a link this simulator may replace";
        Stop();
        return false;
    }
    if (symlink(name, link.c_str()) != 0) {
        *error = Errno(("cannot link " + link).c_str());
        Stop();
        return false;
    }
    linkPath_ = link;
    running_ = true;
    thread_ = std::thread(&ReaderSimulator::Serve, this);
    return true;
}

void ReaderSimulator::Stop()
{
    if (thread_.joinable()) {
        // The byte in the wake pipe makes Serve's poll return at once instead of after its 200 ms
        // timeout.
        running_ = false;
        ssize_t ignored = write(wake_[1], "x", 1);
        (void)ignored;
        thread_.join();
    }
    if (!linkPath_.empty())
        unlink(linkPath_.c_str());
    linkPath_.clear();
    // Each descriptor is set to -1 after closing, so a second Stop, such as the destructor's after
    // an explicit one, closes nothing twice.
    for (int* fd : {&master_, &slave_, &wake_[0], &wake_[1]}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
}

void ReaderSimulator::Serve()
{
    FrameReader frames;
    char chunk[4096];
    while (running_) {
        pollfd waiters[2] = {{master_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (poll(waiters, 2, 200) < 0 && errno != EINTR)
            break;
        // Any event on the wake pipe ends serving; the byte is never read, as the pipe is closed
        // in Stop.
        if (waiters[1].revents != 0)
            break;
        if ((waiters[0].revents & POLLIN) == 0)
            continue;
        ssize_t n = read(master_, chunk, sizeof(chunk));
        if (n <= 0)
            continue;
        // Frames are taken from the stream as they complete; bytes that
        // cannot start a frame are skipped, as the reader's firmware does.
        frames.Add(std::string_view(chunk, static_cast<size_t>(n)));
        while (std::optional<CommandFrame> frame = frames.Next()) {
            // Answer holds the mutex only while it runs; Deliver runs without it, so a split
            // answer's pause does not hold up control calls.
            std::optional<Delivery> delivery = Answer(frame->body, frame->checkOk);
            if (delivery)
                Deliver(*delivery);
        }
    }
}

bool ReaderSimulator::TakeFault(Fault fault)
{
    // A positive count is used up one answer at a time: with count 2 the first take leaves 1, the
    // second leaves 0 and clears the fault; a count of 0 is never decremented.
    if (fault_ != fault || fault == Fault::kNone)
        return false;
    if (faultCount_ > 0 && --faultCount_ == 0)
        fault_ = Fault::kNone;
    return true;
}

StatusHabit ReaderSimulator::TakeHabit()
{
    // Only reports the habit; the caller counts the fault down once the card says it used it, so
    // GET RESPONSE and failed commands use up nothing.
    if (fault_ == Fault::kWrongLength)
        return StatusHabit::kWrongLength;
    if (fault_ == Fault::kMoreBytes)
        return StatusHabit::kMoreBytes;
    return StatusHabit::kDirect;
}

std::optional<ReaderSimulator::Delivery> ReaderSimulator::Answer(const std::string& body, bool checkOk)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (commands_.size() == kMaxCommandsKept)
        commands_.erase(commands_.begin());
    commands_.push_back(body);
    Delivery delivery;
    // The reply is built before any fault is checked, so a silenced command still changes power,
    // selection or pending data. A failed check answers "03" without dispatching.
    delivery.bytes = AnswerFrame(checkOk ? HandleBody(body) : kBadCheck);
    // fault_ holds one fault, so at most one of these branches applies to any answer.
    if (TakeFault(Fault::kSilence))
        return std::nullopt;
    if (TakeFault(Fault::kGarbage))
        delivery.bytes.insert(0, kGarbage);
    if (TakeFault(Fault::kBadLength)) {
        char field[8];
        // Sets the field to the characters after the header plus 2: an 11-character frame
        // "D&C000400" with check gets 11 - 7 + 2 = 6, turning "0004" into "0006".
        snprintf(field, sizeof(field), "%04X", static_cast<unsigned>(delivery.bytes.size() - 7 + 2) & 0xFFFF);
        delivery.bytes.replace(3, 4, field);
    }
    if (TakeFault(Fault::kSplit)) {
        delivery.splitAt = delivery.bytes.size() / 2;
        delivery.pauseMs = pauseMs_;
    }
    return delivery;
}

void ReaderSimulator::Deliver(const Delivery& delivery)
{
    auto send = [this](std::string_view bytes) {
        // When the terminal is full the write returns EAGAIN; the loop waits up to 100 ms for room
        // and retries, giving up on other errors or once running_ is cleared.
        while (!bytes.empty() && running_) {
            ssize_t n = write(master_, bytes.data(), bytes.size());
            if (n > 0) {
                bytes.remove_prefix(static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return;
            pollfd waiter{master_, POLLOUT, 0};
            poll(&waiter, 1, 100);
        }
    };
    std::string_view bytes = delivery.bytes;
    if (delivery.splitAt == 0) {
        send(bytes);
        return;
    }
    send(bytes.substr(0, delivery.splitAt));
    pollfd waiter{wake_[0], POLLIN, 0};  // a stop cuts the pause short
    poll(&waiter, 1, delivery.pauseMs);
    send(bytes.substr(delivery.splitAt));
}

std::string ReaderSimulator::HandleBody(const std::string& body)
{
    std::string command = body.substr(0, 2);
    if (command == "01")
        return IdCardCommand();
    if (command == "31") {
        // Power-up: characters 2 and 3 are the decimal slot; any answer but a successful power-up
        // also leaves the card unpowered.
        int slot = Decimal(std::string_view(body).substr(2, 2));
        bool here =
            present_[static_cast<int>(CardKind::kContact)] && !contactCard_.Empty() && slot == deck_.contact.slot;
        contactPowered_ = here;
        return here ? kReaderOk + contactCard_.Reset() : kNoCard;
    }
    if (command == "32")
        return ContactCommand(body);
    if (command == "51")
        return kReaderOk;
    if (command == "50")
        return present_[static_cast<int>(CardKind::kContactless)] && !contactlessCard_.Empty()
                   ? kReaderOk + contactlessCard_.Reset()
                   : kNoCard;
    if (command == "52")
        return ContactlessCommand(body);
    // Compared as two-character text, which takes "42" to "49" and "4A" to "4E" to the Mifare
    // card.
    if (command >= "42" && command <= "4E" && command.size() == 2) {
        if (!present_[static_cast<int>(CardKind::kMifare)] || !mifare_)
            return kNoCard;
        return mifare_->Handle(body);
    }
    if (command == "36")
        return StripeCommand(body);
    return kMalformed;
}

std::string ReaderSimulator::IdCardCommand()
{
    if (!present_[static_cast<int>(CardKind::kIdCard)] || !deck_.idCard)
        return IdCardFailureBody();
    IdTextBlock text{};
    std::string error;
    if (!IdCardTextBlock(*deck_.idCard, &text, &error))
        return IdCardFailureBody();
    // The idlength fault is counted down on each ID read made while it is set.
    return IdCardAnswerBody(text, deck_.idCard->photo, TakeFault(Fault::kIdLengthFields));
}

std::string ReaderSimulator::ContactCommand(const std::string& body)
{
    uint32_t length = 0;
    Bytes apdu;
    int slot = Decimal(std::string_view(body).substr(2, 2));
    // The body is "32", a two-digit decimal slot, two hex digits giving the APDU's byte count,
    // then the APDU: "32010500B2012C00" is slot 1, five bytes, READ RECORD of record 1 in file 5.
    // A count that differs from the bytes sent answers "02".
    if (body.size() < 6 || !HexNumber(std::string_view(body).substr(4, 2), &length) ||
        !BytesOfHex(std::string_view(body).substr(6), &apdu) || apdu.size() != length)
        return kMalformed;
    // Checks run as malformed, then no card, then unpowered, so a wrong slot answers "01" even
    // when the card is powered.
    if (slot != deck_.contact.slot || !present_[static_cast<int>(CardKind::kContact)] || contactCard_.Empty())
        return kNoCard;
    if (!contactPowered_)
        return kNotPowered;
    bool habitUsed = false;
    std::string answer = contactCard_.Command(apdu, TakeHabit(), &habitUsed);
    if (habitUsed)
        TakeFault(fault_);
    return kReaderOk + answer;
}

std::string ReaderSimulator::ContactlessCommand(const std::string& body)
{
    Bytes apdu;
    // The two characters after "52" are not examined, and the contactless card needs no power-up.
    if (body.size() < 4 || !BytesOfHex(std::string_view(body).substr(4), &apdu))
        return kMalformed;
    if (!present_[static_cast<int>(CardKind::kContactless)] || contactlessCard_.Empty())
        return kNoCard;
    bool habitUsed = false;
    std::string answer = contactlessCard_.Command(apdu, TakeHabit(), &habitUsed);
    if (habitUsed)
        TakeFault(fault_);
    return kReaderOk + answer;
}

std::string ReaderSimulator::StripeCommand(const std::string& body)
{
    uint32_t track = 0;
    // Any failure, including a track number outside 1 to 3, answers "01"; "3602" asks for track 2.
    if (!present_[static_cast<int>(CardKind::kMagStripe)] || !deck_.stripe ||
        !HexNumber(std::string_view(body).substr(2), &track) || track < 1 || track > 3 ||
        deck_.stripe->tracks[track - 1].empty())
        return kNoCard;
    return kReaderOk + EncodeTrack(deck_.stripe->tracks[track - 1], static_cast<int>(track));
}

std::string ReaderSimulator::Execute(const std::string& line)
{
    std::istringstream words(line);
    std::string verb, argument;
    words >> verb;
    if (verb == "insert" || verb == "remove") {
        words >> argument;
        std::vector<CardKind> kinds;
        if (argument == "all")
            for (const auto& entry : kKinds)
                kinds.push_back(entry.second);
        else if (kKinds.count(argument) != 0)
            kinds.push_back(kKinds.at(argument));
        else
            return "error: unknown card '" + argument + "' (idcard, contact, contactless, mifare, magstripe, all)";
        for (CardKind kind : kinds)
            verb == "insert" ? Insert(kind) : Remove(kind);
        return "ok";
    }
    if (verb == "fault") {
        int count = 0, pause = kDefaultPauseMs;
        words >> argument;
        if (kFaults.count(argument) == 0)
            return "error: unknown fault '" + argument +
                   "' (none, silence, split, garbage, badlength, idlength, 6c, 61)";
        // A missing or non-numeric count leaves the stream failed, so the pause then takes its
        // default even when given.
        if (!(words >> count))
            count = 0;
        if (!(words >> pause))
            pause = kDefaultPauseMs;
        SetFault(kFaults.at(argument), count, pause);
        return "ok";
    }
    if (verb == "load") {
        // The path is the rest of the line after leading spaces, so it may contain spaces.
        std::getline(words >> std::ws, argument);
        CardDeck deck;
        std::string error;
        if (!LoadCardDeck(argument, &deck, &error))
            return "error: " + error;
        Load(std::move(deck));
        return "ok";
    }
    if (verb == "history") {
        std::string listing;
        for (const std::string& body : Commands())
            listing += body + "\n";
        return listing + "ok";
    }
    if (verb == "clear") {
        ClearCommands();
        return "ok";
    }
    return "error: unknown command '" + verb + "' (insert, remove, fault, load, history, clear)";
}

}  // namespace velm::sim
