/*
 * Records of the media section (element MediaConfig): the video settings (image capture, stream
 * encoding, JPEG snapshots, overlays, privacy masks, regions of interest, user overlays) and the
 * audio settings. Plain C records with fixed-width members: sizes and offsets are part of the C
 * interface. On-screen titles are held in UTF-8; every other text holds the document's bytes.
 */
#ifndef QXNETSDK_CONFIG_MEDIACONFIG_H
#define QXNETSDK_CONFIG_MEDIACONFIG_H

#include "ConfigTypes.h"

/* Element Capture of Video: the image settings. */
typedef struct VideoCaptureConfig {
    int32_t Brightness;
    int32_t Contrast;
    int32_t Saturation;
    int32_t Sharpness;
    uint8_t TVSystem;
    uint8_t forct_antiflicker;
    uint8_t reserved1[2];
    uint16_t cropxpix;
    uint16_t cropypix;
    int32_t HFlip;
    int32_t VFlip;
    int32_t rotate;
    int32_t WB_RGB;
    int32_t BackLight;
    int32_t HLC;
    int32_t TNF;
    int32_t SNF;
    int32_t bManualGain;
    int32_t gainValue;
    int32_t WDRMode;
    TimeOfDay WDRStartTime;
    TimeOfDay WDREndTime;
    int32_t WDRValue;   /* 0 to 255 */
    int32_t DfrogFlag;  /* 0 or 1 */
    int32_t DfrogValue; /* 0 to 255 */
    int16_t shutter_mode;        /* 0 or 1 */
    int16_t shutter_mode_night;  /* 0 or 1 */
    int16_t shutter_speed_day;   /* at least 10 */
    int16_t shutter_speed_night; /* at least 10 */
    int32_t isp_mode_color;
    int32_t isp_mode_night;
    int32_t videoEncodeMode;
    /* the night settings */
    int32_t IrcutMode;
    uint8_t IrcutSensitivity;
    uint8_t IrcutOpenLedDelay;
    uint8_t led_brightness_mode;
    uint8_t led_brightness_value;
    uint8_t led_brightness_alarm;
    uint8_t reserved2[3];
    TimeOfDay IrcutNightStartTime;
    TimeOfDay IrcutNightEndTime;
    int32_t IrcutKeepColor;
    int32_t led_mode;
    int32_t ispadvmode;
    uint8_t light_off_sensitivity;
    uint8_t face_exposure_sensitivity;
    uint8_t reserved3[2];
} VideoCaptureConfig;
QX_CFG_ASSERT(sizeof(VideoCaptureConfig) == 176, "VideoCaptureConfig size");
QX_CFG_ASSERT(offsetof(VideoCaptureConfig, TVSystem) == 16, "VideoCaptureConfig TVSystem");
QX_CFG_ASSERT(offsetof(VideoCaptureConfig, forct_antiflicker) == 17, "VideoCaptureConfig forct_antiflicker");
QX_CFG_ASSERT(offsetof(VideoCaptureConfig, cropxpix) == 20, "VideoCaptureConfig cropxpix");
QX_CFG_ASSERT(offsetof(VideoCaptureConfig, cropypix) == 22, "VideoCaptureConfig cropypix");
QX_CFG_ASSERT(offsetof(VideoCaptureConfig, HFlip) == 24, "VideoCaptureConfig HFlip");
QX_CFG_ASSERT(offsetof(VideoCaptureConfig, WB_RGB) == 36, "VideoCaptureConfig WB_RGB");
QX_CFG_ASSERT(offsetof(VideoCaptureConfig, WDRMode) == 64, "VideoCaptureConfig WDRMode");
QX_CFG_ASSERT(offsetof(VideoCaptureConfig, WDRStartTime) == 68, "VideoCaptureConfig WDRStartTime");
QX_CFG_ASSERT(offsetof(VideoCaptureConfig, WDREndTime) == 80, "VideoCaptureConfig WDREndTime");
QX_CFG_ASSERT(offsetof(VideoCaptureConfig, WDRValue) == 92, "VideoCaptureConfig WDRValue");
QX_CFG_ASSERT(offsetof(VideoCaptureConfig, DfrogValue) == 100, "VideoCaptureConfig DfrogValue");
QX_CFG_ASSERT(offsetof(VideoCaptureConfig, shutter_mode) == 104, "VideoCaptureConfig shutter_mode");
QX_CFG_ASSERT(offsetof(VideoCaptureConfig, shutter_speed_night) == 110, "VideoCaptureConfig shutter_speed_night");
QX_CFG_ASSERT(offsetof(VideoCaptureConfig, isp_mode_color) == 112, "VideoCaptureConfig isp_mode_color");
QX_CFG_ASSERT(offsetof(VideoCaptureConfig, videoEncodeMode) == 120, "VideoCaptureConfig videoEncodeMode");
QX_CFG_ASSERT(offsetof(VideoCaptureConfig, IrcutMode) == 124, "VideoCaptureConfig IrcutMode");
QX_CFG_ASSERT(offsetof(VideoCaptureConfig, IrcutSensitivity) == 128, "VideoCaptureConfig IrcutSensitivity");
QX_CFG_ASSERT(offsetof(VideoCaptureConfig, led_brightness_alarm) == 132, "VideoCaptureConfig led_brightness_alarm");
QX_CFG_ASSERT(offsetof(VideoCaptureConfig, IrcutNightStartTime) == 136, "VideoCaptureConfig IrcutNightStartTime");
QX_CFG_ASSERT(offsetof(VideoCaptureConfig, IrcutNightEndTime) == 148, "VideoCaptureConfig IrcutNightEndTime");
QX_CFG_ASSERT(offsetof(VideoCaptureConfig, IrcutKeepColor) == 160, "VideoCaptureConfig IrcutKeepColor");
QX_CFG_ASSERT(offsetof(VideoCaptureConfig, ispadvmode) == 168, "VideoCaptureConfig ispadvmode");
QX_CFG_ASSERT(offsetof(VideoCaptureConfig, light_off_sensitivity) == 172, "VideoCaptureConfig light_off_sensitivity");
QX_CFG_ASSERT(offsetof(VideoCaptureConfig, face_exposure_sensitivity) == 173,
              "VideoCaptureConfig face_exposure_sensitivity");

