// Signals for the talk-audio tests: a test tone, the fit that measures how well a decoded signal
// matches it, and the check and decoding (through Debian's faad) of an AAC stream in ADTS frames.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "test_util.h"

namespace qxtest::audio {

inline std::vector<int16_t> Tone(double hz, int rate, int channels, double seconds, double amplitude) {
    const int frames = static_cast<int>(rate * seconds);
    std::vector<int16_t> pcm(static_cast<size_t>(frames * channels));
    for (int n = 0; n < frames; ++n) {
        const auto v = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * n / rate)));
        for (int c = 0; c < channels; ++c) pcm[static_cast<size_t>(n * channels + c)] = v;
    }
    return pcm;
}

// Signal-to-noise ratio (dB) of samples against the best-fitting sine of the given frequency,
// over [from, to), and the fitted amplitude. Alignment-free: the fit finds the phase.
struct SineFit {
    double snrDb, amplitude;
};
inline SineFit FitSine(const std::vector<double>& y, double hz, int rate, size_t from, size_t to) {
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
    for (size_t n = from; n < to; ++n) {
        const double w = 2 * M_PI * hz * static_cast<double>(n) / rate;
        const double s = std::sin(w), c = std::cos(w);
        ss += s * s, cc += c * c, sc += s * c, ys += y[n] * s, yc += y[n] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
    double signal = 0, noise = 0;
    for (size_t n = from; n < to; ++n) {
        const double w = 2 * M_PI * hz * static_cast<double>(n) / rate;
        const double fit = a * std::sin(w) + b * std::cos(w);
        signal += fit * fit;
        noise += (y[n] - fit) * (y[n] - fit);
    }
    return {10 * std::log10(signal / std::max(noise, 1e-9)), std::sqrt(a * a + b * b)};
}

// Splits an ADTS stream into frames, checking each header; returns the frame count (-1 on a bad one).
inline int CheckAdts(const std::vector<std::string>& records, int rateIndex, int channels) {
    int frames = 0;
    for (const std::string& r : records) {
        const std::vector<uint8_t> b(r.begin(), r.end());
        if (b.size() < 7) return -1;
        EXPECT_EQ(0xFF, b[0]);
        EXPECT_EQ(0xF0, b[1] & 0xF6) << "sync word, layer 0";
        EXPECT_EQ(0x08, b[1] & 0x08) << "MPEG-2";
        EXPECT_EQ(1, b[2] >> 6) << "AAC-LC";
        EXPECT_EQ(rateIndex, (b[2] >> 2) & 0x0F);
        EXPECT_EQ(channels, ((b[2] & 1) << 2) | (b[3] >> 6));
        const size_t length = static_cast<size_t>((b[3] & 3) << 11 | b[4] << 3 | b[5] >> 5);
        if (length != b.size()) return -1;  // one ADTS frame a record
        ++frames;
    }
    return frames;
}

inline bool HaveFaad() { return std::system("command -v faad >/dev/null 2>&1") == 0; }

// What faad decodes the records to. faad reports low sample rates at twice the rate and mono as
// two channels (it allows for the AAC extensions that would do so); the tone is the same.
struct Decoded {
    int rate = 0, channels = 0;
    std::vector<std::vector<double>> samples;  // per channel
};
inline Decoded DecodeWithFaad(const std::vector<std::string>& records) {
    qxtest::TempDir dir;
    std::string aac;
    for (const std::string& r : records) aac += r;
    qxtest::WriteFile(dir.File("talk.aac"), aac);
    const std::string cmd =
        "faad -q -f 1 -b 1 -o '" + dir.File("talk.wav") + "' '" + dir.File("talk.aac") + "' >/dev/null 2>&1";
    Decoded out;
    EXPECT_EQ(0, std::system(cmd.c_str())) << cmd;
    const std::string wav = qxtest::ReadFile(dir.File("talk.wav"));
    auto u16 = [&](size_t at) { return static_cast<int>(static_cast<uint8_t>(wav[at]) | static_cast<uint8_t>(wav[at + 1]) << 8); };
    auto u32 = [&](size_t at) { return static_cast<uint32_t>(u16(at)) | static_cast<uint32_t>(u16(at + 2)) << 16; };
    if (wav.size() < 12 || wav.compare(0, 4, "RIFF") != 0 || wav.compare(8, 4, "WAVE") != 0) {
        ADD_FAILURE() << "faad wrote no WAV file";
        return out;
    }
    for (size_t at = 12; at + 8 <= wav.size();) {
        const std::string id = wav.substr(at, 4);
        const size_t size = std::min<size_t>(u32(at + 4), wav.size() - at - 8);
        if (id == "fmt " && size >= 16) {
            out.channels = u16(at + 10);
            out.rate = static_cast<int>(u32(at + 12));
            EXPECT_EQ(16, u16(at + 22)) << "16-bit samples";
        } else if (id == "data" && out.channels > 0) {
            out.samples.resize(static_cast<size_t>(out.channels));
            for (size_t i = 0; i + 1 < size; i += 2) {
                const auto s = static_cast<int16_t>(u16(at + 8 + i));
                out.samples[(i / 2) % static_cast<size_t>(out.channels)].push_back(s);
            }
        }
        at += 8 + size + (size & 1);
    }
    return out;
}

}  // namespace qxtest::audio
