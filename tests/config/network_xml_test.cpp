// The network section through its reader and writer entries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/TextCodec.h"
#include "config/NetworkXml.h"
#include "config_test_util.h"
#include "section_generators.h"

namespace {

using qxtest::SetText;
using qxtest::TakeText;

// UTF-8 forms of characters and their GBK codes.
const char kZhongUtf8[] = "\xE4\xB8\xAD";  // zhong
const char kWenUtf8[] = "\xE6\x96\x87";    // wen
// In GBK each of the two characters takes two bytes, in UTF-8 three, so the length of a name
// differs between document and record.
const char kZhongGbk[] = "\xD6\xD0";
const char kWenGbk[] = "\xCE\xC4";

// ---- golden bytes of the special layouts

TEST(NetworkText, LanConfigIsOneLineEndingInABlank) {
    LANConfig lan = {};
    SetText(lan.MacAddress, "00:11:22:33:44:55");
    lan.DHCP = 1;
    lan.ALLNET = -1;
    SetText(lan.IPAddress, "192.168.1.10");
    SetText(lan.Netmask, "255.255.255.0");
    SetText(lan.Gateway, "192.168.1.1");
    SetText(lan.DNS1, "8.8.8.8");
    SetText(lan.DNS2, "a&b");
    // The element ends in a blank instead of a line break, and DNS2 shows the ampersand escaped.
    // The blank matters to the section text, where WIFIConfig follows on the same line.
    EXPECT_EQ(TakeText(XmlGetNetworkLANConfig(&lan)),
              "<LANConfig MacAddress=\"00:11:22:33:44:55\" DHCP=\"1\" ALLNET=\"-1\" IPAddress=\"192.168.1.10\" "
              "Netmask=\"255.255.255.0\" Gateway=\"192.168.1.1\" DNS1=\"8.8.8.8\" DNS2=\"a&amp;b\" /> ");
}

TEST(NetworkText, WifiConfigWithItsBlocksAndTheConstantVersion) {
    WIFIConfig wifi = {};
    // The writer ignores the record's version and puts the constant 2.0, so the 9.9 must not show
    // up.
    SetText(wifi.Version, "9.9");
    wifi.Enable = 1;
    wifi.DHCP = 1;
    SetText(wifi.IPAddress, "10.0.0.2");
    SetText(wifi.OperationMode, "managed");
    wifi.ChannelNumber = 6;
    SetText(wifi.ESSID, (std::string(kZhongUtf8) + kWenUtf8 + "-5G").c_str());
    wifi.WirelessEncrypt.Enable = 1;
    SetText(wifi.WirelessEncrypt.EncryptType, "WPA");
    wifi.WirelessEncrypt.WEPEncrypt.KeyIndex = 2;
    SetText(wifi.WirelessEncrypt.WPAEncrypt.KeyValue, "k\"ey");
    wifi.PingWatchConfig.Enable = 1;
    SetText(wifi.PingWatchConfig.PingAddress, "10.0.0.1");
    wifi.PingWatchConfig.Interval = 30;
    wifi.PingWatchConfig.MaxFail = 3;
    // Both key blocks are written although EncryptType names one, and empty fields appear as empty
    // attributes. The name goes out as GBK, so its two characters take four bytes here, not the
    // record's six.
    EXPECT_EQ(
        TakeText(XmlGetNetworkWIFIConfig(&wifi)),
        "<WIFIConfig\r\nVersion=\"2.0\"\r\nEnable=\"1\"\r\nDHCP=\"1\"\r\nIPAddress=\"10.0.0.2\"\r\nNetmask=\"\"\r\n"
        "Gateway=\"\"\r\nOperationMode=\"managed\"\r\nMacAddress=\"\"\r\nChannelNumber=\"6\"\r\nRegion=\"\"\r\n"
        "ESSID=\"" +
            std::string(kZhongGbk) + kWenGbk +
            "-5G\"\r\nBitRate=\"\"\r\nMacMode=\"\"\r\n>\r\n"
            "<WirelessEncrypt\r\nEnable=\"1\"\r\nEncryptType=\"WPA\"\r\n>\r\n"
            "<WEPEncrypt\r\nAuthMode=\"\"\r\nKeyIndex=\"2\"\r\nEncryptType=\"\"\r\nKeyMode=\"\"\r\nKeyValue=\"\"\r\n/"
            ">\r\n"
            "<WPAEncrypt\r\nEncryptType=\"\"\r\nAuthMode=\"\"\r\nKeyValue=\"k&quot;ey\"\r\n/>\r\n"
            "</WirelessEncrypt>\r\n"
            "<PingWatchConfig\r\nEnable=\"1\"\r\nPingAddress=\"10.0.0.1\"\r\nInterval=\"30\"\r\nMaxFail=\"3\"\r\n/>\r\n"
            "</WIFIConfig>\r\n");
}

TEST(NetworkText, SectionPutsWifiOnTheLanLineAndKeepsTheOrder) {
    NetworkConfigNew net = {};
    std::string text = TakeText(XmlGetNetworkConfig(&net));
    // rfind with start 0 can match at the beginning alone, which makes it a prefix test.
    EXPECT_EQ(text.rfind("<NetworkConfig>\r\n<LANConfig MacAddress=\"\" ", 0), 0u) << text;
    EXPECT_NE(text.find("DNS2=\"\" /> <WIFIConfig\r\nVersion=\"2.0\"\r\n"), std::string::npos) << text;
    const char* order[] = {"<LANConfig ",     "<WIFIConfig\r\n", "<WIFIApConfig\r\n",
                           "<ADSLConfig\r\n", "<DDNSConfig\r\n", "<UPNPConfig\r\n",
                           "<G3Config\r\n",   "<PPTPConfig\r\n", "<P2PConfig\r\n"};
    // Zero works as a start because the LANConfig tag comes after the opening line, so its
    // position is above 0. Each tag is searched from the start of the text, and the rising
    // positions prove the order.
    size_t last = 0;
    for (const char* tag : order) {
        size_t at = text.find(tag);
        ASSERT_NE(at, std::string::npos) << tag;
        EXPECT_GT(at, last) << tag;
        last = at;
    }
    EXPECT_NE(text.find("<P2PConfig\r\nEnable=\"0\"\r\nType=\"0\"\r\n/>\r\n</NetworkConfig>\r\n"), std::string::npos);
    EXPECT_TRUE(qxtest::WellFormedGbk(text));
}

// ---- the wireless network name

TEST(NetworkEssid, GbkInTheDocumentUtf8InTheRecord) {
    WIFIConfig wifi = {};
    const std::string utf8 = std::string("ab") + kZhongUtf8 + kWenUtf8;
    SetText(wifi.ESSID, utf8.c_str());
    std::string text = TakeText(MakeWIFIConfigXml(&wifi));
    EXPECT_NE(text.find("ESSID=\"ab" + std::string(kZhongGbk) + kWenGbk + "\"\r\n"), std::string::npos);
    WIFIConfig back = {};
    // The round trip passes both conversions: 8 bytes in the record, 6 in the document, 8 again.
    ASSERT_EQ(Network_getWIFICfgByXml(&back, text.c_str()), 0);
    EXPECT_STREQ(back.ESSID, utf8.c_str());

    // The access point's name travels byte for byte.
    WIFIApConfig ap = {};
    SetText(ap.ESSID, utf8.c_str());
    text = TakeText(XmlGetNetworkWIFIApConfig(&ap));
    EXPECT_NE(text.find("ESSID=\"" + utf8 + "\"\r\n"), std::string::npos);
    WIFIApConfig apBack = {};
    ASSERT_EQ(Network_getWIFIApCfgByXml(&apBack, text.c_str()), 0);
    EXPECT_STREQ(apBack.ESSID, utf8.c_str());
}

TEST(NetworkEssid, LongNamesAreCutOnACharacterBoundary) {
    struct Case {
        std::string gbk;       // the device's name
        std::string expected;  // the UTF-8 the record holds
    };
    std::string zhong21, zhong20, gbk40, gbk30;
    // 21 characters of three bytes make 63, the most that fits beside the NUL in the 64-byte
    // field; 20 make 60, or 61 with the leading "a", and one more would need 64.
    for (int i = 0; i < 21; ++i) zhong21 += kZhongUtf8;
    for (int i = 0; i < 20; ++i) zhong20 += kZhongUtf8;
    for (int i = 0; i < 40; ++i) gbk40 += kZhongGbk;
    for (int i = 0; i < 30; ++i) gbk30 += kZhongGbk;
    // The cut is made on the converted text: 40 characters are 80 bytes of GBK but 120 of UTF-8,
    // of which 63 remain. A lead byte without its second byte is dropped, not copied.
    const Case cases[] = {
        {gbk40, zhong21},                               // 63 bytes exactly
        {"a" + gbk30, "a" + zhong20},                   // 61: the next character does not fit
        {std::string(100, 'x'), std::string(63, 'x')},  //
        {std::string(kZhongGbk) + "\xD6", kZhongUtf8},  // a lone lead byte at the end
        {std::string(300, 'y') + kZhongGbk, std::string(63, 'y')},
    };
    for (const Case& c : cases) {
        qxtest::Guarded<WIFIConfig> wifi;
        std::string xml = "<WIFIConfig Version=\"2.0\" ESSID=\"" + c.gbk + "\"/>";
        ASSERT_EQ(Network_getWIFICfgByXml(&wifi.value, xml.c_str()), 0);
        EXPECT_EQ(std::string(wifi.value.ESSID), c.expected);
        EXPECT_EQ(wifi.value.ESSID[sizeof wifi.value.ESSID - 1], '\0');
        EXPECT_EQ(wifi.value.Region[0], '\0');  // the next field is untouched
        EXPECT_TRUE(wifi.Intact());
    }
}

TEST(NetworkEssid, AFullFieldWithoutItsNulIsWrittenWithinTheField) {
    WIFIConfig wifi = {};
    memset(wifi.ESSID, 'e', sizeof wifi.ESSID);  // no NUL: the writer reads 64 bytes, no further
    // Region differs from the name and keeps its NUL, so a writer that ran past the field would
    // show r characters in the text instead of stopping after 64 bytes.
    memset(wifi.Region, 'r', sizeof wifi.Region - 1);
    std::string text = TakeText(MakeWIFIConfigXml(&wifi));
    EXPECT_NE(text.find("ESSID=\"" + std::string(64, 'e') + "\"\r\n"), std::string::npos);
    EXPECT_TRUE(qxtest::WellFormedGbk(text));
}

// ---- defaults, zeroing and clamps

TEST(NetworkReader, WifiWithoutAttributesGetsItsDefaultsAndOneTraceLine) {
    WIFIConfig wifi;
    memset(&wifi, 0x5A, sizeof wifi);
    qxtest::TraceCapture trace;
    ASSERT_EQ(Network_getWIFICfgByXml(&wifi, "<WIFIConfig/>"), 0);
    WIFIConfig expected = {};
    expected.Enable = 1;
    SetText(expected.OperationMode, "managed");
    // The reader zeroes the record first, so the raw bytes agree for the fields without a default
    // too. Version stays empty: the 2.0 belongs to the writer.
    EXPECT_EQ(memcmp(&wifi, &expected, sizeof wifi), 0);
    EXPECT_EQ(trace.Count("Network_getWIFICfg"), 1);
    EXPECT_EQ(trace.Lines(), 1);

    trace.Clear();
    // With attributes given, Enable keeps its 0 over the default of 1, and no trace line is
    // written.
    ASSERT_EQ(Network_getWIFICfgByXml(&wifi, "<WIFIConfig Version=\"1.5\" Enable=\"0\"/>"), 0);
    EXPECT_STREQ(wifi.Version, "1.5");  // the document's version is kept
    EXPECT_EQ(wifi.Enable, 0);
    EXPECT_EQ(trace.Lines(), 0);
}

TEST(NetworkReader, LanZeroesFirstAndAlwaysTraces) {
    // The trace line comes with and without attributes, unlike the one of the WIFI reader, which
    // goes with its defaults.
    const char* texts[] = {"<LANConfig/>", "<LANConfig DHCP=\"65537\" IPAddress=\"1.2.3.4\"/>"};
    for (const char* xml : texts) {
        LANConfig lan;
        memset(&lan, 0x5A, sizeof lan);
        qxtest::TraceCapture trace;
        ASSERT_EQ(Network_getLANCfgByXml(&lan, xml), 0);
        EXPECT_EQ(trace.Count("Network_getLANCfg"), 1) << xml;
        EXPECT_EQ(lan.ALLNET, 0);
        EXPECT_EQ(lan.MacAddress[0], '\0');
    }
    LANConfig lan = {};
    // 65537 is 65536 + 1, so DHCP keeps 1, while ALLNET keeps its sign.
    ASSERT_EQ(Network_getLANCfgByXml(&lan, "<LANConfig DHCP=\"65537\" ALLNET=\"-1\"/>"), 0);
    EXPECT_EQ(lan.DHCP, 1);  // low 16 bits
    EXPECT_EQ(lan.ALLNET, -1);
}

TEST(NetworkReader, PptpMtuOutsideItsRangeBecomes1460) {
    struct Case {
        const char* attr;
        int32_t mtu;
    };
    // Both bounds belong to the range: 1000 and 1500 stay, 999 and 1501 become 1460. A value out
    // of range goes to 1460, not to the nearer bound, and a missing attribute ends there too.
    const Case cases[] = {
        {" MTU=\"999\"", 1460}, {" MTU=\"1501\"", 1460}, {" MTU=\"1000\"", 1000}, {" MTU=\"1500\"", 1500}, {"", 1460},
        {" MTU=\"-5\"", 1460}};
    for (const Case& c : cases) {
        PPTPConfig pptp = {};
        std::string xml = std::string("<PPTPConfig Enable=\"1\"") + c.attr + "/>";
        ASSERT_EQ(Network_getPPTPCfgByXml(&pptp, xml.c_str()), 0);
        EXPECT_EQ(pptp.MTU, c.mtu) << xml;
    }
}

TEST(NetworkReader, G3TypeIsWrittenButNeverRead) {
    G3Config g3 = {};
    g3.Type = 3;
    g3.Enable = 1;
    std::string text = TakeText(XmlGetNetworkG3Config(&g3));
    EXPECT_NE(text.find("\r\nType=\"3\"\r\n"), std::string::npos);
    G3Config back = {};
    // Type is lost on a round trip: 3 goes out and the zeroed record still has 0, so a caller that
    // needs it must set it after reading.
    ASSERT_EQ(Network_getG3CfgByXml(&back, text.c_str()), 0);
    EXPECT_EQ(back.Type, 0);
    EXPECT_EQ(back.Enable, 1);
}

TEST(NetworkReader, WhatEachReaderZeroes) {
    // ADSL reads over the caller's record; P2P zeroes its two fields first.
    ADSLConfig adsl = {};
    SetText(adsl.Username, "keep");
    adsl.Enable = 7;
    // One attribute in the document changes one field: Username and Enable hold what the caller
    // put there, so old values survive a partial text.
    ASSERT_EQ(Network_getADSLCfgByXml(&adsl, "<ADSLConfig Password=\"pw\"/>"), 0);
    EXPECT_STREQ(adsl.Username, "keep");
    EXPECT_EQ(adsl.Enable, 7);
    EXPECT_STREQ(adsl.Password, "pw");

    // Both fields start nonzero; Enable, which the document leaves out, drops from 5 to 0, and
    // Type goes from 6 to the document's 2.
    P2PConfig p2p = {5, 6};
    ASSERT_EQ(Network_getP2PCfgByXml(&p2p, "<P2PConfig Type=\"2\"/>"), 0);
    EXPECT_EQ(p2p.Enable, 0);
    EXPECT_EQ(p2p.Type, 2);

    // Through the section everything starts from zero: PPTP's reader never ran, so MTU stays 0.
    NetworkConfigNew net;
    memset(&net, 0x5A, sizeof net);
    ASSERT_EQ(GetNetworkCfgByXml(&net, "<NetworkConfig><UPNPConfig Enable=\"1\"/><Other/></NetworkConfig>"), 0);
    // Defaults come from the element readers, so an absent WIFIConfig leaves Enable 0 and
    // OperationMode empty, where an empty element would give 1 and "managed". The unknown Other
    // child is skipped.
    NetworkConfigNew expected = {};
    expected.UPNPConfig.Enable = 1;
    EXPECT_EQ(memcmp(&net, &expected, sizeof net), 0);
}

TEST(NetworkReader, EncryptionBlocksLandInTheirParts) {
    // EncryptType, AuthMode and KeyValue occur in more than one of these elements, so their
    // different values show that a block's attribute does not land in its neighbour.
    const char* xml =
        "<WIFIApConfig ESSID=\"ap\"><WirelessEncrypt Enable=\"1\" EncryptType=\"WEP\">"
        "<WEPEncrypt AuthMode=\"open system\" KeyIndex=\"3\" EncryptType=\"wep\" KeyMode=\"hex\" KeyValue=\"0a0b\"/>"
        "<WPAEncrypt EncryptType=\"aes\" AuthMode=\"psk\" KeyValue=\"p&amp;w\"/><Other/>"
        "</WirelessEncrypt></WIFIApConfig>";
    WIFIApConfig ap = {};
    ASSERT_EQ(Network_getWIFIApCfgByXml(&ap, xml), 0);
    const WirelessEncrypt& e = ap.WirelessEncrypt;
    EXPECT_EQ(e.Enable, 1);
    EXPECT_STREQ(e.EncryptType, "WEP");
    EXPECT_STREQ(e.WEPEncrypt.AuthMode, "open system");
    EXPECT_EQ(e.WEPEncrypt.KeyIndex, 3);
    EXPECT_STREQ(e.WEPEncrypt.KeyMode, "hex");
    EXPECT_STREQ(e.WEPEncrypt.KeyValue, "0a0b");
    EXPECT_STREQ(e.WPAEncrypt.AuthMode, "psk");
    EXPECT_STREQ(e.WPAEncrypt.KeyValue, "p&w");
}

// ---- the text fixpoint over generated records

TEST(NetworkFixpoint, WholeSectionReadsBackToTheSameText) {
    qxtest::FixpointOptions opt;
    // The wireless name changes its encoding between record and document, so it is filled apart
    // from the other fields.
    opt.customize = [](void* p, qxtest::SpecFiller& filler) {
        qxtest::FillEssid(static_cast<NetworkConfigNew*>(p)->WIFIConfig.ESSID, filler);
    };
    opt.normalize = [](void* p) { qxtest::NormalizeNetwork(static_cast<NetworkConfigNew*>(p)); };
    qxtest::TraceCapture quiet;
    qxtest::ExpectTextFixpoint<NetworkConfigNew>(qxcfg::kNetworkConfigSpec, &XmlGetNetworkConfig, &GetNetworkCfgByXml,
                                                 opt);
}

TEST(NetworkFixpoint, EachElementOnItsOwnEntry) {
    qxtest::TraceCapture quiet;
    qxtest::ExpectTextFixpoint<LANConfig>(qxcfg::kLanConfigSpec, &XmlGetNetworkLANConfig, &Network_getLANCfgByXml);
    qxtest::ExpectTextFixpoint<WIFIApConfig>(qxcfg::kWifiApConfigSpec, &XmlGetNetworkWIFIApConfig,
                                             &Network_getWIFIApCfgByXml);
    qxtest::ExpectTextFixpoint<DDNSConfig>(qxcfg::kDdnsConfigSpec, &XmlGetNetworkDDNSConfig, &Network_getDDNSCfgByXml);
    qxtest::ExpectTextFixpoint<G3Config>(qxcfg::kG3ConfigSpec, &XmlGetNetworkG3Config, &Network_getG3CfgByXml);
    qxtest::FixpointOptions opt;
    // WIFIConfig needs the separate name fill here as well; the access point's name does not,
    // since it travels unconverted.
    opt.customize = [](void* p, qxtest::SpecFiller& filler) {
        qxtest::FillEssid(static_cast<WIFIConfig*>(p)->ESSID, filler);
    };
    qxtest::ExpectTextFixpoint<WIFIConfig>(qxcfg::kWifiConfigSpec, &XmlGetNetworkWIFIConfig, &Network_getWIFICfgByXml,
                                           opt);
}

// ---- hostile texts

TEST(NetworkHostile, OverlongValuesAndTooManyChildren) {
    // The values aim at different limits: numbers far beyond 32 bits in both signs, text much
    // longer than its field, and GBK cut in the middle of a character. 3001 is odd, so pairing the
    // bytes leaves one over.
    const std::string values[] = {std::string(70000, '9'), "-" + std::string(5000, '9'),
                                  std::string(3001, '\xD6') /* ends in a lone lead byte */,
                                  std::string(2000, '&') + "\xD6\xD0\xD6"};
    for (const std::string& v : values) {
        // The parser refuses a bare ampersand: the hostile part is what the entity decodes to.
        std::string value;
        for (char c : v) value += c == '&' ? std::string("&amp;") : std::string(1, c);
        std::string xml =
            "<VELMORConfig>" + qxtest::HostileElementText(qxcfg::kNetworkConfigSpec, value) + "</VELMORConfig>";
        qxtest::TraceCapture trace;
        qxtest::Guarded<NetworkConfigNew> net;
        ASSERT_EQ(GetNetworkCfgByXml(&net.value, xml.c_str()), 0);
        EXPECT_TRUE(net.Intact());
        // The last byte must be the NUL even for a text far longer than the field, since code that
        // takes these fields as strings relies on it.
        EXPECT_EQ(net.value.DDNSConfig.Password[sizeof net.value.DDNSConfig.Password - 1], '\0');
        EXPECT_EQ(net.value.WIFIConfig.ESSID[sizeof net.value.WIFIConfig.ESSID - 1], '\0');
        std::string text = TakeText(XmlGetNetworkConfig(&net.value));
        EXPECT_TRUE(qxtest::WellFormedGbk(text));
        qxtest::Guarded<NetworkConfigNew> again;
        ASSERT_EQ(GetNetworkCfgByXml(&again.value, text.c_str()), 0);
        EXPECT_TRUE(again.Intact());
        // Whatever the first read had to cut, the second text must equal the first: a value
        // brought into shape once is not changed by another read and write.
        EXPECT_EQ(TakeText(XmlGetNetworkConfig(&again.value)), text);
    }
}

}  // namespace
