/*
 * Converts the network section between its records and the configuration document, driven by one
 * constant table per element. Each table lists attributes and children, and the same spec serves
 * the text entries, the element readers and the writers, so the two directions stay in step. Small
 * specs are nested into larger ones up to NetworkConfig, which is why children are defined before
 * their parents. Hooks cover the exceptions: the character set of the wireless name, the MTU range
 * and two trace lines. Some sections zero their own record before reading, while others rely on
 * the enclosing NetworkConfig for that.
 */
#include "config/NetworkXml.h"

#include <cstring>

#include "common/TextCodec.h"

using qxcfg::XmlElem;

namespace qxcfg {

namespace {

// ---- the wireless network name: UTF-8 in the record, GBK in the document

// Copies a UTF-8 text into a field, cut so that no character is split.
void CopyUtf8(char* field, size_t fieldSize, const char* utf8) {
    // Clearing the whole field gives the copied text its terminator and leaves nothing of a longer
    // earlier name behind it.
    memset(field, 0, fieldSize);
    size_t len = strlen(utf8);
    if (len > fieldSize - 1) {
        // One byte is kept for the terminator. The loop looks at the first byte to be left out and
        // steps back while that is a UTF-8 continuation byte (10xxxxxx). With an 8-byte field and
        // three 3-byte characters, len starts at 7, inside the third character, and moves to 6, so
        // two whole characters are copied.
        len = fieldSize - 1;
        while (len > 0 && (static_cast<unsigned char>(utf8[len]) & 0xC0) == 0x80) --len;
    }
    memcpy(field, utf8, len);
}

// The document's GBK text is converted into a large scratch buffer first and cut only afterwards,
// because the field's limit counts UTF-8 bytes and the cut must fall between UTF-8 characters.
void ReadEssid(const Attr&, void* record, const char* value, ReadState&) {
    WIFIConfig* cfg = static_cast<WIFIConfig*>(record);
    char utf8[kTextConvBufferSize];
    GbkToUtf8(value, utf8, sizeof utf8, 0);
    CopyUtf8(cfg->ESSID, sizeof cfg->ESSID, utf8);
}

// The reverse of ReadEssid. A write hook produces the whole attribute itself: name, equals sign,
// both quotes and the suffix it is given.
void WriteEssid(const Attr& a, const void* record, XmlBuf& out, const char* suffix) {
    const WIFIConfig* cfg = static_cast<const WIFIConfig*>(record);
    // The record's field may be filled to its last byte without a terminator. The zeroed buffer is
    // one byte larger and strnlen stops at the field's end, so the converter gets a terminated
    // text either way.
    char utf8[sizeof cfg->ESSID + 1] = {};
    memcpy(utf8, cfg->ESSID, strnlen(cfg->ESSID, sizeof cfg->ESSID));
    char gbk[kTextConvBufferSize];
    Utf8ToGbk(utf8, gbk, sizeof gbk);
    out.Append(a.name);
    out.Append("=\"", 2);
    // Escaping comes after the conversion and works on GBK bytes. The second byte of a GBK pair is
    // 0x40 or higher, so it cannot be taken for a quote (0x22), an ampersand (0x26) or a less-than
    // sign (0x3C).
    out.AppendEscaped(gbk, strlen(gbk));
    out.Append("\"", 1);
    out.Append(suffix);
}

// ---- read steps

enum : uint32_t { kSeenWifiVersion = 1 };

// Leaves a trace line after every LANConfig read and does not touch the record.
void LanFinish(void*, ReadState&) { ConfigTrace("Network_getLANCfg", __LINE__); }

// A missing Version attribute is only traced; the record stays as read and the read is not failed.
// The bit is set by the Mark on Version in kWifiAttrs.
void WifiFinish(void*, ReadState& st) {
    if (!(st.seen & kSeenWifiVersion)) ConfigTrace("Network_getWIFICfg", __LINE__);
}

// Both bounds are accepted: 1000 and 1500 stay, 999 and 1501 become 1460. A zeroed record without
// an MTU attribute also ends at 1460.
void PptpFinish(void* record, ReadState&) {
    PPTPConfig* cfg = static_cast<PPTPConfig*>(record);
    if (cfg->MTU < 1000 || cfg->MTU > 1500) cfg->MTU = 1460;
}

// ---- the tables

constexpr Attr kLanAttrs[] = {
    QX_TEXT("MacAddress", LANConfig, MacAddress),
    QX_NUM("DHCP", LANConfig, DHCP),
    QX_NUM("ALLNET", LANConfig, ALLNET),
    QX_TEXT("IPAddress", LANConfig, IPAddress),
    QX_TEXT("Netmask", LANConfig, Netmask),
    QX_TEXT("Gateway", LANConfig, Gateway),
    QX_TEXT("DNS1", LANConfig, DNS1),
    QX_TEXT("DNS2", LANConfig, DNS2),
};

// AuthMode, EncryptType and KeyValue also occur in the WPA table, but they belong to another
// record there; the element name keeps the two apart.
constexpr Attr kWepAttrs[] = {
    QX_TEXT("AuthMode", WEPEncrypt, AuthMode),
    QX_NUM("KeyIndex", WEPEncrypt, KeyIndex),
    QX_TEXT("EncryptType", WEPEncrypt, EncryptType),
    QX_TEXT("KeyMode", WEPEncrypt, KeyMode),
    QX_TEXT("KeyValue", WEPEncrypt, KeyValue),
};
constexpr ElementSpec kWepEncryptSpec = Element("WEPEncrypt", Layout::Lines, kWepAttrs).Record(sizeof(WEPEncrypt));

constexpr Attr kWpaAttrs[] = {
    QX_TEXT("EncryptType", WPAEncrypt, EncryptType),
    QX_TEXT("AuthMode", WPAEncrypt, AuthMode),
    QX_TEXT("KeyValue", WPAEncrypt, KeyValue),
};
constexpr ElementSpec kWpaEncryptSpec = Element("WPAEncrypt", Layout::Lines, kWpaAttrs).Record(sizeof(WPAEncrypt));

// This EncryptType belongs to the enclosing element and is a separate field from those inside
// WEPEncrypt and WPAEncrypt.
constexpr Attr kWirelessEncryptAttrs[] = {
    QX_NUM("Enable", WirelessEncrypt, Enable),
    QX_TEXT("EncryptType", WirelessEncrypt, EncryptType),
};
// Nothing in this table ties either child to the parent's EncryptType, so the settings of both
// schemes have their place in the document whichever one is chosen.
constexpr Child kWirelessEncryptChildren[] = {
    QX_CHILD(WirelessEncrypt, WEPEncrypt, kWepEncryptSpec),
    QX_CHILD(WirelessEncrypt, WPAEncrypt, kWpaEncryptSpec),
};

constexpr Attr kPingWatchAttrs[] = {
    QX_NUM("Enable", PingWatchConfig, Enable),
    QX_TEXT("PingAddress", PingWatchConfig, PingAddress),
    QX_NUM("Interval", PingWatchConfig, Interval),
    QX_NUM("MaxFail", PingWatchConfig, MaxFail),
};

// The table order is the order in the written text. An element that leaves out Enable, DHCP and
// OperationMode reads as 1, 0 and "managed". ESSID goes through its own hooks because the document
// holds it in GBK.
constexpr Attr kWifiAttrs[] = {
    QX_TEXT("Version", WIFIConfig, Version).Const("2.0").Mark(kSeenWifiVersion),
    QX_NUM("Enable", WIFIConfig, Enable).Def(1),
    QX_NUM("DHCP", WIFIConfig, DHCP).Def(0),
    QX_TEXT("IPAddress", WIFIConfig, IPAddress),
    QX_TEXT("Netmask", WIFIConfig, Netmask),
    QX_TEXT("Gateway", WIFIConfig, Gateway),
    QX_TEXT("OperationMode", WIFIConfig, OperationMode).Def("managed"),
    QX_TEXT("MacAddress", WIFIConfig, MacAddress),
    QX_NUM("ChannelNumber", WIFIConfig, ChannelNumber),
    QX_TEXT("Region", WIFIConfig, Region),
    QX_HOOK("ESSID", &ReadEssid, &WriteEssid),
    QX_TEXT("BitRate", WIFIConfig, BitRate),
    QX_TEXT("MacMode", WIFIConfig, MacMode),
};

// Unlike in WIFIConfig, ESSID is a plain text attribute here and does not pass through ReadEssid
// and WriteEssid. Version carries no mark, so its absence goes untraced.
constexpr Attr kWifiApAttrs[] = {
    QX_TEXT("Version", WIFIApConfig, Version).Const("2.0"),
    QX_NUM("Enable", WIFIApConfig, Enable),
    QX_TEXT("IPAddress", WIFIApConfig, IPAddress),
    QX_TEXT("Netmask", WIFIApConfig, Netmask),
    QX_TEXT("MacAddress", WIFIApConfig, MacAddress),
    QX_NUM("ChannelNumber", WIFIApConfig, ChannelNumber),
    QX_TEXT("Region", WIFIApConfig, Region),
    QX_TEXT("ESSID", WIFIApConfig, ESSID),
    QX_TEXT("BitRate", WIFIApConfig, BitRate),
    QX_TEXT("MacMode", WIFIApConfig, MacMode),
};

constexpr Attr kAdslAttrs[] = {
    QX_NUM("Enable", ADSLConfig, Enable),
    QX_TEXT("Username", ADSLConfig, Username),
    QX_TEXT("Password", ADSLConfig, Password),
};

constexpr Attr kDdnsAttrs[] = {
    QX_NUM("Enable", DDNSConfig, Enable),
    QX_TEXT("Server", DDNSConfig, Server),
    QX_TEXT("Domain", DDNSConfig, Domain),
    QX_TEXT("Username", DDNSConfig, Username),
    QX_TEXT("Password", DDNSConfig, Password),
    QX_NUM("FreshInterval", DDNSConfig, FreshInterval),
};

constexpr Attr kUpnpAttrs[] = {QX_NUM("Enable", UPNPConfig, Enable)};

// Type is written but not taken from the document. After a read of the whole NetworkConfig it
// therefore holds the 0 left by the zeroing, whatever the text said.
constexpr Attr kG3Attrs[] = {
    QX_NUM("Enable", G3Config, Enable),
    QX_NUM("Type", G3Config, Type).NoRead(),
    QX_TEXT("DialNumber", G3Config, DialNumber),
    QX_TEXT("APN", G3Config, APN),
    QX_TEXT("Username", G3Config, Username),
    QX_TEXT("Password", G3Config, Password),
    QX_NUM("DialOption", G3Config, DialOption),
    QX_TEXT("CenterNumber", G3Config, CenterNumber),
    QX_TEXT("SMSC", G3Config, SMSC),
};

constexpr Attr kPptpAttrs[] = {
    QX_NUM("Enable", PPTPConfig, Enable),
    QX_TEXT("Server", PPTPConfig, Server),
    QX_TEXT("Username", PPTPConfig, Username),
    QX_TEXT("Password", PPTPConfig, Password),
    QX_NUM("MTU", PPTPConfig, MTU),
};

constexpr Attr kP2pAttrs[] = {QX_NUM("Enable", P2PConfig, Enable), QX_NUM("Type", P2PConfig, Type)};

}  // namespace

// The wired interface on one line: a blank after the name and after each attribute, "/> " last.
constexpr ElementSpec kLanConfigSpec = Element("LANConfig", Layout::Blanks, kLanAttrs)
                                           .LeafClose("/> ")
                                           .Record(sizeof(LANConfig))
                                           .Zeroes(Zero::Always)
                                           .Finish(&LanFinish);

// Shared by WIFIConfig, WIFIApConfig and Network_getWirelessEncrypt, so a change here alters all
// three. The WEP and WPA specs are reached only through it.
constexpr ElementSpec kWirelessEncryptSpec = Element("WirelessEncrypt", Layout::Lines, kWirelessEncryptAttrs)
                                                 .Children(kWirelessEncryptChildren)
                                                 .Record(sizeof(WirelessEncrypt));

constexpr ElementSpec kPingWatchConfigSpec =
    Element("PingWatchConfig", Layout::Lines, kPingWatchAttrs).Record(sizeof(PingWatchConfig));

namespace {
// The unnamed namespace is opened again because these child tables name specs defined just above
// and must in turn precede the specs that use them.
constexpr Child kWifiChildren[] = {
    QX_CHILD(WIFIConfig, WirelessEncrypt, kWirelessEncryptSpec),
    QX_CHILD(WIFIConfig, PingWatchConfig, kPingWatchConfigSpec),
};
// The access point has the encryption child only; PingWatchConfig belongs to the station side.
constexpr Child kWifiApChildren[] = {QX_CHILD(WIFIApConfig, WirelessEncrypt, kWirelessEncryptSpec)};
}  // namespace

// Zeroing comes first, then the attributes and children, then the version check of WifiFinish.
constexpr ElementSpec kWifiConfigSpec = Element("WIFIConfig", Layout::Lines, kWifiAttrs)
                                            .Children(kWifiChildren)
                                            .Record(sizeof(WIFIConfig))
                                            .Zeroes(Zero::Always)
                                            .Finish(&WifiFinish);

constexpr ElementSpec kWifiApConfigSpec = Element("WIFIApConfig", Layout::Lines, kWifiApAttrs)
                                              .Children(kWifiApChildren)
                                              .Record(sizeof(WIFIApConfig))
                                              .Zeroes(Zero::Always);

// From here to PPTPConfig the specs ask for no zeroing. Read on its own, such a section goes over
// whatever the caller's record holds; read within NetworkConfig, it starts from the zeros the
// container has set.
constexpr ElementSpec kAdslConfigSpec = Element("ADSLConfig", Layout::Lines, kAdslAttrs).Record(sizeof(ADSLConfig));
constexpr ElementSpec kDdnsConfigSpec = Element("DDNSConfig", Layout::Lines, kDdnsAttrs).Record(sizeof(DDNSConfig));
constexpr ElementSpec kUpnpConfigSpec = Element("UPNPConfig", Layout::Lines, kUpnpAttrs).Record(sizeof(UPNPConfig));
constexpr ElementSpec kG3ConfigSpec = Element("G3Config", Layout::Lines, kG3Attrs).Record(sizeof(G3Config));
// An MTU outside 1000..1500 becomes 1460 after reading, also when the element carries none.
constexpr ElementSpec kPptpConfigSpec =
    Element("PPTPConfig", Layout::Lines, kPptpAttrs).Record(sizeof(PPTPConfig)).Finish(&PptpFinish);
// Clears its own record, unlike the five sections above, so a read on its own keeps nothing of the
// caller's earlier Enable or Type.
constexpr ElementSpec kP2pConfigSpec =
    Element("P2PConfig", Layout::Lines, kP2pAttrs).Record(sizeof(P2PConfig)).Zeroes(Zero::Always);

namespace {
// In the writer's order; the reader takes them in any order.
constexpr Child kNetworkChildren[] = {
    QX_CHILD(NetworkConfigNew, LANConfig, kLanConfigSpec),
    QX_CHILD(NetworkConfigNew, WIFIConfig, kWifiConfigSpec),
    QX_CHILD(NetworkConfigNew, WIFIApConfig, kWifiApConfigSpec),
    QX_CHILD(NetworkConfigNew, ADSLConfig, kAdslConfigSpec),
    QX_CHILD(NetworkConfigNew, DDNSConfig, kDdnsConfigSpec),
    QX_CHILD(NetworkConfigNew, UPNPConfig, kUpnpConfigSpec),
    QX_CHILD(NetworkConfigNew, G3Config, kG3ConfigSpec),
    QX_CHILD(NetworkConfigNew, PPTPConfig, kPptpConfigSpec),
    QX_CHILD(NetworkConfigNew, P2PConfig, kP2pConfigSpec),
};
}  // namespace

// The whole record is cleared before any child is read, so no earlier setting of the caller
// survives, even for a section the text leaves out. The sections without zeroing of their own
// depend on this.
constexpr ElementSpec kNetworkConfigSpec =
    Container("NetworkConfig").Children(kNetworkChildren).Record(sizeof(NetworkConfigNew)).Zeroes(Zero::Always);

}  // namespace qxcfg

