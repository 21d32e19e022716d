/*
 * Runs the debug log against real files and a real UDP socket, and checks the masking of secrets
 * in XML text. The log keeps its state in globals, so a fixture starts it from a configuration
 * file in a temporary directory and shuts it down after each test. The tests then read back the
 * written files to check line format, length limit, file names and the change to a new file by
 * line count or date. Counters and clock are moved through testing hooks instead of waiting.
 */
#include "common/debug_util.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>

#include "platform/clock.h"
#include "test_util.h"

namespace {

using qxtest::ReadFile;
using qxtest::TempDir;
using qxtest::WriteFile;

// Starts the log with the given configuration text, read from a temporary directory.
class DebugLogTest : public ::testing::Test {
protected:
    // The order matters: the file must exist and the variable must point to its directory before
    // DebugInit looks for the configuration.
    void StartLog(const std::string& config) {
        WriteFile(m_cfgDir.File("player_dbg.cfg"), config);
        m_env.reset(new qxtest::ScopedEnv("QXNETSDK_DEBUG_DIR", m_cfgDir.path()));
        DebugInit();
    }
    // DebugInit is counted, so one release is not enough after a test that started the log twice
    // or failed halfway. The clock offset is global too and would shift the dates of later tests.
    void TearDown() override {
        while (g_nDebugInitCount > 0) DebugRelease();
        plat::SetWallClockOffsetForTesting(0);
    }
    // Keeps the order of List, which the tests with two files rely on when they take index 0 as
    // the older one. The size check keeps f.size() - 4 from wrapping below zero on short names.
    std::vector<std::string> LogFiles() const {
        std::vector<std::string> out;
        for (auto& f : m_logDir.List())
            if (f.size() > 4 && f.compare(f.size() - 4, 4, ".log") == 0) out.push_back(f);
        return out;
    }
    // The path gets its semicolon here, but extra must bring its own, because a key without one is
    // ignored.
    std::string Config(const std::string& extra = "") const {
        return "file=1;debugfilepath=" + m_logDir.path() + ";" + extra;
    }

