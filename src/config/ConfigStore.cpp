/*
 * Moves the configuration between its XML file and the in-memory records. A load reads the file
 * into a heap buffer, parses it, picks the first element of the wanted name and gives it to that
 * section's reader. A section save runs the other way: the writer's text is spliced into the
 * current file text, and the result goes to a temporary file that is renamed over the old one. The
 * path setting and a recursive lock are the shared state; set the path before the first load, or
 * the default file is used.
 */
#include "config/ConfigStore.h"

#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/locks.h"
#include "platform/secure.h"

using qxcfg::XmlDoc;
using qxcfg::XmlElem;

namespace {

constexpr char kDefaultPath[] = "./config.xml";
constexpr char kRootCloseTag[] = "</VELMORConfig>";

// The one lock of every file operation of the store; recursive, so a save may load under it.
plat::CriticalSection& StoreLock() {
    static plat::CriticalSection lock;
    return lock;
}

// The store's path; read and written under StoreLock.
std::string& PathSetting() {
    static std::string path = kDefaultPath;
    return path;
}

struct HeapText {
    void operator()(char* p) const { XmlFree(p); }
};
using TextPtr = std::unique_ptr<char, HeapText>;

// The whole file, NUL-terminated, and its length; nullptr when it is not a regular file below
// the cap or cannot be read.
TextPtr LoadText(const char* path, size_t* length) {
    uint64_t size = 0;
    const int fd = plat::OpenRegularFileForRead(path, &size);
    if (fd < 0) return nullptr;
    TextPtr text;
    size_t got = 0;
    // The cap also bounds the allocation: the largest accepted file, 16777215 bytes, needs
    // 16777216 with its NUL. An empty file passes and yields an empty string of length 0.
    bool ok = size < kConfigFileMaxBytes;
    if (ok) text.reset(static_cast<char*>(XmlAlloc(static_cast<size_t>(size) + 1)));
    ok = ok && text;
    // A file that shrinks while it is read gives what it still held; one that grows, its size
    // at the open.
    while (ok && got < size) {
        const long n = plat::ReadSome(fd, text.get() + got, static_cast<size_t>(size) - got);
        if (n < 0) ok = false;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    // The descriptor is closed ahead of the ok test, so a file over the cap, a failed allocation
    // and a failed read release it too.
    plat::CloseFile(fd);
    if (!ok) return nullptr;
    text.get()[got] = '\0';
    if (length) *length = got;
    return text;
}

// The directory of path, for its entries' flush.
std::string DirectoryOf(const std::string& path) {
    // "./config.xml" gives ".", "/config.xml" gives "/". Without the slash == 0 case the root
    // directory would come out as an empty string.
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A fresh file beside path (mode 0600); its descriptor and name, or -1.
int CreateTempBeside(const std::string& path, std::string* tempPath) {
    // Six random bytes become 12 hex digits, so suffix needs 13 bytes with its NUL. A failed
    // create, whatever the cause, draws another name, up to 16 times. The name extends path
    // itself, so the later rename stays within one directory.
    for (int attempt = 0; attempt < 16; ++attempt) {
        unsigned char random[6];
        plat::RandomBytes(random, sizeof random);
        char suffix[2 * sizeof random + 1];
        HexEncodeText(reinterpret_cast<const char*>(random), sizeof random, suffix, sizeof suffix);
        *tempPath = path + ".tmp-" + suffix;
        const int fd = plat::CreateFileExclusive(tempPath->c_str(), 0600);
        if (fd >= 0) return fd;
    }
    return -1;
}

// Puts len bytes of data, carriage returns turned into blanks, in place of the file at path:
// a fresh file is written, flushed, closed and renamed over it, then the directory is flushed.
// 0, or -1 with the old file as it was (but when only the directory's flush failed).
int WriteReplacing(char* data, size_t len, const char* path) {
    if (!data || !path || !*path) return -1;
    // One byte replaces one byte, so len stays right. The caller's own buffer is changed before
    // the file is touched, and stays changed even when the save then fails.
    for (size_t i = 0; i < len; ++i)
        if (data[i] == '\r') data[i] = ' ';
    plat::CriticalSectionGuard guard(StoreLock());
    const std::string target = path;
    std::string temp;
    const int fd = CreateTempBeside(target, &temp);
    if (fd < 0) return -1;
    // The content is flushed before the rename; in the other order a power loss could leave the
    // real name pointing at incomplete data.
    bool ok = plat::WriteAll(fd, data, len) && plat::SyncFile(fd);
    // CloseFile stands on the left of the && so that it runs after a failed write as well. A close
    // that reports an error also cancels the rename.
    ok = plat::CloseFile(fd) && ok;
    ok = ok && plat::RenameFile(temp.c_str(), target.c_str());
    if (!ok) {
        plat::RemoveFile(temp.c_str());
        return -1;
    }
    return plat::SyncDirectory(DirectoryOf(target).c_str()) ? 0 : -1;
}

// A parsed document of the file at path; false when it cannot be loaded or does not parse.
bool LoadDocument(const char* path, XmlDoc* doc) {
    TextPtr text = LoadText(path, nullptr);
    return text && doc->Parse(text.get());
}

// The first element of the name anywhere in the document.
XmlElem FirstElement(const XmlDoc& doc, const char* name) {
    std::vector<XmlElem> found = doc.ElementsByName(name);
    return found.empty() ? XmlElem() : found.front();
}

bool IsTagEnd(char c) { return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Where the bare opening tag ("<Name" of "<Name>") first stands in text as a tag of its own
// (not the start of a longer name); npos when nowhere.
size_t FindOpenTag(std::string_view text, std::string_view bare) {
    // With RecordConfigs opening at 0 and RecordConfig at 15, the first hit is followed by 's' and
    // rejected; the search resumes at 1 and returns 15. A name that runs up to the end of the text
    // is no match.
    for (size_t at = text.find(bare); at != std::string_view::npos; at = text.find(bare, at + 1)) {
        const size_t next = at + bare.size();
        if (next < text.size() && IsTagEnd(text[next])) return at;
    }
    return std::string_view::npos;
}

// The end (one past the '>') of the start tag that begins at 'at', skipping quoted values; npos
// when it does not end.
size_t StartTagEnd(std::string_view text, size_t at) {
    // quote holds the mark that opened the current value, so the other mark and a '>' inside it
    // count as plain text. An unquoted '<' means the tag was not finished; giving up there makes
    // the save fail instead of cutting the file at a wrong place.
    char quote = 0;
    for (size_t i = at + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        } else if (c == '<') {
            return std::string_view::npos;
        }
    }
    return std::string_view::npos;
}

// Takes over text from a section writer and frees it whether or not the save works. A null text,
// the writer's sign of failure, returns before the file is touched.
int SaveSection(char* text, const char* openTag, const char* closeTag) {
    if (!text) return -1;
    const int result = SaveConfigNode(text, openTag, closeTag);
    XmlFree(text);
    return result;
}

}  // namespace

void SetConfigFilePath(const char* path) {
    plat::CriticalSectionGuard guard(StoreLock());
    PathSetting() = (path && *path) ? path : kDefaultPath;
}

std::string GetConfigFilePath() {
    plat::CriticalSectionGuard guard(StoreLock());
    return PathSetting();
}

// ---- file access

char* GetConfigXml(const char* path) {
    TextPtr text;
    {
        plat::CriticalSectionGuard guard(StoreLock());
        text = LoadText(path, nullptr);
    }
    if (!text) QX_CFG_TRACE();
    return text.release();
}

int SaveConfigXml(char* text, const char* path) {
    if (text && WriteReplacing(text, strlen(text), path) == 0) return 0;
    QX_CFG_TRACE();
    return -1;
}

// ---- whole documents

namespace {

int SaveWholeDocument(const GlobalConfig* cfg, const char* path) {
    TextPtr text(MakeGlobalConfigXml(cfg));
    return text ? SaveConfigXml(text.get(), path) : -1;
}

}  // namespace

// The lock spans the whole save because the c_str() pointer is good only while the setting cannot
// change; WriteReplacing then takes the same lock again. Unlike a section save, this does not read
// the old file, so it can create a missing one.
int SetConfigToXML(const GlobalConfig* cfg) {
    plat::CriticalSectionGuard guard(StoreLock());
    if (SaveWholeDocument(cfg, PathSetting().c_str()) == 0) return 0;
    QX_CFG_TRACE();
    return -1;
}

int SetConfigToXML_Ex(const GlobalConfig* cfg, const char* path) {
    if (SaveWholeDocument(cfg, path) == 0) return 0;
    QX_CFG_TRACE();
    return -1;
}

int ParseConfigXML(const char* path, GlobalConfig* cfg) {
    if (!path || !cfg) return -1;
    XmlDoc doc;
    XmlElem root;
    {
        plat::CriticalSectionGuard guard(StoreLock());
        if (LoadDocument(path, &doc)) root = FirstElement(doc, "VELMORConfig");
    }
    if (!root) {
        QX_CFG_TRACE();
        return -1;
    }
    return InternalGetGlobalConfig(root, cfg);
}

// The return value and *valid answer different questions: -1 says the file could not be loaded,
// while 0 with *valid at 0 says it was loaded but did not parse, had no VELMORConfig or was
// refused by the reader.
int CheckUserConfigFileValidity(const char* path, int32_t* valid) {
    if (!valid) return -1;
    *valid = 0;
    TextPtr text;
    {
        plat::CriticalSectionGuard guard(StoreLock());
        text = LoadText(path, nullptr);
    }
    if (!text) {
        QX_CFG_TRACE();
        return -1;
    }
    XmlDoc doc;
    XmlElem root = doc.Parse(text.get()) ? FirstElement(doc, "VELMORConfig") : XmlElem();
    if (!root) {
        QX_CFG_TRACE();
        return 0;
    }
    std::unique_ptr<GlobalConfig> scratch(new GlobalConfig);
    if (InternalGetGlobalConfig(root, scratch.get()) == 0) *valid = 1;
    return 0;
}

int GetNetworkCfgFromXML(const char* path, NetworkConfigNew* cfg) {
    if (!path || !*path || !cfg) return -1;
    memset(cfg, 0, sizeof *cfg);
    XmlDoc doc;
    {
        plat::CriticalSectionGuard guard(StoreLock());
        if (!LoadDocument(path, &doc)) return -1;
    }
    XmlElem network = FirstElement(doc, "NetworkConfig");
    if (!network) {
        QX_CFG_TRACE();
        return -1;
    }
    return InternalGetNetworkCfg(network, cfg);
}

// ---- sections

int InternalGetCfgByName(const char* name, void* record) {
    // record carries no type or size, so the caller must pass the one that belongs to name. The
    // whole document is handled apart from the section table: section stays null then and is not
    // used, as that branch returns first.
    const bool whole = name && strcmp(name, "VELMORConfig") == 0;
    const qxcfg::DocumentSection* section = whole ? nullptr : qxcfg::FindDocumentSection(name);
    if (!record || (!whole && !section)) {
        QX_CFG_TRACE();
        return -1;
    }
    XmlDoc doc;
    {
        plat::CriticalSectionGuard guard(StoreLock());
        if (!LoadDocument(PathSetting().c_str(), &doc)) {
            QX_CFG_TRACE();
            return -1;
        }
    }
    XmlElem element = FirstElement(doc, name);
    if (!element) {
        QX_CFG_TRACE();
        return -1;
    }
    if (whole) return InternalGetGlobalConfig(element, static_cast<GlobalConfig*>(record));
    return section->read(element, record, 0);
}

bool ReplaceConfigNode(const char* fileText, size_t len, const char* sectionText, const char* openTag,
                       const char* closeTag, std::string* out) {
    if (!fileText || !sectionText || !openTag || !closeTag || !out) return false;
    const std::string_view text(fileText, len);
    std::string_view bare(openTag);
    // Dropping the '>' lets the search find an opening tag that has attributes, as ConfigVersion
    // has with its Version.
    if (!bare.empty() && bare.back() == '>') bare.remove_suffix(1);
    // A lone '<' would match the first closing tag, since '/' counts as the end of a name.
    if (bare.size() < 2) return false;

    size_t begin = FindOpenTag(text, bare);
    size_t end = begin;
    if (begin != std::string_view::npos) {
        const size_t headEnd = StartTagEnd(text, begin);
        if (headEnd == std::string_view::npos) return false;
        // headEnd is one past the '>', so headEnd - 2 is the character before it. bare has at
        // least two characters, which keeps that index inside the tag.
        if (text[headEnd - 2] == '/') {
            end = headEnd;
        } else {
            const size_t close = text.find(closeTag, headEnd);
            if (close == std::string_view::npos) return false;
            end = close + strlen(closeTag);
        }
        while (end < text.size()) {
            const unsigned char c = static_cast<unsigned char>(text[end]);
            if (c >= 32 && c <= 126) break;
            ++end;
        }
    } else {
        // An empty range turns the splice below into an insertion: nothing is removed and the
        // section lands in front of the root's closing tag.
        begin = end = text.find(kRootCloseTag);
        if (begin == std::string_view::npos) return false;
    }
    // out changes only from here on, so a false result leaves it alone; it must not own any of the
    // input texts. With len 1000, a range from 200 to 300 and a section of 150 bytes, 1050 bytes
    // are reserved.
    out->clear();
    out->reserve(len - (end - begin) + strlen(sectionText));
    out->append(text.substr(0, begin)).append(sectionText).append(text.substr(end));
    return true;
}

int SaveConfigNode(const char* sectionText, const char* openTag, const char* closeTag) {
    // Held from the read to the rename: if it were released in between, this save could write
    // older text over another thread's section.
    plat::CriticalSectionGuard guard(StoreLock());
    const std::string path = PathSetting();
    size_t len = 0;
    TextPtr file = LoadText(path.c_str(), &len);
    std::string updated;
    if (!file || !ReplaceConfigNode(file.get(), len, sectionText, openTag, closeTag, &updated)) {
        QX_CFG_TRACE();
        return -1;
    }
    file.reset();
    if (WriteReplacing(&updated[0], updated.size(), path.c_str()) != 0) {
        QX_CFG_TRACE();
        return -1;
    }
    return 0;
}

// ---- one load and one save per section

int LoadNetworkConfig(NetworkConfigNew* cfg) { return InternalGetCfgByName("NetworkConfig", cfg); }
// The string is the element name, not the record's type: NetworkConfigNew is stored as
// NetworkConfig. A load and its save must use the same name, or the load would not find what the
// save wrote.
int LoadRecordConfig(RecordConfig* cfg) { return InternalGetCfgByName("RecordConfig", cfg); }
int LoadMediaStreamConfig(MediaStreamConfig* cfg) { return InternalGetCfgByName("MediaStreamConfig", cfg); }
int LoadServerConfig(ServerConfig* cfg) { return InternalGetCfgByName("ServerConfig", cfg); }
int LoadMediaConfig(MediaConfig* cfg) { return InternalGetCfgByName("MediaConfig", cfg); }
int LoadSystemConfig(SystemConfig* cfg) { return InternalGetCfgByName("SystemConfig", cfg); }
int LoadAlarmConfig(AlarmConfig* cfg) { return InternalGetCfgByName("AlarmConfig", cfg); }
int LoadPlatformConfig(PlatformConfig* cfg) { return InternalGetCfgByName("PlatformConfig", cfg); }
int LoadGB28181Config(GB28181Config* cfg) { return InternalGetCfgByName("GB28181Config", cfg); }
int LoadConfigVersion(char* version) { return InternalGetCfgByName("ConfigVersion", version); }
int LoadVelmorConfig(GlobalConfig* cfg) { return InternalGetCfgByName("VELMORConfig", cfg); }

int SaveNetworkConfig(const NetworkConfigNew* cfg) {
    return SaveSection(MakeNetworkConfigXml(cfg), "<NetworkConfig>", "</NetworkConfig>");
}
int SaveRecordConfig(const RecordConfig* cfg) {
    return SaveSection(MakeRecordConfigXml(cfg), "<RecordConfig>", "</RecordConfig>");
}
int SaveMediaStreamConfig(const MediaStreamConfig* cfg) {
    return SaveSection(MakeMediaStreamConfigXml(cfg), "<MediaStreamConfig>", "</MediaStreamConfig>");
}
int SaveServerConfig(const ServerConfig* cfg) {
    return SaveSection(MakeServerConfigXml(cfg), "<ServerConfig>", "</ServerConfig>");
}
int SaveMediaConfig(const MediaConfig* cfg) {
    return SaveSection(MakeMediaConfigXml(cfg), "<MediaConfig>", "</MediaConfig>");
}
int SaveSystemConfig(const SystemConfig* cfg) {
    return SaveSection(MakeSystemConfigXml(cfg), "<SystemConfig>", "</SystemConfig>");
}
int SaveAlarmConfig(const AlarmConfig* cfg) {
    return SaveSection(MakeAlarmConfigXml(cfg), "<AlarmConfig>", "</AlarmConfig>");
}
int SavePlatformConfig(const PlatformConfig* cfg) {
    return SaveSection(MakePlatformConfigXml(cfg), "<PlatformConfig>", "</PlatformConfig>");
}
int SaveGB28181Config(const GB28181Config* cfg) {
    return SaveSection(MakeGB28181ConfigXml(cfg), "<GB28181Config>", "</GB28181Config>");
}
int SaveConfigVersion(const char* version) {
    return SaveSection(MakeConfigVersionXml(version), "<ConfigVersion>", "</ConfigVersion>");
}