// ---- reader entries

int GetNetworkCfgByXml(NetworkConfigNew* cfg, const char* xml) {
    // The text entries find the element by name themselves; the element readers further down
    // expect the caller to have found it.
    return QX_CFG_READ_ENTRY(qxcfg::kNetworkConfigSpec, cfg, xml);
}
int Network_getLANCfgByXml(LANConfig* cfg, const char* xml) {
    return QX_CFG_READ_ENTRY(qxcfg::kLanConfigSpec, cfg, xml);
}
int Network_getWIFICfgByXml(WIFIConfig* cfg, const char* xml) {
    return QX_CFG_READ_ENTRY(qxcfg::kWifiConfigSpec, cfg, xml);
}
int Network_getWIFIApCfgByXml(WIFIApConfig* cfg, const char* xml) {
    return QX_CFG_READ_ENTRY(qxcfg::kWifiApConfigSpec, cfg, xml);
}
// A caller that wants attributes absent from the text to come out as zero has to clear this record
// before the call. The same holds for the DDNS, UPNP and G3 entries.
int Network_getADSLCfgByXml(ADSLConfig* cfg, const char* xml) {
    return QX_CFG_READ_ENTRY(qxcfg::kAdslConfigSpec, cfg, xml);
}
int Network_getDDNSCfgByXml(DDNSConfig* cfg, const char* xml) {
    return QX_CFG_READ_ENTRY(qxcfg::kDdnsConfigSpec, cfg, xml);
}
int Network_getUPNPCfgByXml(UPNPConfig* cfg, const char* xml) {
    return QX_CFG_READ_ENTRY(qxcfg::kUpnpConfigSpec, cfg, xml);
}
int Network_getP2PCfgByXml(P2PConfig* cfg, const char* xml) {
    return QX_CFG_READ_ENTRY(qxcfg::kP2pConfigSpec, cfg, xml);
}
int Network_getG3CfgByXml(G3Config* cfg, const char* xml) { return QX_CFG_READ_ENTRY(qxcfg::kG3ConfigSpec, cfg, xml); }
// Here too the record is not cleared first, but the MTU is brought into range after the read,
// including one the caller left in the record.
int Network_getPPTPCfgByXml(PPTPConfig* cfg, const char* xml) {
    return QX_CFG_READ_ENTRY(qxcfg::kPptpConfigSpec, cfg, xml);
}

