// The control commands of the simulator (README.md lists them).
#include "HidReaderSimulator.h"

#include "HealthCard.h"

#include "platform/SeqPacket.h"

#include <cstdlib>
#include <linux/input.h>
#include <unistd.h>

namespace velm::sim::hid {

namespace {
constexpr const char* kOk = "ok";

// Accepts one to six decimal digits only, so signs and blanks fail and stoi never sees more than
// 999999.
bool Number(const std::string& text, int* value)
{
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *value = std::stoi(text);
    return true;
}

// Joins the words from index from with single spaces, so a file path split on blanks comes back
// whole; from past the end gives an empty string.
std::string Rest(const std::vector<std::string>& words, size_t from)
{
    std::string text;
    for (size_t i = from; i < words.size(); ++i)
        text += (i > from ? " " : "") + words[i];
    return text;
}
}  // namespace

// Gives "none" for no lines; otherwise the lines are joined by newlines with none trailing.
std::string HidReaderSimulator::Listing(const std::vector<std::string>& lines)
{
    if (lines.empty())
        return "none";
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : "\n") + line;
    return text;
}

std::string HidReaderSimulator::FaultCommand(const std::vector<std::string>& words)
{
    // fault NAME [AMOUNT] [COUNT]
    if (words.size() < 2)
        return "error: fault what?";
    const std::string& name = words[1];
    int amount = 0;
    int count = 1;
    size_t next = 2;
    Bytes status;
    // busy and unplug read their amount from the third word and status reads its two bytes there,
    // which moves the optional count to the fourth word; for every other name the count is the
    // third word.
    if (name == "busy" || name == "unplug") {
        if (words.size() < 3 || !Number(words[2], &amount))
            return "error: fault " + name + " needs a number of reports";
        next = 3;
    } else if (name == "status") {
        if (words.size() < 3 || !FromHex(words[2], &status) || status.size() != 2)
            return "error: fault status needs two status bytes, such as 7030";
        next = 3;
    }
    // Words after the count are ignored, and the count is parsed before the name is looked up, so
    // "fault bogus x" answers with the count error rather than "no fault".
    if (words.size() > next && !Number(words[next], &count))
        return "error: the count must be a number";
    static const std::pair<const char*, Fault> kFaults[] = {
        {"none", Fault::kNone},     {"silence", Fault::kSilence}, {"busy", Fault::kBusy},
        {"short", Fault::kShort},   {"unplug", Fault::kUnplug},   {"overlong", Fault::kOverlong},
        {"status", Fault::kStatus},
    };
    for (const auto& [known, fault] : kFaults) {
        if (name == known) {
            // Names other than busy, unplug and status reach SetFault with amount 0 and empty
            // status bytes.
            firmware_.SetFault(fault, amount, count, status);
            return kOk;
        }
    }
    return "error: no fault " + name;
}

std::string HidReaderSimulator::CardCommand(const std::vector<std::string>& words)
{
    // insert|remove contact [cpu|sle4442|sle4428|health V FILE|none]; insert|remove contactless|mifare|psam|esam
    const bool insert = words[0] == "insert";
    // ExecuteLocked, which dispatches here, rejects an empty line first, so words[0] exists; a
    // missing second word becomes "" and ends at "error: no card ".
    const std::string what = words.size() > 1 ? words[1] : "";
    if (what == "idcard")
        return IdCardCommand(insert, words);
    if (what == "contactless" || what == "mifare" || what == "psam" || what == "esam") {
        firmware_.SetPresent(what, insert);
        return kOk;
    }
    if (what != "contact")
        return "error: no card " + what;
    // remove contact after N: pulled once it answered N more commands
    if (!insert && words.size() == 4 && words[2] == "after" && std::atoi(words[3].c_str()) >= 0) {
        firmware_.PullContactCpuAfter(std::atoi(words[3].c_str()));
        return kOk;
    }
    // Any other remove contact, whatever words follow, removes the card at once.
    if (!insert) {
        firmware_.InsertContact(ContactCard::kNone);
        return kOk;
    }
    if (words.size() == 3 && words[2] == "again") {
        firmware_.PutContactCpuBack();
        return kOk;
    }
    // insert contact health keys other|own: the card's keys another issuer's, or its own
    if (words.size() == 5 && words[2] == "health" && words[3] == "keys" && (words[4] == "other" || words[4] == "own")) {
        firmware_.ContactCpu().SetOtherKeys(words[4] == "other");
        return kOk;
    }
    // insert contact health VERSION FILE: a health card of the description
    if (words.size() >= 5 && words[2] == "health") {
        std::string error;
        std::unique_ptr<FileSystemCard> card =
            MakeHealthCard(Rest(words, 4), std::atoi(words[3].c_str()), Hex("8611223344556601"), &error);
        if (!card)
            return "error: " + error;
        firmware_.InsertContactCpu(std::move(card));
        return kOk;
    }
    static const std::pair<const char*, ContactCard> kCards[] = {{"cpu", ContactCard::kCpu},
                                                                 {"sle4442", ContactCard::kSle4442},
                                                                 {"sle4428", ContactCard::kSle4428},
                                                                 {"none", ContactCard::kNone}};
    // A card name matches only with exactly three words, so "insert contact" alone falls to the
    // usage error.
    for (const auto& [name, card] : kCards) {
        if (words.size() == 3 && words[2] == name) {
            firmware_.InsertContact(card);
            return kOk;
        }
    }
    return "error: insert contact cpu, sle4442, sle4428, health VERSION FILE, health keys other|own, again or none";
}

