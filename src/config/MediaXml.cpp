/*
 * Reads and writes the media section of the configuration document by handing the constexpr tables
 * of MediaXml.h to the generic ReadElement and WriteElement. What a table cannot express sits in
 * the hooks here: range checks after an attribute, presets before an element and corrections after
 * it. The element readers start from an element already found, the ByXml entries from a text, and
 * both end at the same tables, so a table change reaches reading and writing together. The
 * ReadState handed to the hooks carries the keep flag and the bits of the attributes seen.
 */
#include "config/MediaXml.h"

#include <cstring>

using qxcfg::XmlElem;

namespace {

// The offset counts from the start of the record, so the attribute must describe an int32 field of
// exactly the record type passed in.
int32_t* Int32Field(const qxcfg::Attr& attr, void* record) {
    return reinterpret_cast<int32_t*>(static_cast<char*>(record) + attr.offset);
}

// Works on the value already stored in the field. An outlier is not clamped to the nearer bound:
// with 0..255, both 300 and -1 become 0, while 255 stays.
void ZeroOutside(const qxcfg::Attr& attr, void* record, int32_t low, int32_t high) {
    int32_t* field = Int32Field(attr, record);
    if (*field < low || *field > high) *field = 0;
}

// Encoder presets of the three streams.
constexpr int32_t kStreamEnabled[QX_VIDEO_STREAMS] = {1, 1, 0};

}  // namespace

namespace qxcfg {
namespace media {

void ZeroOutsideByte(const Attr& attr, void* record, ReadState&) { ZeroOutside(attr, record, 0, 255); }

// A flag of 2 therefore ends as 0, not as 1.
void ZeroOutsideFlag(const Attr& attr, void* record, ReadState&) { ZeroOutside(attr, record, 0, 1); }

void VideoCaptureFinish(void* record, ReadState& st) {
    VideoCaptureConfig* cfg = static_cast<VideoCaptureConfig*>(record);
    // One marked attribute in the element is enough to skip all these fall-backs, so a lone
    // IrcutMode leaves the night times as they were read.
    if (st.keep == 0 && !(st.seen & kSeenNightSetting)) {
        ConfigTrace("Media_getVideoCapture", __LINE__);
        cfg->IrcutMode = 2;
        cfg->IrcutSensitivity = 50;
        cfg->IrcutOpenLedDelay = 0;
        cfg->led_brightness_mode = 0;
        cfg->led_brightness_value = 10;
        TimeOfDay* start = &cfg->IrcutNightStartTime;
        TimeOfDay* end = &cfg->IrcutNightEndTime;
        // The night window crosses midnight: it starts at 18:00 and ends at 08:00.
        GetTime("18:00:00", &start->hour, &start->minute, &start->second);
        GetTime("08:00:00", &end->hour, &end->minute, &end->second);
    }
    // These four corrections run whatever keep says, so they also apply to values taken over from
    // the caller's record.
    if (cfg->shutter_mode != 0 && cfg->shutter_mode != 1) cfg->shutter_mode = 0;
    if (cfg->shutter_mode_night != 0 && cfg->shutter_mode_night != 1) cfg->shutter_mode_night = 0;
    // Only a lower bound is set: 5 becomes 10, while the table's default of 1000 passes unchanged.
    if (cfg->shutter_speed_day < 10) cfg->shutter_speed_day = 10;
    if (cfg->shutter_speed_night < 10) cfg->shutter_speed_night = 10;
}

// Hangs on an attribute of the EncodeConfig table, so the record here is one stream and not the
// whole VideoEncodeConfig.
void PrintResolution(const Attr&, void* record, ReadState& st) {
    ConfigPrint("Media_getVideoEncodeCfg: %d: %s\n", st.index, static_cast<EncodeConfig*>(record)->Resolution);
}

// Runs before the attributes are read, so a value in the document replaces its preset, while the
// caller's earlier values of these fields are lost.
void VideoEncodePrepare(void* record, ReadState&) {
    VideoEncodeConfig* cfg = static_cast<VideoEncodeConfig*>(record);
    for (int i = 0; i < QX_VIDEO_STREAMS; ++i) {
        EncodeConfig& e = cfg->EncodeConfig[i];
        e.Enable = kStreamEnabled[i];
        e.BitRateQuality = 0;
        e.lbr_enable = 0;
        e.lbr_style = 1;
        e.lbr_bitratemode = 0;
        e.lbr_bitrate = 0;
        e.lbr_motionlevel = 2;
        e.lbr_noicelevel = 0;
    }
    // Neither -1 is accepted by VideoEncodeFinish, so a mode the document leaves out ends as 4 and
    // a noise level as 6.
    cfg->AdvanceEncodeConfig.EncMode = -1;
    cfg->AdvanceEncodeConfig.NoiceLevel = -1;
}

void VideoEncodeFinish(void* record, ReadState&) {
    AdvanceEncodeConfig& adv = static_cast<VideoEncodeConfig*>(record)->AdvanceEncodeConfig;
    if (adv.EncMode != 0 && adv.EncMode != 4) adv.EncMode = 4;
    if (adv.NoiceLevel < 0 || adv.NoiceLevel > 10) adv.NoiceLevel = 6;
}

}  // namespace media
}  // namespace qxcfg

