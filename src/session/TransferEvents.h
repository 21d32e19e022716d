// Pieces the transfer code shares: the names as event texts carry them and an event whose text
// is made as long as it needs to be.
#pragma once

#include <cstdarg>
#include <string>

#include "common/StringFormat.h"
#include "session/PTZControlClass.h"
#include "session/RequestText.h"

// A download is written to the local name followed by this and renamed once complete.
constexpr char kTransferTmpSuffix[] = ".tmp";
constexpr char kDownloadFileLock[] = "download_file_handle";

// The names of a transfer as its event texts carry them.
struct EventNames {
    std::string local, remote;
    EventNames(const std::string& l, const std::string& r)
        : local(EscapedAttributeText(l.c_str())), remote(EscapedAttributeText(r.c_str())) {}
};

inline void PostTransferEvent(CPTZControlClass& conn, int code, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
inline void PostTransferEvent(CPTZControlClass& conn, int code, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    const std::string text = StrFormatV(format, ap);
    va_end(ap);
    conn.PostLinkEventMsg(code, text.c_str());
}