std::string HidReaderSimulator::IdCardCommand(bool insert, const std::vector<std::string>& words)
{
    // insert idcard [FILE], remove idcard
    if (!insert || words.size() == 2) {
        // Removal ignores any further words, and insertion without a file places the sample card.
        firmware_.PlaceIdCard(insert ? std::optional<IdCardContent>(IdCardModule::SampleCard()) : std::nullopt);
        return kOk;
    }
    CardDeck deck;
    std::string error;
    if (!LoadCardDeck(Rest(words, 2), &deck, &error))
        return "error: " + error;
    // A deck that loads but has no [idcard] section is refused rather than placing nothing.
    if (!deck.idCard)
        return "error: the file describes no [idcard]";
    firmware_.PlaceIdCard(deck.idCard);
    return kOk;
}

std::string HidReaderSimulator::SamCommand(const std::vector<std::string>& words)
{
    // sam ready|fault, sam id HEX, sam answers good|nodata|lengths|preamble|framelength
    const std::string what = words.size() > 1 ? words[1] : "";
    IdCardModule& module = firmware_.IdModule();
    if (words.size() == 2 && (what == "ready" || what == "fault")) {
        module.SetSamReady(what == "ready");
        return kOk;
    }
    Bytes id;
    // The identifier must be valid, non-empty hex and the third and last word.
    if (words.size() == 3 && what == "id" && FromHex(words[2], &id) && !id.empty()) {
        module.SetSamId(id);
        return kOk;
    }
    static const std::pair<const char*, SamFault> kFaults[] = {
        {"good", SamFault::kNone},         {"nodata", SamFault::kNoData},           {"lengths", SamFault::kLengths},
        {"preamble", SamFault::kPreamble}, {"framelength", SamFault::kFrameLength},
    };
    for (const auto& [name, fault] : kFaults) {
        if (words.size() == 3 && what == "answers" && words[2] == name) {
            module.SetFault(fault);
            return kOk;
        }
    }
    return "error: sam ready, sam fault, sam id HEX or sam answers good|nodata|lengths|preamble|framelength";
}

std::string HidReaderSimulator::WaysCommand(const std::vector<std::string>& words)
{
    const std::string what = words.size() > 1 ? words[1] : "";
    if (what != "both" && what != "control" && what != "interrupt")
        return "error: ways both, control or interrupt";
    // both turns both ways on, control only the control way, and interrupt only the interrupt way.
    controlWay_ = what != "interrupt";
    interruptWay_ = what != "control";
    return kOk;
}

std::string HidReaderSimulator::ModuleCommand(const std::vector<std::string>& words)
{
    static const std::pair<const char*, Module> kModules[] = {
        {"rf", Module::kRf}, {"sam", Module::kSam}, {"contact", Module::kContact}};
    for (const auto& [name, module] : kModules) {
        // Needs exactly three words: a module name, then ok or fault.
        if (words.size() == 3 && words[1] == name && (words[2] == "ok" || words[2] == "fault")) {
            firmware_.SetModuleFault(module, words[2] == "fault");
            return kOk;
        }
    }
    return "error: module rf, sam or contact, then ok or fault";
}

std::string HidReaderSimulator::PlugCommand(const std::vector<std::string>& words)
{
    // Any first word other than unplug plugs the reader back in, and extra words are ignored.
    if (words[0] == "unplug")
        Unplug();
    else
        Plug();
    return kOk;
}

