// The configuration file store: whole documents and sections in a file, the safe replacement of
// the file, the section ranges, and two threads saving at once.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "config/ConfigStore.h"
#include "document_test_util.h"
#include "platform/files.h"
#include "test_util.h"

namespace {

using doctest::ElementRange;
using doctest::ElementText;
using qxtest::ReadFile;
using qxtest::SetText;
using qxtest::TakeText;
using qxtest::WriteFile;

// The root's end tag stands on its own line, and the insertion test compares the text before the
// new section with these first two lines byte for byte.
const char kEmptyDocument[] = "<?xml version=\"1.0\" encoding=\"GB2312\" ?>\n<VELMORConfig>\n</VELMORConfig>\n";

// The configured path and the write fault are settings of the whole process, so each test sets its
// own path in a fresh directory, and TearDown restores both even when an ASSERT ends the test
// early.
class Store : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.File("config.xml");
        SetConfigFilePath(path.c_str());
    }
    void TearDown() override {
        // A negative value switches the fault off; a budget left behind would make saves in later
        // tests fail.
        plat::SetWriteFaultForTesting(-1);
        SetConfigFilePath(nullptr);
    }

    // The store's file holding the whole document of a generated record.
    std::unique_ptr<GlobalConfig> SeedFile(uint32_t seed) {
        // EXPECT and not ASSERT, because the fatal form can only be used in functions that return
        // void. The record is returned so that a test can compare the file with what was saved.
        auto g = doctest::Generated(seed);
        EXPECT_EQ(SetConfigToXML(g.get()), 0);
        return g;
    }

    qxtest::TraceCapture quiet;  // section names and trace lines
    qxtest::TempDir dir;
    std::string path;
};

// Each section's load and save, over its member of a GlobalConfig.
struct SectionIO {
    // The name has to be the element name in the file, since it is also used to find the element's
    // range and its DocumentSection. The member may be called otherwise: NetworkConfig is kept in
    // NetworkConfigNew.
    const char* name;
    std::function<int(const GlobalConfig&)> save;
    std::function<int(GlobalConfig&)> load;
};

// The table is built once and returned by reference, so the addresses of its entries are stable
// and a loop can recognize an entry by its address.
const std::vector<SectionIO>& Sections() {
    static const std::vector<SectionIO> io = {
        {"ConfigVersion", [](const GlobalConfig& g) { return SaveConfigVersion(g.ConfigVersion); },
         [](GlobalConfig& g) { return LoadConfigVersion(g.ConfigVersion); }},
        {"SystemConfig", [](const GlobalConfig& g) { return SaveSystemConfig(&g.SystemConfig); },
         [](GlobalConfig& g) { return LoadSystemConfig(&g.SystemConfig); }},
        {"NetworkConfig", [](const GlobalConfig& g) { return SaveNetworkConfig(&g.NetworkConfigNew); },
         [](GlobalConfig& g) { return LoadNetworkConfig(&g.NetworkConfigNew); }},
        {"ServerConfig", [](const GlobalConfig& g) { return SaveServerConfig(&g.ServerConfig); },
         [](GlobalConfig& g) { return LoadServerConfig(&g.ServerConfig); }},
        {"MediaConfig", [](const GlobalConfig& g) { return SaveMediaConfig(&g.MediaConfig); },
         [](GlobalConfig& g) { return LoadMediaConfig(&g.MediaConfig); }},
        {"MediaStreamConfig", [](const GlobalConfig& g) { return SaveMediaStreamConfig(&g.MediaStreamConfig); },
         [](GlobalConfig& g) { return LoadMediaStreamConfig(&g.MediaStreamConfig); }},
        {"PlatformConfig", [](const GlobalConfig& g) { return SavePlatformConfig(&g.PlatformConfig); },
         [](GlobalConfig& g) { return LoadPlatformConfig(&g.PlatformConfig); }},
        {"GB28181Config", [](const GlobalConfig& g) { return SaveGB28181Config(&g.GB28181Config); },
         [](GlobalConfig& g) { return LoadGB28181Config(&g.GB28181Config); }},
        {"RecordConfig", [](const GlobalConfig& g) { return SaveRecordConfig(&g.RecordConfig); },
         [](GlobalConfig& g) { return LoadRecordConfig(&g.RecordConfig); }},
        {"AlarmConfig", [](const GlobalConfig& g) { return SaveAlarmConfig(&g.AlarmConfig); },
         [](GlobalConfig& g) { return LoadAlarmConfig(&g.AlarmConfig); }},
    };
    return io;
}