    TempDir m_cfgDir;
    TempDir m_logDir;
    // Declared last and therefore destroyed first, before the directory its variable names.
    std::unique_ptr<qxtest::ScopedEnv> m_env;
};

// The variable points to an existing but empty directory. DebugPrint reports -1 when no output is
// enabled.
TEST_F(DebugLogTest, NoConfigurationMeansNoLog) {
    qxtest::ScopedEnv env("QXNETSDK_DEBUG_DIR", m_cfgDir.path());
    DebugInit();
    EXPECT_EQ(-1, DebugPrint("f", "file", 1, nullptr, nullptr, "hello"));
    EXPECT_TRUE(LogFiles().empty());
}

// Only the last key lacks its semicolon, so the path is accepted while file stays 0 and nothing is
// logged.
TEST_F(DebugLogTest, KeyWithoutSemicolonIsIgnored) {
    StartLog("debugfilepath=" + m_logDir.path() + ";file=1");
    EXPECT_EQ(0, g_bLogFile.load());
    EXPECT_EQ(-1, DebugPrint("f", "file", 1, nullptr, nullptr, "hello"));
}

TEST_F(DebugLogTest, ShortFormatLineInNamedFile) {
    StartLog(Config());
    int dummy = 0;
    ASSERT_EQ(0, DebugPrint("CThing::Do", "thing.cpp", 7, nullptr, &dummy, "value=%d", 42));
    auto files = LogFiles();
    ASSERT_EQ(1u, files.size());
    struct tm t;
    plat::LocalTimeNow(&t);
    char date[40];
    snprintf(date, sizeof date, "%04d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    EXPECT_EQ(std::string("QxNetSDK_") + date + "_" + g_szLogStartTime + "_0.log", files[0]);

    std::string text = ReadFile(m_logDir.File(files[0]));
    // The load line comes first, then ours.
    size_t pos = text.find("value=42");
    ASSERT_NE(std::string::npos, pos);
    // Searches backwards from the message to the prefix of its own line, since the load line
    // before it starts with the same prefix. The + 2 below keeps the line end in the cut-out text.
    size_t start = text.rfind("QxNetSDK:", pos);
    std::string line = text.substr(start, text.find("\r\n", pos) + 2 - start);
    char thisText[32];
    snprintf(thisText, sizeof thisText, ",this=0x%lx,Tid=0x", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(&dummy)));
    EXPECT_NE(std::string::npos, line.find(thisText)) << line;
    // "QxNetSDK:MM-DD hh:mm:ss,this=0x<hex>,Tid=0x<HEX>,value=42\r\n"
    int mo, d, h, mi, se;
    unsigned long obj;
    unsigned tid;
    char tail[32] = {0};
    // All eight fields must convert. %31s stops at white space, so tail gets the message without
    // its line end; this works because the message has no spaces.
    ASSERT_EQ(8, sscanf(line.c_str(), "QxNetSDK:%2d-%2d %2d:%2d:%2d,this=0x%lx,Tid=0x%X,%31s", &mo, &d, &h, &mi, &se,
                        &obj, &tid, tail))
        << line;
    EXPECT_STREQ("value=42", tail);
    EXPECT_EQ("\r\n", line.substr(line.size() - 2));
}

TEST_F(DebugLogTest, LongFormatPutsMessageFirstAndPrefixLast) {
    StartLog(Config("showfileline=1;"));
    DebugPrint("CThing::Do", "thing.cpp", 7, nullptr, nullptr, "msg");
    std::string text = ReadFile(m_logDir.File(LogFiles().at(0)));
    EXPECT_NE(std::string::npos, text.find("QxNetSDK:msg-----------fun=CThing::Do,file:thing.cpp,line:7,"));
    size_t pos = text.find("QxNetSDK:msg-----------");
    std::string line = text.substr(pos, text.find("\r\n", pos) + 2 - pos);
    // A null object pointer is printed as 0x0 and the field is not left out.
    EXPECT_NE(std::string::npos, line.find(",this=0x0,Tid=0x"));
}

TEST_F(DebugLogTest, LongMessagesAreCut) {
    StartLog(Config());
    std::string big(30000, 'x');
    EXPECT_EQ(0, DebugPrint("f", "s", 1, nullptr, nullptr, "%s", big.c_str()));
    std::string text = ReadFile(m_logDir.File(LogFiles().at(0)));
    size_t pos = text.find("xxxx");
    size_t start = text.rfind("QxNetSDK:", pos);
    std::string line = text.substr(start);
    // The line is the last one in the file, so it is taken up to the end. The limit covers the
    // whole line with its prefix, not just the 30000 characters of the message.
    EXPECT_EQ(20478u, line.size());
}

TEST_F(DebugLogTest, NewFileAfter200000Lines) {
    StartLog(Config());
    DebugPrint("f", "s", 1, nullptr, nullptr, "first");
    // Sets the counter as if 200000 lines had been written, so the next print has to open the file
    // with sequence 1.
    DebugSetLogLinesForTesting(200000);
    DebugPrint("f", "s", 1, nullptr, nullptr, "second");
    DebugPrint("f", "s", 1, nullptr, nullptr, "third");
    auto files = LogFiles();
    ASSERT_EQ(2u, files.size());
    EXPECT_NE(std::string::npos, files[0].find("_0.log"));
    EXPECT_NE(std::string::npos, files[1].find("_1.log"));
    EXPECT_EQ(std::string::npos, ReadFile(m_logDir.File(files[0])).find("second"));
    std::string next = ReadFile(m_logDir.File(files[1]));
    EXPECT_NE(std::string::npos, next.find("second"));
    EXPECT_NE(std::string::npos, next.find("third"));
    // The line that opens the new file leaves the counter at 0, and "third" raises it to 1.
    EXPECT_EQ(1, g_nLogLines);
}

TEST_F(DebugLogTest, NewFileOnANewDay) {
    StartLog(Config());
    DebugPrint("f", "s", 1, nullptr, nullptr, "today");
    // A value other than 0 makes the reset visible: the counter must be 0 again after the first
    // line of the new day.
    DebugSetLogLinesForTesting(5);
    plat::SetWallClockOffsetForTesting(24 * 3600);
    DebugPrint("f", "s", 1, nullptr, nullptr, "tomorrow");
    auto files = LogFiles();
    ASSERT_EQ(2u, files.size());
    // A new day does not raise the sequence number. The two names differ in their date.
    for (auto& f : files) EXPECT_NE(std::string::npos, f.find("_0.log")) << f;
    EXPECT_EQ(0, g_nLogLines);
    struct tm t;
    plat::LocalTimeNow(&t);
    EXPECT_EQ(t.tm_mday, g_nLogDay);
}

TEST_F(DebugLogTest, UnusableLogDirectoryFallsBackToDefault) {
    StartLog("file=1;debugfilepath=" + m_logDir.path() + "/no/such/dir;");
    EXPECT_STREQ(QX_DEFAULT_LOG_DIR, g_szLogDir);
}

TEST_F(DebugLogTest, LogFileBehindASymbolicLinkIsNotWritten) {
    // The log must be started first, because the start time is part of the name of the file to
    // come. The link is then placed under the name that sequence 1 will use.
    StartLog(Config());
    struct tm t;
    plat::LocalTimeNow(&t);
    char name[256];
    snprintf(name, sizeof name, "QxNetSDK_%04d%02d%02d_%s_1.log", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
             g_szLogStartTime);
    std::string target = m_cfgDir.File("victim");
    WriteFile(target, "keep");
    ASSERT_EQ(0, symlink(target.c_str(), m_logDir.File(name).c_str()));
    DebugSetLogLinesForTesting(200000);  // the next line opens sequence 1, the link
    DebugPrint("f", "s", 1, nullptr, nullptr, "secret line");
    // The link must not be followed: the file it points to keeps its content.
    EXPECT_EQ("keep", ReadFile(target));
}

TEST_F(DebugLogTest, UdpCopyReachesTheMonitorAddress) {
    // A loopback address of its own, so parallel tests do not share port 3000.
    std::random_device rd;
    char ip[32];
    snprintf(ip, sizeof ip, "127.%u.%u.%u", 1 + rd() % 250, rd() % 250, 1 + rd() % 250);
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(3000);
    inet_pton(AF_INET, ip, &a.sin_addr);
    ASSERT_EQ(0, bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a)) << strerror(errno);
    // With this timeout a lost datagram makes recv fail after five seconds instead of blocking the
    // test run.
    timeval tv{5, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);