/* Element EncodeConfig: one video stream's encoder. */
typedef struct EncodeConfig {
    int32_t Enable;
    int32_t Stream;
    char Resolution[32];
    char EncodeFormat[32];
    char BitRateControl[32];
    int32_t Initquant;
    int32_t BitRate;
    int32_t FrameRateCopy; /* the FrameRate read, kept beside it */
    int32_t FrameRate;
    int32_t lbr_enable;
    int32_t lbr_style;
    int32_t lbr_bitratemode;
    int32_t lbr_bitrate;
    int32_t lbr_motionlevel;
    int32_t lbr_noicelevel;
    int32_t BitRateQuality;
} EncodeConfig;
QX_CFG_ASSERT(sizeof(EncodeConfig) == 148, "EncodeConfig size");
QX_CFG_ASSERT(offsetof(EncodeConfig, Resolution) == 8, "EncodeConfig Resolution");
QX_CFG_ASSERT(offsetof(EncodeConfig, EncodeFormat) == 40, "EncodeConfig EncodeFormat");
QX_CFG_ASSERT(offsetof(EncodeConfig, BitRateControl) == 72, "EncodeConfig BitRateControl");
QX_CFG_ASSERT(offsetof(EncodeConfig, Initquant) == 104, "EncodeConfig Initquant");
QX_CFG_ASSERT(offsetof(EncodeConfig, FrameRateCopy) == 112, "EncodeConfig FrameRateCopy");
QX_CFG_ASSERT(offsetof(EncodeConfig, FrameRate) == 116, "EncodeConfig FrameRate");
QX_CFG_ASSERT(offsetof(EncodeConfig, lbr_enable) == 120, "EncodeConfig lbr_enable");
QX_CFG_ASSERT(offsetof(EncodeConfig, BitRateQuality) == 144, "EncodeConfig BitRateQuality");

