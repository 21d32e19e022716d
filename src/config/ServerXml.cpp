// The server section: FTP servers, the mail server and the section around them. The tables are
// here beside their hooks, so that their compile-time checks can see them.
#include "config/ServerXml.h"

#include <cstring>
#include <vector>

using qxcfg::XmlElem;

namespace qxcfg {

namespace {

// The escaping twin's Username and Password: the value just copied into the field, replaced by
// its BackslashEscape form within the field.
void BackslashEscapeField(const Attr& a, void* record, ReadState&) {
    char* field = static_cast<char*>(record) + a.offset;
    char copy[sizeof(FTPConfig::Username)];
    static_assert(sizeof copy == sizeof(FTPConfig::Password), "both escaped fields have one size");
    if (a.size != sizeof copy) return;
    memcpy(copy, field, sizeof copy);
    copy[sizeof copy - 1] = '\0';
    BackslashEscape(field, a.size, copy);
}

void FinishFtpList(void*, ReadState& st) {
    if (st.taken[0] < QX_FTP_SERVERS) ConfigTrace("InternalGetServerCfg", __LINE__);
}

void PrepareSmtpList(void* record, ReadState&) {
    SMTPList* smtp = static_cast<SMTPList*>(record);
    memset(smtp->SMTPConfig, 0, sizeof smtp->SMTPConfig);
}

void FinishSmtpList(void*, ReadState& st) {
    if (st.taken[0] < QX_SMTP_ENTRIES) ConfigTrace("Server_getSmtpServerList", __LINE__);
}

// ---- FTP

constexpr Attr FtpSecret(Attr a, bool escape) { return escape ? a.OnRead(&BackslashEscapeField) : a; }

template <bool kEscape>
constexpr Attr kFtpConfigAttrs[] = {
    QX_NUM("Index", FTPConfig, Index),
    QX_TEXT("ServerIP", FTPConfig, ServerIP),
    QX_NUM("ServerPort", FTPConfig, ServerPort),
    FtpSecret(QX_TEXT("Username", FTPConfig, Username), kEscape),
    FtpSecret(QX_TEXT("Password", FTPConfig, Password), kEscape),
    QX_TEXT("FilePath", FTPConfig, FilePath),
    QX_NUM("FileSize", FTPConfig, FileSize),
};

constexpr ElementSpec kFtpConfigEscapedSpec =
    Element("FTPConfig", Layout::Lines, kFtpConfigAttrs<true>).Record(sizeof(FTPConfig));

// ---- SMTP

// The reader takes Index as the text says; the writer writes each entry's position instead,
// through one write-only rule per entry whose Index is that position.
constexpr const char* kPositionText[QX_SMTP_ENTRIES] = {"0", "1", "2"};

constexpr Attr SmtpIndex(int position) {
    return position < 0 ? QX_NUM("Index", SMTPConfig, Index)
                        : QX_NUM("Index", SMTPConfig, Index).Const(kPositionText[position]);
}

template <int kPosition>
constexpr Attr kSmtpConfigAttrs[] = {
    SmtpIndex(kPosition),
    QX_TEXT("ToEmail", SMTPConfig, ToEmail),
    QX_TEXT("CcEmail", SMTPConfig, CcEmail),
    QX_TEXT("Subject", SMTPConfig, Subject),
};

template <int kPosition>
constexpr ElementSpec kSmtpConfigAtSpec =
    Element("SMTPConfig", Layout::Lines, kSmtpConfigAttrs<kPosition>).Record(sizeof(SMTPConfig));

template <int kPosition>
constexpr Child SmtpEntryWriter() {
    return Child::Of(kSmtpConfigAtSpec<kPosition>, offsetof(SMTPList, SMTPConfig) + kPosition * sizeof(SMTPConfig),
                     sizeof(SMTPConfig))
        .NoRead();
}

constexpr Attr kSmtpListAttrs[] = {
    QX_TEXT("ServerIP", SMTPList, ServerIP),
    QX_NUM("ServerPort", SMTPList, ServerPort),
    QX_NUM("Auth", SMTPList, Auth),
    QX_TEXT("Username", SMTPList, Username),
    QX_TEXT("Password", SMTPList, Password),
    QX_TEXT("FromEmail", SMTPList, FromEmail),
};

}  // namespace

constexpr ElementSpec kFtpConfigSpec =
    Element("FTPConfig", Layout::Lines, kFtpConfigAttrs<false>).Record(sizeof(FTPConfig));

namespace {
// The first four children whatever their names; the writer writes all four.
static_assert(offsetof(ServerConfig, FTPConfig) == 0, "the FTP entries start the record");
constexpr Child kFtpListChildren[] = {
    QX_LIST_NOCOUNT(ServerConfig, FTPConfig, kFtpConfigSpec).AnyName().WriteAll()};
}  // namespace

constexpr ElementSpec kFtpListSpec = Container("FTPList")
                                         .Children(kFtpListChildren)
                                         .Record(sizeof(FTPConfig) * QX_FTP_SERVERS)
                                         .Finish(&FinishFtpList);

constexpr ElementSpec kSmtpConfigSpec =
    Element("SMTPConfig", Layout::Lines, kSmtpConfigAttrs<-1>).Record(sizeof(SMTPConfig));

namespace {
// Reading: the first three children whatever their names. Writing: the three entries by position.
constexpr Child kSmtpListChildren[] = {
    QX_LIST_NOCOUNT(SMTPList, SMTPConfig, kSmtpConfigSpec).AnyName().NoWrite(),
    SmtpEntryWriter<0>(),
    SmtpEntryWriter<1>(),
    SmtpEntryWriter<2>(),
};
static_assert(QX_SMTP_ENTRIES == 3, "one writer rule per entry");
}  // namespace

constexpr ElementSpec kSmtpListSpec = Element("SMTPList", Layout::Lines, kSmtpListAttrs)
                                          .Children(kSmtpListChildren)
                                          .Record(sizeof(SMTPList))
                                          .Prepare(&PrepareSmtpList)
                                          .Finish(&FinishSmtpList);

namespace {
constexpr Child kServerConfigChildren[] = {
    QX_CHILD(ServerConfig, FTPConfig, kFtpListSpec),
    QX_CHILD(ServerConfig, SMTPList, kSmtpListSpec),
};
}  // namespace

constexpr ElementSpec kServerConfigSpec =
    Container("ServerConfig").Children(kServerConfigChildren).Record(sizeof(ServerConfig)).Zeroes(Zero::Always);

namespace {

// The FTP entries' own steps: parse (no document: the trace line, -1, nothing touched), zero
// the four entries, find FTPList (none: -1), read its first four children whatever their names,
// and print the trace line when it had fewer.
int ReadFtpEntries(const char* entryName, int line, ServerConfig* cfg, const char* xml, const ElementSpec& entry) {
    if (!cfg) return -1;
    XmlDoc doc;
    if (!doc.Parse(xml)) {
        ConfigTrace(entryName, line);
        return -1;
    }
    memset(cfg->FTPConfig, 0, sizeof cfg->FTPConfig);
    std::vector<XmlElem> found = doc.ElementsByName("FTPList");
    if (found.empty()) return -1;
    int taken = 0;
    for (XmlElem child = found.front().FirstChild(); child && taken < QX_FTP_SERVERS; child = child.NextSibling())
        ReadElement(entry, child, &cfg->FTPConfig[taken++]);
    if (taken < QX_FTP_SERVERS) ConfigTrace(entryName, line);
    return 0;
}

}  // namespace

}  // namespace qxcfg