// The record the document's reader makes of the record's own text.
std::unique_ptr<GlobalConfig> AsRead(const GlobalConfig& g) {
    // Loaded records are compared with this one and not with the source, because the text settles
    // what survives: bytes it does not carry get the same value on both sides. Comparing by memcmp
    // requires the reader to set all bytes of the record, padding included.
    std::unique_ptr<GlobalConfig> back(new GlobalConfig);
    // The temporary string lives until the end of the full expression, so its pointer is valid
    // during the read.
    EXPECT_EQ(doctest::ReadDocument(back.get(), TakeText(MakeGlobalConfigXml(&g)).c_str()), 0);
    return back;
}

const char* Member(const GlobalConfig& g, const qxcfg::DocumentSection& s) {
    return reinterpret_cast<const char*>(&g) + s.offset;
}

// ---- the path setting

TEST(StorePath, DefaultsToConfigXmlInTheWorkingDirectory) {
    // Null and the empty string both bring back the default, so a caller cannot configure an empty
    // path. The other path is only stored and returned; no file is needed there. The last call
    // leaves the default in place for other tests.
    SetConfigFilePath(nullptr);
    EXPECT_EQ(GetConfigFilePath(), "./config.xml");
    SetConfigFilePath("/tmp/elsewhere.xml");
    EXPECT_EQ(GetConfigFilePath(), "/tmp/elsewhere.xml");
    SetConfigFilePath("");
    EXPECT_EQ(GetConfigFilePath(), "./config.xml");
}

// ---- whole documents

TEST_F(Store, WholeDocumentSavedPrivatelyWithoutCarriageReturnsAndReadBack) {
    auto g = doctest::Generated(5);
    SetText(g->PlatformConfig.Server, "a\rb");  // a carriage return inside a value becomes a blank too
    ASSERT_EQ(SetConfigToXML(g.get()), 0);
    const std::string file = ReadFile(path);
    // The generated text ends its lines with CR LF. Each CR becomes a blank and is not removed, so
    // a line in the file ends with a blank and a line feed.
    EXPECT_EQ(file.find('\r'), std::string::npos);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The file may be read and written by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Nothing but the final file may remain, so a temporary name used while saving has to be gone.
    EXPECT_EQ(dir.List(), std::vector<std::string>{"config.xml"});

    // The record is changed to what the file now holds, or the comparison would fail on the
    // replaced carriage return.
    SetText(g->PlatformConfig.Server, "a b");
    auto expected = AsRead(*g);
    std::unique_ptr<GlobalConfig> loaded(new GlobalConfig), parsed(new GlobalConfig);
    ASSERT_EQ(LoadVelmorConfig(loaded.get()), 0);
    EXPECT_EQ(memcmp(loaded.get(), expected.get(), sizeof *loaded), 0);
    ASSERT_EQ(ParseConfigXML(path.c_str(), parsed.get()), 0);
    EXPECT_EQ(memcmp(parsed.get(), expected.get(), sizeof *parsed), 0);

    const std::string other = dir.File("other.xml");
    // The variant with an explicit path must produce the same bytes as the configured one.
    ASSERT_EQ(SetConfigToXML_Ex(g.get(), other.c_str()), 0);
    EXPECT_EQ(ReadFile(other), file);
}

