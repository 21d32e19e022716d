#include "config/OverlayXml.h"

#include <cstring>

#include "common/TextCodec.h"

using qxcfg::XmlElem;
using qxcfg::media::kTitleHexBytes;

namespace {

static_assert(QX_TITLE_SIZE == kTextConvBufferSize, "titles are converted in buffers of their field's size");

// ---- character boundaries of titles

// len, or less by the bytes of a UTF-8 character that the text's end begins and does not
// complete.
size_t Utf8WholeLength(const char* text, size_t len) {
    for (size_t i = len, back = 0; i > 0 && back < 4; --i, ++back) {
        const unsigned char c = static_cast<unsigned char>(text[i - 1]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        return static_cast<size_t>(Utf8SequenceLength(c)) > len - (i - 1) ? i - 1 : len;
    }
    return len;
}

// The length, at most limit, that the first len bytes of a UTF-8 text keep when cut without
// splitting a character.
size_t Utf8CutLength(const char* text, size_t len, size_t limit) {
    return len <= limit ? len : Utf8WholeLength(text, limit);
}

enum class TitleCode { Utf8, Gbk };

// Decodes a hexadecimal title into out (a title field or work text of QX_TITLE_SIZE bytes),
// zeroing the rest. When the decoded text was cut (the hexadecimal text held more bytes than
// out does, or was itself cut before: hexWasCut), the cut is moved back to a character
// boundary. A GBK text never keeps a lead byte alone at its end, so no conversion reads past it.
void DecodeTitle(const char* hex, bool hexWasCut, char* out, TitleCode code) {
    const size_t hexLen = strlen(hex);
    const size_t n = HexDecodeText(hex, hexLen, out, QX_TITLE_SIZE);
    size_t len = strlen(out);  // up to a decoded NUL byte
    const bool cut = (hexWasCut || hexLen / 2 > n) && len == n;
    if (code == TitleCode::Gbk)
        len = GbkWholeLength(out, len);
    else if (cut)
        len = Utf8WholeLength(out, len);
    memset(out + len, 0, QX_TITLE_SIZE - len);
}

// The bytes as two lower-case digits each (at most kTitleHexBytes of them).
void AppendHex(qxcfg::XmlBuf& out, const char* bytes, size_t count) {
    char hex[2 * kTitleHexBytes + 1];
    HexEncodeText(bytes, count, hex, sizeof hex);
    out.Append(hex);
}

void AppendAttrHead(qxcfg::XmlBuf& out, const char* name) {
    out.Append(name);
    out.Append("=\"", 2);
}

void AppendAttrTail(qxcfg::XmlBuf& out, const char* suffix) {
    out.Append("\"", 1);
    out.Append(suffix);
}

// The TitleUtf8 attribute of a title field: as hexadecimal text of its first bytes, at most
// kTitleHexBytes and whole characters, or as the text itself (escaped).
void AppendTitleUtf8(qxcfg::XmlBuf& out, const char* name, const char* title, bool asHex, const char* suffix) {
    const size_t len = strnlen(title, QX_TITLE_SIZE);
    AppendAttrHead(out, name);
    if (asHex)
        AppendHex(out, title, Utf8CutLength(title, len, kTitleHexBytes));
    else
        out.AppendEscaped(title, len);
    AppendAttrTail(out, suffix);
}

// ---- Overlay

// The two decoded titles of a TitleOverlay while its Overlay is read.
struct OverlayTitles {
    char gbk[QX_TITLE_SIZE] = {};
    char utf8[QX_TITLE_SIZE] = {};
};

}  // namespace

namespace qxcfg {
namespace media {

void OverlayPrepare(void* record, ReadState&) {
    VideoOverlayConfig* cfg = static_cast<VideoOverlayConfig*>(record);
    memset(cfg->TitleOverlay.Title, 0, sizeof cfg->TitleOverlay.Title);
}

void ReadOverlayTitleUtf8(const Attr&, void* record, const char* value, ReadState& st) {
    TitleOverlayConfig* title = static_cast<TitleOverlayConfig*>(record);
    CopyAttrString(title->Title, sizeof title->Title, value);
    if (OverlayTitles* work = static_cast<OverlayTitles*>(st.user))
        DecodeTitle(value, false, work->utf8, TitleCode::Utf8);
}

void ReadOverlayTitleGbk(const Attr&, void*, const char* value, ReadState& st) {
    if (OverlayTitles* work = static_cast<OverlayTitles*>(st.user))
        DecodeTitle(value, false, work->gbk, TitleCode::Gbk);
}

void OverlayFinish(void* record, ReadState& st) {
    VideoOverlayConfig* cfg = static_cast<VideoOverlayConfig*>(record);
    if (cfg->Style < 0 || cfg->Style > 5) cfg->Style = 3;
    if (!(st.seen & kSeenRealTransparency)) cfg->RealTransparency = (cfg->Style == 0 || cfg->Style == 1) ? 25 : 0;

    const OverlayTitles* work = static_cast<const OverlayTitles*>(st.user);
    if (!work) return;
    char* title = cfg->TitleOverlay.Title;
    if (work->gbk[0] && !work->utf8[0]) {
        memset(title, 0, QX_TITLE_SIZE);
        GbkToUtf8(work->gbk, title, QX_TITLE_SIZE, 0);
    } else if (work->utf8[0] && cfg->TitleOverlay.TitleType == 0) {
        memcpy(title, work->utf8, QX_TITLE_SIZE);  // whole characters, NUL-terminated
    }
    // Otherwise the TitleUtf8 text as carried, or empty.
}

void WriteOverlayTitleUtf8(const Attr& attr, const void* record, XmlBuf& out, const char* suffix) {
    const TitleOverlayConfig* title = static_cast<const TitleOverlayConfig*>(record);
    AppendTitleUtf8(out, attr.name, title->Title, title->TitleType == 0, suffix);
}

// Title: the GBK form of the title as hexadecimal text, only with TitleType 0.
void WriteOverlayTitleGbk(const Attr& attr, const void* record, XmlBuf& out, const char* suffix) {
    const TitleOverlayConfig* title = static_cast<const TitleOverlayConfig*>(record);
    if (title->TitleType != 0) return;
    char utf8[kTextConvBufferSize];
    const size_t len = Utf8CutLength(title->Title, strnlen(title->Title, sizeof title->Title), sizeof utf8 - 1);
    memcpy(utf8, title->Title, len);
    utf8[len] = '\0';
    char gbk[kTextConvBufferSize];
    Utf8ToGbk(utf8, gbk, sizeof gbk);
    AppendAttrHead(out, attr.name);
    AppendHex(out, gbk, GbkCutLength(gbk, strlen(gbk), kTitleHexBytes));
    AppendAttrTail(out, suffix);
}

// ---- UserOverlay. While a slot is read its Title field is the work text: the TitleUtf8 text
// as carried, decoded at the end unless titleType is 1.

void UserOsdPrepare(void* record, ReadState&) {
    UserOSD* osd = static_cast<UserOSD*>(record);
    osd->Fontsize = 0;
    osd->PosType = 1;
    memset(osd->Title, 0, sizeof osd->Title);
}

void ReadUserOsdTitle(const Attr&, void* record, const char* value, ReadState& st) {
    UserOSD* osd = static_cast<UserOSD*>(record);
    CopyAttrString(osd->Title, sizeof osd->Title, value);
    if (strnlen(value, sizeof osd->Title) == sizeof osd->Title) st.seen |= kSeenTitleHexCut;
}

void UserOsdFinish(void* record, ReadState& st) {
    UserOSD* osd = static_cast<UserOSD*>(record);
    if (osd->titleType == 1) return;
    char hex[QX_TITLE_SIZE];
    memcpy(hex, osd->Title, sizeof hex);
    DecodeTitle(hex, (st.seen & kSeenTitleHexCut) != 0, osd->Title, TitleCode::Utf8);
}

void WriteUserOsdTitle(const Attr& attr, const void* record, XmlBuf& out, const char* suffix) {
    const UserOSD* osd = static_cast<const UserOSD*>(record);
    AppendTitleUtf8(out, attr.name, osd->Title, osd->titleType == 0, suffix);
}

// A slot takes the child at its position whatever the child's name; only a UserOSD child's
// attributes are read.
int ReadUserOsdSlot(XmlElem element, void* record, int) {
    if (strcmp(element.Name(), kUserOsdSpec.name) == 0) return ReadElement(kUserOsdSpec, element, record);
    ReadState st;
    UserOsdPrepare(record, st);
    return 0;
}

char* WriteUserOsdSlot(const void* record) { return WriteElement(kUserOsdSpec, record); }

}  // namespace media
}  // namespace qxcfg

using namespace qxcfg::media;

// ---- element readers

namespace {

int ReadSection(const qxcfg::ElementSpec& spec, XmlElem element, void* record) {
    qxcfg::ReadElement(spec, element, record);
    return 0;
}

}  // namespace

int Media_getVideoOverlay(XmlElem element, VideoOverlayConfig* cfg) {
    OverlayTitles work;
    qxcfg::ReadElement(kOverlaySpec, element, cfg, 0, &work);
    return 0;
}

int Media_getVideoUserOverlay(XmlElem element, VideoUserOverlayConfig* cfg) {
    return ReadSection(kUserOverlaySpec, element, cfg);
}

int Media_getVideoMask(XmlElem element, VideoMaskConfig* cfg) { return ReadSection(kMaskSpec, element, cfg); }
int Media_getVideoROI(XmlElem element, VideoROIConfig* cfg) { return ReadSection(kRoiSpec, element, cfg); }
int Media_getAudio(XmlElem element, AudioConfig* cfg) { return ReadSection(kAudioSpec, element, cfg); }

int Media_getAudioCapture(XmlElem element, AudioCaptureConfig* cfg) {
    return ReadSection(kAudioCaptureSpec, element, cfg);
}

int Media_getAudioEncode(XmlElem element, AudioEncodeConfig* cfg) {
    return ReadSection(kAudioEncodeSpec, element, cfg);
}

// ---- element writers

char* MakeVideoOverlayXml(const VideoOverlayConfig* cfg) { return qxcfg::WriteElement(kOverlaySpec, cfg); }
char* MakeVideoUserOverlayXml(const VideoUserOverlayConfig* cfg) { return qxcfg::WriteElement(kUserOverlaySpec, cfg); }
char* MakeVideoMaskXml(const VideoMaskConfig* cfg) { return qxcfg::WriteElement(kMaskSpec, cfg); }
char* MakeVideoROIXml(const VideoROIConfig* cfg) { return qxcfg::WriteElement(kRoiSpec, cfg); }
char* MakeAudioXml(const AudioConfig* cfg) { return qxcfg::WriteElement(kAudioSpec, cfg); }
char* MakeAudioCaptureXml(const AudioCaptureConfig* cfg) { return qxcfg::WriteElement(kAudioCaptureSpec, cfg); }
char* MakeAudioEncodeXml(const AudioEncodeConfig* cfg) { return qxcfg::WriteElement(kAudioEncodeSpec, cfg); }

// ---- reader entries

int Media_getAudioByXml(AudioConfig* cfg, const char* xml) { return QX_CFG_READ_ENTRY(kAudioSpec, cfg, xml); }

int Media_getVideoOverlayByXml(VideoOverlayConfig* cfg, const char* xml) {
    return QX_CFG_READ_ENTRY_WITH(kOverlaySpec.name, (&qxcfg::ReaderOf<VideoOverlayConfig, &Media_getVideoOverlay>),
                                  cfg, xml);
}

int Media_getVideoUserOverlayByXml(VideoUserOverlayConfig* cfg, const char* xml) {
    return QX_CFG_READ_ENTRY(kUserOverlaySpec, cfg, xml);
}

int Media_getVideoMaskByXml(VideoMaskConfig* cfg, const char* xml) { return QX_CFG_READ_ENTRY(kMaskSpec, cfg, xml); }

int Media_getVideoROIByXml(VideoROIConfig* cfg, const char* xml) { return QX_CFG_READ_ENTRY(kRoiSpec, cfg, xml); }

int Media_getAudioCaptureByXml(AudioCaptureConfig* cfg, const char* xml) {
    return QX_CFG_READ_ENTRY(kAudioCaptureSpec, cfg, xml);
}

int Media_getAudioEncodeByXml(AudioEncodeConfig* cfg, const char* xml) {
    return QX_CFG_READ_ENTRY(kAudioEncodeSpec, cfg, xml);
}

// ---- writer entries

char* XmlGetVideoOverlayConfig(const VideoOverlayConfig* cfg) { return MakeVideoOverlayXml(cfg); }
char* XmlGetVideoUserOverlayConfig(const VideoUserOverlayConfig* cfg) { return MakeVideoUserOverlayXml(cfg); }
char* XmlGetVideoMaskConfig(const VideoMaskConfig* cfg) { return MakeVideoMaskXml(cfg); }
char* XmlGetVideoROIConfig(const VideoROIConfig* cfg) { return MakeVideoROIXml(cfg); }
char* XmlGetAudioConfig(const AudioConfig* cfg) { return MakeAudioXml(cfg); }
char* XmlGetAudioCaptureConfig(const AudioCaptureConfig* cfg) { return MakeAudioCaptureXml(cfg); }
char* XmlGetAudioEncodeConfig(const AudioEncodeConfig* cfg) { return MakeAudioEncodeXml(cfg); }