std::string HidReaderSimulator::KeysCommand(const std::vector<std::string>& words)
{
    // swipe and escape type on the reader's keyboard, type on the desk's.
    Node* node = FindNode(words[0] == "type" ? "event0" : "event1");
    std::vector<EventBatch> batches = TypeText(Rest(words, 1));
    // The text's batches are followed by one key press: Escape for escape, Enter for swipe and
    // type. With no text, only that key is sent.
    batches.push_back(PressKey(words[0] == "escape" ? KEY_ESC : KEY_ENTER));
    SendKeys(*node, batches);
    return kOk;
}

std::string HidReaderSimulator::ReportCommand(const std::vector<std::string>& words)
{
    const std::string& command = words[0];
    if (command == "history")
        return Listing(firmware_.Frames());
    if (command == "signals")
        return Listing(firmware_.Signals());
    if (command == "clear") {
        firmware_.ClearFrames();
        return kOk;
    }
    if (command == "outputs")
        return std::to_string(outputReports_);
    if (command == "connections") {
        std::vector<std::string> lines;
        for (const Node& node : nodes_)
            lines.push_back(node.name + " " + std::to_string(node.connections));
        return Listing(lines);
    }
    if (command == "esam") {
        std::string numbers;
        // Lists every P2 received so far, refused chunks included, because SecurityChip records
        // them before checking.
        for (uint8_t p2 : firmware_.Esam().ChunkNumbers())
            numbers += ToHex({p2}) + " ";
        return Listing({ToHex(firmware_.Esam().LastMessage()),
                        numbers.empty() ? "no chunks" : numbers.substr(0, numbers.size() - 1)});
    }
    // Of the commands ExecuteLocked sends here, only sle reaches this point.
    MemoryCard* card = firmware_.Memory();  // sle
    return card == nullptr ? "error: no memory card" : "tries " + std::to_string(card->TriesLeft());
}

std::string HidReaderSimulator::ExecuteLocked(const std::vector<std::string>& words)
{
    using Handler = std::string (HidReaderSimulator::*)(const std::vector<std::string>&);
    // Lookup uses the first word only and takes the first match. Each handler gets the whole word
    // list and parses the rest itself.
    static const std::pair<const char*, Handler> kCommands[] = {
        {"insert", &HidReaderSimulator::CardCommand},        {"remove", &HidReaderSimulator::CardCommand},
        {"fault", &HidReaderSimulator::FaultCommand},        {"ways", &HidReaderSimulator::WaysCommand},
        {"module", &HidReaderSimulator::ModuleCommand},      {"unplug", &HidReaderSimulator::PlugCommand},
        {"plug", &HidReaderSimulator::PlugCommand},          {"swipe", &HidReaderSimulator::KeysCommand},
        {"type", &HidReaderSimulator::KeysCommand},          {"escape", &HidReaderSimulator::KeysCommand},
        {"history", &HidReaderSimulator::ReportCommand},     {"signals", &HidReaderSimulator::ReportCommand},
        {"clear", &HidReaderSimulator::ReportCommand},       {"outputs", &HidReaderSimulator::ReportCommand},
        {"connections", &HidReaderSimulator::ReportCommand}, {"esam", &HidReaderSimulator::ReportCommand},
        {"sle", &HidReaderSimulator::ReportCommand},         {"sam", &HidReaderSimulator::SamCommand},
    };
    if (words.empty())
        return "error: no command";
    for (const auto& [name, handler] : kCommands) {
        if (words[0] == name)
            return (this->*handler)(words);
    }
    // The unknown line is echoed whole, joined with single spaces.
    return "error: unknown command: " + Rest(words, 0);
}

std::string SendControlCommand(const std::string& socket, const std::string& command, std::string* error)
{
    // On every failure this returns an empty string and sets error, so callers tell success by a
    // non-empty reply.
    int fd = platform::SeqPacketConnect(socket, error);
    if (fd < 0)
        return {};
    std::string reply;
    // An empty command is never sent; it counts as a send failure.
    if (command.empty() || !platform::SendPacket(fd, command.data(), command.size())) {
        *error = "cannot send to " + socket;
    } else {
        char buffer[65536];
        size_t size = 0;
        // A hang guard: the simulator answers at once.
        if (platform::ReceivePacket(fd, buffer, sizeof(buffer), &size, 30000) == platform::PacketResult::kPacket)
            reply.assign(buffer, size);
        else
            *error = "no reply from " + socket;
    }
    // Once connected, the socket is closed on the failure and success paths alike.
    close(fd);
    return reply;
}

}  // namespace velm::sim::hid