TEST_F(Store, WholeDocumentFailures) {
    std::unique_ptr<GlobalConfig> g(new GlobalConfig);
    // Drops the traces of the setup, so that the count below covers these calls only.
    quiet.Clear();
    EXPECT_EQ(ParseConfigXML(nullptr, g.get()), -1);
    EXPECT_EQ(ParseConfigXML(path.c_str(), g.get()), -1);  // no file yet
    WriteFile(path, "<Other/>");
    EXPECT_EQ(ParseConfigXML(path.c_str(), g.get()), -1);
    WriteFile(path, "<VELMORConfig>");
    EXPECT_EQ(ParseConfigXML(path.c_str(), g.get()), -1);
    // Four calls fail above but the count is three, so one kind of failure is silent.
    EXPECT_EQ(quiet.Count("ParseConfigXML"), 3);
    EXPECT_EQ(SetConfigToXML(nullptr), -1);
    EXPECT_EQ(SetConfigToXML_Ex(g.get(), nullptr), -1);
    EXPECT_EQ(SetConfigToXML_Ex(g.get(), ""), -1);
}

TEST_F(Store, ValidityCheck) {
    // The 7 makes it visible that the flag is written even when the call fails.
    int32_t valid = 7;
    EXPECT_EQ(CheckUserConfigFileValidity(path.c_str(), &valid), -1);  // no file
    EXPECT_EQ(valid, 0);
    WriteFile(path, "<NotTheRoot><NetworkConfig/></NotTheRoot>");
    valid = 7;
    // A file that can be read but has the wrong content is a successful check with the answer 0;
    // -1 is kept for a file that cannot be read or a missing result pointer.
    EXPECT_EQ(CheckUserConfigFileValidity(path.c_str(), &valid), 0);
    EXPECT_EQ(valid, 0);
    WriteFile(path, "not xml at all");
    EXPECT_EQ(CheckUserConfigFileValidity(path.c_str(), &valid), 0);
    EXPECT_EQ(valid, 0);
    SeedFile(3);
    EXPECT_EQ(CheckUserConfigFileValidity(path.c_str(), &valid), 0);
    EXPECT_EQ(valid, 1);
    EXPECT_EQ(CheckUserConfigFileValidity(path.c_str(), nullptr), -1);
}

TEST_F(Store, NetworkSectionOfAnyFile) {
    auto g = SeedFile(8);
    auto expected = AsRead(*g);
    std::unique_ptr<NetworkConfigNew> net(new NetworkConfigNew);
    // The path is given explicitly, so this reader does not depend on the configured file.
    ASSERT_EQ(GetNetworkCfgFromXML(path.c_str(), net.get()), 0);
    EXPECT_EQ(memcmp(net.get(), &expected->NetworkConfigNew, sizeof *net), 0);

    WriteFile(path, kEmptyDocument);
    // The nonzero pattern proves the clearing. This differs from LoadNetworkConfig, which leaves
    // its record untouched when it fails.
    memset(net.get(), 0x33, sizeof *net);
    quiet.Clear();
    EXPECT_EQ(GetNetworkCfgFromXML(path.c_str(), net.get()), -1);
    EXPECT_EQ(quiet.Count("GetNetworkCfgFromXML"), 1);
    EXPECT_TRUE(doctest::AllZero(net.get(), sizeof *net));  // zeroed before the file was read
    EXPECT_EQ(GetNetworkCfgFromXML("", net.get()), -1);
    EXPECT_EQ(GetNetworkCfgFromXML(nullptr, net.get()), -1);
    EXPECT_EQ(GetNetworkCfgFromXML(path.c_str(), nullptr), -1);
    EXPECT_EQ(GetNetworkCfgFromXML(dir.File("none.xml").c_str(), net.get()), -1);
}

// ---- sections

