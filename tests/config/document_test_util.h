// The whole configuration document for the tests: a table of GlobalConfig for the generator (each
// section by its own tables), what the generator cannot fill, the read clamps of every section,
// and the whole-document reader as an entry over a text.
#pragma once

#include <cstring>
#include <memory>
#include <string>

#include "alarm_test_util.h"
#include "config/ConfigDocument.h"
#include "config_test_util.h"
#include "media_test_util.h"
#include "section_generators.h"

namespace doctest {

inline const qxcfg::ElementSpec& GlobalSpec() {
    static const qxcfg::Child children[] = {
        QX_CHILD(GlobalConfig, ConfigVersion, qxcfg::kConfigVersionSpec),
        QX_CHILD(GlobalConfig, SystemConfig, qxcfg::kSystemConfigSpec),
        QX_CHILD(GlobalConfig, NetworkConfigNew, qxcfg::kNetworkConfigSpec),
        QX_CHILD(GlobalConfig, ServerConfig, qxcfg::kServerConfigSpec),
        QX_CHILD(GlobalConfig, MediaConfig, qxcfg::media::kMediaConfigSpec),
        QX_CHILD(GlobalConfig, MediaStreamConfig, qxcfg::kMediaStreamConfigSpec),
        QX_CHILD(GlobalConfig, PlatformConfig, qxcfg::kPlatformConfigSpec),
        QX_CHILD(GlobalConfig, GB28181Config, qxcfg::kGB28181ConfigSpec),
        QX_CHILD(GlobalConfig, RecordConfig, qxcfg::kRecordConfigSpec),
        QX_CHILD(GlobalConfig, AlarmConfig, qxcfg::alarm::kAlarmConfigSpec),
    };
    static const qxcfg::ElementSpec spec =
        qxcfg::Container("VELMORConfig").Children(children).Record(sizeof(GlobalConfig));
    return spec;
}

inline void FillGlobal(void* p, qxtest::SpecFiller& f) {
    GlobalConfig& g = *static_cast<GlobalConfig*>(p);
    qxtest::FillEssid(g.NetworkConfigNew.WIFIConfig.ESSID, f);
    qxtest::FillSystem(&g.SystemConfig, f);
    qxtest::FillVideoHooks(&g.MediaConfig.VideoConfig, f);
    alarmtest::FillAlarmConfig(&g.AlarmConfig, f);
}

inline void NormalizeGlobal(void* p) {
    GlobalConfig& g = *static_cast<GlobalConfig*>(p);
    qxtest::NormalizeNetwork(&g.NetworkConfigNew);
    qxtest::NormalizeSystem(&g.SystemConfig);
    qxtest::NormalizeVideo(&g.MediaConfig.VideoConfig);
    alarmtest::NormalizeAlarmConfig(g.AlarmConfig);
    qxtest::NormalizeRecord(&g.RecordConfig);
}

inline qxtest::FixpointOptions GlobalFixpoint() {
    qxtest::FixpointOptions opt;
    opt.rounds = 25;
    opt.customize = &FillGlobal;
    opt.normalize = &NormalizeGlobal;
    return opt;
}

// A generated record on the heap, brought into the range its readers keep.
inline std::unique_ptr<GlobalConfig> Generated(uint32_t seed) {
    std::unique_ptr<GlobalConfig> g(new GlobalConfig);
    memset(g.get(), 0, sizeof *g);
    qxtest::SpecFiller filler(seed);
    filler.Fill(GlobalSpec(), g.get());
    FillGlobal(g.get(), filler);
    NormalizeGlobal(g.get());
    return g;
}

// The first VELMORConfig anywhere in the text into the record: 0, or -1.
inline int ReadDocument(GlobalConfig* cfg, const char* xml) {
    return QX_CFG_READ_ENTRY_WITH(
        "VELMORConfig",
        [](qxcfg::XmlElem e, void* r, int) { return InternalGetGlobalConfig(e, static_cast<GlobalConfig*>(r)); },
        cfg, xml);
}

// Where the element of the name stands in text: from its opening tag (the name followed by '>',
// '/' or a blank) to the end of its closing tag; npos when not there.
inline std::pair<size_t, size_t> ElementRange(const std::string& text, const std::string& name) {
    const std::string open = "<" + name, close = "</" + name + ">";
    for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
        const char next = at + open.size() < text.size() ? text[at + open.size()] : '\0';
        if (next != '>' && next != ' ' && next != '/') continue;
        const size_t end = text.find(close, at);
        if (end == std::string::npos) break;
        return {at, end + close.size()};
    }
    return {std::string::npos, std::string::npos};
}

inline std::string ElementText(const std::string& text, const std::string& name) {
    auto r = ElementRange(text, name);
    return r.first == std::string::npos ? std::string() : text.substr(r.first, r.second - r.first);
}

inline bool AllZero(const void* p, size_t n) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i]) return false;
    return true;
}

}  // namespace doctest
