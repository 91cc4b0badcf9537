// velm-sim-reader as the demo starts it: a program serving a card holder on
// a pseudo-terminal, steered through its control socket, and spoken to on
// the line with frames written out by hand.
#include "CardDeck.h"
#include "ChildProgram.h"
#include "ControlChannel.h"
#include "platform/tests/ScopedVariable.h"
#include "platform/tests/TempFolder.h"
#include "tests/FullCard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace velm::sim {
namespace {

// Socket() and the expected link spell COM5 directly, so this must stay 5 for the program to
// publish the paths the test looks for.
constexpr int kPort = 5;

// The host's end of the line: the published COM link opened raw.
struct Line {
    int fd = -1;

    // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal. cfmakeraw
    // turns off echo and line editing, so frame bytes pass unchanged. On failure fd may stay open
    // until the destructor closes it.
    bool Open(const std::string& path)
    {
        fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios settings{};
        if (fd < 0 || tcgetattr(fd, &settings) != 0)
            return false;
        cfmakeraw(&settings);
        return tcsetattr(fd, TCSANOW, &settings) == 0;
    }
    // Sends the frame and gathers `size` bytes of answer; what came when the
    // answer stops short (the wait only bounds a failing test).
    std::string Ask(const std::string& frame, size_t size)
    {
        // A short write returns a marker that no expected frame equals, so the comparison fails
        // visibly.
        if (write(fd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size()))
            return "<write failed>";
        std::string answer;
        char chunk[4096];
        while (answer.size() < size) {
            pollfd waiter{fd, POLLIN, 0};
            if (poll(&waiter, 1, 20000) <= 0)
                break;
            // Reading no more than is still missing leaves any later bytes in the terminal for the
            // next Ask.
            ssize_t n = read(fd, chunk, std::min(sizeof(chunk), size - answer.size()));
            if (n <= 0)
                break;
            answer.append(chunk, static_cast<size_t>(n));
        }
        return answer;
    }
    ~Line()
    {
        if (fd >= 0)
            close(fd);
    }
};

class SimulatorProgram : public ::testing::Test {
protected:
    // The control command run through the program's client mode: exit
    // status and output.
    std::pair<int, std::string> Control(const std::string& command)
    {
        // Output lines are joined until ReadLine gives an empty string, with each wait bounded at
        // 10 s. A client that cannot start reports -1 and no output.
        ChildProgram client;
        if (!client.Start({ProgramFolder() + "/velm-sim-reader", "--control", Socket(), command}))
            return {-1, ""};
        std::string output;
        for (std::string line = client.ReadLine(10000); !line.empty(); line = client.ReadLine(10000))
            output += line;
        return {client.Wait(), output};
    }
    std::string Socket() const { return folder_ + "/COM5.control"; }

