// Reads the input as a received message, and checks that the limits on texts from outside see at
// least the nesting and the attributes the parser builds from it; the header's numbers and the
// masking of the log lines read it too.
#include <tinyxml.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/NumberText.h"
#include "common/debug_util.h"
#include "session/XMLUtil.h"

namespace {

XmlTextShape TreeShape(const TiXmlNode* top) {
    XmlTextShape shape;
    std::vector<std::pair<const TiXmlNode*, int>> todo = {{top, 0}};
    while (!todo.empty()) {
        const auto [node, depth] = todo.back();
        todo.pop_back();
        for (const TiXmlNode* c = node->FirstChild(); c; c = c->NextSibling()) {
            int d = depth;
            if (const TiXmlElement* e = c->ToElement()) {
                d = depth + 1;
                int attributes = 0;
                for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next()) ++attributes;
                if (d > shape.depth) shape.depth = d;
                if (attributes > shape.attributes) shape.attributes = attributes;
            }
            todo.emplace_back(c, d);
        }
    }
    return shape;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // As the receive path hands a message over: an array of length + 20 bytes, terminated at length.
    std::unique_ptr<char[]> text(new char[size + 20]);
    memcpy(text.get(), data, size);
    text[size] = 0;
    const std::string original(text.get());

    char type[kMessageHeaderValueSize], code[kMessageHeaderValueSize], flag[kMessageHeaderValueSize];
    const int r = GetMessageHeader(text.get(), size + 20, type, code, flag);
    if (r > 0 || r < -5) abort();
    if (strnlen(type, sizeof type) == sizeof type || strnlen(code, sizeof code) == sizeof code ||
        strnlen(flag, sizeof flag) == sizeof flag)
        abort();
    if (r == 0 && (!*type || !*code || !*flag)) abort();
    // The dispatch reads code and flag as numbers, and every log line of a message masks it.
    (void)ParseInt32(code);
    (void)ParseInt64(flag);
    (void)ParseInt32(original.c_str());
    if (MaskSecrets(original.c_str()).size() > 4 * original.size() + 16) abort();

    const XmlTextShape scanned = ScanXmlTextShape(original.c_str());
    if (scanned.depth <= kMaxXmlNesting && scanned.attributes <= kMaxXmlAttributes) {
        TiXmlDocument doc;
        doc.Parse(original.c_str(), nullptr, TIXML_ENCODING_LEGACY);
        const XmlTextShape built = TreeShape(&doc);
        if (built.depth > scanned.depth || built.attributes > scanned.attributes) abort();
    }
    return 0;
}