TEST_F(Store, EachSectionSavedAndLoadedKeepsTheOthersByteForByte) {
    // The file starts as record 21 and is turned into record 22 one section at a time. Each round
    // compares the file with its state just before, so a save that damages a neighbour is reported
    // under the section that caused it.
    auto first = SeedFile(21);
    auto second = doctest::Generated(22);
    auto expected = AsRead(*second);
    for (size_t i = 0; i < Sections().size(); ++i) {
        const SectionIO& io = Sections()[i];
        SCOPED_TRACE(io.name);
        const std::string before = ReadFile(path);
        ASSERT_EQ(io.save(*second), 0);
        const std::string after = ReadFile(path);
        EXPECT_EQ(after.find('\r'), std::string::npos);
        // What stands before the section, and every other section, are as they were.
        auto r = ElementRange(before, io.name);
        ASSERT_NE(r.first, std::string::npos);
        // The section starts at the same offset in both files, so equal text up to r.first shows
        // that nothing before it moved.
        EXPECT_EQ(after.compare(0, r.first, before, 0, r.first), 0);
        for (const SectionIO& other : Sections()) {
            // Comparing addresses works because both loops walk the same static table.
            if (&other == &io) continue;
            EXPECT_EQ(ElementText(after, other.name), ElementText(before, other.name)) << other.name;
        }

        std::unique_ptr<GlobalConfig> loaded(new GlobalConfig());
        ASSERT_EQ(io.load(*loaded), 0);
        // The section entry supplies offset and size, so only this member is compared; the rest of
        // loaded is still zero.
        const qxcfg::DocumentSection& s = *qxcfg::FindDocumentSection(io.name);
        EXPECT_EQ(memcmp(Member(*loaded, s), Member(*expected, s), s.size), 0);
    }
    // After the last round no section of the first record may be left, so the whole file has to
    // read like the second one.
    std::unique_ptr<GlobalConfig> whole(new GlobalConfig);
    ASSERT_EQ(LoadVelmorConfig(whole.get()), 0);
    EXPECT_EQ(memcmp(whole.get(), expected.get(), sizeof *whole), 0);
}

TEST_F(Store, SectionTheFileLacksIsInsertedBeforeTheRootsEndThenReplaced) {
    WriteFile(path, kEmptyDocument);
    PlatformConfig p = {};
    p.Port = 1;
    ASSERT_EQ(SavePlatformConfig(&p), 0);
    std::string file = ReadFile(path);
    auto r = ElementRange(file, "PlatformConfig");
    ASSERT_NE(r.first, std::string::npos);
    EXPECT_EQ(file.compare(0, r.first, "<?xml version=\"1.0\" encoding=\"GB2312\" ?>\n<VELMORConfig>\n"), 0);
    // The two bytes between the element and the root's end are the blank that replaced the
    // carriage return and the line feed.
    EXPECT_EQ(file.find("</VELMORConfig>"), r.second + 2);  // after the element's line end

    // The section exists now, so this save takes the replacing path; a second insertion would give
    // a count of two.
    p.Port = 2;
    ASSERT_EQ(SavePlatformConfig(&p), 0);
    file = ReadFile(path);
    EXPECT_EQ(alarmtest::CountOf(file, "<PlatformConfig>"), 1u);
    PlatformConfig back = {};
    ASSERT_EQ(LoadPlatformConfig(&back), 0);
    EXPECT_EQ(back.Port, 2);
}

TEST_F(Store, VersionSavedTwiceIsOneElementWithTheSecondVersion) {
    SeedFile(4);
    ASSERT_EQ(SaveConfigVersion("v1"), 0);
    // The ampersand and the quotes have to be escaped in the file and decoded again on loading, or
    // the document would no longer parse.
    ASSERT_EQ(SaveConfigVersion("v2&\"x\""), 0);
    const std::string file = ReadFile(path);
    // The search text leaves out ">", so it also finds a start tag that carries attributes.
    EXPECT_EQ(alarmtest::CountOf(file, "<ConfigVersion"), 1u);
    char version[QX_CONFIG_VERSION_SIZE];
    ASSERT_EQ(LoadConfigVersion(version), 0);
    EXPECT_STREQ(version, "v2&\"x\"");
}