    // temp_ must stay declared before folder_, which is initialised from it in declaration order.
    // The two variables then point TMPDIR and VELM_COM_DIR at that folder.
    platform::test::TempFolder temp_;
    const std::string folder_ = temp_.Path();
    velm::test::ScopedVariable tmpdir_{"TMPDIR", folder_};
    velm::test::ScopedVariable comFolder_{"VELM_COM_DIR", folder_};
};

TEST_F(SimulatorProgram, AnswersFramesAndTakesControlCommands)
{
    std::string deck = folder_ + "/full.card";
    FILE* file = fopen(deck.c_str(), "w");
    ASSERT_NE(file, nullptr);
    fputs(kFullCardDeck, file);
    fclose(file);
    ChildProgram reader;
    ASSERT_TRUE(reader.Start({ProgramFolder() + "/velm-sim-reader", deck, std::to_string(kPort), folder_}));
    std::string link = folder_ + "/COM5";
    // Serve prints this line only after both the reader and the control channel have started, so
    // the checks below need no further wait.
    ASSERT_EQ(reader.ReadLine(20000), "ready " + link + " " + Socket() + "\n");
    char target[256] = {};
    // The buffer is zeroed and read one byte short, so it stays terminated. The link must lead to
    // a /dev/pts/ device.
    ASSERT_GT(readlink(link.c_str(), target, sizeof(target) - 1), 0);
    EXPECT_EQ(std::string(target).rfind("/dev/pts/", 0), 0u);
    struct stat info {};
    ASSERT_EQ(stat(Socket().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    Line line;
    ASSERT_TRUE(line.Open(link));
    EXPECT_EQ(line.Ask("D&C00040101", 2587), FullCardAnswerFrame());
    // The answer is 00 and the deck's contact ATR: 43 characters are D&C0024 plus 36, which is 34
    // body digits and the 3B check.
    EXPECT_EQ(line.Ask("D&C000A3100010232", 43), "D&C0024003B6D00000081318065B08901000000003B");
    // A frame whose check is wrong: the reader's status 03.
    EXPECT_EQ(line.Ask("D&C000A3100010233", 11), "D&C00040303");

    EXPECT_EQ(Control("remove idcard"), std::make_pair(0, std::string("ok\n")));
    // With the ID card removed, the same read gets the 19-character failure frame also checked in
    // FramesAnswers.
    EXPECT_EQ(line.Ask("D&C00040101", 19), "D&C000C800000000080");
    // history lists every body received, in order, including the frame with the wrong check,
    // followed by ok.
    EXPECT_EQ(Control("history"), std::make_pair(0, std::string("01\n31000102\n31000102\n01\nok\n")));
    EXPECT_EQ(Control("fault bogus").first, 1);
    EXPECT_EQ(Control("load /nonexistent.card").second.rfind("error: cannot read", 0), 0u);
    EXPECT_EQ(Control("insert all").first, 0);
    // After fault idlength 1, only the next ID answer carries the wrong text length (0101, check
    // 89), and the read after it is whole again.
    EXPECT_EQ(Control("fault idlength 1").first, 0);
    std::string wrongLength = FullCardAnswerFrame();
    wrongLength.replace(15, 4, "0101");
    wrongLength.replace(2585, 2, "89");
    EXPECT_EQ(line.Ask("D&C00040101", 2587), wrongLength);
    EXPECT_EQ(line.Ask("D&C00040101", 2587), FullCardAnswerFrame());

    // Stopping the program must end it with status 0 and remove both the COM link and the control
    // socket.
    EXPECT_EQ(reader.Stop(), 0);
    EXPECT_NE(lstat(link.c_str(), &info), 0);
    EXPECT_NE(lstat(Socket().c_str(), &info), 0);
}

// Status 2 comes from main's argument checks: no arguments, or a port that atoi reads as 0. Status
// 1 comes from Serve when the deck fails to load, here on the unknown section [phone], or when the
// folder is missing.
TEST_F(SimulatorProgram, RefusesBadArgumentsAndDecks)
{
    std::string bad = folder_ + "/bad.card";
    FILE* file = fopen(bad.c_str(), "w");
    ASSERT_NE(file, nullptr);
    fputs("[idcard]\nname = x\n[phone]\n", file);
    fclose(file);
    struct Case {
        std::vector<std::string> arguments;
        int status;
    } cases[] = {
        {{ProgramFolder() + "/velm-sim-reader"}, 2},
        {{ProgramFolder() + "/velm-sim-reader", SIM_SAMPLE_CARD, "zero", folder_}, 2},
        {{ProgramFolder() + "/velm-sim-reader", bad, "5", folder_}, 1},
        {{ProgramFolder() + "/velm-sim-reader", SIM_SAMPLE_CARD, "5", folder_ + "/missing"}, 1},
    };
    for (const Case& c : cases) {
        ChildProgram child;
        ASSERT_TRUE(child.Start(c.arguments));
        EXPECT_EQ(child.Wait(), c.status) << c.arguments.back();
    }
}

// Reading errors name their line, but the 16-character name error names the section instead. The
// photo path is taken relative to the second argument, here ".". 2050 zeros are 1025 bytes, one
// over the limit.
TEST(CardDeck, ReportsTheLineOfAMistake)
{
    struct Case {
        std::string text;
        const char* error;
    } cases[] = {
        {"name = x\n", "line 1: expected 'key = value' inside a section"},
        {"[idcard]\n# note\nnick = x\n", "line 3: unknown key 'nick' in [idcard]"},
        {"[mifare]\nvalue.5 = lots\n", "line 2: not a number: lots"},
        {"[idcard]\nphoto = missing.png\n", "line 2: cannot read the photo ./missing.png (LibIMK error 30)"},
        {"[reader]\n", "line 1: unknown section [reader]"},
        {"[idcard]\nname = 一二三四五六七八九十一二三四五六\n", "[idcard]: name is longer than 15 characters"},
        {"[idcard]\nphoto_block = 57X6\n", "line 2: photo_block is not at most 1024 bytes in hexadecimal"},
        {"[idcard]\nphoto_block = " + std::string(2050, '0') + "\n",
         "line 2: photo_block is not at most 1024 bytes in hexadecimal"},
    };
    for (const Case& c : cases) {
        CardDeck deck;
        std::string error;
        EXPECT_FALSE(ParseCardDeck(c.text, ".", &deck, &error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
    CardDeck deck;
    std::string error;
    ASSERT_TRUE(LoadCardDeck(SIM_SAMPLE_CARD, &deck, &error)) << error;
    EXPECT_TRUE(deck.idCard && deck.socialSecurity && deck.bank && deck.mifare && deck.stripe);
    EXPECT_EQ(deck.mifare->values.at(5), 100);

    // A photo block given as it is, filled with zeros.
    ASSERT_TRUE(ParseCardDeck("[idcard]\nphoto_block = 5746ff\n", ".", &deck, &error)) << error;
    IdCardContent::PhotoBlock expected{};
    expected[0] = 0x57, expected[1] = 0x46, expected[2] = 0xFF;
    EXPECT_EQ(deck.idCard->photo, expected);
}

}  // namespace
}  // namespace velm::sim