using namespace qxcfg::media;

// ---- element readers

namespace {

// Returns 0 whatever ReadElement reports. Sections without a keepExisting parameter read with 0.
int ReadSection(const qxcfg::ElementSpec& spec, XmlElem element, void* record, int keepExisting = 0) {
    qxcfg::ReadElement(spec, element, record, keepExisting);
    return 0;
}

}  // namespace

// A nonzero keepExisting still reaches the Capture child, which then starts from the zeros of this
// record and not from the caller's earlier settings.
int InternalGetMediaCfg(XmlElem element, MediaConfig* cfg, int keepExisting) {
    return ReadSection(kMediaConfigSpec, element, cfg, keepExisting);
}

int Media_getVideo(XmlElem element, VideoConfig* cfg, int keepExisting) {
    return ReadSection(kVideoSpec, element, cfg, keepExisting);
}

int Media_getVideoCapture(XmlElem element, VideoCaptureConfig* cfg, int keepExisting) {
    return ReadSection(kVideoCaptureSpec, element, cfg, keepExisting);
}

int Media_getVideoEncodeCfg(XmlElem element, VideoEncodeConfig* cfg) {
    return ReadSection(kVideoEncodeSpec, element, cfg);
}

int Media_getJpegEncode(XmlElem element, JpegConfig* cfg) { return ReadSection(kJpegSpec, element, cfg); }

// ---- element writers

char* MakeMediaConfigXml(const MediaConfig* cfg) { return qxcfg::WriteElement(kMediaConfigSpec, cfg); }
char* MakeVideoXml(const VideoConfig* cfg) { return qxcfg::WriteElement(kVideoSpec, cfg); }
char* MakeVideoCaptureXml(const VideoCaptureConfig* cfg) { return qxcfg::WriteElement(kVideoCaptureSpec, cfg); }
char* MakeVideoEncodeXml(const VideoEncodeConfig* cfg) { return qxcfg::WriteElement(kVideoEncodeSpec, cfg); }
char* MakeJpegConfigXml(const JpegConfig* cfg) { return qxcfg::WriteElement(kJpegSpec, cfg); }

// ---- reader entries

int GetMediaCfgByXml(MediaConfig* cfg, const char* xml, int keepExisting) {
    return QX_CFG_READ_ENTRY(kMediaConfigSpec, cfg, xml, keepExisting);
}

int Media_getVideoByXml(VideoConfig* cfg, const char* xml, int keepExisting) {
    return QX_CFG_READ_ENTRY(kVideoSpec, cfg, xml, keepExisting);
}

int Media_getVideoCaptureByXml(VideoCaptureConfig* cfg, const char* xml, int keepExisting) {
    return QX_CFG_READ_ENTRY(kVideoCaptureSpec, cfg, xml, keepExisting);
}

int Media_getVideoEncodeByXml(VideoEncodeConfig* cfg, const char* xml) {
    return QX_CFG_READ_ENTRY(kVideoEncodeSpec, cfg, xml);
}

int Media_getJpegEncodeByXml(JpegConfig* cfg, const char* xml) { return QX_CFG_READ_ENTRY(kJpegSpec, cfg, xml); }

// ---- writer entries

char* XmlGetMediaConfig(const MediaConfig* cfg) { return MakeMediaConfigXml(cfg); }
char* XmlGetVideoConfig(const VideoConfig* cfg) { return MakeVideoXml(cfg); }
char* XmlGetVideoCaptureConfig(const VideoCaptureConfig* cfg) { return MakeVideoCaptureXml(cfg); }
char* XmlGetVideoEncodeConfig(const VideoEncodeConfig* cfg) { return MakeVideoEncodeXml(cfg); }