TEST_F(Store, LoadFailuresLeaveTheRecordUntouched) {
    std::unique_ptr<GlobalConfig> g(new GlobalConfig);
    // A nonzero pattern over the whole record reveals both a partial read and a clearing before
    // the failure.
    memset(g.get(), 0x4D, sizeof *g);
    std::unique_ptr<GlobalConfig> before(new GlobalConfig(*g));
    quiet.Clear();
    EXPECT_EQ(LoadNetworkConfig(&g->NetworkConfigNew), -1);  // no file
    WriteFile(path, "<VELMORConfig><a></VELMORConfig>");
    EXPECT_EQ(LoadNetworkConfig(&g->NetworkConfigNew), -1);  // no document
    WriteFile(path, kEmptyDocument);
    EXPECT_EQ(LoadNetworkConfig(&g->NetworkConfigNew), -1);  // no such section
    // Counted before the calls with bad arguments, so it covers the missing file, the broken
    // document and the missing section, one trace each.
    EXPECT_EQ(quiet.Count("InternalGetCfgByName"), 3);
    // A name that is no section fails (it reads nothing, and 0 would report success).
    EXPECT_EQ(InternalGetCfgByName("Extra", g.get()), -1);
    EXPECT_EQ(InternalGetCfgByName(nullptr, g.get()), -1);
    EXPECT_EQ(InternalGetCfgByName("NetworkConfig", nullptr), -1);
    EXPECT_EQ(memcmp(g.get(), before.get(), sizeof *g), 0);
    EXPECT_EQ(SaveNetworkConfig(nullptr), -1);
}

TEST_F(Store, SaveFailuresWriteNothing) {
    NetworkConfigNew net = {};
    quiet.Clear();
    // Saving a section edits an existing document and does not create one, so the directory has to
    // stay empty.
    EXPECT_EQ(SaveNetworkConfig(&net), -1);  // no file
    EXPECT_EQ(dir.List(), std::vector<std::string>{});
    const std::string noRoot = "<Other>\n</Other>\n";
    WriteFile(path, noRoot);
    EXPECT_EQ(SaveNetworkConfig(&net), -1);  // neither the section nor the root's end
    // The root's end is present, but the section may not be inserted there: its start tag already
    // exists, and a second one would leave the broken element in the file.
    const std::string unclosed = "<VELMORConfig><NetworkConfig><LANConfig/></VELMORConfig>";
    WriteFile(path, unclosed);
    EXPECT_EQ(SaveNetworkConfig(&net), -1);  // an opening tag without its closing tag
    EXPECT_EQ(ReadFile(path), unclosed);
    EXPECT_EQ(quiet.Count("SaveConfigNode"), 3);
    EXPECT_EQ(dir.List(), std::vector<std::string>{"config.xml"});
}

// ---- section ranges

TEST(SectionRange, ReplacesTheSectionsOwnElement) {
    struct Case {
        const char* what;
        std::string file;
        std::string expected;
    };
    // After the closing tag the replaced range also takes in control bytes such as line feed and
    // tab, and stops at a blank or a printable character. The last case gives explicit lengths, 18
    // and 13, because a string built from the bare literal would end at its first NUL.
    const Case cases[] = {
        {"a blank stops the extension", "<R><A>old</A> \n</R>", "<R>NEW \n</R>"},
        {"unprintable bytes after it go", "<R><A>x</A>\n\t\x01<B/></R>", "<R>NEW<B/></R>"},
        {"with attributes", "<R><A v=\"1\">x</A></R>", "<R>NEW</R>"},
        {"a quoted greater-than sign", "<R><A v=\"a>b\" w='>'>x</A></R>", "<R>NEW</R>"},
        {"self-closing", "<R><A v=\"1\"/><A>second</A></R>", "<R>NEW<A>second</A></R>"},
        {"only its own name", "<R><AB>x</AB><A\tv=\"1\">y</A></R>", "<R><AB>x</AB>NEW</R>"},
        {"closing tag after the opening one", "<R></A><A>y</A></R>", "<R></A>NEW</R>"},
        {"the first element of the name", "<R><A>1</A><A>2</A></R>", "<R>NEW<A>2</A></R>"},
        {"absent: before the root's end", "<VELMORConfig><B/></VELMORConfig>\n", "<VELMORConfig><B/>NEW</VELMORConfig>\n"},
        {"a name at the text's end is no tag", "<VELMORConfig></VELMORConfig><A", "<VELMORConfig>NEW</VELMORConfig><A"},
        {"NUL bytes elsewhere are kept", std::string("<R>\0<A>x</A> \0</R>", 18), std::string("<R>\0NEW \0</R>", 13)},
    };
    for (const Case& c : cases) {
        std::string out;
        // Data and size are passed separately, so a NUL byte inside the file does not end the
        // search.
        ASSERT_TRUE(ReplaceConfigNode(c.file.data(), c.file.size(), "NEW", "<A>", "</A>", &out)) << c.what;
        EXPECT_EQ(out, c.expected) << c.what;
    }
}