// ---- writer entries

char* XmlGetNetworkConfig(const NetworkConfigNew* cfg) { return MakeNetworkConfigXml(cfg); }
// Each of these passes on the text of its element writer, which is new on the C heap and belongs
// to the caller until released with XmlFree.
char* XmlGetNetworkLANConfig(const LANConfig* cfg) { return MakeLANConfigXml(cfg); }
char* XmlGetNetworkWIFIConfig(const WIFIConfig* cfg) { return MakeWIFIConfigXml(cfg); }
char* XmlGetNetworkWIFIApConfig(const WIFIApConfig* cfg) { return MakeWIFIApConfigXml(cfg); }
char* XmlGetNetworkADSLConfig(const ADSLConfig* cfg) { return MakeADSLConfigXml(cfg); }
char* XmlGetNetworkDDNSConfig(const DDNSConfig* cfg) { return MakeDDNSConfigXml(cfg); }
char* XmlGetNetworkUPNPConfig(const UPNPConfig* cfg) { return MakeUPNPConfigXml(cfg); }
char* XmlGetNetworkP2PConfig(const P2PConfig* cfg) { return MakeP2PConfigXml(cfg); }
char* XmlGetNetworkG3Config(const G3Config* cfg) { return MakeG3ConfigXml(cfg); }
// The MTU check belongs to reading. A record holding 900 is written as 900, and reading that text
// back gives 1460.
char* XmlGetNetworkPPTPConfig(const PPTPConfig* cfg) { return MakePPTPConfigXml(cfg); }

