// Converters of the network section (element NetworkConfig and its children) between the
// configuration document and the records of NetworkConfig.h.
//
// Reader entries take the record and an XML text and read the first element of their name
// anywhere in it: 0, or -1 when the text gives no document (with a trace line) or holds no such
// element (the record is then untouched). Writer entries return a new text on the C heap that
// the caller releases with XmlFree. Element readers take the element and return 0.
//
// LANConfig is written on one line ("<LANConfig " ... "/> "), so whatever follows stands on the
// same line. WIFIConfig's ESSID is UTF-8 in the record and GBK in the document; passwords and keys
// travel in the clear, as the device expects them.
#pragma once

#include "config/ConfigSchema.h"
#include "config/NetworkConfig.h"

namespace qxcfg {
extern const ElementSpec kNetworkConfigSpec;
extern const ElementSpec kLanConfigSpec;
extern const ElementSpec kWifiConfigSpec;
extern const ElementSpec kWifiApConfigSpec;
extern const ElementSpec kWirelessEncryptSpec;
extern const ElementSpec kPingWatchConfigSpec;
extern const ElementSpec kAdslConfigSpec;
extern const ElementSpec kDdnsConfigSpec;
extern const ElementSpec kUpnpConfigSpec;
extern const ElementSpec kG3ConfigSpec;
extern const ElementSpec kPptpConfigSpec;
extern const ElementSpec kP2pConfigSpec;
}  // namespace qxcfg

// Reader entries.
int GetNetworkCfgByXml(NetworkConfigNew* cfg, const char* xml);
int Network_getLANCfgByXml(LANConfig* cfg, const char* xml);
int Network_getWIFICfgByXml(WIFIConfig* cfg, const char* xml);
int Network_getWIFIApCfgByXml(WIFIApConfig* cfg, const char* xml);
int Network_getADSLCfgByXml(ADSLConfig* cfg, const char* xml);
int Network_getDDNSCfgByXml(DDNSConfig* cfg, const char* xml);
int Network_getUPNPCfgByXml(UPNPConfig* cfg, const char* xml);
int Network_getP2PCfgByXml(P2PConfig* cfg, const char* xml);
int Network_getG3CfgByXml(G3Config* cfg, const char* xml);
int Network_getPPTPCfgByXml(PPTPConfig* cfg, const char* xml);

// Writer entries.
char* XmlGetNetworkConfig(const NetworkConfigNew* cfg);
char* XmlGetNetworkLANConfig(const LANConfig* cfg);
char* XmlGetNetworkWIFIConfig(const WIFIConfig* cfg);
char* XmlGetNetworkWIFIApConfig(const WIFIApConfig* cfg);
char* XmlGetNetworkADSLConfig(const ADSLConfig* cfg);
char* XmlGetNetworkDDNSConfig(const DDNSConfig* cfg);
char* XmlGetNetworkUPNPConfig(const UPNPConfig* cfg);
char* XmlGetNetworkP2PConfig(const P2PConfig* cfg);
char* XmlGetNetworkG3Config(const G3Config* cfg);
char* XmlGetNetworkPPTPConfig(const PPTPConfig* cfg);

// Element readers: 0 (-1 for an empty element or a null record). InternalGetNetworkCfg zeroes the whole record first;
// LANConfig, WIFIConfig, WIFIApConfig and P2PConfig zero theirs (WIFIConfig then sets Enable 1, DHCP 0 and
// OperationMode "managed"); the others leave what the element does not carry.
int InternalGetNetworkCfg(qxcfg::XmlElem element, NetworkConfigNew* cfg);
int Network_getLANCfg(qxcfg::XmlElem element, LANConfig* cfg);
int Network_getWIFICfg(qxcfg::XmlElem element, WIFIConfig* cfg);
int Network_getWIFIApCfg(qxcfg::XmlElem element, WIFIApConfig* cfg);
int Network_getWirelessEncrypt(qxcfg::XmlElem element, WirelessEncrypt* cfg);
int Network_getPingWatchCfg(qxcfg::XmlElem element, PingWatchConfig* cfg);
int Network_getADSLCfg(qxcfg::XmlElem element, ADSLConfig* cfg);
int Network_getDDNSCfg(qxcfg::XmlElem element, DDNSConfig* cfg);
int Network_getUPNPCfg(qxcfg::XmlElem element, UPNPConfig* cfg);
int Network_getG3Cfg(qxcfg::XmlElem element, G3Config* cfg);
int Network_getPPTPCfg(qxcfg::XmlElem element, PPTPConfig* cfg);
int Network_getP2PCfg(qxcfg::XmlElem element, P2PConfig* cfg);

// Element writers.
char* MakeNetworkConfigXml(const NetworkConfigNew* cfg);
char* MakeLANConfigXml(const LANConfig* cfg);
char* MakeWIFIConfigXml(const WIFIConfig* cfg);
char* MakeWIFIApConfigXml(const WIFIApConfig* cfg);
char* MakeADSLConfigXml(const ADSLConfig* cfg);
char* MakeDDNSConfigXml(const DDNSConfig* cfg);
char* MakeUPNPConfigXml(const UPNPConfig* cfg);
char* MakeG3ConfigXml(const G3Config* cfg);
char* MakePPTPConfigXml(const PPTPConfig* cfg);
char* MakeP2PConfigXml(const P2PConfig* cfg);