TEST(SectionRange, FailsWithoutTheElementOrItsEnd) {
    const std::string cases[] = {
        "<R><B/></R>",           // neither the element nor the root's end
        "<R><A>x</R>",           // no closing tag
        "<R></A><A>x</R>",       // the only closing tag stands before it
        "<R><A v=\"1>x</A></R>",  // the start tag never ends
        "<VELMORConfig><A",      // cut in the tag
    };
    for (const std::string& file : cases) {
        std::string out = "untouched";
        EXPECT_FALSE(ReplaceConfigNode(file.data(), file.size(), "NEW", "<A>", "</A>", &out)) << file;
    }
    std::string out;
    // A start tag without a name cannot identify an element, so it is refused, as is a null text.
    EXPECT_FALSE(ReplaceConfigNode("<R/>", 4, "NEW", "<", "</A>", &out));
    EXPECT_FALSE(ReplaceConfigNode(nullptr, 0, "NEW", "<A>", "</A>", &out));
}

// ---- what loading takes

TEST_F(Store, LoadingTakesOnlyARegularFileBelowTheCap) {
    SeedFile(6);
    const std::string text = ReadFile(path);
    char* loaded = GetConfigXml(path.c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(TakeText(loaded), text);

    // The link points to a file that was just loaded without trouble, so a refusal can only be due
    // to the link itself.
    const std::string link = dir.File("link.xml");
    ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
    const std::string fifo = dir.File("fifo.xml");
    // Opening a FIFO for reading normally waits for a writer, and there is none here: a loader
    // that simply opened it would hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = dir.File("big.xml");
    WriteFile(big, "");
    // truncate gives the file its full length without writing the bytes.
    ASSERT_EQ(truncate(big.c_str(), static_cast<off_t>(kConfigFileMaxBytes)), 0);
    quiet.Clear();
    for (const std::string& refused : {link, fifo, big, dir.path(), dir.File("none.xml")})
        EXPECT_EQ(GetConfigXml(refused.c_str()), nullptr) << refused;
    // Each of the five refusals leaves one trace: link, FIFO, oversized file, directory and
    // missing file.
    EXPECT_EQ(quiet.Count("GetConfigXml"), 5);

    // The cap itself is excluded: one byte less is accepted. The content is nothing but zero
    // bytes, which shows that this function does not parse what it loads.
    ASSERT_EQ(truncate(big.c_str(), static_cast<off_t>(kConfigFileMaxBytes - 1)), 0);
    char* largest = GetConfigXml(big.c_str());
    EXPECT_NE(largest, nullptr);
    XmlFree(largest);

    // The same refusal must hold when the link is reached through the configured path.
    SetConfigFilePath(link.c_str());
    NetworkConfigNew net;
    EXPECT_EQ(LoadNetworkConfig(&net), -1);
}

// ---- safe replacement of the file

TEST_F(Store, SavingOverASymbolicLinkReplacesTheLinkNotItsTarget) {
    const std::string target = dir.File("target.xml");
    WriteFile(target, "precious");
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    auto g = doctest::Generated(9);
    ASSERT_EQ(SetConfigToXML(g.get()), 0);
    EXPECT_EQ(ReadFile(target), "precious");
    struct stat st;
    // lstat looks at the name itself, while stat would follow a remaining link and report its
    // target as a regular file.
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST_F(Store, AWriteFailingPartWayLeavesTheOldFile) {
    auto g = SeedFile(12);
    const std::string old = ReadFile(path);
    auto other = doctest::Generated(13);
    const std::string otherText = TakeText(MakeGlobalConfigXml(other.get()));
    // The budgets cover a failure before the first byte, just after it, within the text, and near
    // the old file's length.
    for (long long budget : {0LL, 1LL, 100LL, static_cast<long long>(old.size()) - 1}) {
        SCOPED_TRACE("fails after " + std::to_string(budget) + " bytes");
        // The fault is set again before each save, so that all three ways of saving start with the
        // full budget.
        plat::SetWriteFaultForTesting(budget);
        EXPECT_EQ(SetConfigToXML(other.get()), -1);
        plat::SetWriteFaultForTesting(budget);
        EXPECT_EQ(SaveAlarmConfig(&other->AlarmConfig), -1);
        plat::SetWriteFaultForTesting(budget);
        // SaveConfigXml takes a writable buffer, so each round gets its own copy and otherText
        // stays as generated.
        std::string text = otherText;
        EXPECT_EQ(SaveConfigXml(&text[0], path.c_str()), -1);
        plat::SetWriteFaultForTesting(-1);
        EXPECT_TRUE(ReadFile(path) == old);  // (not printed: the text is long)
        EXPECT_EQ(dir.List(), std::vector<std::string>{"config.xml"});  // no temporary file left
    }
    ASSERT_EQ(SaveAlarmConfig(&other->AlarmConfig), 0);  // and the store works on
}

TEST_F(Store, AFailedRenameLeavesNothingBehind) {
    const std::string target = dir.File("occupied");
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    // rename cannot replace a directory that has entries, so the failure comes after the new text
    // was written, and the temporary file has to be removed at that point.
    WriteFile(target + "/inside", "x");  // a directory that is not empty cannot be replaced
    auto g = doctest::Generated(14);
    quiet.Clear();
    EXPECT_EQ(SetConfigToXML_Ex(g.get(), target.c_str()), -1);
    EXPECT_EQ(quiet.Count("SetConfigToXML_Ex"), 1);
    EXPECT_EQ(dir.List(), std::vector<std::string>{"occupied"});
    // Here the directory itself is missing, so the failure comes earlier, when no file can be
    // created.
    EXPECT_EQ(SetConfigToXML_Ex(g.get(), dir.File("missing/config.xml").c_str()), -1);
}

// ---- two threads

TEST_F(Store, TwoThreadsSavingDifferentSectionsLoseNeither) {
    // Saving a section reads the whole file, replaces one part and writes everything back. If two
    // saves overlapped, the later one would put back its old copy of the other thread's section.
    SeedFile(30);
    constexpr int kRounds = 25;
    std::thread network([] {
        std::unique_ptr<NetworkConfigNew> net(new NetworkConfigNew());
        for (int i = 1; i <= kRounds; ++i) {
            // The value changes in each round, so a lost save shows as an older address at the
            // end.
            SetText(net->LANConfig.IPAddress, ("10.0.0." + std::to_string(i)).c_str());
            EXPECT_EQ(SaveNetworkConfig(net.get()), 0);
        }
    });
    std::thread platform([] {
        PlatformConfig p = {};
        for (int i = 1; i <= kRounds; ++i) {
            p.Port = static_cast<uint16_t>(i);
            EXPECT_EQ(SavePlatformConfig(&p), 0);
            PlatformConfig back = {};
            EXPECT_EQ(LoadPlatformConfig(&back), 0);
            // Only this thread writes PlatformConfig, so it has to read back its own latest number
            // even while the other thread replaces the file.
            EXPECT_EQ(back.Port, i);
        }
    });
    network.join();
    platform.join();
    std::unique_ptr<GlobalConfig> g(new GlobalConfig);
    ASSERT_EQ(LoadVelmorConfig(g.get()), 0);
    // Both sections must show round 25. Checking them after the joins also catches a loss in the
    // very last save, which the thread that suffered it may not notice.
    EXPECT_STREQ(g->NetworkConfigNew.LANConfig.IPAddress, ("10.0.0." + std::to_string(kRounds)).c_str());
    EXPECT_EQ(g->PlatformConfig.Port, kRounds);
    EXPECT_EQ(dir.List(), std::vector<std::string>{"config.xml"});
}

}  // namespace
