// Converters of the picture overlays, privacy masks, regions of interest and the audio settings:
// elements Overlay, UserOverlay, Mask, ROI and Audio with its Capture and Encode, all inside
// MediaConfig. The specs are here so that the Video and MediaConfig containers embed them.
//
// On-screen titles: the records hold them in UTF-8; the document carries them as hexadecimal
// text, two lower-case digits per byte, TitleUtf8 the UTF-8 bytes and, for the channel title,
// Title the GBK bytes. A title type other than 0 marks a title carried as the text itself.
#pragma once

#include "config/ConfigSchema.h"
#include "config/MediaConfig.h"

namespace qxcfg {
namespace media {

// The most title bytes written as hexadecimal text (two digits each, in 200 bytes).
constexpr size_t kTitleHexBytes = 99;

// Mark bits of the read state.
enum : uint32_t {
    kSeenRealTransparency = 1u << 0,
    kSeenTitleHexCut = 1u << 1,  // a user TitleUtf8 longer than its field
};

// Hooks of the tables below (OverlayXml.cpp).
void OverlayPrepare(void* record, ReadState& st);
void OverlayFinish(void* record, ReadState& st);
void ReadOverlayTitleUtf8(const Attr& attr, void* record, const char* value, ReadState& st);
void ReadOverlayTitleGbk(const Attr& attr, void* record, const char* value, ReadState& st);
void WriteOverlayTitleUtf8(const Attr& attr, const void* record, XmlBuf& out, const char* suffix);
void WriteOverlayTitleGbk(const Attr& attr, const void* record, XmlBuf& out, const char* suffix);
void UserOsdPrepare(void* record, ReadState& st);
void UserOsdFinish(void* record, ReadState& st);
void ReadUserOsdTitle(const Attr& attr, void* record, const char* value, ReadState& st);
void WriteUserOsdTitle(const Attr& attr, const void* record, XmlBuf& out, const char* suffix);
int ReadUserOsdSlot(XmlElem element, void* record, int keepExisting);
char* WriteUserOsdSlot(const void* record);

// ---- Overlay: the time stamp and the channel title. Read only through Media_getVideoOverlay,
// which holds the two decoded title texts while the element is read.

inline constexpr Attr kTimeOverlayAttrs[] = {
    QX_NUM("PosX", TimeOverlayConfig, PosX),
    QX_NUM("PosY", TimeOverlayConfig, PosY),
    QX_TEXT("Format", TimeOverlayConfig, Format),
    QX_NUM("PosType", TimeOverlayConfig, PosType).Def(0),
};
inline constexpr ElementSpec kTimeOverlaySpec =
    Element("TimeOverlay", Layout::Lines, kTimeOverlayAttrs).Record(sizeof(TimeOverlayConfig));

inline constexpr Attr kTitleOverlayAttrs[] = {
    QX_NUM("PosX", TitleOverlayConfig, PosX),
    QX_NUM("PosY", TitleOverlayConfig, PosY),
    QX_NUM("PosType", TitleOverlayConfig, PosType).Def(0),
    QX_NUM("TitleType", TitleOverlayConfig, TitleType).Def(0),
    QX_HOOK("TitleUtf8", &ReadOverlayTitleUtf8, &WriteOverlayTitleUtf8),
    QX_HOOK("Title", &ReadOverlayTitleGbk, &WriteOverlayTitleGbk),
};
inline constexpr ElementSpec kTitleOverlaySpec =
    Element("TitleOverlay", Layout::Lines, kTitleOverlayAttrs).Record(sizeof(TitleOverlayConfig));

inline constexpr Attr kOverlayAttrs[] = {
    QX_NUM("Enable", VideoOverlayConfig, Enable),
    QX_NUM("Transparency", VideoOverlayConfig, Transparency),
    QX_NUM("RealTransparency", VideoOverlayConfig, RealTransparency).Mark(kSeenRealTransparency),
    QX_NUM("time24or12", VideoOverlayConfig, time24or12).Def(0),
    QX_NUM("ovlayfps", VideoOverlayConfig, ovlayfps),
    QX_NUM("Week", VideoOverlayConfig, Week).Def(1),
    QX_NUM("Fontsize", VideoOverlayConfig, Fontsize).Def(0),
    QX_NUM("Style", VideoOverlayConfig, Style).Def(3),
};
inline constexpr Child kOverlayChildren[] = {
    QX_CHILD(VideoOverlayConfig, TimeOverlay, kTimeOverlaySpec),
    QX_CHILD(VideoOverlayConfig, TitleOverlay, kTitleOverlaySpec),
};
inline constexpr ElementSpec kOverlaySpec = Element("Overlay", Layout::Lines, kOverlayAttrs)
                                                .Children(kOverlayChildren)
                                                .Record(sizeof(VideoOverlayConfig))
                                                .Prepare(&OverlayPrepare)
                                                .Finish(&OverlayFinish);

// ---- UserOverlay: five UserOSD slots, given to the first five element children by position.

inline constexpr Attr kUserOsdAttrs[] = {
    QX_NUM("enable", UserOSD, enable),
    QX_NUM("PosType", UserOSD, PosType),
    QX_NUM("pos_xscale", UserOSD, pos_xscale),
    QX_NUM("pos_yscale", UserOSD, pos_yscale),
    QX_NUM("color_front", UserOSD, color_front),
    QX_NUM("color_back", UserOSD, color_back),
    QX_NUM("transparency", UserOSD, transparency),
    QX_NUM("Fontsize", UserOSD, Fontsize),
    QX_NUM("titleType", UserOSD, titleType),
    QX_HOOK("TitleUtf8", &ReadUserOsdTitle, &WriteUserOsdTitle),
};
inline constexpr ElementSpec kUserOsdSpec = Element("UserOSD", Layout::Lines, kUserOsdAttrs)
                                                .Record(sizeof(UserOSD))
                                                .Prepare(&UserOsdPrepare)
                                                .Finish(&UserOsdFinish);

inline constexpr Child kUserOverlayChildren[] = {
    Child::HookedList("UserOSD", offsetof(VideoUserOverlayConfig, UserOSD), sizeof(UserOSD), QX_USER_OSDS, -1,
                      &ReadUserOsdSlot, &WriteUserOsdSlot)
        .AnyName(),
};
inline constexpr ElementSpec kUserOverlaySpec =
    Container("UserOverlay").Children(kUserOverlayChildren).Record(sizeof(VideoUserOverlayConfig));

// ---- Mask and ROI: four areas, each one line "Area1PosX=\"..\" Area1PosY=\"..\" Area1Width=\"..\"
// Area1Height=\"..\" " CR LF.

static_assert(offsetof(VideoArea, PosY) == 4 && offsetof(VideoArea, Width) == 8 && offsetof(VideoArea, Height) == 12,
              "an area is four adjacent int32");

inline constexpr const char* kAreaAttrNames[QX_VIDEO_AREAS * 4] = {
    "Area1PosX", "Area1PosY", "Area1Width", "Area1Height", "Area2PosX", "Area2PosY", "Area2Width", "Area2Height",
    "Area3PosX", "Area3PosY", "Area3Width", "Area3Height", "Area4PosX", "Area4PosY", "Area4Width", "Area4Height",
};

// Attribute i of the four areas that start at base in their record.
constexpr Attr AreaAttr(size_t base, int i) {
    return Attr::Field(kAreaAttrNames[i], base + sizeof(int32_t) * size_t(i), sizeof(int32_t), Store::I32)
        .Suffix(i % 4 == 3 ? " \r\n" : " ");
}

#define QX_AREA_ATTRS(base)                                                                                  \
    AreaAttr(base, 0), AreaAttr(base, 1), AreaAttr(base, 2), AreaAttr(base, 3), AreaAttr(base, 4),           \
        AreaAttr(base, 5), AreaAttr(base, 6), AreaAttr(base, 7), AreaAttr(base, 8), AreaAttr(base, 9),       \
        AreaAttr(base, 10), AreaAttr(base, 11), AreaAttr(base, 12), AreaAttr(base, 13), AreaAttr(base, 14), \
        AreaAttr(base, 15)

inline constexpr Attr kMaskAreaAttrs[] = {QX_AREA_ATTRS(0)};
inline constexpr ElementSpec kMainStreamSpec = Element("MainStream", Layout::Blanks, kMaskAreaAttrs)
                                                   .Open("<MainStream \r\n")
                                                   .Record(sizeof(VideoArea) * QX_VIDEO_AREAS);
inline constexpr ElementSpec kSubStreamSpec = Element("SubStream", Layout::Blanks, kMaskAreaAttrs)
                                                  .Open("<SubStream \r\n")
                                                  .Record(sizeof(VideoArea) * QX_VIDEO_AREAS);
inline constexpr Child kMaskChildren[] = {
    QX_CHILD(VideoMaskConfig, MainStream, kMainStreamSpec),
    QX_CHILD(VideoMaskConfig, SubStream, kSubStreamSpec),
};
inline constexpr ElementSpec kMaskSpec = Container("Mask").Children(kMaskChildren).Record(sizeof(VideoMaskConfig));

inline constexpr Attr kRoiAttrs[] = {
    QX_NUM("Enable", VideoROIConfig, Enable).Suffix("\r\n"),
    QX_AREA_ATTRS(offsetof(VideoROIConfig, Area)),
};
inline constexpr ElementSpec kRoiSpec =
    Element("ROI", Layout::Blanks, kRoiAttrs).Open("<ROI ").Record(sizeof(VideoROIConfig));

#undef QX_AREA_ATTRS

// ---- Audio.

inline constexpr Attr kAudioCaptureAttrs[] = {
    QX_NUM("Volume", AudioCaptureConfig, Volume),
    QX_NUM("VolumePlay", AudioCaptureConfig, VolumePlay).Def(100),
    QX_NUM("amplify", AudioCaptureConfig, amplify).Def(1),
    QX_NUM("ra_answer", AudioCaptureConfig, ra_answer).Def(0),
    QX_NUM("Channels", AudioCaptureConfig, Channels).NoWrite(),
    QX_NUM("BitsPerSample", AudioCaptureConfig, BitsPerSample).NoWrite(),
    QX_NUM("SampleRate", AudioCaptureConfig, SampleRate).NoWrite(),
};
inline constexpr ElementSpec kAudioCaptureSpec =
    Element("Capture", Layout::Lines, kAudioCaptureAttrs).Record(sizeof(AudioCaptureConfig));

inline constexpr Attr kAudioEncodeAttrs[] = {
    QX_NUM("Enable", AudioEncodeConfig, Enable),
    QX_NUM("SampleRate", AudioEncodeConfig, SampleRate),
    QX_TEXT("EncodeType", AudioEncodeConfig, EncodeType),
    QX_NUM("BitRate", AudioEncodeConfig, BitRate),
};
inline constexpr ElementSpec kAudioEncodeSpec =
    Element("Encode", Layout::Lines, kAudioEncodeAttrs).Record(sizeof(AudioEncodeConfig));

inline constexpr Child kAudioChildren[] = {
    QX_CHILD(AudioConfig, AudioCaptureConfig, kAudioCaptureSpec),
    QX_CHILD(AudioConfig, AudioEncodeConfig, kAudioEncodeSpec),
};
inline constexpr ElementSpec kAudioSpec = Container("Audio").Children(kAudioChildren).Record(sizeof(AudioConfig));

}  // namespace media
}  // namespace qxcfg

