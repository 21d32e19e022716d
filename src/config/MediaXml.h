// Converters of the media section: the containers MediaConfig and Video, the image settings of
// the video Capture element, the three stream encoders of the video Encode element and
// JpegConfig. The overlay, mask, region and audio elements the containers carry are in
// OverlayXml.h.
//
// keepExisting (the video Capture reader and the containers above it): 0 zeroes the capture
// settings and sets their defaults before reading, and sets the night fall-backs after reading
// when the element carried no night setting; any other value starts from the caller's record.
#pragma once

#include "config/ConfigSchema.h"
#include "config/MediaConfig.h"
#include "config/OverlayXml.h"

namespace qxcfg {
namespace media {

enum : uint32_t { kSeenNightSetting = 1u << 0 };

// Hooks of the tables below (MediaXml.cpp).
void ZeroOutsideByte(const Attr& attr, void* record, ReadState& st);  // int32 outside 0..255 becomes 0
void ZeroOutsideFlag(const Attr& attr, void* record, ReadState& st);  // int32 outside 0..1 becomes 0
void VideoCaptureFinish(void* record, ReadState& st);
void PrintResolution(const Attr& attr, void* record, ReadState& st);
void VideoEncodePrepare(void* record, ReadState& st);
void VideoEncodeFinish(void* record, ReadState& st);

// ---- video Capture, attributes in the order they are written.

inline constexpr Attr kVideoCaptureAttrs[] = {
    QX_NUM("Brightness", VideoCaptureConfig, Brightness),
    QX_NUM("Contrast", VideoCaptureConfig, Contrast),
    QX_NUM("Saturation", VideoCaptureConfig, Saturation),
    QX_NUM("Sharpness", VideoCaptureConfig, Sharpness),
    QX_NUM("TVSystem", VideoCaptureConfig, TVSystem).Strtoul().Unsigned(),
    QX_NUM("forct_antiflicker", VideoCaptureConfig, forct_antiflicker).Strtoul().Unsigned(),
    QX_NUM("cropxpix", VideoCaptureConfig, cropxpix).Strtoul().Unsigned(),
    QX_NUM("cropypix", VideoCaptureConfig, cropypix).Strtoul().Unsigned(),
    QX_NUM("HFlip", VideoCaptureConfig, HFlip),
    QX_NUM("VFlip", VideoCaptureConfig, VFlip),
    QX_NUM("rotate", VideoCaptureConfig, rotate),
    QX_NUM("WB_RGB", VideoCaptureConfig, WB_RGB).Def(8421504),  // 0x808080
    QX_NUM("BackLight", VideoCaptureConfig, BackLight),
    QX_NUM("HLC", VideoCaptureConfig, HLC),
    QX_NUM("TNF", VideoCaptureConfig, TNF).Def(128),
    QX_NUM("SNF", VideoCaptureConfig, SNF).Def(128),
    QX_NUM("IrcutMode", VideoCaptureConfig, IrcutMode).Mark(kSeenNightSetting),
    QX_NUM("IrcutSensitivity", VideoCaptureConfig, IrcutSensitivity).Unsigned().Mark(kSeenNightSetting),
    QX_NUM("IrcutOpenLedDelay", VideoCaptureConfig, IrcutOpenLedDelay).Unsigned().Mark(kSeenNightSetting),
    QX_NUM("led_brightness_mode", VideoCaptureConfig, led_brightness_mode).Unsigned().Mark(kSeenNightSetting),
    QX_NUM("led_brightness_value", VideoCaptureConfig, led_brightness_value).Unsigned().Mark(kSeenNightSetting),
    QX_NUM("led_brightness_alarm", VideoCaptureConfig, led_brightness_alarm).Unsigned().Mark(kSeenNightSetting),
    QX_TIME("IrcutNightStartTime", VideoCaptureConfig, IrcutNightStartTime).ZeroPad().Mark(kSeenNightSetting),
    QX_TIME("IrcutNightEndTime", VideoCaptureConfig, IrcutNightEndTime).ZeroPad().Mark(kSeenNightSetting),
    QX_NUM("IrcutKeepColor", VideoCaptureConfig, IrcutKeepColor).Mark(kSeenNightSetting),
    QX_NUM("led_mode", VideoCaptureConfig, led_mode),
    QX_NUM("ispadvmode", VideoCaptureConfig, ispadvmode),
    QX_NUM("bManualGain", VideoCaptureConfig, bManualGain),
    QX_NUM("gainValue", VideoCaptureConfig, gainValue),
    QX_NUM("WDRMode", VideoCaptureConfig, WDRMode),
    QX_NUM("WDRValue", VideoCaptureConfig, WDRValue).Def(128).OnRead(&ZeroOutsideByte),
    QX_NUM("DfrogFlag", VideoCaptureConfig, DfrogFlag).OnRead(&ZeroOutsideFlag),
    QX_NUM("DfrogValue", VideoCaptureConfig, DfrogValue).Def(128).OnRead(&ZeroOutsideByte),
    QX_TIME("WDRStartTime", VideoCaptureConfig, WDRStartTime).ZeroPad(),
    QX_TIME("WDREndTime", VideoCaptureConfig, WDREndTime).ZeroPad(),
    QX_NUM("shutter_mode", VideoCaptureConfig, shutter_mode),
    QX_NUM("shutter_mode_night", VideoCaptureConfig, shutter_mode_night),
    QX_NUM("shutter_speed_day", VideoCaptureConfig, shutter_speed_day).Def(1000),
    QX_NUM("shutter_speed_night", VideoCaptureConfig, shutter_speed_night).Def(1000),
    QX_NUM("isp_mode_color", VideoCaptureConfig, isp_mode_color),
    QX_NUM("isp_mode_night", VideoCaptureConfig, isp_mode_night),
    QX_NUM("videoEncodeMode", VideoCaptureConfig, videoEncodeMode),
    QX_NUM("light_off_sensitivity", VideoCaptureConfig, light_off_sensitivity).Def(40).Unsigned(),
    QX_NUM("face_exposure_sensitivity", VideoCaptureConfig, face_exposure_sensitivity).Unsigned(),
};
inline constexpr ElementSpec kVideoCaptureSpec = Element("Capture", Layout::Lines, kVideoCaptureAttrs)
                                                     .Record(sizeof(VideoCaptureConfig))
                                                     .Zeroes(Zero::UnlessKeep)
                                                     .Finish(&VideoCaptureFinish);

// ---- video Encode: three EncodeConfig children by position, then AdvanceEncodeConfig.

inline constexpr Attr kEncodeConfigAttrs[] = {
    QX_NUM("Stream", EncodeConfig, Stream),
    QX_NUM("Enable", EncodeConfig, Enable),
    QX_TEXT("Resolution", EncodeConfig, Resolution).OnRead(&PrintResolution),
    QX_TEXT("EncodeFormat", EncodeConfig, EncodeFormat),
    QX_TEXT("BitRateControl", EncodeConfig, BitRateControl),
    QX_NUM("Initquant", EncodeConfig, Initquant),
    QX_NUM("BitRateQuality", EncodeConfig, BitRateQuality),
    QX_NUM("BitRate", EncodeConfig, BitRate),
    QX_NUM("FrameRate", EncodeConfig, FrameRate),
    QX_NUM("FrameRate", EncodeConfig, FrameRateCopy).NoWrite(),
    QX_NUM("lbr_enable", EncodeConfig, lbr_enable),
    QX_NUM("lbr_style", EncodeConfig, lbr_style),
    QX_NUM("lbr_bitratemode", EncodeConfig, lbr_bitratemode),
    QX_NUM("lbr_bitrate", EncodeConfig, lbr_bitrate),
    QX_NUM("lbr_motionlevel", EncodeConfig, lbr_motionlevel),
    QX_NUM("lbr_noicelevel", EncodeConfig, lbr_noicelevel),
};
inline constexpr ElementSpec kEncodeConfigSpec =
    Element("EncodeConfig", Layout::Lines, kEncodeConfigAttrs).Record(sizeof(EncodeConfig));

inline constexpr Attr kAdvanceEncodeAttrs[] = {
    QX_NUM("EncodeProfile", AdvanceEncodeConfig, EncodeProfile),
    QX_NUM("DisablePrivateData", AdvanceEncodeConfig, DisablePrivateData),
    QX_NUM("EncMode", AdvanceEncodeConfig, EncMode),
    QX_NUM("NoiceLevel", AdvanceEncodeConfig, NoiceLevel),
};
inline constexpr ElementSpec kAdvanceEncodeSpec =
    Element("AdvanceEncodeConfig", Layout::Lines, kAdvanceEncodeAttrs).Record(sizeof(AdvanceEncodeConfig));

inline constexpr Child kVideoEncodeChildren[] = {
    QX_LIST_NOCOUNT(VideoEncodeConfig, EncodeConfig, kEncodeConfigSpec),
    QX_CHILD(VideoEncodeConfig, AdvanceEncodeConfig, kAdvanceEncodeSpec),
};
inline constexpr ElementSpec kVideoEncodeSpec = Container("Encode")
                                                    .Children(kVideoEncodeChildren)
                                                    .Record(sizeof(VideoEncodeConfig))
                                                    .Prepare(&VideoEncodePrepare)
                                                    .Finish(&VideoEncodeFinish);

// ---- JpegConfig

inline constexpr Attr kJpegAttrs[] = {
    QX_NUM("Enable", JpegConfig, Enable),
    QX_NUM("Stream", JpegConfig, Stream),
    QX_NUM("Quality", JpegConfig, Quality),
    QX_NUM("Framerate", JpegConfig, Framerate),
};
inline constexpr ElementSpec kJpegSpec = Element("JpegConfig", Layout::Lines, kJpegAttrs).Record(sizeof(JpegConfig));

// ---- the containers, children in the order they are written.

inline constexpr Child kVideoChildren[] = {
    QX_CHILD(VideoConfig, VideoCaptureConfig, kVideoCaptureSpec),
    QX_CHILD(VideoConfig, VideoEncodeConfig, kVideoEncodeSpec),
    QX_CHILD(VideoConfig, JpegConfig, kJpegSpec),
    QX_CHILD_HOOK("Overlay", VideoConfig, VideoOverlayConfig, (&ReaderOf<VideoOverlayConfig, &Media_getVideoOverlay>),
                  (&WriterOf<VideoOverlayConfig, &MakeVideoOverlayXml>)),
    QX_CHILD(VideoConfig, VideoMaskConfig, kMaskSpec),
    QX_CHILD(VideoConfig, VideoROIConfig, kRoiSpec),
    QX_CHILD(VideoConfig, VideoUserOverlayConfig, kUserOverlaySpec),
};
inline constexpr ElementSpec kVideoSpec = Container("Video").Children(kVideoChildren).Record(sizeof(VideoConfig));

inline constexpr Child kMediaChildren[] = {
    QX_CHILD(MediaConfig, VideoConfig, kVideoSpec),
    QX_CHILD(MediaConfig, AudioConfig, kAudioSpec),
};
inline constexpr ElementSpec kMediaConfigSpec =
    Container("MediaConfig").Children(kMediaChildren).Record(sizeof(MediaConfig)).Zeroes(Zero::Always);

}  // namespace media
}  // namespace qxcfg

