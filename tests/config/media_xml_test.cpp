// MediaConfig and Video containers, the video Capture, Encode and JpegConfig elements.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "media_test_util.h"

namespace {

using qxtest::Take;
using namespace qxcfg::media;

std::vector<int> Time(const TimeOfDay& t) { return {t.hour, t.minute, t.second}; }

// The search resumes one character after the last hit, so overlapping hits count too: "aa" occurs
// twice in "aaa".
size_t Occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// ---- video Capture

TEST(VideoCaptureReader, EmptyElementGetsDefaultsAndNightFallbacks) {
    VideoCaptureConfig cfg;
    // The 0x5A fill makes a field that the reader leaves alone stand out, which a zeroed record
    // could not show.
    memset(&cfg, 0x5A, sizeof cfg);
    qxtest::TraceCapture trace;
    ASSERT_EQ(Media_getVideoCaptureByXml(&cfg, "<Capture/>", 0), 0);
    EXPECT_EQ(trace.Count("Media_getVideoCapture"), 1);
    EXPECT_EQ(trace.Lines(), 1);

    VideoCaptureConfig expected = {};
    expected.WB_RGB = 8421504;
    expected.TNF = expected.SNF = 128;
    expected.WDRValue = expected.DfrogValue = 128;
    expected.shutter_speed_day = expected.shutter_speed_night = 1000;
    expected.light_off_sensitivity = 40;
    // IrcutMode, IrcutSensitivity and the night start time come from the night fall-backs, not
    // from the plain defaults: in OneNightSettingSuppressesTheFallbacks the same three stay 0
    // while WB_RGB still gets its default.
    expected.IrcutMode = 2;
    expected.IrcutSensitivity = 50;
    expected.led_brightness_value = 10;
    expected.IrcutNightStartTime = {18, 0, 0};
    expected.IrcutNightEndTime = {8, 0, 0};
    // Comparing the raw bytes also covers the reserved ones and the fields not named above, so a
    // new default has to be listed here.
    EXPECT_EQ(memcmp(&cfg, &expected, sizeof cfg), 0);

    // The whole text, in the writer's order: night and WDR times zero-padded.
    EXPECT_EQ(
        Take(XmlGetVideoCaptureConfig(&cfg)),
        "<Capture\r\nBrightness=\"0\"\r\nContrast=\"0\"\r\nSaturation=\"0\"\r\nSharpness=\"0\"\r\n"
        "TVSystem=\"0\"\r\nforct_antiflicker=\"0\"\r\ncropxpix=\"0\"\r\ncropypix=\"0\"\r\n"
        "HFlip=\"0\"\r\nVFlip=\"0\"\r\nrotate=\"0\"\r\nWB_RGB=\"8421504\"\r\nBackLight=\"0\"\r\nHLC=\"0\"\r\n"
        "TNF=\"128\"\r\nSNF=\"128\"\r\nIrcutMode=\"2\"\r\n"
        "IrcutSensitivity=\"50\"\r\nIrcutOpenLedDelay=\"0\"\r\nled_brightness_mode=\"0\"\r\n"
        "led_brightness_value=\"10\"\r\nled_brightness_alarm=\"0\"\r\n"
        "IrcutNightStartTime=\"18:00:00\"\r\nIrcutNightEndTime=\"08:00:00\"\r\n"
        "IrcutKeepColor=\"0\"\r\nled_mode=\"0\"\r\nispadvmode=\"0\"\r\nbManualGain=\"0\"\r\ngainValue=\"0\"\r\n"
        "WDRMode=\"0\"\r\nWDRValue=\"128\"\r\nDfrogFlag=\"0\"\r\nDfrogValue=\"128\"\r\n"
        "WDRStartTime=\"00:00:00\"\r\nWDREndTime=\"00:00:00\"\r\n"
        "shutter_mode=\"0\"\r\nshutter_mode_night=\"0\"\r\nshutter_speed_day=\"1000\"\r\n"
        "shutter_speed_night=\"1000\"\r\nisp_mode_color=\"0\"\r\nisp_mode_night=\"0\"\r\nvideoEncodeMode=\"0\"\r\n"
        "light_off_sensitivity=\"40\"\r\nface_exposure_sensitivity=\"0\"\r\n/>\r\n");
}

TEST(VideoCaptureText, TimesAreZeroPaddedAndReadBackEitherWay) {
    VideoCaptureConfig cfg = {};
    cfg.IrcutNightStartTime = {19, 5, 0};
    cfg.IrcutNightEndTime = {6, 30, 9};
    cfg.WDRStartTime = {8, 5, 0};
    cfg.WDREndTime = {23, 59, 59};
    std::string text = Take(MakeVideoCaptureXml(&cfg));
    EXPECT_NE(text.find("IrcutNightStartTime=\"19:05:00\"\r\nIrcutNightEndTime=\"06:30:09\"\r\n"), std::string::npos);
    EXPECT_NE(text.find("WDRStartTime=\"08:05:00\"\r\nWDREndTime=\"23:59:59\"\r\n"), std::string::npos);

    // Blank-padded parts are read like zero-padded ones. The leading zero must not switch the
    // number to octal, where 08 is no number.
    VideoCaptureConfig back = {};
    ASSERT_EQ(
        Media_getVideoCaptureByXml(&back, "<Capture WDRStartTime=\" 8: 5: 0\" IrcutNightStartTime=\"08:05:00\"/>", 0),
        0);
    EXPECT_EQ(Time(back.WDRStartTime), std::vector<int>({8, 5, 0}));
    EXPECT_EQ(Time(back.IrcutNightStartTime), std::vector<int>({8, 5, 0}));
}

TEST(VideoCaptureReader, OneNightSettingSuppressesTheFallbacks) {
    VideoCaptureConfig cfg;
    memset(&cfg, 0x5A, sizeof cfg);
    qxtest::TraceCapture trace;
    // The presence of a night attribute counts, not its value: IrcutKeepColor="0" says the same as
    // the zeroed record, yet it is enough to hold back the fall-backs and their trace line.
    ASSERT_EQ(Media_getVideoCaptureByXml(&cfg, "<Capture IrcutKeepColor=\"0\"/>", 0), 0);
    EXPECT_EQ(trace.Lines(), 0);
    EXPECT_EQ(cfg.IrcutMode, 0);
    EXPECT_EQ(cfg.IrcutSensitivity, 0);
    EXPECT_EQ(Time(cfg.IrcutNightStartTime), std::vector<int>({0, 0, 0}));
    EXPECT_EQ(cfg.WB_RGB, 8421504);  // the defaults still apply
}

TEST(VideoCaptureReader, KeepExistingStartsFromTheCallersRecord) {
    VideoCaptureConfig cfg;
    memset(&cfg, 0x5A, sizeof cfg);
    // Both modes start at 1, which the clamp accepts, since the fill pattern would itself become
    // 0. The document then sets one of them to 2 and omits the other, so clamping and keeping show
    // separately.
    cfg.shutter_mode = 1;
    cfg.shutter_mode_night = 1;
    qxtest::TraceCapture trace;
    ASSERT_EQ(
        Media_getVideoCaptureByXml(&cfg, "<Capture shutter_speed_day=\"5\" shutter_mode=\"2\" Brightness=\"7\"/>", 1),
        0);
    EXPECT_EQ(trace.Lines(), 0);  // no fall-backs either
    EXPECT_EQ(cfg.Brightness, 7);
    EXPECT_EQ(cfg.shutter_speed_day, 10);  // the clamps apply whatever keepExisting says
    EXPECT_EQ(cfg.shutter_mode, 0);
    EXPECT_EQ(cfg.shutter_mode_night, 1);
    // 0x5A5A is 23130, above the lower bound of 10, so the clamp leaves it.
    EXPECT_EQ(cfg.shutter_speed_night, 0x5A5A);
    EXPECT_EQ(cfg.WB_RGB, 0x5A5A5A5A);
    EXPECT_EQ(cfg.IrcutMode, 0x5A5A5A5A);
    EXPECT_EQ(cfg.reserved1[0], 0x5A);

    ASSERT_EQ(Media_getVideoCaptureByXml(&cfg, "<Capture Brightness=\"8\"/>", 0), 0);
    EXPECT_EQ(cfg.reserved1[0], 0);  // zeroed whole
    EXPECT_EQ(cfg.IrcutMode, 2);
}

TEST(VideoCaptureReader, ReadRules) {
    struct Case {
        const char* attrs;
        int32_t VideoCaptureConfig::*field;
        int32_t value;
    };
    // A value outside its range falls to 0, not to the nearest bound and not to the default of
    // 128: 256 gives 0, while 255 is kept. A number too large for 32 bits stops at INT32_MAX
    // instead of wrapping.
    const Case cases[] = {
        {"WDRValue=\"256\"", &VideoCaptureConfig::WDRValue, 0},
        {"WDRValue=\"-1\"", &VideoCaptureConfig::WDRValue, 0},
        {"WDRValue=\"255\"", &VideoCaptureConfig::WDRValue, 255},
        {"DfrogFlag=\"2\"", &VideoCaptureConfig::DfrogFlag, 0},
        {"DfrogFlag=\"1\"", &VideoCaptureConfig::DfrogFlag, 1},
        {"DfrogValue=\"300\"", &VideoCaptureConfig::DfrogValue, 0},
        {"WB_RGB=\"99999999999\"", &VideoCaptureConfig::WB_RGB, INT32_MAX},
    };
    for (const Case& c : cases) {
        VideoCaptureConfig cfg = {};
        std::string xml = std::string("<Capture ") + c.attrs + "/>";
        // keepExisting is 1 so that no default comes into play. The record starts at zero, so the
        // rows that expect 255 and 1 are the ones that prove the attribute is read.
        ASSERT_EQ(Media_getVideoCaptureByXml(&cfg, xml.c_str(), 1), 0);
        EXPECT_EQ(cfg.*(c.field), c.value) << c.attrs;
    }
    VideoCaptureConfig cfg = {};
    // Numbers too wide for their field keep the low bits before any clamp: 70000 - 65536 = 4464,
    // -1 becomes 65535 in 16 bits and 255 in 8, and 300 - 256 = 44.
    ASSERT_EQ(Media_getVideoCaptureByXml(
                  &cfg,
                  "<Capture cropxpix=\"70000\" cropypix=\"-1\" TVSystem=\"300\" IrcutSensitivity=\"-1\" "
                  "shutter_speed_night=\"-70000\" shutter_mode_night=\"65537\"/>",
                  1),
              0);
    EXPECT_EQ(cfg.cropxpix, 4464);
    EXPECT_EQ(cfg.cropypix, 65535);
    EXPECT_EQ(cfg.TVSystem, 44);
    EXPECT_EQ(cfg.IrcutSensitivity, 255);
    EXPECT_EQ(cfg.shutter_speed_night, 10);  // -4464 after the low bits, then below 10
    EXPECT_EQ(cfg.shutter_mode_night, 1);    // 65537 keeps 1
    std::string text = Take(MakeVideoCaptureXml(&cfg));
    EXPECT_NE(text.find("cropypix=\"65535\""), std::string::npos);
    EXPECT_NE(text.find("IrcutSensitivity=\"255\""), std::string::npos);
}

// ---- video Encode

TEST(VideoEncodeReader, EntriesByPositionWithPresetsAndClamps) {
    VideoEncodeConfig cfg;
    memset(&cfg, 0x5A, sizeof cfg);
    qxtest::TraceCapture trace;
    // The slot is the position among the EncodeConfig children; Stream plays no part in it, and
    // the Other element between them takes no slot. There are three slots, so the fourth entry is
    // dropped without a trace line.
    ASSERT_EQ(
        Media_getVideoEncodeByXml(&cfg,
                                  "<Encode><EncodeConfig Stream=\"2\" Resolution=\"1920x1080\" FrameRate=\"25\"/>"
                                  "<Other/><EncodeConfig Stream=\"0\" Resolution=\"720P\" lbr_style=\"3\"/>"
                                  "<EncodeConfig Stream=\"1\" Resolution=\"D1\" EncodeFormat=\"H.265\" Enable=\"1\"/>"
                                  "<EncodeConfig Stream=\"9\" Resolution=\"none\"/></Encode>"),
        0);
    EXPECT_EQ(
        trace.Text(),
        "Media_getVideoEncodeCfg: 0: 1920x1080\nMedia_getVideoEncodeCfg: 1: 720P\nMedia_getVideoEncodeCfg: 2: D1\n");
    const EncodeConfig* e = cfg.EncodeConfig;
    EXPECT_EQ(std::vector<int>({e[0].Stream, e[1].Stream, e[2].Stream}), std::vector<int>({2, 0, 1}));
    // Slots 0 and 1 get their 1 from the preset, as their elements have no Enable; slot 2 has a
    // preset of 0 and gets its 1 from the document.
    EXPECT_EQ(std::vector<int>({e[0].Enable, e[1].Enable, e[2].Enable}), std::vector<int>({1, 1, 1}));
    EXPECT_EQ(e[0].FrameRate, 25);
    EXPECT_EQ(e[0].FrameRateCopy, 25);
    EXPECT_EQ(e[1].FrameRate, 0x5A5A5A5A);  // not preset
    EXPECT_EQ(e[1].lbr_style, 3);
    EXPECT_EQ(e[0].lbr_style, 1);
    EXPECT_EQ(e[2].lbr_motionlevel, 2);
    EXPECT_EQ(e[2].BitRateQuality, 0);
    EXPECT_STREQ(e[2].EncodeFormat, "H.265");
    EXPECT_EQ(cfg.AdvanceEncodeConfig.EncMode, 4);  // no AdvanceEncodeConfig
    EXPECT_EQ(cfg.AdvanceEncodeConfig.NoiceLevel, 6);
    // The record is not zeroed: without the element, EncodeProfile keeps what the caller had,
    // while its two neighbours still get valid values.
    EXPECT_EQ(cfg.AdvanceEncodeConfig.EncodeProfile, 0x5A5A5A5A);

    memset(&cfg, 0x5A, sizeof cfg);
    ASSERT_EQ(Media_getVideoEncodeByXml(&cfg, "<Encode/>"), 0);
    EXPECT_EQ(std::vector<int>({cfg.EncodeConfig[0].Enable, cfg.EncodeConfig[1].Enable, cfg.EncodeConfig[2].Enable}),
              std::vector<int>({1, 1, 0}));
}

TEST(VideoEncodeReader, AdvancedSettingsClamps) {
    struct Case {
        const char* attrs;
        int encMode, noiceLevel;
    };
    // EncMode accepts 0 and 4 and turns other values into 4; NoiceLevel accepts 0 to 10 and
    // becomes 6 outside that, so 11 and -1 both give 6. In the last row EncMode is absent and
    // still gives 4, although the zeroed record holds a 0 that would pass, so a preset has
    // replaced it.
    const Case cases[] = {
        {"EncMode=\"0\" NoiceLevel=\"10\"", 0, 10},
        {"EncMode=\"4\" NoiceLevel=\"0\"", 4, 0},
        {"EncMode=\"1\" NoiceLevel=\"11\"", 4, 6},
        {"NoiceLevel=\"-1\"", 4, 6},
    };
    for (const Case& c : cases) {
        VideoEncodeConfig cfg = {};
        std::string xml = std::string("<Encode><AdvanceEncodeConfig EncodeProfile=\"2\" ") + c.attrs + "/></Encode>";
        ASSERT_EQ(Media_getVideoEncodeByXml(&cfg, xml.c_str()), 0);
        EXPECT_EQ(cfg.AdvanceEncodeConfig.EncMode, c.encMode) << c.attrs;
        EXPECT_EQ(cfg.AdvanceEncodeConfig.NoiceLevel, c.noiceLevel) << c.attrs;
        EXPECT_EQ(cfg.AdvanceEncodeConfig.EncodeProfile, 2);
    }
}

TEST(VideoEncodeText, ThreeEntriesAlwaysAndTheAdvancedSettings) {
    VideoEncodeConfig cfg = {};
    cfg.EncodeConfig[0].Enable = 1;
    strcpy(cfg.EncodeConfig[0].Resolution, "1920x1080");
    strcpy(cfg.EncodeConfig[0].BitRateControl, "CBR&VBR");
    cfg.EncodeConfig[0].FrameRate = 25;
    // The copy differs from FrameRate so that the text shows which field the writer takes: 25,
    // from FrameRate.
    cfg.EncodeConfig[0].FrameRateCopy = 30;
    cfg.EncodeConfig[0].BitRate = 4096;
    cfg.AdvanceEncodeConfig = {1, 0, 4, 6};
    std::string text = Take(XmlGetVideoEncodeConfig(&cfg));
    // The expected text stops in the middle of an attribute name, so it fixes the order up to
    // lbr_style and leaves the later lbr attributes open.
    const std::string head =
        "<Encode>\r\n<EncodeConfig\r\nStream=\"0\"\r\nEnable=\"1\"\r\nResolution=\"1920x1080\"\r\nEncodeFormat=\"\"\r\n"
        "BitRateControl=\"CBR&amp;VBR\"\r\nInitquant=\"0\"\r\nBitRateQuality=\"0\"\r\nBitRate=\"4096\"\r\n"
        "FrameRate=\"25\"\r\nlbr_enable=\"0\"\r\nlbr_style=\"0\"\r\nlbr";
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_EQ(Occurrences(text, "<EncodeConfig"), 3u);
    // The capital E matters: lbr_enable="0" stands in the entries as well and must not be counted.
    EXPECT_EQ(Occurrences(text, "Enable=\"0\""), 2u);
    EXPECT_EQ(Occurrences(text, "FrameRate="), 3u);
    EXPECT_NE(text.find("lbr_noicelevel=\"0\"\r\n/>\r\n<AdvanceEncodeConfig\r\nEncodeProfile=\"1\"\r\n"
                        "DisablePrivateData=\"0\"\r\nEncMode=\"4\"\r\nNoiceLevel=\"6\"\r\n/>\r\n</Encode>\r\n"),
              std::string::npos);
}

TEST(JpegText, FourNumbers) {
    JpegConfig cfg = {1, 2, 80, -1};
    EXPECT_EQ(Take(MakeJpegConfigXml(&cfg)),
              "<JpegConfig\r\nEnable=\"1\"\r\nStream=\"2\"\r\nQuality=\"80\"\r\nFramerate=\"-1\"\r\n/>\r\n");
    JpegConfig back;
    memset(&back, 0x5A, sizeof back);
    // The JPEG reader does not zero the record first, so an Enable missing from the document keeps
    // the fill pattern.
    ASSERT_EQ(Media_getJpegEncodeByXml(&back, "<JpegConfig Quality=\"90\"/>"), 0);
    EXPECT_EQ(back.Quality, 90);
    EXPECT_EQ(back.Enable, 0x5A5A5A5A);
}

// ---- containers

TEST(MediaConfigReader, ZeroesTheWholeSectionAndPassesKeepExistingOn) {
    const char* xml = "<MediaConfig><Video><Capture Brightness=\"3\"/></Video></MediaConfig>";
    MediaConfig cfg;
    memset(&cfg, 0x5A, sizeof cfg);
    qxtest::TraceCapture trace;
    ASSERT_EQ(GetMediaCfgByXml(&cfg, xml, 0), 0);
    EXPECT_EQ(trace.Count("Media_getVideoCapture"), 1);
    EXPECT_EQ(cfg.VideoConfig.VideoCaptureConfig.Brightness, 3);
    EXPECT_EQ(cfg.VideoConfig.VideoCaptureConfig.WB_RGB, 8421504);
    const AudioConfig zeroAudio = {};
    EXPECT_EQ(memcmp(&cfg.AudioConfig, &zeroAudio, sizeof zeroAudio), 0);  // no Audio child
    EXPECT_EQ(cfg.VideoConfig.JpegConfig.Enable, 0);

    // keepExisting 1: still zeroed, but no defaults and no fall-backs.
    memset(&cfg, 0x5A, sizeof cfg);
    trace.Clear();
    ASSERT_EQ(GetMediaCfgByXml(&cfg, xml, 1), 0);
    EXPECT_EQ(trace.Lines(), 0);
    // Zero and not the fill pattern: the section was cleared at the top, and the capture reader
    // then kept what it was given.
    EXPECT_EQ(cfg.VideoConfig.VideoCaptureConfig.WB_RGB, 0);
    EXPECT_EQ(cfg.VideoConfig.VideoCaptureConfig.IrcutMode, 0);
    // The 10 comes from the clamp raising the zeroed field; the default would have been 1000.
    EXPECT_EQ(cfg.VideoConfig.VideoCaptureConfig.shutter_speed_day, 10);

    // The Video reader zeroes nothing: with keepExisting 1 the caller's capture values survive.
    VideoConfig video;
    memset(&video, 0x5A, sizeof video);
    ASSERT_EQ(Media_getVideoByXml(&video, "<Video><Capture Contrast=\"4\"/><ROI Enable=\"1\"/></Video>", 1), 0);
    EXPECT_EQ(video.VideoCaptureConfig.Contrast, 4);
    EXPECT_EQ(video.VideoCaptureConfig.Brightness, 0x5A5A5A5A);
    EXPECT_EQ(video.VideoROIConfig.Enable, 1);
    EXPECT_EQ(video.JpegConfig.Quality, 0x5A5A5A5A);
    // Brightness goes from the pattern to 0 because the capture reader clears its own record for
    // keepExisting 0, not because the Video reader does.
    ASSERT_EQ(Media_getVideoByXml(&video, "<Video><Capture Contrast=\"5\"/></Video>", 0), 0);
    EXPECT_EQ(video.VideoCaptureConfig.Brightness, 0);
}

TEST(MediaConfigEntry, CaptureAndEncodeEntriesTakeTheFirstOfTheirName) {
    const char* xml =
        "<MediaConfig><Video><Capture Volume=\"1\" SampleRate=\"7\"/><Encode Enable=\"5\"/></Video>"
        "<Audio><Capture Volume=\"2\"/><Encode Enable=\"6\"/></Audio></MediaConfig>";
    qxtest::TraceCapture trace;
    AudioCaptureConfig capture = {};
    // Given a whole document, this entry takes the first Capture it meets, here the one in Video,
    // and does not look at the container. The section reader below goes through Audio and finds
    // Volume 2.
    ASSERT_EQ(Media_getAudioCaptureByXml(&capture, xml), 0);
    EXPECT_EQ(capture.Volume, 1);
    EXPECT_EQ(capture.SampleRate, 7);
    AudioEncodeConfig encode = {};
    ASSERT_EQ(Media_getAudioEncodeByXml(&encode, xml), 0);
    EXPECT_EQ(encode.Enable, 5);
    MediaConfig media = {};
    ASSERT_EQ(GetMediaCfgByXml(&media, xml, 0), 0);
    EXPECT_EQ(media.AudioConfig.AudioCaptureConfig.Volume, 2);
    EXPECT_EQ(media.AudioConfig.AudioEncodeConfig.Enable, 6);
}

TEST(MediaConfigEntry, FailuresLeaveTheRecordUntouched) {
    struct Case {
        const char* xml;
        int traces;
    };
    // A text that parses but lacks the section fails without a trace line; one that is not XML, is
    // empty or is null leaves one line.
    const Case cases[] = {{"<Video/>", 0}, {"not xml", 1}, {"", 1}, {nullptr, 1}};
    for (const Case& c : cases) {
        MediaConfig cfg;
        memset(&cfg, 0x5A, sizeof cfg);
        // The copy is taken after the fill, so the comparison shows that the zeroing waits until
        // the section has been found.
        const MediaConfig before = cfg;
        qxtest::TraceCapture trace;
        EXPECT_EQ(GetMediaCfgByXml(&cfg, c.xml, 0), -1);
        EXPECT_EQ(memcmp(&cfg, &before, sizeof cfg), 0);
        EXPECT_EQ(trace.Count("GetMediaCfgByXml"), c.traces);
    }
    EXPECT_EQ(GetMediaCfgByXml(nullptr, "<MediaConfig/>", 0), -1);
    EXPECT_EQ(XmlGetMediaConfig(nullptr), nullptr);
}

TEST(MediaConfigText, ContainersInTheirOrder) {
    MediaConfig cfg = {};
    std::string text = Take(XmlGetMediaConfig(&cfg));
    const char* order[] = {"<MediaConfig>\r\n<Video>\r\n<Capture\r\n",
                           "<Encode>\r\n",
                           "<JpegConfig\r\n",
                           "<Overlay\r\n",
                           "<Mask>\r\n",
                           "<ROI ",
                           "<UserOverlay>\r\n",
                           "</UserOverlay>\r\n</Video>\r\n<Audio>\r\n<Capture\r\n",
                           "<Encode\r\n",
                           "</Audio>\r\n</MediaConfig>\r\n"};
    size_t at = 0;
    for (const char* piece : order) {
        // The search starts where the last piece ended, so a container in the wrong place is not
        // found, even if it occurs earlier in the text.
        size_t p = text.find(piece, at);
        ASSERT_NE(p, std::string::npos) << piece;
        at = p + strlen(piece);
    }
    // The last piece must end the text, so nothing may follow the closing tag.
    EXPECT_EQ(at, text.size());
    EXPECT_TRUE(qxtest::WellFormedGbk(text));
}

// ---- fixpoints over generated records

TEST(MediaFixpoint, GeneratedRecordsReadBackToTheSameText) {
    qxtest::TraceCapture quiet;
    // Both modes must agree: the writer puts out the night attributes even when they are 0, so the
    // fall-backs stay out, and a written 0 replaces a default such as 128.
    for (int keep : {0, 1}) {
        SCOPED_TRACE("keepExisting " + std::to_string(keep));
        qxtest::FixpointOptions capture;
        // The reader stores 0 for a WDRValue of 300, so a generated record has to follow the same
        // rule for the two texts to agree.
        capture.normalize = [](void* p) { qxtest::NormalizeCapture(static_cast<VideoCaptureConfig*>(p)); };
        qxtest::ExpectTextFixpoint<VideoCaptureConfig>(
            kVideoCaptureSpec, &XmlGetVideoCaptureConfig,
            [keep](VideoCaptureConfig* c, const char* x) { return Media_getVideoCaptureByXml(c, x, keep); }, capture);
    }
    qxtest::FixpointOptions encode;
    encode.normalize = [](void* p) { qxtest::NormalizeEncode(static_cast<VideoEncodeConfig*>(p)); };
    qxtest::ExpectTextFixpoint<VideoEncodeConfig>(kVideoEncodeSpec, &XmlGetVideoEncodeConfig,
                                                  &Media_getVideoEncodeByXml, encode);
    qxtest::ExpectTextFixpoint<JpegConfig>(kJpegSpec, &MakeJpegConfigXml, &Media_getJpegEncodeByXml);

    qxtest::FixpointOptions video;
    video.rounds = 60;
    // The form of a title depends on its title type, so the hook sets the type first and then
    // fills in a title that matches it.
    video.customize = [](void* p, qxtest::SpecFiller& f) { qxtest::FillVideoHooks(static_cast<VideoConfig*>(p), f); };
    video.normalize = [](void* p) { qxtest::NormalizeVideo(static_cast<VideoConfig*>(p)); };
    qxtest::ExpectTextFixpoint<VideoConfig>(
        kVideoSpec, &XmlGetVideoConfig, [](VideoConfig* v, const char* x) { return Media_getVideoByXml(v, x, 0); },
        video);

    qxtest::FixpointOptions media;
    media.rounds = 60;
    media.customize = [](void* p, qxtest::SpecFiller& f) {
        qxtest::FillVideoHooks(&static_cast<MediaConfig*>(p)->VideoConfig, f);
    };
    media.normalize = [](void* p) { qxtest::NormalizeVideo(&static_cast<MediaConfig*>(p)->VideoConfig); };
    qxtest::ExpectTextFixpoint<MediaConfig>(
        kMediaConfigSpec, &XmlGetMediaConfig, [](MediaConfig* m, const char* x) { return GetMediaCfgByXml(m, x, 0); },
        media);
}

}  // namespace
