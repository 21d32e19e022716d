// Converters of the server section (element ServerConfig: FTPList and SMTPList) between the
// configuration document and the records of ServerConfig.h.
//
// Reader entries take the record and an XML text and read the first element of their name
// anywhere in it: 0, or -1 when the text gives no document (with a trace line), holds no such
// element, or the record or text is nullptr. Writer entries return a new text on the C heap that
// the caller releases with XmlFree. Element readers take the element and return 0.
//
// Both lists take their first children whatever their names (four FTP servers, three sets of
// recipients) and print one trace line when the element has fewer. The writers always write
// four FTPConfig and three SMTPConfig elements, and write each SMTPConfig's Index as its
// position. User names and passwords travel in the clear, as the device expects them; no trace
// line carries a value.
#pragma once

#include "config/ConfigSchema.h"
#include "config/ServerConfig.h"

namespace qxcfg {
extern const ElementSpec kServerConfigSpec;
extern const ElementSpec kFtpListSpec;    // over the four FTPConfig entries at the record's start
extern const ElementSpec kFtpConfigSpec;  // one entry; zeroes nothing
extern const ElementSpec kSmtpListSpec;   // over an SMTPList
extern const ElementSpec kSmtpConfigSpec;
}  // namespace qxcfg

// ---- reader entries

// The first four children of the first FTPList into cfg's four FTPConfig entries, which are
// zeroed first (also when the text then holds no FTPList). Fewer than four children: one trace
// line, and still 0.
int Server_getFtpsByXml(ServerConfig* cfg, const char* xml);
// The same, each Username and Password then replaced by its BackslashEscape form, cut to 127
// characters.
int Server_getFtpsByXml_test(ServerConfig* cfg, const char* xml);
// The first SMTPList into cfg's SMTPList part.
int Server_getSmtpsByXml(ServerConfig* cfg, const char* xml);
// The first SMTPList into the part itself.
int GetSmtpCfgByXml(SMTPList* smtp, const char* xml);
// The whole section; the record is zeroed first.
int GetServerCfgByXml(ServerConfig* cfg, const char* xml);

// ---- writer entries

char* XmlGetServerConfig(const ServerConfig* cfg);
// FTPList from the four entries that entries points to.
char* XmlGetFtpConfig(const FTPConfig* entries);
char* XmlGetSmtpConfig(const SMTPList* smtp);

// ---- element readers and writers

// Zeroes the record, then reads FTPList (its first four children; fewer: one trace line) and
// SMTPList.
int InternalGetServerCfg(qxcfg::XmlElem element, ServerConfig* cfg);
// One FTP server; attributes the element does not carry keep their values.
int Server_getFtpConfig(qxcfg::XmlElem element, FTPConfig* entry);
// The same with Username and Password backslash-escaped.
int Server_getFtpConfig_test(qxcfg::XmlElem element, FTPConfig* entry);
// Zeroes the three SMTPConfig entries (not the server fields), takes the first three children
// whatever their names (fewer: one trace line), then reads the server attributes; server fields
// whose attribute is absent keep their values.
int Server_getSmtpServerList(qxcfg::XmlElem element, SMTPList* smtp);
int Server_getSmtpConfig(qxcfg::XmlElem element, SMTPConfig* entry);

char* MakeServerConfigXml(const ServerConfig* cfg);
char* MakeFtpListXml(const FTPConfig* entries);
char* MakeSmtpListXml(const SMTPList* smtp);