// ---- reader entries

int Server_getFtpsByXml(ServerConfig* cfg, const char* xml) {
    return qxcfg::ReadFtpEntries(__func__, __LINE__, cfg, xml, qxcfg::kFtpConfigSpec);
}

int Server_getFtpsByXml_test(ServerConfig* cfg, const char* xml) {
    return qxcfg::ReadFtpEntries(__func__, __LINE__, cfg, xml, qxcfg::kFtpConfigEscapedSpec);
}

int Server_getSmtpsByXml(ServerConfig* cfg, const char* xml) {
    return QX_CFG_READ_ENTRY(qxcfg::kSmtpListSpec, cfg ? &cfg->SMTPList : nullptr, xml);
}

int GetSmtpCfgByXml(SMTPList* smtp, const char* xml) { return QX_CFG_READ_ENTRY(qxcfg::kSmtpListSpec, smtp, xml); }

int GetServerCfgByXml(ServerConfig* cfg, const char* xml) {
    return QX_CFG_READ_ENTRY(qxcfg::kServerConfigSpec, cfg, xml);
}

// ---- element readers

int InternalGetServerCfg(XmlElem element, ServerConfig* cfg) {
    return qxcfg::ReadElement(qxcfg::kServerConfigSpec, element, cfg);
}

int Server_getFtpConfig(XmlElem element, FTPConfig* entry) {
    return qxcfg::ReadElement(qxcfg::kFtpConfigSpec, element, entry);
}

int Server_getFtpConfig_test(XmlElem element, FTPConfig* entry) {
    return qxcfg::ReadElement(qxcfg::kFtpConfigEscapedSpec, element, entry);
}

int Server_getSmtpServerList(XmlElem element, SMTPList* smtp) {
    return qxcfg::ReadElement(qxcfg::kSmtpListSpec, element, smtp);
}

int Server_getSmtpConfig(XmlElem element, SMTPConfig* entry) {
    return qxcfg::ReadElement(qxcfg::kSmtpConfigSpec, element, entry);
}

// ---- writers and writer entries

char* MakeServerConfigXml(const ServerConfig* cfg) { return qxcfg::WriteElement(qxcfg::kServerConfigSpec, cfg); }

char* MakeFtpListXml(const FTPConfig* entries) { return qxcfg::WriteElement(qxcfg::kFtpListSpec, entries); }

char* MakeSmtpListXml(const SMTPList* smtp) { return qxcfg::WriteElement(qxcfg::kSmtpListSpec, smtp); }

char* XmlGetServerConfig(const ServerConfig* cfg) { return MakeServerConfigXml(cfg); }

char* XmlGetFtpConfig(const FTPConfig* entries) { return MakeFtpListXml(entries); }

char* XmlGetSmtpConfig(const SMTPList* smtp) { return MakeSmtpListXml(smtp); }