/* Element AdvanceEncodeConfig. */
typedef struct AdvanceEncodeConfig {
    int32_t EncodeProfile;
    int32_t DisablePrivateData;
    int32_t EncMode;    /* 0 or 4 */
    int32_t NoiceLevel; /* 0 to 10 */
} AdvanceEncodeConfig;
QX_CFG_ASSERT(sizeof(AdvanceEncodeConfig) == 16, "AdvanceEncodeConfig size");

#define QX_VIDEO_STREAMS 3

/* Element Encode of Video: the three stream encoders by position. */
typedef struct VideoEncodeConfig {
    struct EncodeConfig EncodeConfig[QX_VIDEO_STREAMS];
    struct AdvanceEncodeConfig AdvanceEncodeConfig;
} VideoEncodeConfig;
QX_CFG_ASSERT(sizeof(VideoEncodeConfig) == 460, "VideoEncodeConfig size");
QX_CFG_ASSERT(offsetof(VideoEncodeConfig, AdvanceEncodeConfig) == 444, "VideoEncodeConfig AdvanceEncodeConfig");

/* Element JpegConfig: snapshots. */
typedef struct JpegConfig {
    int32_t Enable;
    int32_t Stream;
    int32_t Quality;
    int32_t Framerate;
} JpegConfig;
QX_CFG_ASSERT(sizeof(JpegConfig) == 16, "JpegConfig size");

#define QX_TITLE_SIZE 200

/* Element TimeOverlay of Overlay: the time stamp. */
typedef struct TimeOverlayConfig {
    int32_t PosX;
    int32_t PosY;
    char Format[32];
    int32_t PosType;
} TimeOverlayConfig;
QX_CFG_ASSERT(sizeof(TimeOverlayConfig) == 44, "TimeOverlayConfig size");

/* Element TitleOverlay of Overlay: the channel title. */
typedef struct TitleOverlayConfig {
    int32_t PosX;
    int32_t PosY;
    char Title[QX_TITLE_SIZE]; /* UTF-8; with a TitleType other than 0 the TitleUtf8 text as carried */
    int32_t PosType;
    int32_t TitleType;
} TitleOverlayConfig;
QX_CFG_ASSERT(sizeof(TitleOverlayConfig) == 216, "TitleOverlayConfig size");
QX_CFG_ASSERT(offsetof(TitleOverlayConfig, PosType) == 208, "TitleOverlayConfig PosType");

/* Element Overlay: the time stamp and the channel title. */
typedef struct VideoOverlayConfig {
    int32_t Enable;
    int32_t Transparency;
    struct TimeOverlayConfig TimeOverlay;
    struct TitleOverlayConfig TitleOverlay;
    int16_t Style; /* 0 to 5 */
    int16_t Week;
    int16_t ovlayfps;
    int16_t Fontsize;
    int16_t RealTransparency;
    int16_t time24or12;
} VideoOverlayConfig;
QX_CFG_ASSERT(sizeof(VideoOverlayConfig) == 280, "VideoOverlayConfig size");
QX_CFG_ASSERT(offsetof(VideoOverlayConfig, TimeOverlay) == 8, "VideoOverlayConfig TimeOverlay");
QX_CFG_ASSERT(offsetof(VideoOverlayConfig, TimeOverlay.Format) == 16, "VideoOverlayConfig time Format");
QX_CFG_ASSERT(offsetof(VideoOverlayConfig, TimeOverlay.PosType) == 48, "VideoOverlayConfig time PosType");
QX_CFG_ASSERT(offsetof(VideoOverlayConfig, TitleOverlay) == 52, "VideoOverlayConfig TitleOverlay");
QX_CFG_ASSERT(offsetof(VideoOverlayConfig, TitleOverlay.Title) == 60, "VideoOverlayConfig Title");
QX_CFG_ASSERT(offsetof(VideoOverlayConfig, TitleOverlay.PosType) == 260, "VideoOverlayConfig title PosType");
QX_CFG_ASSERT(offsetof(VideoOverlayConfig, TitleOverlay.TitleType) == 264, "VideoOverlayConfig TitleType");
QX_CFG_ASSERT(offsetof(VideoOverlayConfig, Style) == 268, "VideoOverlayConfig Style");
QX_CFG_ASSERT(offsetof(VideoOverlayConfig, time24or12) == 278, "VideoOverlayConfig time24or12");