// Element readers -> 0. InternalGetMediaCfg zeroes the whole record first, whatever
// keepExisting says; Media_getVideo and Media_getVideoEncodeCfg zero nothing (the encoder
// reader presets Enable 1, 1, 0, the lbr fields and BitRateQuality, and afterwards turns an
// EncMode other than 0 and 4 into 4 and a NoiceLevel outside 0..10 into 6); Media_getJpegEncode
// zeroes nothing.
int InternalGetMediaCfg(qxcfg::XmlElem element, MediaConfig* cfg, int keepExisting);
int Media_getVideo(qxcfg::XmlElem element, VideoConfig* cfg, int keepExisting);
int Media_getVideoCapture(qxcfg::XmlElem element, VideoCaptureConfig* cfg, int keepExisting);
int Media_getVideoEncodeCfg(qxcfg::XmlElem element, VideoEncodeConfig* cfg);
int Media_getJpegEncode(qxcfg::XmlElem element, JpegConfig* cfg);

// Element writers: a new text on the C heap (XmlFree), or nullptr for a nullptr record.
char* MakeMediaConfigXml(const MediaConfig* cfg);
char* MakeVideoXml(const VideoConfig* cfg);
char* MakeVideoCaptureXml(const VideoCaptureConfig* cfg);
char* MakeVideoEncodeXml(const VideoEncodeConfig* cfg);
char* MakeJpegConfigXml(const JpegConfig* cfg);

// Reader entries: the first element of the name anywhere in the text. 0, or -1 (no document,
// no such element, nullptr record or text).
int GetMediaCfgByXml(MediaConfig* cfg, const char* xml, int keepExisting);
int Media_getVideoByXml(VideoConfig* cfg, const char* xml, int keepExisting);
int Media_getVideoCaptureByXml(VideoCaptureConfig* cfg, const char* xml, int keepExisting);
int Media_getVideoEncodeByXml(VideoEncodeConfig* cfg, const char* xml);
int Media_getJpegEncodeByXml(JpegConfig* cfg, const char* xml);

// Writer entries: the element writer's text, owned by the caller (XmlFree).
char* XmlGetMediaConfig(const MediaConfig* cfg);
char* XmlGetVideoConfig(const VideoConfig* cfg);
char* XmlGetVideoCaptureConfig(const VideoCaptureConfig* cfg);
char* XmlGetVideoEncodeConfig(const VideoEncodeConfig* cfg);
