/*
 * Converts a whole configuration document to a GlobalConfig record and back, both ways driven by
 * one table. A row ties an element name to a byte offset in the record and to a read and write
 * function, thin wrappers that give differently typed section converters one signature. Reading
 * looks up the name of each child element, so the sections may stand in any order; writing walks
 * the rows from top to bottom, so row order is output order. A new row therefore takes effect in
 * both directions at once.
 */
#include "config/ConfigDocument.h"

#include <cstring>

using qxcfg::XmlElem;

namespace qxcfg {

namespace {

// Plain wrappers of the section converters: every section is read with keepExisting 0.
int ReadVersion(XmlElem e, void* r, int) { return InternalGetConfigVersion(e, static_cast<char*>(r)); }
char* WriteVersion(const void* r) { return MakeConfigVersionXml(static_cast<const char*>(r)); }
int ReadSystem(XmlElem e, void* r, int) { return InternalGetSystemCfg(e, static_cast<SystemConfig*>(r)); }
char* WriteSystem(const void* r) { return MakeSystemConfigXml(static_cast<const SystemConfig*>(r)); }
int ReadNetwork(XmlElem e, void* r, int) { return InternalGetNetworkCfg(e, static_cast<NetworkConfigNew*>(r)); }
char* WriteNetwork(const void* r) { return MakeNetworkConfigXml(static_cast<const NetworkConfigNew*>(r)); }
int ReadServer(XmlElem e, void* r, int) { return InternalGetServerCfg(e, static_cast<ServerConfig*>(r)); }
char* WriteServer(const void* r) { return MakeServerConfigXml(static_cast<const ServerConfig*>(r)); }
// The wrapper's own third argument is ignored and a literal 0 is passed on, so a caller cannot
// switch on keepExisting through the table.
int ReadMedia(XmlElem e, void* r, int) { return InternalGetMediaCfg(e, static_cast<MediaConfig*>(r), 0); }
char* WriteMedia(const void* r) { return MakeMediaConfigXml(static_cast<const MediaConfig*>(r)); }
int ReadMediaStream(XmlElem e, void* r, int) {
    return InternalGetMediaStreamCfg(e, static_cast<MediaStreamConfig*>(r), 0);
}
char* WriteMediaStream(const void* r) { return MakeMediaStreamConfigXml(static_cast<const MediaStreamConfig*>(r)); }
int ReadPlatform(XmlElem e, void* r, int) { return InternalGetPlatformCfg(e, static_cast<PlatformConfig*>(r)); }
char* WritePlatform(const void* r) { return MakePlatformConfigXml(static_cast<const PlatformConfig*>(r)); }
int ReadGB28181(XmlElem e, void* r, int) { return InternalGetGB28181Cfg(e, static_cast<GB28181Config*>(r)); }
char* WriteGB28181(const void* r) { return MakeGB28181ConfigXml(static_cast<const GB28181Config*>(r)); }
int ReadRecord(XmlElem e, void* r, int) { return InternalGetRecordCfg(e, static_cast<RecordConfig*>(r)); }
char* WriteRecord(const void* r) { return MakeRecordConfigXml(static_cast<const RecordConfig*>(r)); }
int ReadAlarm(XmlElem e, void* r, int) { return InternalGetAlarmCfg(e, static_cast<AlarmConfig*>(r)); }
char* WriteAlarm(const void* r) { return MakeAlarmConfigXml(static_cast<const AlarmConfig*>(r)); }

}  // namespace

// Offset and size come from the same member, so they cannot disagree. The wrappers cast from
// void*, so the compiler does not check that the member has the type its read and write functions
// expect.
#define QX_DOC_SECTION(name, member, read, write) \
    { name, offsetof(GlobalConfig, member), sizeof(QX_CFG_MEMBER_TYPE(GlobalConfig, member)), read, write }

// The header's extern declaration gives this constexpr array external linkage; without it the
// table would be local to this translation unit.
constexpr DocumentSection kDocumentSections[] = {
    QX_DOC_SECTION("ConfigVersion", ConfigVersion, &ReadVersion, &WriteVersion),
    QX_DOC_SECTION("SystemConfig", SystemConfig, &ReadSystem, &WriteSystem),
    QX_DOC_SECTION("NetworkConfig", NetworkConfigNew, &ReadNetwork, &WriteNetwork),
    QX_DOC_SECTION("ServerConfig", ServerConfig, &ReadServer, &WriteServer),
    QX_DOC_SECTION("MediaConfig", MediaConfig, &ReadMedia, &WriteMedia),
    QX_DOC_SECTION("MediaStreamConfig", MediaStreamConfig, &ReadMediaStream, &WriteMediaStream),
    QX_DOC_SECTION("PlatformConfig", PlatformConfig, &ReadPlatform, &WritePlatform),
    QX_DOC_SECTION("GB28181Config", GB28181Config, &ReadGB28181, &WriteGB28181),
    QX_DOC_SECTION("RecordConfig", RecordConfig, &ReadRecord, &WriteRecord),
    QX_DOC_SECTION("AlarmConfig", AlarmConfig, &ReadAlarm, &WriteAlarm),
};
constexpr size_t kDocumentSectionCount = sizeof kDocumentSections / sizeof kDocumentSections[0];

#undef QX_DOC_SECTION

const DocumentSection* FindDocumentSection(const char* name) {
    if (!name) return nullptr;
    for (const DocumentSection& s : kDocumentSections)
        if (strcmp(s.name, name) == 0) return &s;
    return nullptr;
}

}  // namespace qxcfg

int InternalGetGlobalConfig(XmlElem root, GlobalConfig* cfg) {
    if (!root || !cfg) return -1;
    // Runs only after the argument check, so a rejected call leaves the record untouched. A
    // section absent from the document stays all zero.
    memset(cfg, 0, sizeof *cfg);
    for (XmlElem child = root.FirstChild(); child; child = child.NextSibling()) {
        // Printed before the lookup, so names that match no section show up in the output too.
        ConfigPrint("%s\n", child.Name());
        // The offset counts bytes, hence the char* cast. The section reader's result is dropped:
        // one failing section neither stops the rest nor changes the returned 0.
        if (const qxcfg::DocumentSection* s = qxcfg::FindDocumentSection(child.Name()))
            s->read(child, reinterpret_cast<char*>(cfg) + s->offset, 0);
    }
    return 0;
}

char* MakeGlobalConfigXml(const GlobalConfig* cfg) {
    if (!cfg) return nullptr;
    qxcfg::XmlBuf out;
    out.Append("<?xml version=\"1.0\" encoding=\"GB2312\" ?>\r\n");
    out.Append("<VELMORConfig>");
    for (const qxcfg::DocumentSection& s : qxcfg::kDocumentSections) {
        char* text = s.write(reinterpret_cast<const char*>(cfg) + s.offset);
        if (!text) return nullptr;  // a section the heap could not hold: no document rather than a part of one
        // The section text belongs to the buffer from here on and must not be used or freed again.
        out.AppendAndFree(text);
    }
    out.Append("</VELMORConfig>\r\n");
    return out.Release();
}
