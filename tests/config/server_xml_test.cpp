// The server section (FTP and mail servers) through its reader and writer entries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/ServerXml.h"
#include "config_test_util.h"

namespace {

using qxtest::SetText;
using qxtest::Repeat;
using qxtest::TakeText;

// Expected text of one FTP entry. Arguments are inserted without escaping, so the caller passes
// entities such as "cam&amp;1" where the record holds "cam&1". Here the index is an argument taken
// from the record, unlike in the mail list.
std::string FtpLines(int index, const std::string& ip, int port, const std::string& user, const std::string& pass,
                     const std::string& path, int size) {
    return "<FTPConfig\r\nIndex=\"" + std::to_string(index) + "\"\r\nServerIP=\"" + ip + "\"\r\nServerPort=\"" +
           std::to_string(port) + "\"\r\nUsername=\"" + user + "\"\r\nPassword=\"" + pass + "\"\r\nFilePath=\"" +
           path + "\"\r\nFileSize=\"" + std::to_string(size) + "\"\r\n/>\r\n";
}

// What an unused entry looks like; the list writes it out in full instead of leaving it away.
const std::string kZeroFtp = FtpLines(0, "", 0, "", "", "", 0);

// Takes the place of the entry in the list and not its stored Index, because that is the number
// the mail writer puts out.
std::string SmtpEntryLines(int position, const std::string& to, const std::string& cc, const std::string& subject) {
    return "<SMTPConfig\r\nIndex=\"" + std::to_string(position) + "\"\r\nToEmail=\"" + to + "\"\r\nCcEmail=\"" + cc +
           "\"\r\nSubject=\"" + subject + "\"\r\n/>\r\n";
}

// ---- golden bytes

TEST(ServerText, FtpListAlwaysWritesFourEntries) {
    // Only entry 1 is filled, so the text shows both that unused entries around it are written and
    // that Index is the stored 2 and not the position 1. The strings cover all five characters
    // that become entities, plus two GBK bytes that must pass unchanged.
    ServerConfig cfg = {};
    FTPConfig& f = cfg.FTPConfig[1];
    f.Index = 2;
    SetText(f.ServerIP, "192.168.1.20");
    f.ServerPort = 21;
    SetText(f.Username, "cam&1");
    SetText(f.Password, "p\"w<>'");
    SetText(f.FilePath, "/upload/\xD6\xD0");
    f.FileSize = -1;
    EXPECT_EQ(TakeText(XmlGetFtpConfig(cfg.FTPConfig)),
              "<FTPList>\r\n" + kZeroFtp +
                  FtpLines(2, "192.168.1.20", 21, "cam&amp;1", "p&quot;w&lt;&gt;&apos;", "/upload/\xD6\xD0", -1) +
                  kZeroFtp + kZeroFtp + "</FTPList>\r\n");
}

TEST(ServerText, SmtpListWritesThreeEntriesNumberedByPosition) {
    SMTPList smtp = {};
    SetText(smtp.ServerIP, "smtp.example.com");
    smtp.ServerPort = 465;
    smtp.Auth = 1;
    SetText(smtp.Username, "mailer");
    SetText(smtp.Password, "s&cret");
    SetText(smtp.FromEmail, "cam@example.com");
    // Stored indexes 7 and -4 differ from the positions 0 and 2 on purpose: if the writer used the
    // stored value, the expected text would not match.
    smtp.SMTPConfig[0].Index = 7;
    SetText(smtp.SMTPConfig[0].ToEmail, "a@example.com");
    smtp.SMTPConfig[2].Index = -4;
    SetText(smtp.SMTPConfig[2].Subject, "<alarm>");
    const std::string expected =
        "<SMTPList\r\nServerIP=\"smtp.example.com\"\r\nServerPort=\"465\"\r\nAuth=\"1\"\r\nUsername=\"mailer\"\r\n"
        "Password=\"s&amp;cret\"\r\nFromEmail=\"cam@example.com\"\r\n>\r\n" +
        SmtpEntryLines(0, "a@example.com", "", "") + SmtpEntryLines(1, "", "", "") +
        SmtpEntryLines(2, "", "", "&lt;alarm&gt;") + "</SMTPList>\r\n";
    EXPECT_EQ(TakeText(XmlGetSmtpConfig(&smtp)), expected);

    // The stored 7 does not survive a write and a read.
    SMTPList back = {};
    // Reading takes Index from the text, so the entries come back as 0 and 2. The same read turns
    // the entities back into "s&cret" and "<alarm>".
    ASSERT_EQ(GetSmtpCfgByXml(&back, expected.c_str()), 0);
    EXPECT_EQ(back.SMTPConfig[0].Index, 0);
    EXPECT_EQ(back.SMTPConfig[2].Index, 2);
    EXPECT_STREQ(back.Password, "s&cret");
    EXPECT_STREQ(back.SMTPConfig[2].Subject, "<alarm>");
}

TEST(ServerText, SectionIsTheFtpTextThenTheSmtpText) {
    ServerConfig cfg = {};
    // One address in the last FTP entry and one in the mail server are enough to show that both
    // parts come from this record and that the list is written to its end.
    SetText(cfg.FTPConfig[3].ServerIP, "10.0.0.3");
    SetText(cfg.SMTPList.ServerIP, "10.0.0.25");
    const std::string ftp = TakeText(XmlGetFtpConfig(cfg.FTPConfig));
    const std::string smtp = TakeText(XmlGetSmtpConfig(&cfg.SMTPList));
    const std::string text = TakeText(XmlGetServerConfig(&cfg));
    EXPECT_EQ(text, "<ServerConfig>\r\n" + ftp + smtp + "</ServerConfig>\r\n");
    EXPECT_TRUE(qxtest::WellFormedGbk(text));
}

// ---- the FTP entries

struct FtpCase {
    const char* what;
    std::string xml;
    int result;
    int traces;               // trace lines of the entry
    // Has to hold four values in each case, since the loop below indexes 0 to 3 without looking at
    // the size.
    std::vector<int> ports;   // ServerPort of entries 0 to 3 afterwards
};

// Builds n children whose ports count up from 21, so a port tells which child landed in which
// entry: n = 3 gives 21, 22, 23.
std::string FtpChildren(int n, const char* name = "FTPConfig") {
    std::string s;
    for (int i = 0; i < n; ++i) s += "<" + std::string(name) + " ServerPort=\"" + std::to_string(21 + i) + "\"/>";
    return s;
}

TEST(ServerFtpEntry, TakesTheFirstFourChildrenAndTracesFewer) {
    // Differs from 0 and from the ports in the texts, so an entry that was cleared can be told
    // from one that was left alone.
    const int kOld = 99;  // what the entries held before
    // A list with fewer than four children still succeeds but costs one trace line; what counts is
    // the number of children, whatever their name, so "Other" fills entry 0 with 7 and completes
    // the four. A document without FTPList fails silently after the entries were cleared, while
    // text that does not parse fails with a trace line before they are touched. Of two lists, the
    // first in the document is taken.
    const FtpCase cases[] = {
        {"three", "<FTPList>" + FtpChildren(3) + "</FTPList>", 0, 1, {21, 22, 23, 0}},
        {"four", "<FTPList>" + FtpChildren(4) + "</FTPList>", 0, 0, {21, 22, 23, 24}},
        {"five", "<FTPList>" + FtpChildren(5) + "</FTPList>", 0, 0, {21, 22, 23, 24}},
        {"none", "<FTPList/>", 0, 1, {0, 0, 0, 0}},
        {"any name", "<FTPList><Other ServerPort=\"7\"/>" + FtpChildren(3) + "</FTPList>", 0, 0, {7, 21, 22, 23}},
        {"deep, first of two", "<a><b><FTPList>" + FtpChildren(4) + "</FTPList></b><FTPList/></a>", 0, 0,
         {21, 22, 23, 24}},
        {"no FTPList: zeroed all the same", "<ServerConfig/>", -1, 0, {0, 0, 0, 0}},
        {"not XML: untouched", "<FTPList>", -1, 1, {kOld, kOld, kOld, kOld}},
        {"empty: untouched", "", -1, 1, {kOld, kOld, kOld, kOld}},
    };
    using Entry = int (*)(ServerConfig*, const char*);
    // Both entries have to pass the same table. The name beside each pointer is also the name its
    // trace lines are counted under.
    const std::pair<const char*, Entry> entries[] = {{"Server_getFtpsByXml", &Server_getFtpsByXml},
                                                     {"Server_getFtpsByXml_test", &Server_getFtpsByXml_test}};
    for (const auto& entry : entries) {
        for (const FtpCase& c : cases) {
            SCOPED_TRACE(std::string(entry.first) + ": " + c.what);
            qxtest::Guarded<ServerConfig> g;
            for (FTPConfig& f : g.value.FTPConfig) f.ServerPort = kOld;
            g.value.SMTPList.Auth = kOld;
            qxtest::TraceCapture trace;
            EXPECT_EQ(entry.second(&g.value, c.xml.c_str()), c.result);
            for (int i = 0; i < 4; ++i) EXPECT_EQ(g.value.FTPConfig[i].ServerPort, c.ports[i]) << i;
            EXPECT_EQ(g.value.SMTPList.Auth, kOld);  // the mail server is not the entry's business
            EXPECT_EQ(trace.Count(entry.first), c.traces);
            // Comparing the total with the count for this entry shows that no other function
            // traced during the call.
            EXPECT_EQ(trace.Lines(), c.traces);
            EXPECT_TRUE(g.Intact());
        }
        EXPECT_EQ(entry.second(nullptr, "<FTPList/>"), -1);
    }
}

TEST(ServerFtpEntry, AttributesByTheirRules) {
    ServerConfig cfg = {};
    // Each attribute tests one rule: " 3x" reads as 3, the port stops at INT32_MAX, the entity in
    // the password is decoded, the path of 300 characters is cut to 255, and the unknown attribute
    // Other is ignored.
    const std::string xml = "<FTPList><FTPConfig Index=\" 3x\" ServerIP=\"ftp.local\" ServerPort=\"99999999999\" "
                            "Username=\"u\" Password=\"p&amp;w\" FilePath=\"" +
                            std::string(300, 'd') + "\" FileSize=\"-12\" Other=\"1\"/></FTPList>";
    qxtest::TraceCapture trace;
    ASSERT_EQ(Server_getFtpsByXml(&cfg, xml.c_str()), 0);
    const FTPConfig& f = cfg.FTPConfig[0];
    EXPECT_EQ(f.Index, 3);
    EXPECT_STREQ(f.ServerIP, "ftp.local");
    EXPECT_EQ(f.ServerPort, INT32_MAX);  // saturated
    EXPECT_STREQ(f.Username, "u");
    EXPECT_STREQ(f.Password, "p&w");
    EXPECT_EQ(std::string(f.FilePath), std::string(255, 'd'));
    EXPECT_EQ(f.FileSize, -12);
}

// ---- the backslash-escaping twin

TEST(ServerFtpEscaping, UsernameAndPasswordOnly) {
    struct Case {
        std::string value;     // as the text carries it (entities decoded by the parser)
        std::string expected;  // the field afterwards
    };
    const Case cases[] = {
        {"a&amp;b&lt;c&gt;d\\e|f", "a\\&b\\<c\\>d\\\\e\\|f"},
        {"plain", "plain"},
        {"", ""},
        {Repeat("\\", 100), Repeat("\\", 126)},             // a pair is never split: 63 pairs
        {Repeat("x", 126) + "|", Repeat("x", 126)},         // the pair does not fit
        {Repeat("x", 200), Repeat("x", 127)},               // cut by the copy already
        {"\x95\\" "ab", "\x95\\\\" "ab"},                   // a GBK trail byte that is a backslash is escaped too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // ServerIP and FilePath carry the same special characters and must come back as they are,
        // which limits the escaping to user name and password.
        const std::string xml = "<FTPList><FTPConfig ServerIP=\"a|b\" Username=\"" + c.value + "\" Password=\"" +
                                c.value + "\" FilePath=\"\\x\"/></FTPList>";
        // Escaping can double a value in place, so the bounds of the record are checked in every
        // case.
        qxtest::Guarded<ServerConfig> twin;
        qxtest::TraceCapture quiet;
        ASSERT_EQ(Server_getFtpsByXml_test(&twin.value, xml.c_str()), 0);
        EXPECT_EQ(std::string(twin.value.FTPConfig[0].Username), c.expected);
        EXPECT_EQ(std::string(twin.value.FTPConfig[0].Password), c.expected);
        EXPECT_STREQ(twin.value.FTPConfig[0].ServerIP, "a|b");
        EXPECT_STREQ(twin.value.FTPConfig[0].FilePath, "\\x");
        EXPECT_TRUE(twin.Intact());
    }

    // The element reader of one entry does the same.
    qxcfg::XmlDoc doc;
    ASSERT_TRUE(doc.Parse("<FTPConfig Username=\"a|b\" Password=\"c\\d\"/>"));
    FTPConfig entry = {};
    ASSERT_EQ(Server_getFtpConfig_test(doc.ElementsByName("FTPConfig").front(), &entry), 0);
    EXPECT_STREQ(entry.Username, "a\\|b");
    EXPECT_STREQ(entry.Password, "c\\\\d");
    // Reads the same element into the same record with the plain reader. The fields change from
    // the escaped form back to "a|b", so nothing of the earlier call is kept.
    ASSERT_EQ(Server_getFtpConfig(doc.ElementsByName("FTPConfig").front(), &entry), 0);
    EXPECT_STREQ(entry.Username, "a|b");
}

// ---- the mail server

TEST(ServerSmtpReader, ListWithoutChildrenZeroesTheEntriesAndStillReadsTheServer) {
    // The fill shows which fields the reader touches. Unlike the section reader, this one clears
    // only the list entries; server fields without an attribute keep their previous content.
    SMTPList smtp;
    memset(&smtp, 0x5A, sizeof smtp);
    SetText(smtp.FromEmail, "kept@example.com");
    qxtest::TraceCapture trace;
    ASSERT_EQ(GetSmtpCfgByXml(&smtp, "<SMTPList ServerIP=\"mx\" ServerPort=\"25\" Auth=\"0\" Password=\"pw\"/>"), 0);
    // The line is traced under the name of the inner list reader and not under the entry called
    // here.
    EXPECT_EQ(trace.Count("Server_getSmtpServerList"), 1);
    EXPECT_EQ(trace.Lines(), 1);
    const SMTPConfig zero[3] = {};
    EXPECT_EQ(memcmp(smtp.SMTPConfig, zero, sizeof zero), 0);
    EXPECT_STREQ(smtp.ServerIP, "mx");
    EXPECT_EQ(smtp.ServerPort, 25);
    EXPECT_EQ(smtp.Auth, 0);
    EXPECT_STREQ(smtp.Password, "pw");
    EXPECT_STREQ(smtp.FromEmail, "kept@example.com");  // absent: kept
    // Username still holds nothing but the fill pattern and may have no terminator, so four bytes
    // are copied out and compared instead of treating it as a string.
    uint32_t word;
    memcpy(&word, smtp.Username, sizeof word);
    EXPECT_EQ(word, 0x5A5A5A5Au);  // absent: kept
}

TEST(ServerSmtpReader, TakesTheFirstThreeChildrenOfAnyName) {
    // Four children for three entries. The one named Other takes entry 1, the child without Index
    // or name of its own right to a place is the fourth, "d@x", and it is dropped.
    const std::string xml =
        "<x><SMTPList><SMTPConfig Index=\"7\" ToEmail=\"a@x\" CcEmail=\"b@x\" Subject=\"s&amp;t\"/>"
        "<Other ToEmail=\"c@x\"/><SMTPConfig Index=\"-1\"/><SMTPConfig ToEmail=\"d@x\"/></SMTPList></x>";
    ServerConfig cfg = {};
    cfg.FTPConfig[0].FileSize = 5;
    // Three entries make a full list, so no trace line is expected, even though a fourth child was
    // left over.
    qxtest::TraceCapture trace;
    ASSERT_EQ(Server_getSmtpsByXml(&cfg, xml.c_str()), 0);
    EXPECT_EQ(trace.Lines(), 0);
    const SMTPConfig* e = cfg.SMTPList.SMTPConfig;
    EXPECT_EQ(e[0].Index, 7);
    EXPECT_STREQ(e[0].ToEmail, "a@x");
    EXPECT_STREQ(e[0].CcEmail, "b@x");
    EXPECT_STREQ(e[0].Subject, "s&t");
    EXPECT_STREQ(e[1].ToEmail, "c@x");
    EXPECT_EQ(e[2].Index, -1);
    EXPECT_EQ(cfg.FTPConfig[0].FileSize, 5);  // only the mail part is read
    EXPECT_EQ(Server_getSmtpsByXml(nullptr, xml.c_str()), -1);
    EXPECT_EQ(Server_getSmtpsByXml(&cfg, "<FTPList/>"), -1);
    EXPECT_EQ(GetSmtpCfgByXml(&cfg.SMTPList, nullptr), -1);
}

// ---- the section

TEST(ServerReader, SectionZeroesAndTracesShortListsOnce) {
    struct Case {
        const char* what;
        std::string body;
        int serverTraces, smtpTraces;
    };
    // The two traces are independent: a short FTP list is reported by the section reader, a short
    // mail list by the mail list reader. A list that is missing altogether is not reported, and
    // two short FTP lists give one line together.
    const Case cases[] = {
        {"both full", "<FTPList>" + FtpChildren(4) + "</FTPList><SMTPList>" + Repeat("<SMTPConfig/>", 3) + "</SMTPList>",
         0, 0},
        {"short lists", "<FTPList>" + FtpChildren(1) + "</FTPList><SMTPList/>", 1, 1},
        {"no lists at all", "<Other/>", 0, 0},
        {"two short FTP lists", "<FTPList/><FTPList>" + FtpChildren(2) + "</FTPList>", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qxtest::Guarded<ServerConfig> g;
        // Auth and the last FTP entry are checked for 0 below, even in the case without any list,
        // so the section reader has to clear the record before it looks at the children.
        memset(&g.value, 0x5A, sizeof g.value);
        qxtest::TraceCapture trace;
        const std::string xml = "<VELMORConfig><ServerConfig>" + c.body + "</ServerConfig></VELMORConfig>";
        ASSERT_EQ(GetServerCfgByXml(&g.value, xml.c_str()), 0);
        EXPECT_EQ(trace.Count("InternalGetServerCfg"), c.serverTraces);
        EXPECT_EQ(trace.Count("Server_getSmtpServerList"), c.smtpTraces);
        EXPECT_EQ(trace.Lines(), c.serverTraces + c.smtpTraces);
        EXPECT_EQ(g.value.SMTPList.Auth, 0);  // zeroed first
        EXPECT_EQ(g.value.FTPConfig[3].Index, 0);
        EXPECT_TRUE(g.Intact());
    }
    ServerConfig cfg = {};
    // A lone FTPList is well-formed but is no ServerConfig, so it is refused. The capture starts
    // only after this call, and the one line counted below belongs to the text that does not
    // parse.
    EXPECT_EQ(GetServerCfgByXml(&cfg, "<FTPList/>"), -1);
    qxtest::TraceCapture trace;
    EXPECT_EQ(GetServerCfgByXml(&cfg, "not xml"), -1);
    EXPECT_EQ(trace.Count("GetServerCfgByXml"), 1);
}

TEST(ServerReader, TraceLinesCarryNoSecret) {
    const std::string xml =
        "<ServerConfig><FTPList><FTPConfig Username=\"ftpuser\" Password=\"ftp-secret\"/></FTPList>"
        "<SMTPList Username=\"mailuser\" Password=\"mail-secret\"/></ServerConfig>";
    qxtest::TraceCapture trace;
    ServerConfig cfg = {};
    ASSERT_EQ(GetServerCfgByXml(&cfg, xml.c_str()), 0);
    ASSERT_EQ(Server_getFtpsByXml(&cfg, xml.c_str()), 0);
    ASSERT_EQ(Server_getFtpsByXml_test(&cfg, xml.c_str()), 0);
    ASSERT_EQ(Server_getSmtpsByXml(&cfg, xml.c_str()), 0);
    const std::string text = trace.Text();
    // Five lines in total: the section reader reports its short FTP list and its empty mail list,
    // and the two FTP entries and the mail entry add one each. Fixing the number makes sure that
    // the search below looks through real trace text.
    EXPECT_EQ(trace.Lines(), 5);
    for (const char* secret : {"ftpuser", "ftp-secret", "mailuser", "mail-secret"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    EXPECT_STREQ(cfg.SMTPList.Password, "mail-secret");  // the record holds it as the device sent it
}

// ---- the text fixpoint over generated records

TEST(ServerFixpoint, SectionAndItsLists) {
    qxtest::TraceCapture quiet;
    qxtest::ExpectTextFixpoint<ServerConfig>(qxcfg::kServerConfigSpec, &XmlGetServerConfig, &GetServerCfgByXml);
    // XmlGetFtpConfig takes the entry array and not the section, so a small lambda adapts it to
    // the writer form the helper calls. The record stays a ServerConfig because that is what the
    // FTP entry reads into.
    qxtest::ExpectTextFixpoint<ServerConfig>(
        qxcfg::kFtpListSpec, [](const ServerConfig* c) { return XmlGetFtpConfig(c->FTPConfig); },
        &Server_getFtpsByXml);
    qxtest::ExpectTextFixpoint<SMTPList>(qxcfg::kSmtpListSpec, &XmlGetSmtpConfig, &GetSmtpCfgByXml);
    EXPECT_EQ(quiet.Lines(), 0);  // the writers always write full lists
}

// ---- hostile texts

TEST(ServerHostile, OverlongValuesAndTooManyChildren) {
    const std::string values[] = {std::string(70000, '9'), "-" + std::string(5000, '9'),
                                  std::string(3001, '\xD6') /* ends in a lone lead byte */,
                                  Repeat("&amp;\\|", 700) + "\xD6\xD0\xD6"};
    // Each value goes into the elements of the section in turn; two are numbers beyond 32 bits,
    // the others are strings longer than any field checked here and end in half a GBK character.
    for (const std::string& value : values) {
        const std::string xml =
            "<VELMORConfig>" + qxtest::HostileElementText(qxcfg::kServerConfigSpec, value) + "</VELMORConfig>";
        qxtest::TraceCapture quiet;
        qxtest::Guarded<ServerConfig> cfg;
        ASSERT_EQ(GetServerCfgByXml(&cfg.value, xml.c_str()), 0);
        EXPECT_TRUE(cfg.Intact());
        // The last byte of the field must be the terminator, whatever the length of the value was.
        for (const FTPConfig& f : cfg.value.FTPConfig) {
            EXPECT_EQ(f.Password[sizeof f.Password - 1], '\0');
            EXPECT_EQ(f.FilePath[sizeof f.FilePath - 1], '\0');
        }
        EXPECT_EQ(cfg.value.SMTPList.SMTPConfig[2].Subject[255], '\0');
        const std::string text = TakeText(XmlGetServerConfig(&cfg.value));
        EXPECT_TRUE(qxtest::WellFormedGbk(text));
        // The first read has already cut and clamped everything, so a second pass must give the
        // same text.
        qxtest::Guarded<ServerConfig> again;
        ASSERT_EQ(GetServerCfgByXml(&again.value, text.c_str()), 0);
        EXPECT_TRUE(again.Intact());
        EXPECT_EQ(TakeText(XmlGetServerConfig(&again.value)), text);

        // The FTP entries on their own, the escaping twin included.
        for (auto entry : {&Server_getFtpsByXml, &Server_getFtpsByXml_test}) {
            qxtest::Guarded<ServerConfig> ftp;
            ASSERT_EQ(entry(&ftp.value, xml.c_str()), 0);
            EXPECT_TRUE(ftp.Intact());
            EXPECT_EQ(ftp.value.FTPConfig[3].Username[127], '\0');
            // Cutting and escaping both work on the user name and password, and the text written
            // afterwards still has to be valid GBK, with no half character left before a closing
            // quote.
            EXPECT_TRUE(qxtest::WellFormedGbk(TakeText(XmlGetFtpConfig(ftp.value.FTPConfig))));
        }
    }
}

}  // namespace
