// The media-stream, platform and GB28181 sections and the version stamp through their entries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/MediaStreamXml.h"
#include "config_test_util.h"

namespace {

using qxtest::SetText;
using qxtest::TakeText;

// Fixes the third argument, keep, at 0: the two-argument form fits the read parameter of
// ExpectTextFixpoint, and attributes missing from the text take their defaults instead of keeping
// what the record held.
int ReadStreams(MediaStreamConfig* cfg, const char* xml) { return GetMediaStreamCfgByXml(cfg, xml, 0); }

// The record that a bare StreamAccess element must produce when keep is 0. Fields not set here are
// expected to be zero or empty. The comparison is bytewise, so a change to a reader default has to
// be repeated here.
MediaStreamConfig Defaults() {
    MediaStreamConfig d = {};
    d.enable_rtsp = d.Auth = d.RTPOverRTSP = 1;
    d.VideoPort = 554;
    d.enable_comm = 1;
    d.PTZPort = 8091;
    d.enable_onvif = d.enable_web = 1;
    d.WEBPort = 80;
    d.enable_hik = 1;
    d.hik_port = 8000;
    d.enable_dh = 1;
    d.dh_port = 37777;
    d.enable_vlm = 1;
    d.rtmp_port = 1935;
    return d;
}

// ---- golden bytes

TEST(MediaStreamText, StreamAccessInEightGroups) {
    MediaStreamConfig cfg = Defaults();
    // Values picked to expose a wrong integer type in the writer: streamno must keep its sign, and
    // 65535 in hik_port would come out as -1 if it were printed as a signed 16-bit number.
    cfg.streamno = -2;
    cfg.hik_port = 65535;
    SetText(cfg.rtmp_server, "rtmp://a&b");
    cfg.Multicast0_enable = 1;
    cfg.Multicast0_port = 50000;
    // Above INT32_MAX (2147483647), so a writer that formatted the address as signed would print a
    // negative number.
    cfg.Multicast0_IP = 3232235777u;
    EXPECT_EQ(TakeText(XmlGetMediaStreamConfig(&cfg)),
              "<MediaStreamConfig>\r\n"
              "<StreamAccess Auth=\"1\" VideoPort=\"554\" RTPOverRTSP=\"1\" enable_rtsp=\"1\" \r\n"
              "enable_onvif=\"1\" enable_web=\"1\" OnvifAuth=\"0\" WEBPort=\"80\" \r\n"
              "enable_comm=\"1\" PTZPort=\"8091\" \r\n"
              "enable_hik=\"1\" hik_port=\"65535\" hik_auth=\"0\" \r\n"
              "enable_dh=\"1\" dh_port=\"37777\" dh_auth=\"0\" \r\n"
              "enable_vlm=\"1\" \r\n"
              "enable_rtmp=\"0\" rtmp_port=\"1935\" streamno=\"-2\" rtmp_type=\"0\" rtmp_server=\"rtmp://a&amp;b\" "
              "rtmp_appname=\"\" rtmp_streamid=\"\" \r\n"
              "Multicast0_enable=\"1\" Multicast0_port=\"50000\" Multicast0_IP=\"3232235777\" Multicast1_enable=\"0\" "
              "Multicast1_port=\"0\" Multicast1_IP=\"0\" />\r\n"
              "</MediaStreamConfig>\r\n");
}

TEST(MediaStreamText, PlatformAndGB28181) {
    PlatformConfig p = {};
    p.Enable = 1;
    SetText(p.Server, "platform.local");
    p.Port = 65535;
    SetText(p.Username, "user");
    SetText(p.Password, "p<w>");
    p.PlayTone = -1;  // written as its unsigned 16-bit value
    p.InRingTimes = 255;
    p.reserved = 1;
    EXPECT_EQ(TakeText(XmlGetPlatformConfig(&p)),
              "<PlatformConfig>\r\n<VelmorConfig\r\nEnable=\"1\"\r\nServer=\"platform.local\"\r\nPort=\"65535\"\r\n"
              "Username=\"user\"\r\nPassword=\"p&lt;w&gt;\"\r\nPlayTone=\"65535\"\r\nInRingTimes=\"255\"\r\nreserved="
              "\"1\"\r\n"
              "/>\r\n</PlatformConfig>\r\n");

    // Text fields left empty, such as hcName and camId, must still appear as empty attributes; the
    // expected text has them in place, not omitted.
    GB28181Config g = {};
    g.Enable = 1;
    g.nstreams = 2;
    g.nChannelNum = 1;
    SetText(g.hcId, "34020000002000000001");
    SetText(g.hcIp, "10.1.1.1");
    g.hcPort = 5060;
    SetText(g.lcPwd, "12345678");
    g.lcPort = 5061;
    EXPECT_EQ(TakeText(XmlGetGB28181Config(&g)),
              "<GB28181Config>\r\n<GB28181\r\nEnable=\"1\"\r\nnstreams=\"2\"\r\nnChannelNum=\"1\"\r\n"
              "hcId=\"34020000002000000001\"\r\nhcIp=\"10.1.1.1\"\r\nhcName=\"\"\r\nhcPwd=\"\"\r\nhcPort=\"5060\"\r\n"
              "lcId=\"\"\r\nlcName=\"\"\r\nlcPwd=\"12345678\"\r\nlcPort=\"5061\"\r\ncamId=\"\"\r\nalarmId=\"\"\r\n"
              "/>\r\n</GB28181Config>\r\n");
}

TEST(MediaStreamText, ConfigVersion) {
    // Covers the five characters XML reserves, each of which must come out as its named entity.
    EXPECT_EQ(TakeText(MakeConfigVersionXml("V1.2<3>&'\"")),
              "\r\n<ConfigVersion Version=\"V1.2&lt;3&gt;&amp;&apos;&quot;\"></ConfigVersion>\r\n");
    EXPECT_EQ(TakeText(MakeConfigVersionXml("")), "\r\n<ConfigVersion Version=\"\"></ConfigVersion>\r\n");
    // Eight bytes longer than the version field and without a terminator anywhere, so only the
    // writer's own length limit can stop it. A 'v' taken from past the field would lengthen the
    // text and fail the comparison.
    char full[QX_CONFIG_VERSION_SIZE + 8];
    memset(full, 'v', sizeof full);  // no NUL within the field: 64 bytes are written, no more
    EXPECT_EQ(TakeText(MakeConfigVersionXml(full)),
              "\r\n<ConfigVersion Version=\"" + std::string(64, 'v') + "\"></ConfigVersion>\r\n");
    EXPECT_EQ(MakeConfigVersionXml(nullptr), nullptr);
}

// ---- reading

TEST(MediaStreamReader, EmptyStreamAccessGivesTheDefaultsUnlessKept) {
    MediaStreamConfig cfg;
    // The 0x5A fill makes a field the reader forgets visible; over a zeroed record, a skipped
    // field whose default is 0 would pass unnoticed.
    memset(&cfg, 0x5A, sizeof cfg);
    ASSERT_EQ(GetMediaStreamCfgByXml(&cfg, "<MediaStreamConfig><StreamAccess/></MediaStreamConfig>", 0), 0);
    MediaStreamConfig expected = Defaults();
    EXPECT_EQ(memcmp(&cfg, &expected, sizeof cfg), 0);

    // With keep set to 1 an absent attribute leaves its field alone, so an empty StreamAccess must
    // not change a single byte. The following read names VideoPort alone, and WEBPort must still
    // hold the fill pattern.
    memset(&cfg, 0x5A, sizeof cfg);
    MediaStreamConfig before = cfg;
    ASSERT_EQ(GetMediaStreamCfgByXml(&cfg, "<MediaStreamConfig><StreamAccess/></MediaStreamConfig>", 1), 0);
    EXPECT_EQ(memcmp(&cfg, &before, sizeof cfg), 0);
    ASSERT_EQ(
        GetMediaStreamCfgByXml(&cfg, "<MediaStreamConfig><StreamAccess VideoPort=\"8554\"/></MediaStreamConfig>", 1),
        0);
    EXPECT_EQ(cfg.VideoPort, 8554);
    EXPECT_EQ(cfg.WEBPort, before.WEBPort);
}

// Defaults are applied once, not per element. The second StreamAccess changes WEBPort from 2 to 3
// but leaves VideoPort at 1 instead of resetting it to 554. The Other sibling's 9 is ignored, and
// PTZPort, named by neither, gets its default 8091.
TEST(MediaStreamReader, EveryStreamAccessIsReadTheLaterOverTheEarlier) {
    MediaStreamConfig cfg = {};
    ASSERT_EQ(ReadStreams(&cfg,
                          "<MediaStreamConfig><StreamAccess VideoPort=\"1\" WEBPort=\"2\"/><Other VideoPort=\"9\"/>"
                          "<StreamAccess WEBPort=\"3\"/></MediaStreamConfig>"),
              0);
    EXPECT_EQ(cfg.VideoPort, 1);
    EXPECT_EQ(cfg.WEBPort, 3);
    EXPECT_EQ(cfg.PTZPort, 8091);
}

// Numbers saturate at 32 bits first and are then cut to the field's width, so a 16-bit field keeps
// the low 16 bits of the result instead of clamping to 65535.
TEST(MediaStreamReader, UnsignedFieldsParseAsA32BitStrtoul) {
    struct Case {
        const char* attrs;
        uint32_t ip;
        uint16_t hikPort;
        uint16_t rtmpPort;
    };
    // Worked values: 65537 keeps its low 16 bits, 1; 4294967296 saturates to 4294967295; -1 wraps
    // to 4294967295, which is 65535 in a port; -4294967295 wraps to 1. A leading blank and plus
    // are accepted and parsing stops at the x. An empty hik_port is present and gives 0, while an
    // absent one gives the default 8000.
    const Case cases[] = {
        {"Multicast0_IP=\"3232235777\" hik_port=\"65537\"", 3232235777u, 1, 1935},
        {"Multicast0_IP=\"4294967296\" hik_port=\"-1\" rtmp_port=\"70000\"", 4294967295u, 65535, 70000 & 0xFFFF},
        {"Multicast0_IP=\"-1\" hik_port=\" +8001x\"", 4294967295u, 8001, 1935},
        {"Multicast0_IP=\"99999999999999999999\" hik_port=\"\"", 4294967295u, 0, 1935},
        {"Multicast0_IP=\"-4294967295\"", 1u, 8000, 1935},
    };
    for (const Case& c : cases) {
        MediaStreamConfig cfg = {};
        std::string xml = std::string("<MediaStreamConfig><StreamAccess ") + c.attrs + "/></MediaStreamConfig>";
        ASSERT_EQ(ReadStreams(&cfg, xml.c_str()), 0);
        EXPECT_EQ(cfg.Multicast0_IP, c.ip) << c.attrs;
        EXPECT_EQ(cfg.hik_port, c.hikPort) << c.attrs;
        EXPECT_EQ(cfg.rtmp_port, c.rtmpPort) << c.attrs;
    }
}

// A document without a VelmorConfig child is still a success: the read returns 0 and fills the
// record with defaults, which are zero except for InRingTimes and reserved.
TEST(MediaStreamReader, PlatformReadsTheFirstVelmorConfigOnly) {
    PlatformConfig p;
    memset(&p, 0x5A, sizeof p);
    ASSERT_EQ(GetPlatformCfgByXml(&p, "<PlatformConfig><Other Enable=\"1\"/></PlatformConfig>"), 0);
    PlatformConfig expected = {};
    expected.InRingTimes = 1;
    expected.reserved = 1;
    EXPECT_EQ(memcmp(&p, &expected, sizeof p), 0);

    ASSERT_EQ(
        GetPlatformCfgByXml(&p,
                            "<PlatformConfig><VelmorConfig Port=\"70000\" PlayTone=\"65535\" InRingTimes=\"300\"/>"
                            "<VelmorConfig Enable=\"1\" Port=\"1\"/></PlatformConfig>"),
        0);
    // Enable is set only in the second VelmorConfig, so 0 here shows that element was not read.
    // The numbers are cut to the field width: 70000 becomes 4464 and 300 becomes 44. PlayTone
    // takes 65535 back to -1, undoing the unsigned form the writer uses.
    EXPECT_EQ(p.Enable, 0);
    EXPECT_EQ(p.Port, 70000 & 0xFFFF);
    EXPECT_EQ(p.PlayTone, -1);
    EXPECT_EQ(p.InRingTimes, 300 & 0xFF);
    EXPECT_EQ(p.reserved, 1);
}

TEST(MediaStreamReader, GB28181ReadsTheFirstChildWithOneTraceLine) {
    GB28181Config g;
    memset(&g, 0x5A, sizeof g);
    qxtest::TraceCapture trace;
    ASSERT_EQ(GetGB28181CfgByXml(&g,
                                 "<GB28181Config><GB28181 hcPort=\"5060\" lcName=\"cam\"/>"
                                 "<GB28181 hcPort=\"1\" Enable=\"1\"/></GB28181Config>"),
              0);
    // Both values come from the first GB28181 element: its hcPort, and 0 for the Enable it does
    // not name, in place of the 0x5A fill and of the second element's 1.
    EXPECT_EQ(g.hcPort, 5060);
    EXPECT_EQ(g.Enable, 0);
    EXPECT_STREQ(g.lcName, "cam");
    EXPECT_EQ(trace.Count("InternalGetGB28181Cfg"), 1);
    EXPECT_EQ(trace.Lines(), 1);

    // Drops the line from the first read, which would otherwise be counted below. Without a
    // GB28181 child the record is still zeroed, but nothing is traced.
    trace.Clear();
    memset(&g, 0x5A, sizeof g);
    ASSERT_EQ(GetGB28181CfgByXml(&g, "<GB28181Config><Other/></GB28181Config>"), 0);
    GB28181Config zero = {};
    EXPECT_EQ(memcmp(&g, &zero, sizeof g), 0);
    EXPECT_EQ(trace.Lines(), 0);
}

TEST(MediaStreamReader, ConfigVersionTracesAndCutsTo63) {
    struct Case {
        std::string xml;
        std::string version;
    };
    // A value of 70 characters is cut to 63, leaving the last byte of the 64-byte field for the
    // terminator. A missing Version gives an empty string, and entities are decoded before the
    // text is stored.
    const Case cases[] = {
        {"<ConfigVersion Version=\"" + std::string(70, '7') + "\"/>", std::string(63, '7')},
        {"<ConfigVersion Other=\"x\"/>", ""},
        {"<ConfigVersion Version=\"1.0&amp;2\"/>", "1.0&2"},
    };
    for (const Case& c : cases) {
        qxcfg::XmlDoc doc;
        ASSERT_TRUE(doc.Parse(c.xml.c_str()));
        qxtest::Guarded<char[QX_CONFIG_VERSION_SIZE]> version;
        // Filled with a non-zero character so that the terminator checked below must come from the
        // reader.
        memset(version.value, 'x', sizeof version.value);
        // Created anew for each case, which empties the shared buffer, so the count of 1 belongs
        // to this read alone. The second read further down happens after the count is taken.
        qxtest::TraceCapture trace;
        ASSERT_EQ(InternalGetConfigVersion(doc.ElementsByName("ConfigVersion").front(), version.value), 0);
        EXPECT_EQ(std::string(version.value), c.version);
        EXPECT_EQ(version.value[sizeof version.value - 1], '\0');
        EXPECT_EQ(trace.Count("InternalGetConfigVersion"), 1);
        EXPECT_TRUE(version.Intact());
        // The written stamp reads back as the same text.
        std::string text = TakeText(MakeConfigVersionXml(version.value));
        qxcfg::XmlDoc again;
        ASSERT_TRUE(again.Parse(text.c_str())) << text;
        char back[QX_CONFIG_VERSION_SIZE];
        InternalGetConfigVersion(again.ElementsByName("ConfigVersion").front(), back);
        EXPECT_STREQ(back, version.value);
    }
}

// ---- the text fixpoint, and records that read back whole

TEST(MediaStreamFixpoint, TextsReadBackToTheSameText) {
    // Collects trace lines during the many generated reads; its contents are not checked.
    qxtest::TraceCapture quiet;
    // These three sections run with default options: no customize or normalize callback is passed,
    // so the generated records must survive the round trip without any read clamp being applied
    // first.
    qxtest::ExpectTextFixpoint<MediaStreamConfig>(qxcfg::kMediaStreamConfigSpec, &XmlGetMediaStreamConfig,
                                                  &ReadStreams);
    qxtest::ExpectTextFixpoint<PlatformConfig>(qxcfg::kPlatformConfigSpec, &XmlGetPlatformConfig, &GetPlatformCfgByXml);
    qxtest::ExpectTextFixpoint<GB28181Config>(qxcfg::kGB28181ConfigSpec, &XmlGetGB28181Config, &GetGB28181CfgByXml);
}

// Stricter than the text fixpoint, which cannot notice a field that both writer and reader leave
// out, since the two texts would still agree. Here the records themselves are compared, and the
// 0x5A fill shows any byte the reader did not set.
TEST(MediaStreamFixpoint, AWrittenRecordReadsBackAsTheSameRecord) {
    // One filler serves all rounds, so each round draws new values while the whole sequence stays
    // repeatable from the seed.
    qxtest::SpecFiller filler(77);
    for (int round = 0; round < 100; ++round) {
        MediaStreamConfig cfg = {};
        filler.Fill(qxcfg::kMediaStreamConfigSpec, &cfg);
        std::string text = TakeText(XmlGetMediaStreamConfig(&cfg));
        MediaStreamConfig back;
        memset(&back, 0x5A, sizeof back);
        ASSERT_EQ(GetMediaStreamCfgByXml(&back, text.c_str(), 0), 0);
        ASSERT_EQ(memcmp(&cfg, &back, sizeof cfg), 0) << text;
    }
}

// ---- hostile texts

TEST(MediaStreamHostile, OverlongValuesAndRepeatedChildren) {
    // The digit strings overflow any integer field in both directions and are cut in text fields.
    // The third value is an odd run of GBK lead bytes: they pair up as two-byte characters, the
    // last one has no partner, and a cut at an odd length would split a pair.
    const std::string values[] = {std::string(70000, '9'), "-" + std::string(70000, '9'), std::string(3001, '\xB0')};
    for (const std::string& v : values) {
        qxtest::TraceCapture trace;
        qxtest::Guarded<MediaStreamConfig> streams;
        std::string xml = qxtest::HostileElementText(qxcfg::kMediaStreamConfigSpec, v);
        ASSERT_EQ(ReadStreams(&streams.value, xml.c_str()), 0);
        // Intact shows that nothing was written in the 64 bytes on either side of the record.
        // Writing the record out again then shows that the stored text is still valid GBK, since
        // half a character left by a cut would fail the strict parse.
        EXPECT_TRUE(streams.Intact());
        EXPECT_TRUE(qxtest::WellFormedGbk(TakeText(XmlGetMediaStreamConfig(&streams.value))));

        qxtest::Guarded<PlatformConfig> platform;
        xml = qxtest::HostileElementText(qxcfg::kPlatformConfigSpec, v);
        ASSERT_EQ(GetPlatformCfgByXml(&platform.value, xml.c_str()), 0);
        EXPECT_TRUE(platform.Intact());
        EXPECT_TRUE(qxtest::WellFormedGbk(TakeText(XmlGetPlatformConfig(&platform.value))));

        qxtest::Guarded<GB28181Config> gb;
        xml = qxtest::HostileElementText(qxcfg::kGB28181ConfigSpec, v);
        ASSERT_EQ(GetGB28181CfgByXml(&gb.value, xml.c_str()), 0);
        EXPECT_TRUE(gb.Intact());
        // An overlong value must still leave room for the terminator in the last byte of the
        // field.
        EXPECT_EQ(gb.value.alarmId[sizeof gb.value.alarmId - 1], '\0');
        EXPECT_TRUE(qxtest::WellFormedGbk(TakeText(XmlGetGB28181Config(&gb.value))));
    }
}

}  // namespace