/* Element UserOSD: one user text. */
typedef struct UserOSD {
    int32_t enable;
    int32_t PosType;
    int32_t pos_xscale;
    int32_t pos_yscale;
    int32_t color_front;
    int32_t color_back;
    int16_t transparency;
    int16_t Fontsize;
    char Title[QX_TITLE_SIZE]; /* UTF-8; with titleType 1 the TitleUtf8 text as carried */
    int32_t titleType;
} UserOSD;
QX_CFG_ASSERT(sizeof(UserOSD) == 232, "UserOSD size");
QX_CFG_ASSERT(offsetof(UserOSD, transparency) == 24, "UserOSD transparency");
QX_CFG_ASSERT(offsetof(UserOSD, Title) == 28, "UserOSD Title");
QX_CFG_ASSERT(offsetof(UserOSD, titleType) == 228, "UserOSD titleType");

#define QX_USER_OSDS 5

/* Element UserOverlay: five user texts, no count. */
typedef struct VideoUserOverlayConfig {
    struct UserOSD UserOSD[QX_USER_OSDS];
} VideoUserOverlayConfig;
QX_CFG_ASSERT(sizeof(VideoUserOverlayConfig) == 1160, "VideoUserOverlayConfig size");

/* One area of a mask or of the regions of interest: attributes AreanPosX, AreanPosY, AreanWidth,
 * AreanHeight. */
typedef struct VideoArea {
    int32_t PosX;
    int32_t PosY;
    int32_t Width;
    int32_t Height;
} VideoArea;
QX_CFG_ASSERT(sizeof(VideoArea) == 16, "VideoArea size");

#define QX_VIDEO_AREAS 4

/* Element Mask: the privacy areas of the main stream (child MainStream) and the sub stream
 * (child SubStream). */
typedef struct VideoMaskConfig {
    struct VideoArea MainStream[QX_VIDEO_AREAS];
    struct VideoArea SubStream[QX_VIDEO_AREAS];
} VideoMaskConfig;
QX_CFG_ASSERT(sizeof(VideoMaskConfig) == 128, "VideoMaskConfig size");
QX_CFG_ASSERT(offsetof(VideoMaskConfig, SubStream) == 64, "VideoMaskConfig SubStream");

/* Element ROI: the regions of interest. */
typedef struct VideoROIConfig {
    int32_t Enable;
    struct VideoArea Area[QX_VIDEO_AREAS];
} VideoROIConfig;
QX_CFG_ASSERT(sizeof(VideoROIConfig) == 68, "VideoROIConfig size");
QX_CFG_ASSERT(offsetof(VideoROIConfig, Area) == 4, "VideoROIConfig Area");

