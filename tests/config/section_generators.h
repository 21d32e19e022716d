// Generators and read clamps of the network, system and record sections, for the tests that
// build whole records of them (each section's own fixpoint and the whole document's): what
// SpecFiller cannot fill, and what the readers bring into range.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "config/NetworkXml.h"
#include "config/RecordXml.h"
#include "config/SystemXml.h"
#include "config_test_util.h"

namespace qxtest {

// UTF-8 network names the conversion keeps: ASCII (with the characters the escaper handles) and
// Chinese characters of the table, at most 63 bytes.
inline void FillEssid(char (&essid)[64], SpecFiller& filler) {
    const std::vector<std::string> units = {"a",  "Z", "0",           " ",           "&",           "<",
                                            "\"", "'", "\xE4\xB8\xAD", "\xE6\x96\x87", "\xE4\xB8\x80"};
    std::string s;
    size_t len = filler.Pick<size_t>({0, 1, 62, 63, 30});
    while (s.size() < len) {
        const std::string& u = filler.Pick(units);
        s += s.size() + u.size() <= 63 ? u : "x";
    }
    memset(essid, 0, sizeof essid);
    memcpy(essid, s.data(), s.size() > 63 ? 63 : s.size());
}

inline void NormalizeNetwork(NetworkConfigNew* net) {
    if (net->PPTPConfig.MTU < 1000 || net->PPTPConfig.MTU > 1500) net->PPTPConfig.MTU = 1460;
    net->G3Config.Type = 0;  // never read, and the section reader zeroes the record first
}

// Function names the PTZ reader clamps the parameters of.
inline void FillSystem(SystemConfig* s, SpecFiller& filler) {
    for (FunctionConfig& f : s->PTZConfig.AdvanceConfig.FunctionConfig)
        if (filler.Chance(40)) SetText(f.FunctionName, filler.Chance(50) ? "ScanOn" : "Orbit");
}

inline void NormalizeSystem(SystemConfig* s) {
    if (s->TimeConfig.TimeZone < 0) s->TimeConfig.TimeZone = 1200;
    if (s->MaintainConfig.Day < 0 || s->MaintainConfig.Day > 7) s->MaintainConfig.Day = 7;
    AdvanceConfig& a = s->PTZConfig.AdvanceConfig;
    for (FunctionConfig& f : a.FunctionConfig) {
        if (strcmp(f.FunctionName, "ScanOn") == 0 && (f.ReserveValue < 1 || f.ReserveValue > 100)) f.ReserveValue = 50;
        if (strcmp(f.FunctionName, "Orbit") == 0 && (f.ReserveValue < 0 || f.ReserveValue > 60)) f.ReserveValue = 10;
    }
}

// recordFileKeeyDays keeps the low 16 bits of its number, widened with their sign.
inline void NormalizeRecord(RecordConfig* r) {
    Common& c = r->Common;
    int32_t low = static_cast<int32_t>(static_cast<uint32_t>(c.recordFileKeeyDays) & 0xFFFFu);
    c.recordFileKeeyDays = low >= 0x8000 ? low - 0x10000 : low;
}

}  // namespace qxtest
