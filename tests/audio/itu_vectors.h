// Reading the ITU-T G.191 test sequences: files of 16-bit little-endian words.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qxtest {

inline std::string ItuFile(const std::string& set, const std::string& name) {
    return std::string(QX_TESTDATA_DIR) + "/" + set + "/" + name;
}

// The words of a sequence; empty when the file cannot be read.
inline std::vector<uint16_t> ReadItuWords(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint16_t> words(bytes.size() / 2);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return words;
}

}  // namespace qxtest
