// In-band transfer data on the control link: the upload pump of the link pass, the download data
// the dispatch hands over, and the restart of a download after a gap, an early end or a stall.
// Everything here runs on the link thread.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "common/StringFormat.h"
#include "common/debug_util.h"
#include "platform/clock.h"
#include "qxnetsdk/qx_events.h"
#include "session/NamedLockGuard.h"
#include "session/PTZControlClass.h"
#include "session/TransferEvents.h"
#include "session/XMLUtil.h"

namespace {

// Moves a file in either direction over the link's own socket, with its state in m_FileUploadParam
// and m_pDownloadFile. CheckUploadAndDownload is the entry of a link pass: it lets SendUploadChunk
// send pieces of an upload, or looks for a stalled download. OnDownloadData appends received data
// whose position equals the count already written; a gap or an early end goes to
// RestartInBandDownload, which asks again from that count. The file pointer is used under
// kDownloadFileLock, as a stop may close the file between two steps. A failed send or write calls
// StopFileTransfer before PostFileTransferResult reports it.
const char kUploadFn[] = "CPTZControlClass::CheckUploadAndDownload";
const char kDownloadFn[] = "CPTZControlClass::OnDownloadData";

constexpr int kChunk = 163840;
// Leaves 2048 bytes for the text and its separator beside a largest chunk (165888 - 163840).
constexpr size_t kShortChunkBuffer = 165888;
// Five full chunks are at most 819200 bytes, after which the link thread gets back to its other
// work.
constexpr int kChunksPerPass = 5;
constexpr uint32_t kPassBudgetMs = 200;
constexpr uint32_t kUploadStallMs = 60000;
constexpr uint32_t kDownloadStallMs = 5000;
constexpr uint32_t kRestartRetryMs = 10000;
constexpr int kSendTimeoutMs = 5000;

const char kUploadProgress[] = "<upload start=\"%d\" filesize=\"%d\" filename=\"%s\" />";
const char kDownloadProgress[] =
    "<RESPONSE_PARAM start=\"%d\" filesize=\"%d\" \nLocalFileName=\"%s\" RemoteFileName=\"%s\" />";
const char kDeviceCancel[] =
    "<RESPONSE_PARAM\nRemoteFileName=\"%s\"\nLocalFileName=\"%s\" \n recv=%d,all=%d ErrorCode=\"-3\"\n/>";
const char kDataWithoutFile[] =
    "<RESPONSE_PARAM\nRemoteFileName=\"%s\"\nLocalFileName=\"%s\"\nStartPos=\"%d\"\n ErrorCode=\"-3\"\n/>";
const char kRestartCancel[] =
    "\n\r\n<?xml version=\"1.0\" encoding=\"GB2312\" ?>\n<XML_VELMOR>\n<MESSAGE_HEADER\nMsg_type=\"MEDIA_DATA_MESSAGE\"\nMsg_code=\"2\"\nMsg_flag=\"0\"\n/>\n<MESSAGE_BODY>\n<POS\nStartPos=\"0\"\nDataLen=\"-1\" Filename=\"%s\" \n/>\n</MESSAGE_BODY>\n</XML_VELMOR>";
// UploadChunkText rewrites each run of four tabs in this template, so a new run added here would
// change with the others.
const char kChunkText[] =
    "<?xml version=\"1.0\" encoding=\"GB2312\" ?>\n<XML_VELMOR>\n<MESSAGE_HEADER\n\t\t\t\tMsg_type=\"MEDIA_DATA_MESSAGE\" \nMsg_code=\"1\"\nMsg_flag=\"0\"\n/>\n\t\t\t\t<MESSAGE_BODY>\n<POS\nStartPos=\"%d\"\n DataLen=\"%d\"\n/>\n</MESSAGE_BODY>\n</XML_VELMOR>";

// The text of an upload chunk (tabs: 4 for a full chunk, 8 for the last short one, 5 for the
// end marker, in both places).
std::string UploadChunkText(int tabs, int64_t startPos, int dataLen) {
    std::string text = StrFormat(kChunkText, static_cast<int>(startPos), dataLen);
    const std::string four(4, '\t');
    const std::string want(static_cast<size_t>(tabs), '\t');
    // The search resumes behind the tabs just written. With 8 wanted, resuming at the same place
    // would find four of the new ones and never end.
    for (size_t at = text.find(four); at != std::string::npos; at = text.find(four, at + want.size()))
        text.replace(at, four.size(), want);
    return text;
}

// Sends a text and the 4 zero separator bytes behind it, as one frame.
int SendTextFrame(CPTZControlClass& conn, plat::Socket s, const std::string& text, std::string* frame) {
    // The frame belongs to the caller, which can compare the result with frame.size() to see
    // whether all of it went out.
    frame->assign(text);
    frame->append(4, '\0');
    return conn.send_with_header(s, frame->data(), static_cast<int>(frame->size()), kSendTimeoutMs);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Upload pump and download stall check

bool CPTZControlClass::SendUploadChunk(plat::Socket s, char* buf, int* ended) {
    // Builds the frame in buf as text, 4 zero bytes and file data, so the file is read straight to
    // where it is sent from. buf must hold the text, the 4 bytes and 163840 more. True means the
    // caller may ask for another chunk; false ends the pass, with *ended set once the end marker
    // was tried.
    FileUploadParam& t = m_FileUploadParam;
    // Set before the read and the send, so the 60 second check measures the time since the last
    // attempt, not the last success.
    m_dwTransActiveTick = plat::TickCount32();
    const int64_t pos = t.m_nFileTransSize.load();
    // Written for a full chunk before the size of the read is known. A shorter read needs another
    // DataLen and 8 tabs, which moves the start of the data, hence the second buffer below.
    const std::string text = UploadChunkText(4, pos, kChunk);
    memcpy(buf, text.data(), text.size());
    memset(buf + text.size(), 0, 4);
    char* data = buf + text.size() + 4;
    size_t got;
    {
        CNamedLockGuard g(*this, kDownloadFileLock);
        if (!m_pDownloadFile) return false;  // stopped meanwhile
        got = fread(data, 1, kChunk, m_pDownloadFile);
    }
    QX_DEBUG(kUploadFn, this, "read count =%d", static_cast<int>(got));
    if (got == static_cast<size_t>(kChunk)) {
        const int len = static_cast<int>(text.size() + 4 + got);
        if (send_with_header(s, buf, len, kSendTimeoutMs) != len) {
            StopFileTransfer(s, 1);
            PostFileTransferResult(-1, "send buffer error!");
            return false;
        }
        // Counted after the whole frame went out and before the event, so the first progress event
        // reports 163840.
        t.m_nFileTransSize += kChunk;
        std::string local, remote;
        CopyTransferNames(&local, &remote);
        PostTransferEvent(*this, LINK_EVENT_UPLOAD_PROGRESS, kUploadProgress, static_cast<int>(t.m_nFileTransSize.load()),
                          static_cast<int>(t.m_nFileSize.load()), EscapedAttributeText(local.c_str()).c_str());
        return true;
    }
    // A 400000-byte file gives two full chunks and then this one with 72320 bytes.
    if (got > 0) {
        const std::string shortText = UploadChunkText(8, pos, static_cast<int>(got));
        std::unique_ptr<char[]> msg(new (std::nothrow) char[kShortChunkBuffer]);
        const size_t len = shortText.size() + 4 + got;
        // Stays -1 when the allocation fails or the text does not fit, so both cases end like a
        // send error.
        int sent = -1;
        if (msg && len <= kShortChunkBuffer) {
            memcpy(msg.get(), shortText.data(), shortText.size());
            memset(msg.get() + shortText.size(), 0, 4);
            memcpy(msg.get() + shortText.size() + 4, data, got);
            sent = send_with_header(s, msg.get(), static_cast<int>(len), kSendTimeoutMs);
        }
        if (sent != static_cast<int>(len)) {
            StopFileTransfer(s, 1);
            PostFileTransferResult(-2, "send buffer error");
            return false;
        }
        t.m_nFileTransSize += static_cast<int64_t>(got);
        // The next call reads nothing and sends the end marker, in this pass if chunks and time
        // are left.
        return true;
    }
    // Nothing left: the end marker.
    std::string frame;
    // The marker carries the final count as StartPos and a DataLen of 0. A file that is an exact
    // multiple of the chunk size comes here right after its last full chunk.
    const std::string endText = UploadChunkText(5, pos, 0);
    if (SendTextFrame(*this, s, endText, &frame) == static_cast<int>(frame.size())) {
        PostFileTransferResult(0, "upload file ok!");
    } else {
        StopFileTransfer(s, 1);
        PostFileTransferResult(-3, "send buffer error");
        QX_DEBUG(kUploadFn, this, "send last upload file pack error!");
    }
    *ended = 1;
    return false;
}

// Returns 1 when the end marker of an upload was tried in this pass, sent or not, and 0 otherwise.
int CPTZControlClass::CheckUploadAndDownload(plat::Socket s, char* transBuffer, int sentThisPass) {
    FileUploadParam& t = m_FileUploadParam;
    if (t.m_bIdle.load() || t.m_nTransKind.load() == 0) return 0;
    const uint32_t now = plat::TickCount32();
    if (!t.m_bUpload.load()) {
        const bool pending = t.m_bRestartPending.load() != 0;
        // The differences are unsigned, so they stay right when the tick counter wraps: 0x00000010
        // - 0xFFFFFFF0 is 32 ms. The first restart comes after more than 5 seconds without
        // progress; while it is pending, the next one waits for more than 10 seconds after it.
        if ((!pending && now - t.m_dwProgressTick.load() > kDownloadStallMs) ||
            (pending && now - t.m_dwRestartTick.load() > kRestartRetryMs))
            RestartInBandDownload(s, 0);
        return 0;
    }
    {
        CNamedLockGuard g(*this, kDownloadFileLock);
        if (!m_pDownloadFile) return 0;
    }
    if (now - m_dwTransActiveTick.load() > kUploadStallMs) {
        StopFileTransfer(s, 1);
        PostFileTransferResult(-123, "60 seconds not send buffer");
        return 0;
    }
    // The stall check stands before this return, so passes that skip the pump still count towards
    // its 60 seconds.
    if (sentThisPass || !transBuffer) return 0;
    int ended = 0;
    for (int i = 0; i < kChunksPerPass; ++i) {
        if (!SendUploadChunk(s, transBuffer, &ended)) break;
        // Tested after a chunk, so a pass that gets here tries at least one, and a slow send can
        // run past the 200 ms.
        if (plat::TickCount32() - now >= kPassBudgetMs) break;
    }
    return ended;
}

// An upload with an open file fails on any loss of the link. A download fails only if linkEnds is
// true; otherwise it stays, and the stall check can ask for the rest from the count already
// written.
void CPTZControlClass::EndInBandTransferOnLinkLoss(bool linkEnds) {
    FileUploadParam& t = m_FileUploadParam;
    if (t.m_bIdle.load() || t.m_nTransKind.load() == 0) return;
    {
        CNamedLockGuard g(*this, kDownloadFileLock);
        if (!m_pDownloadFile) return;  // requested, no data moved yet: the request stands
    }
    if (t.m_bUpload.load()) {
        QX_DEBUG(kUploadFn, this, "%s link lost during the upload of %d bytes", Label(),
                 static_cast<int>(t.m_nFileSize.load()));
        PostFileTransferResult(-1, "send buffer error!");
        return;
    }
    if (!linkEnds) return;
    std::string local, remote;
    CopyTransferNames(&local, &remote);
    const EventNames names(local, remote);
    QX_DEBUG(kDownloadFn, this, "%s link ended during the download", Label());
    m_nDownloadError = -3;
    PostFileTransferResult(-3, StrFormat(kDeviceCancel, names.remote.c_str(), names.local.c_str(),
                                         static_cast<int>(t.m_nFileTransSize.load()),
                                         static_cast<int>(t.m_nFileSize.load())));
}

// ---------------------------------------------------------------------------------------------
// Download data

void CPTZControlClass::RestartInBandDownload(plat::Socket s, int reason, int64_t position) {
    // Keeps what is written and asks for the rest. Reason 0 is a stall, 1 an end before the full
    // size, 2 a gap at position. With 500000 bytes here and data arriving at 600000, the request
    // starts at 500000 and the log shows a difference of 100000.
    FileUploadParam& t = m_FileUploadParam;
    const int32_t have = static_cast<int32_t>(t.m_nFileTransSize.load());
    // The restart state is set before anything is sent: while the pending flag stands,
    // PostAuxResponseMsg keeps 1022 and 1023 replies from OnFileTransferReply, and OnDownloadData
    // does not answer each further gap with another restart.
    t.m_dwRestartTick = plat::TickCount32();
    t.m_nRestartPos = have;
    t.m_llFileStartPos = have;
    t.m_bRestartPending = 1;

    std::string local, remote;
    CopyTransferNames(&local, &remote);
    const EventNames names(local, remote);
    const char* writeLog = reason == 0 ? "recv downloadfile timeout,request download,write cmd=%s" : "write cmd=%s";
    std::string frame;
    std::string cancel = StrFormat(kRestartCancel, names.remote.c_str());
    // The stall restart sends it without the blank before the last line break of the element.
    if (reason == 0) cancel.erase(cancel.rfind(" \n/>"), 1);
    QX_DEBUG(kDownloadFn, this, writeLog, MaskSecrets(cancel.c_str()).c_str());
    // The cancel goes out before the request, so it cannot hit the stream being asked for. The
    // send results are not used; if a message is lost, the pending retry sends both again.
    SendTextFrame(*this, s, cancel, &frame);
    const std::string body = "<REQUEST_PARAM\nFileName = \"" + names.remote + "\"\nStartPos=\"" +
                             StrFormat("%ld", static_cast<long>(have)) + "\"\n/>";
    const std::string request = MakeWholeXmlMessage("SYSTEM_CONTROL_MESSAGE", "1023", "0", body, SessionId());
    QX_DEBUG(kDownloadFn, this, writeLog, MaskSecrets(request.c_str()).c_str());
    SendTextFrame(*this, s, request, &frame);

    const int32_t size = static_cast<int32_t>(t.m_nFileSize.load());
    if (reason == 1)
        QX_DEBUG(kDownloadFn, this,
                 "download file error,m_FileUploadParam.m_nFileTransSize[%d]!=total size[%d],sub value=%d,Request start pos=%d",
                 have, size, size - have, have);
    else if (reason == 2)
        QX_DEBUG(kDownloadFn, this,
                 "download file error,m_FileUploadParam.m_nFileTransSize[%d]!=startpos[%d],sub value=%d,Request start pos=%d",
                 have, static_cast<int>(position), static_cast<int>(position - have), have);
    else
        QX_DEBUG(kDownloadFn, this, "download file retry,m_FileUploadParam.m_nFileTransSize[%d],Request start pos=%d",
                 have, have);
    PostTransferEvent(*this, LINK_EVENT_DOWNLOAD_PROGRESS, kDownloadProgress, have, size, names.local.c_str(),
                      names.remote.c_str());
}

// The order of the tests matters: completion, cancel, early end, first data, then the position.
// The return value is always 0; results go out as events.
int CPTZControlClass::OnDownloadData(plat::Socket s, int64_t position, int dataLen, const char* data) {
    FileUploadParam& t = m_FileUploadParam;
    // Only a running download takes data: whatever comes after a stop or during an upload is late.
    if (t.m_bIdle.load() || t.m_bUpload.load()) {
        QX_DEBUG(kDownloadFn, this, "download data (pos %" PRId64 ", len %d) with no download running: dropped",
                 position, dataLen);
        return 0;
    }
    m_dwTransActiveTick = plat::TickCount32();
    bool open;
    {
        CNamedLockGuard g(*this, kDownloadFileLock);
        open = m_pDownloadFile != nullptr;
    }
    std::string local, remote;
    CopyTransferNames(&local, &remote);
    const int32_t have = static_cast<int32_t>(t.m_nFileTransSize.load());
    const int32_t size = static_cast<int32_t>(t.m_nFileSize.load());

    // Tested before the cancel, so a DataLen of 0 or below is a success once all bytes are here.
    // An empty file is complete as soon as its temporary file is open.
    if (dataLen <= 0 && open && have == size) {
        {
            CNamedLockGuard g(*this, kDownloadFileLock);
            if (m_pDownloadFile) fclose(m_pDownloadFile);
            m_pDownloadFile = nullptr;
        }
        QX_DEBUG(kDownloadFn, this, "down load file[%s] ok!", remote.c_str());
        // The session is idle before the end event goes out (PostFileTransferResult sees to it):
        // a transfer the host starts on that event is its own and stays untouched here.
        PostFileTransferResult(0, std::string());
        return 0;
    }
    const EventNames names(local, remote);
    if (dataLen < 0) {
        // While this is nonzero, data that arrives with no open file is dropped instead of
        // beginning a new temporary file.
        m_nDownloadError = -3;
        StopFileTransfer(s, 0);
        PostFileTransferResult(-3, StrFormat(kDeviceCancel, names.remote.c_str(), names.local.c_str(), have, size));
        return 0;
    }
    if (dataLen == 0) {
        if (open) RestartInBandDownload(s, 1);
        else QX_DEBUG(kDownloadFn, this, "end of download data before the download began: dropped");
        return 0;
    }
    if (!data) return 0;
    if (!open) {
        if (m_nDownloadError.load() != 0) {
            QX_DEBUG(kDownloadFn, this, "download file cancel.................................");
        } else if (position == 0) {
            // The data begins again: a fresh temporary file; this message's bytes come again.
            CNamedLockGuard g(*this, kDownloadFileLock);
            if (!m_strTmpFileName.empty()) remove(m_strTmpFileName.c_str());
            m_strTmpFileName = local + kTransferTmpSuffix;
            // If the open fails the pointer stays null: another message at position 0 tries again,
            // one at a later position ends the download with -3.
            m_pDownloadFile = fopen(m_strTmpFileName.c_str(), "w+b");
            t.m_nFileTransSize = 0;
        } else {
            m_nDownloadError = -3;
            StopFileTransfer(s, 0);
            PostFileTransferResult(-3, StrFormat(kDataWithoutFile, names.remote.c_str(), names.local.c_str(), 0));
        }
        return 0;
    }
    // Data is taken only where it joins the bytes already written. Its arrival also shows that the
    // device sends from the wanted point, so the restart is no longer pending.
    if (position == have) {
        t.m_dwProgressTick = plat::TickCount32();
        t.m_bRestartPending = 0;
        // Summed in 64 bits, as the counts are cast to 32 bits elsewhere: 2147483000 + 1000 is
        // above INT32_MAX and ends the download instead of overflowing.
        bool written = static_cast<int64_t>(have) + dataLen <= INT32_MAX;
        if (written) {
            CNamedLockGuard g(*this, kDownloadFileLock);
            written = m_pDownloadFile && fseeko(m_pDownloadFile, 0, SEEK_END) == 0 &&
                      fwrite(data, 1, static_cast<size_t>(dataLen), m_pDownloadFile) == static_cast<size_t>(dataLen);
        }
        if (!written) {
            // The bytes cannot be kept: the download ends rather than leave a hole in the file.
            QX_DEBUG(kDownloadFn, this, "write of %d bytes at %d to the temporary file failed", dataLen, have);
            m_nDownloadError = -3;
            StopFileTransfer(s, 0);
            PostFileTransferResult(-3, StrFormat(kDeviceCancel, names.remote.c_str(), names.local.c_str(), have, size));
            return 0;
        }
        t.m_nFileTransSize += dataLen;
        const int32_t now = static_cast<int32_t>(t.m_nFileTransSize.load());
        // The full size alone does not finish the download; the result is posted when the end
        // message with a DataLen of 0 or below arrives.
        if (now == size) QX_DEBUG(kDownloadFn, this, "download file ok!");
        PostTransferEvent(*this, LINK_EVENT_DOWNLOAD_PROGRESS, kDownloadProgress, now, size, names.local.c_str(),
                          names.remote.c_str());
        return 0;
    }
    if (position < have) return 0;  // already here, or a negative position
    // After a restart at 1000, messages at 3000 and 4000 may still come from the old stream. They
    // are ignored until data at 1000 clears the pending flag or 10 seconds have passed; without
    // this each one would cause another restart.
    if (position <= t.m_nRestartPos.load() ||
        (t.m_bRestartPending.load() && plat::TickCount32() - t.m_dwRestartTick.load() <= kRestartRetryMs))
        return 0;
    RestartInBandDownload(s, 2, position);
    return 0;
}