// ---- element readers

int InternalGetNetworkCfg(XmlElem element, NetworkConfigNew* cfg) {
    // Unlike their media counterparts, the element readers here pass on the result of ReadElement,
    // so its status reaches the caller.
    return qxcfg::ReadElement(qxcfg::kNetworkConfigSpec, element, cfg);
}
int Network_getLANCfg(XmlElem element, LANConfig* cfg) {
    return qxcfg::ReadElement(qxcfg::kLanConfigSpec, element, cfg);
}
int Network_getWIFICfg(XmlElem element, WIFIConfig* cfg) {
    return qxcfg::ReadElement(qxcfg::kWifiConfigSpec, element, cfg);
}
int Network_getWIFIApCfg(XmlElem element, WIFIApConfig* cfg) {
    return qxcfg::ReadElement(qxcfg::kWifiApConfigSpec, element, cfg);
}
// Both WIFIConfig and WIFIApConfig carry an element of this name, so the element passed in decides
// whose encryption settings are read.
int Network_getWirelessEncrypt(XmlElem element, WirelessEncrypt* cfg) {
    return qxcfg::ReadElement(qxcfg::kWirelessEncryptSpec, element, cfg);
}
int Network_getPingWatchCfg(XmlElem element, PingWatchConfig* cfg) {
    return qxcfg::ReadElement(qxcfg::kPingWatchConfigSpec, element, cfg);
}
int Network_getADSLCfg(XmlElem element, ADSLConfig* cfg) {
    return qxcfg::ReadElement(qxcfg::kAdslConfigSpec, element, cfg);
}
int Network_getDDNSCfg(XmlElem element, DDNSConfig* cfg) {
    return qxcfg::ReadElement(qxcfg::kDdnsConfigSpec, element, cfg);
}
int Network_getUPNPCfg(XmlElem element, UPNPConfig* cfg) {
    return qxcfg::ReadElement(qxcfg::kUpnpConfigSpec, element, cfg);
}
int Network_getG3Cfg(XmlElem element, G3Config* cfg) { return qxcfg::ReadElement(qxcfg::kG3ConfigSpec, element, cfg); }
// Runs the same spec as the text entry and the NetworkConfig child, so the MTU correction applies
// on all three ways in.
int Network_getPPTPCfg(XmlElem element, PPTPConfig* cfg) {
    return qxcfg::ReadElement(qxcfg::kPptpConfigSpec, element, cfg);
}
int Network_getP2PCfg(XmlElem element, P2PConfig* cfg) {
    return qxcfg::ReadElement(qxcfg::kP2pConfigSpec, element, cfg);
}

