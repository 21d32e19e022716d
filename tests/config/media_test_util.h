// Generators and read clamps of the media section, shared by its tests: what SpecFiller cannot
// fill (the titles and the hooked children) and what the readers bring into range.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "config/MediaXml.h"
#include "config_test_util.h"

namespace qxtest {

inline std::string Take(char* text) {
    std::string s = text ? text : "(null)";
    XmlFree(text);
    return s;
}

// UTF-8 pieces of titles: ASCII with the escaped characters, Chinese characters the table holds
// (one traditional), and sequences it does not hold (2-byte, kana, 4-byte).
inline const std::vector<std::string>& Utf8Units() {
    static const std::vector<std::string> units = {
        "A", "z", "7", " ", "\"", "&", "<", ">", "'",
        "\xE4\xB8\xAD", "\xE6\x96\x87", "\xE4\xB8\x80", "\xE5\xBB\xA0",
        "\xC3\xA9", "\xE3\x82\xA2", "\xF0\x9F\x98\x80"};
    return units;
}

// A UTF-8 text of at most maxLen bytes: empty, short, or long enough to be cut when written.
inline std::string Utf8Title(SpecFiller& f, size_t maxLen) {
    size_t len = f.Pick<size_t>({0, 1, 20, 98, 99, 100, 150, maxLen});
    if (len > maxLen) len = maxLen;
    std::string s;
    while (s.size() < len) {
        const std::string& u = f.Pick(Utf8Units());
        if (s.size() + u.size() > maxLen) break;
        s += u;
    }
    return s;
}

inline void SetTitle(char (&field)[QX_TITLE_SIZE], const std::string& text) {
    memset(field, 0, sizeof field);
    memcpy(field, text.data(), text.size() < sizeof field ? text.size() : sizeof field - 1);
}

// A title of the title type: hexadecimal on the wire (UTF-8 of at most utf8Max bytes) for 0, the
// document's text otherwise.
inline void FillTitle(char (&field)[QX_TITLE_SIZE], int32_t titleType, SpecFiller& f,
                      size_t utf8Max = QX_TITLE_SIZE - 1) {
    SetTitle(field, titleType == 0 ? Utf8Title(f, utf8Max) : f.Text(QX_TITLE_SIZE));
}

// The channel title of type 0 within the 99 bytes the writer keeps: a longer one is written as
// two forms of different length (TitleUtf8 cut to 99 bytes of UTF-8, Title to 99 of GBK), so
// it cannot read back to the text it was written as.
inline void FillOverlayTitle(VideoOverlayConfig* cfg, SpecFiller& f) {
    cfg->TitleOverlay.TitleType = f.Pick<int32_t>({0, 0, 1, 2, -1});
    FillTitle(cfg->TitleOverlay.Title, cfg->TitleOverlay.TitleType, f, qxcfg::media::kTitleHexBytes);
}

// Every slot; titleType 0 or 1 (a written titleType above 1 reads back through the decoder).
inline void FillUserOverlay(VideoUserOverlayConfig* cfg, SpecFiller& f) {
    for (UserOSD& osd : cfg->UserOSD) {
        f.Fill(qxcfg::media::kUserOsdSpec, &osd);
        osd.titleType = f.Pick<int32_t>({0, 1});
        FillTitle(osd.Title, osd.titleType, f);
    }
}

inline void NormalizeOverlay(VideoOverlayConfig* cfg) {
    if (cfg->Style < 0 || cfg->Style > 5) cfg->Style = 3;
}

inline void NormalizeCapture(VideoCaptureConfig* cfg) {
    auto byte = [](int32_t& v) {
        if (v < 0 || v > 255) v = 0;
    };
    byte(cfg->WDRValue);
    byte(cfg->DfrogValue);
    if (cfg->DfrogFlag < 0 || cfg->DfrogFlag > 1) cfg->DfrogFlag = 0;
    if (cfg->shutter_mode != 0 && cfg->shutter_mode != 1) cfg->shutter_mode = 0;
    if (cfg->shutter_mode_night != 0 && cfg->shutter_mode_night != 1) cfg->shutter_mode_night = 0;
    if (cfg->shutter_speed_day < 10) cfg->shutter_speed_day = 10;
    if (cfg->shutter_speed_night < 10) cfg->shutter_speed_night = 10;
}

inline void NormalizeEncode(VideoEncodeConfig* cfg) {
    AdvanceEncodeConfig& adv = cfg->AdvanceEncodeConfig;
    if (adv.EncMode != 0 && adv.EncMode != 4) adv.EncMode = 4;
    if (adv.NoiceLevel < 0 || adv.NoiceLevel > 10) adv.NoiceLevel = 6;
}

// The hooked children of Video.
inline void FillVideoHooks(VideoConfig* cfg, SpecFiller& f) {
    f.Fill(qxcfg::media::kOverlaySpec, &cfg->VideoOverlayConfig);
    FillOverlayTitle(&cfg->VideoOverlayConfig, f);
    FillUserOverlay(&cfg->VideoUserOverlayConfig, f);
}

inline void NormalizeVideo(VideoConfig* cfg) {
    NormalizeCapture(&cfg->VideoCaptureConfig);
    NormalizeEncode(&cfg->VideoEncodeConfig);
    NormalizeOverlay(&cfg->VideoOverlayConfig);
}

}  // namespace qxtest