// Element readers (element, record) -> 0. None zeroes its record: what the element does not carry
// keeps the caller's values, but for the few fields each reader resets first (the Overlay title,
// Style 3, Week 1, Fontsize and time24or12 0, the positions' PosType; a user slot's Fontsize 0,
// PosType 1 and title; the audio VolumePlay 100, amplify 1, ra_answer 0).
int Media_getVideoOverlay(qxcfg::XmlElem element, VideoOverlayConfig* cfg);
int Media_getVideoUserOverlay(qxcfg::XmlElem element, VideoUserOverlayConfig* cfg);
int Media_getVideoMask(qxcfg::XmlElem element, VideoMaskConfig* cfg);
int Media_getVideoROI(qxcfg::XmlElem element, VideoROIConfig* cfg);
int Media_getAudio(qxcfg::XmlElem element, AudioConfig* cfg);
int Media_getAudioCapture(qxcfg::XmlElem element, AudioCaptureConfig* cfg);
int Media_getAudioEncode(qxcfg::XmlElem element, AudioEncodeConfig* cfg);

// Element writers: a new text on the C heap (XmlFree), or nullptr for a nullptr record.
char* MakeVideoOverlayXml(const VideoOverlayConfig* cfg);
char* MakeVideoUserOverlayXml(const VideoUserOverlayConfig* cfg);
char* MakeVideoMaskXml(const VideoMaskConfig* cfg);
char* MakeVideoROIXml(const VideoROIConfig* cfg);
char* MakeAudioXml(const AudioConfig* cfg);
char* MakeAudioCaptureXml(const AudioCaptureConfig* cfg);
char* MakeAudioEncodeXml(const AudioEncodeConfig* cfg);