/* Element Video. */
typedef struct VideoConfig {
    struct VideoCaptureConfig VideoCaptureConfig;         /* element Capture */
    struct VideoEncodeConfig VideoEncodeConfig;           /* element Encode */
    struct JpegConfig JpegConfig;                         /* element JpegConfig */
    struct VideoOverlayConfig VideoOverlayConfig;         /* element Overlay */
    struct VideoMaskConfig VideoMaskConfig;               /* element Mask */
    struct VideoROIConfig VideoROIConfig;                 /* element ROI */
    struct VideoUserOverlayConfig VideoUserOverlayConfig; /* element UserOverlay */
} VideoConfig;
QX_CFG_ASSERT(sizeof(VideoConfig) == 2288, "VideoConfig size");
QX_CFG_ASSERT(offsetof(VideoConfig, VideoEncodeConfig) == 176, "VideoConfig VideoEncodeConfig");
QX_CFG_ASSERT(offsetof(VideoConfig, JpegConfig) == 636, "VideoConfig JpegConfig");
QX_CFG_ASSERT(offsetof(VideoConfig, VideoOverlayConfig) == 652, "VideoConfig VideoOverlayConfig");
QX_CFG_ASSERT(offsetof(VideoConfig, VideoMaskConfig) == 932, "VideoConfig VideoMaskConfig");
QX_CFG_ASSERT(offsetof(VideoConfig, VideoROIConfig) == 1060, "VideoConfig VideoROIConfig");
QX_CFG_ASSERT(offsetof(VideoConfig, VideoUserOverlayConfig) == 1128, "VideoConfig VideoUserOverlayConfig");

/* Element Capture of Audio. Channels, BitsPerSample and SampleRate are read from the document
 * and never written to it. */
typedef struct AudioCaptureConfig {
    int32_t Channels;
    int32_t BitsPerSample;
    int32_t SampleRate;
    int16_t Volume;
    int16_t VolumePlay;
    int32_t amplify;
    int32_t ra_answer;
} AudioCaptureConfig;
QX_CFG_ASSERT(sizeof(AudioCaptureConfig) == 24, "AudioCaptureConfig size");
QX_CFG_ASSERT(offsetof(AudioCaptureConfig, Volume) == 12, "AudioCaptureConfig Volume");
QX_CFG_ASSERT(offsetof(AudioCaptureConfig, VolumePlay) == 14, "AudioCaptureConfig VolumePlay");
QX_CFG_ASSERT(offsetof(AudioCaptureConfig, amplify) == 16, "AudioCaptureConfig amplify");
QX_CFG_ASSERT(offsetof(AudioCaptureConfig, ra_answer) == 20, "AudioCaptureConfig ra_answer");

/* Element Encode of Audio. */
typedef struct AudioEncodeConfig {
    int32_t Enable;
    int32_t SampleRate;
    char EncodeType[32];
    int32_t BitRate;
} AudioEncodeConfig;
QX_CFG_ASSERT(sizeof(AudioEncodeConfig) == 44, "AudioEncodeConfig size");
QX_CFG_ASSERT(offsetof(AudioEncodeConfig, EncodeType) == 8, "AudioEncodeConfig EncodeType");
QX_CFG_ASSERT(offsetof(AudioEncodeConfig, BitRate) == 40, "AudioEncodeConfig BitRate");

/* Element Audio. */
typedef struct AudioConfig {
    struct AudioCaptureConfig AudioCaptureConfig; /* element Capture */
    struct AudioEncodeConfig AudioEncodeConfig;   /* element Encode */
} AudioConfig;
QX_CFG_ASSERT(sizeof(AudioConfig) == 68, "AudioConfig size");
QX_CFG_ASSERT(offsetof(AudioConfig, AudioEncodeConfig) == 24, "AudioConfig AudioEncodeConfig");

/* Element MediaConfig. */
typedef struct MediaConfig {
    struct VideoConfig VideoConfig; /* element Video */
    struct AudioConfig AudioConfig; /* element Audio */
} MediaConfig;
QX_CFG_ASSERT(sizeof(MediaConfig) == 2356, "MediaConfig size");
QX_CFG_ASSERT(offsetof(MediaConfig, AudioConfig) == 2288, "MediaConfig AudioConfig");

#endif /* QXNETSDK_CONFIG_MEDIACONFIG_H */