    // Starts the log only after bind, so that even the first datagram finds a receiver.
    StartLog(std::string("network=1;monitor_ip=") + ip + ";");
    EXPECT_EQ(0, DebugPrint("f", "s", 1, nullptr, nullptr, "over udp %d", 5));
    char buf[65536];
    std::string got;
    // Start-up lines are sent to the monitor as well, so up to three datagrams are read until the
    // wanted one turns up.
    for (int i = 0; i < 3 && got.find("over udp 5") == std::string::npos; ++i) {
        ssize_t n = recv(s, buf, sizeof buf, 0);
        ASSERT_GT(n, 0);
        got.assign(buf, static_cast<size_t>(n));
    }
    EXPECT_EQ(0u, got.find("QxNetSDK:"));
    // The message has 10 characters and the line end 2, hence 12. Each datagram holds one line,
    // prefix included.
    EXPECT_EQ("over udp 5\r\n", got.substr(got.size() - 12));
    close(s);
}

TEST_F(DebugLogTest, CountedStartAndPrintAfterRelease) {
    StartLog(Config());
    DebugInit();
    EXPECT_EQ(2, g_nDebugInitCount);
    // Takes the count from 2 to 1, which must leave the log running; the second release ends it.
    DebugRelease();
    EXPECT_EQ(0, DebugPrint("f", "s", 1, nullptr, nullptr, "still on"));
    DebugRelease();
    EXPECT_EQ(-1, DebugPrint("f", "s", 1, nullptr, nullptr, "off"));
    std::string text = ReadFile(m_logDir.File(LogFiles().at(0)));
    EXPECT_NE(std::string::npos, text.find("DebugInit() count=2!"));
    EXPECT_NE(std::string::npos, text.find("still on"));
    // The comma and line end tie the search to a complete message, as a bare "off" could also
    // occur in other text.
    EXPECT_EQ(std::string::npos, text.find(",off\r\n"));
}

// The attribute name decides, not the value: name="pass" stays, while keyframe is masked because
// the match on names is loose. Quotes and spacing are kept, and the mask has a fixed length, so it
// does not show how long the secret was. A value without a closing quote is masked to the end of
// the text.
TEST(MaskSecrets, ReplacesSecretAttributeValues) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"<User name=\"admin\" password=\"s3cret\"/>", "<User name=\"admin\" password=\"***\"/>"},
        {"<G hcPwd='a b' lcPwd=\"x\" id=\"1\"/>", "<G hcPwd='***' lcPwd=\"***\" id=\"1\"/>"},
        {"<W WPAKey = \"k\" PSK=\"p\" Passwd=\"q\"/>", "<W WPAKey = \"***\" PSK=\"***\" Passwd=\"***\"/>"},
        {"<A keyframe=\"1\"/>", "<A keyframe=\"***\"/>"},
        {"no attributes & text", "no attributes & text"},
        {"<U pass=\"unterminated", "<U pass=\"***"},
        {"<U name=\"pass\"/>", "<U name=\"pass\"/>"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.out, MaskSecrets(c.in)) << c.in;
    EXPECT_EQ("", MaskSecrets(nullptr));
}

}  // namespace