// Reader entries: the first element of the name anywhere in the text into the record. 0, or -1
// (no document, no such element, nullptr record or text). The Capture and Encode entries take
// the first element of that name, so given a whole MediaConfig text they read the video ones.
int Media_getAudioByXml(AudioConfig* cfg, const char* xml);
int Media_getVideoOverlayByXml(VideoOverlayConfig* cfg, const char* xml);
int Media_getVideoUserOverlayByXml(VideoUserOverlayConfig* cfg, const char* xml);
int Media_getVideoMaskByXml(VideoMaskConfig* cfg, const char* xml);
int Media_getVideoROIByXml(VideoROIConfig* cfg, const char* xml);
int Media_getAudioCaptureByXml(AudioCaptureConfig* cfg, const char* xml);
int Media_getAudioEncodeByXml(AudioEncodeConfig* cfg, const char* xml);

// Writer entries: the element writer's text, owned by the caller (XmlFree).
char* XmlGetVideoOverlayConfig(const VideoOverlayConfig* cfg);
char* XmlGetVideoUserOverlayConfig(const VideoUserOverlayConfig* cfg);
char* XmlGetVideoMaskConfig(const VideoMaskConfig* cfg);
char* XmlGetVideoROIConfig(const VideoROIConfig* cfg);
char* XmlGetAudioConfig(const AudioConfig* cfg);
char* XmlGetAudioCaptureConfig(const AudioCaptureConfig* cfg);
char* XmlGetAudioEncodeConfig(const AudioEncodeConfig* cfg);