// ---- element writers

char* MakeNetworkConfigXml(const NetworkConfigNew* cfg) { return qxcfg::WriteElement(qxcfg::kNetworkConfigSpec, cfg); }
// The one section written on a single line; its trailing blank comes from the spec's closing text.
char* MakeLANConfigXml(const LANConfig* cfg) { return qxcfg::WriteElement(qxcfg::kLanConfigSpec, cfg); }
// The encryption and ping-watch elements are nested inside this text after the attributes, with
// the name converted back to GBK.
char* MakeWIFIConfigXml(const WIFIConfig* cfg) { return qxcfg::WriteElement(qxcfg::kWifiConfigSpec, cfg); }
char* MakeWIFIApConfigXml(const WIFIApConfig* cfg) { return qxcfg::WriteElement(qxcfg::kWifiApConfigSpec, cfg); }
char* MakeADSLConfigXml(const ADSLConfig* cfg) { return qxcfg::WriteElement(qxcfg::kAdslConfigSpec, cfg); }
char* MakeDDNSConfigXml(const DDNSConfig* cfg) { return qxcfg::WriteElement(qxcfg::kDdnsConfigSpec, cfg); }
char* MakeUPNPConfigXml(const UPNPConfig* cfg) { return qxcfg::WriteElement(qxcfg::kUpnpConfigSpec, cfg); }
// Writes Type from the record, although reading this text back will not restore it.
char* MakeG3ConfigXml(const G3Config* cfg) { return qxcfg::WriteElement(qxcfg::kG3ConfigSpec, cfg); }
char* MakePPTPConfigXml(const PPTPConfig* cfg) { return qxcfg::WriteElement(qxcfg::kPptpConfigSpec, cfg); }
char* MakeP2PConfigXml(const P2PConfig* cfg) { return qxcfg::WriteElement(qxcfg::kP2pConfigSpec, cfg); }
