// File transfer over the control link: the requests that start an upload or a download, the
// transfer state and its queries, the device's answer to a request, the stop with its cancel
// notice and the common end of an in-band transfer. The data itself moves over the separate
// transfer connection (the file-transfer thread) or in-band on the link.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "common/StringFormat.h"
#include "common/debug_util.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/threads.h"
#include "qxnetsdk/qx_errors.h"
#include "qxnetsdk/qx_events.h"
#include "session/MessageBodyReaders.h"
#include "session/NamedLockGuard.h"
#include "session/PTZControlClass.h"
#include "session/RequestText.h"
#include "session/TransferEvents.h"
#include "session/XMLUtil.h"

namespace {

// Guards the two file names and m_pDownloadFile. PostFileTransferResult calls StopFileTransfer
// while holding it, and that takes it again, so the code depends on a thread being able to
// re-enter this lock.
const char* const kDownloadLock = kDownloadFileLock;
const char kAuxLock[] = "m_auxPtzList";
const char* const kTmpSuffix = kTransferTmpSuffix;

// Request bodies.
const char kUploadBody[] = "<REQUEST_PARAM\nFileType=\"%d\"\nFilePath= \"%s\"\nFileLength=\"%d\"\n/>";
const char kRemoveBody[] = "<REQUEST_PARAM\nFileName = \"%s\"\n/>";

// The cancel notice of a download; an upload's has Msg_code "1". The remote name follows.
const char kCancelNotice[] =
    "\n\r\n<?xml version=\"1.0\" encoding=\"GB2312\" ?>\n<XML_VELMOR>\n<MESSAGE_HEADER\nMsg_type=\"MEDIA_DATA_MESSAGE\"\nMsg_code=\"2\"\nMsg_flag=\"0\"\n/>\n<MESSAGE_BODY>\n<POS\nStartPos=\"0\"\nDataLen=\"-1\"  Filename=\"";
const char kCancelNoticeEnd[] = "\" \n/>\n</MESSAGE_BODY>\n</XML_VELMOR>";
const char kCancelCode[] = "Msg_code=\"";

// Event texts.
const char kUploadOk[] = "<RESPONSE_PARAM\nFileType=\"%d\"\nFileName=\"%s\"\nStartPos=\"%d\"\nErrorCode=\"%d\"  \n/>";
const char kUploadRefused[] = "<RESPONSE_PARAM\nFileType=\"%d\"\nFileName=\"%s\"\n/>";
const char kUploadNoInput[] =
    "<RESPONSE_PARAM\nFileType=\"%d\" errormsg=\"can not open input file\" \nFileName=\"%s\"\n/>";
const char kUploadFailed[] =
    "<RESPONSE_PARAM\nFileType=\"%d\"\nFileName=\"%s\"\nStartPos=\"%d\"\nErrorCode=\"%d\" errormsg=\"%s\" \n/>";
// Download texts take the remote name first and the local name second, while upload texts take the
// file type and then the local name. The arguments are matched to the format by position, so a
// changed text needs its PostTransferEvent calls changed with it.
const char kDownloadOk[] =
    "<RESPONSE_PARAM\nRemoteFileName=\"%s\"\nLocalFileName=\"%s\"\nStartPos=\"%d\"\nErrorCode=\"%d\"\n/>";
const char kDownloadRefused[] = "<RESPONSE_PARAM\nRemoteFileName=\"%s\"\nLocalFileName=\"%s\"\n/>";
const char kDownloadNoFile[] =
    "<RESPONSE_PARAM\nRemoteFileName=\"%s\"\n error=\"create file error!\" \n \nLocalFileName=\"%s\"\n/>";

// Clears the sizes and the in-band restart state, as every start and stop does.
void ClearTransferCounters(FileUploadParam& t) {
    t.m_nFileSize = 0;
    t.m_nFileTransSize = 0;
    t.m_nRestartPos = 0;
    t.m_bRestartPending = 0;
    t.m_dwRestartTick = 0;
}

void CloseFile(FILE*& file) {
    if (file) fclose(file);
    file = nullptr;
}

void RemoveIfThere(const std::string& path) {
    if (!path.empty() && plat::PathExists(path.c_str())) remove(path.c_str());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Starting a transfer

int CPTZControlClass::UploadFile(int fileType, const char* localPath) {
    const char kFn[] = "CPTZControlClass::UploadFile";
    FileUploadParam& t = m_FileUploadParam;
    if (!localPath) {
        QX_DEBUG(kFn, this, "upload file name is null return error,code=%d", ERR_FILE_NOT_FOUND_ERROR);
        return ERR_FILE_NOT_FOUND_ERROR;
    }
    // Only host calls write the names, one at a time: reading them here needs no lock.
    if (!t.m_bIdle.load()) {
        if (t.m_bUpload.load()) {
            QX_DEBUG(kFn, this, "Upload File %s,new file can not be upload!", t.LocalFileName);
            return ERR_UPLOAD_BUSY_ERROR;
        }
        QX_DEBUG(kFn, this, "download File %s,file can not be upload!", t.RemoteFileName);
        return ERR_DOWNLOAD_BUSY_ERROR;
    }
    if (!RequestNameFits(localPath)) {
        QX_DEBUG(kFn, this, "file name of %zu bytes is too long", strlen(localPath));
        return ERR_INPUT_PARAM_ERROR;
    }
    FILE* file = plat::OpenFileForReading(localPath);
    if (!file) {
        QX_DEBUG(kFn, this, "file: %s not found!", localPath);
        return ERR_FILE_NOT_FOUND_ERROR;
    }
    // The file is opened here only to prove that it can be read and to learn its length. It is
    // closed again at once and reopened when the data is to flow, so it may have changed or
    // vanished by then; StartInBandTransfer handles a failed reopening.
    const long size = fseek(file, 0, SEEK_END) == 0 ? ftell(file) : -1;
    fclose(file);
    if (size < 0) {
        QX_DEBUG(kFn, this, "file: %s not found!", localPath);
        return ERR_FILE_NOT_FOUND_ERROR;
    }
    // The request carries the length as a signed 32-bit number.
    if (size > INT32_MAX) {
        QX_DEBUG(kFn, this, "file: %s has %ld bytes, more than an upload can carry", localPath, size);
        return ERR_INPUT_PARAM_ERROR;
    }
    const std::string body =
        StrFormat(kUploadBody, fileType, EscapedAttributeText(localPath).c_str(), static_cast<int>(size));
    std::string request = MakeWholeXmlMessage("SYSTEM_CONTROL_MESSAGE", "1022", "0", body, SessionId());

    ClearTransferCounters(t);
    // Set after ClearTransferCounters, which zeroes it. The device's answer does not set the size
    // of an upload, so this value is what GetTransferPercent divides by.
    t.m_nFileSize = static_cast<int32_t>(size);
    m_nDownloadError = 0;
    {
        CNamedLockGuard g(*this, kDownloadLock);
        snprintf(t.LocalFileName, sizeof t.LocalFileName, "%s", localPath);
        // QueueTransferCancel puts the remote name into its notice, so a name left from an earlier
        // download must not survive into an upload.
        t.RemoteFileName[0] = 0;
    }
    t.m_nFileType = fileType;
    // The direction is written before m_bIdle is cleared. The state queries test m_bIdle first and
    // m_bUpload second, so one that sees a running transfer also sees the right direction.
    t.m_bUpload = 1;
    CreateFileThread();
    {
        CNamedLockGuard g(*this, kAuxLock);
        const uint32_t now = plat::TickCount32();
        t.m_dwRestartTick = now;
        t.m_dwProgressTick = now;
        // The transfer is marked as running before its request can leave the queue.
        // OnFileTransferReply drops an answer that finds m_bIdle set, so the other order could
        // lose a quick answer.
        t.m_bIdle = 0;
        m_auxPtzList.push_back(std::move(request));
    }
    NotifyRequestQueued();
    return 0;
}

int CPTZControlClass::DownloadFile(int fileType, const char* remoteName, const char* localPath) {
    const char kFn[] = "CPTZControlClass::DownloadFile";
    FileUploadParam& t = m_FileUploadParam;
    if (!remoteName || !localPath) return ERR_INPUT_PARAM_ERROR;
    if (const int rc = CheckLoggedIn(kFn)) return rc;
    if (!t.m_bIdle.load()) {
        if (t.m_bUpload.load()) {
            QX_DEBUG(kFn, this, "upload file %s now,not allow download a new file!", t.LocalFileName);
            return ERR_UPLOAD_BUSY_ERROR;
        }
        QX_DEBUG(kFn, this, "download file %s now,not allow download a new file!", t.RemoteFileName);
        return ERR_DOWNLOAD_BUSY_ERROR;
    }
    if (m_bTalkRequested.load()) {
        QX_DEBUG(kFn, this, "is talking now,not allow download file!");
        return ERR_TALKING_ERROR;
    }
    // Only the remote name goes into the request, but both names are copied into fixed arrays,
    // where snprintf would cut a longer one without any error.
    if (!RequestNameFits(remoteName) || !RequestNameFits(localPath)) {
        QX_DEBUG(kFn, this, "file name too long: remote %zu, local %zu bytes", strlen(remoteName), strlen(localPath));
        return ERR_INPUT_PARAM_ERROR;
    }
    const std::string body =
        "<REQUEST_PARAM\nFileName = \"" + EscapedAttributeText(remoteName) + "\"\nStartPos=\"0\"\n/>";
    const std::string request = MakeWholeXmlMessage("SYSTEM_CONTROL_MESSAGE", "1023", "0", body, SessionId());

    // GetDownloadFileProgress reports a stored error ahead of the percentage, so an error of the
    // last download would hide the progress of this one.
    m_nDownloadError = 0;
    ClearTransferCounters(t);
    // Positions of a new download count from its own start, not from a restart of the last one.
    t.m_llFileStartPos = 0;
    {
        CNamedLockGuard g(*this, kDownloadLock);
        snprintf(t.LocalFileName, sizeof t.LocalFileName, "%s", localPath);
        snprintf(t.RemoteFileName, sizeof t.RemoteFileName, "%s", remoteName);
    }
    t.m_nFileType = fileType;
    t.m_bUpload = 0;
    CreateFileThread();
    const uint32_t now = plat::TickCount32();
    t.m_dwRestartTick = now;
    t.m_dwProgressTick = now;
    t.m_bIdle = 0;
    // Queued last, with names, direction and m_bIdle already in place, because the link thread may
    // handle the answer before this call returns.
    QueueAction(request);
    return 0;
}

int CPTZControlClass::RemoveFile(const char* fileName) {
    if (!fileName) return -1;
    if (!RequestNameFits(fileName)) return ERR_INPUT_PARAM_ERROR;
    if (m_nLinkState.load() == 1) return -3;
    const std::string body = StrFormat(kRemoveBody, EscapedAttributeText(fileName).c_str());
    std::string request = MakeWholeXmlMessage("SYSTEM_CONTROL_MESSAGE", "1024", "0", body, SessionId());
    {
        std::lock_guard<std::mutex> g(m_textLock);
        // Keeps the name as the host gave it, without the escaping used in the request, and stores
        // it before the request is queued. There is room for one name, so a second RemoveFile
        // replaces the first even if that is still unanswered.
        m_strRemoveFileName = fileName;
    }
    {
        CNamedLockGuard g(*this, kAuxLock);
        m_auxPtzList.push_back(std::move(request));
    }
    NotifyRequestQueued();
    QX_DEBUG("CPTZControlClass::RemoveFile", this, "RemoveFile %s add cmd ok ", fileName);
    return 0;
}

std::string CPTZControlClass::RemoveFileName() const {
    std::lock_guard<std::mutex> g(m_textLock);
    return m_strRemoveFileName;
}

// ---------------------------------------------------------------------------------------------
// State

int CPTZControlClass::GetTransferPercent(int upload) {
    const FileUploadParam& t = m_FileUploadParam;
    // 101 lies outside the percentage range and means that no transfer runs; CheckTransferState
    // uses the same value.
    if (t.m_bIdle.load()) return 101;
    if ((upload != 0) != (t.m_bUpload.load() != 0)) return ERR_TRANSFER_TYPE_ERROR;
    // The counters are signed 32-bit fields that hold unsigned sizes. A file of 3000000000 bytes
    // is stored as -1294967296, and the cast brings back the true size. A size of 0 means that the
    // length is not known yet or the file is empty, and it must not reach the division.
    const uint32_t size = static_cast<uint32_t>(t.m_nFileSize.load());
    if (size == 0) return 0;
    // Computed as a double because the product outgrows 32 bits early: 50000000 bytes times 100 is
    // already 5000000000. With 512 of 2048 bytes moved the result is 25.
    const double percent = static_cast<double>(static_cast<uint32_t>(t.m_nFileTransSize.load())) * 100.0 / size;
    // Converting a double beyond the range of int is undefined, and a transferred count far above
    // a tiny size could get there, so the value is capped.
    return percent < INT32_MAX ? static_cast<int>(percent) : INT32_MAX;
}

int CPTZControlClass::CheckTransferState(int upload) {
    const FileUploadParam& t = m_FileUploadParam;
    if (t.m_bIdle.load()) return 101;
    if ((upload != 0) != (t.m_bUpload.load() != 0)) return ERR_TRANSFER_TYPE_ERROR;
    return 0;
}

int CPTZControlClass::GetDownloadFileProgress(int flag) {
    if (flag == 0) return -1;
    const int state = m_nLinkState.load();
    if (state < 1) return -2;
    if (state == 1) return -3;
    // The stored error is moved down by 1000 to keep it apart from the link results -1 to -3: an
    // error of 5 is returned as -995.
    if (const int error = m_nDownloadError.load()) {
        QX_DEBUG("CPTZControlClass::GetDownloadFileProgress", this, "download file error code=%d!", error);
        return error - 1000;
    }
    const int percent = GetTransferPercent(0);
    // An idle session (101) and a negative result such as a running upload both read as 0 here, so
    // 0 alone does not tell that a download is under way.
    return percent >= 0 && percent != 101 ? percent : 0;
}

int CPTZControlClass::GetUploadFileProgress(int flag) {
    if (flag == 0) return -1;
    const int state = m_nLinkState.load();
    if (state < 1) return -2;
    if (state == 1) return -3;
    return -1;
}

// Takes both names under one lock, so they belong to the same transfer, and lets the caller format
// and post them after the lock is released.
void CPTZControlClass::CopyTransferNames(std::string* local, std::string* remote) {
    CNamedLockGuard g(*this, kDownloadLock);
    *local = m_FileUploadParam.LocalFileName;
    *remote = m_FileUploadParam.RemoteFileName;
}

// ---------------------------------------------------------------------------------------------
// Stopping

int CPTZControlClass::StopFileThread() {
    if (!m_FileUploadParam.m_bIdle.load()) KillFileThread();
    return 0;
}

// Builds the notice from the download text and, for an upload, overwrites the single digit after
// the first Msg_code. A b of 0 or -2 keeps code 2; other values, such as 1, -1 and -3, give code
// 1. The search runs before the file name is appended, so a name cannot affect it.
void CPTZControlClass::QueueTransferCancel(int b) {
    std::string local, remote;
    CopyTransferNames(&local, &remote);
    std::string text = kCancelNotice;
    const bool download = b == -2 || b == 0;
    if (!download) text[text.find(kCancelCode) + strlen(kCancelCode)] = '1';
    text += EscapedAttributeText(remote.c_str());
    std::string end = kCancelNoticeEnd;
    // Puts one more space after the closing quote of the file name, so this variant has two spaces
    // before the line break.
    if (b == -3) end.insert(1, 1, ' ');
    QueueAction(text + end);
}

int CPTZControlClass::StopFileTransfer(int a, int b) {
    FileUploadParam& t = m_FileUploadParam;
    const bool hostDownloadStop = a == -1 && (b == -1 || b == -2);
    // On an idle session, calls like (0, 0) and (0, 1) from the answer handling end here, so a
    // transfer that is already stopped sends no second notice. An a of -1, or a b of -1 or -2,
    // goes through the whole stop even when nothing runs.
    if (t.m_bIdle.load() && a != -1 && b != -1 && b != -2) return ERR_TRANSFER_IDLE_ERROR;
    // The exchange lets only one of several simultaneous stops see the transfer as running. That
    // one alone removes the partial file below; a stop on an idle session leaves a file of that
    // name in place.
    const bool wasRunning = t.m_bIdle.exchange(1) == 0;
    KillFileThread();
    {
        std::lock_guard<std::mutex> g(t.m_endLock);
        // Counts every stop that gets past the idle test, including those that found nothing
        // running.
        ++t.m_nStops;
    }
    // A nonzero m_nTransKind means that the data flows in-band on the link, where the device has
    // to be told to stop. For the separate connection no notice is sent unless the arguments ask
    // for it.
    if (t.m_nTransKind.load() != 0 || hostDownloadStop) QueueTransferCancel(b);

    CNamedLockGuard g(*this, kDownloadLock);
    CloseFile(m_pDownloadFile);
    // A stopped download leaves no partial file behind.
    if (wasRunning && !t.m_bUpload.load()) RemoveIfThere(std::string(t.LocalFileName) + kTmpSuffix);
    t.m_nReplyPort = 0;
    ClearTransferCounters(t);
    m_nDownloadError = 0;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The device's answer to a transfer request (link thread)

void CPTZControlClass::EndRefusedTransfer(bool upload) {
    FileUploadParam& t = m_FileUploadParam;
    std::string local, remote;
    if (upload) {
        // Returns early when the session is already idle, which is why the block below sets the
        // idle state, clears the port and closes the file itself.
        StopFileTransfer(0, 1);
        {
            CNamedLockGuard g(*this, kDownloadLock);
            t.m_bIdle = 1;
            t.m_nReplyPort = 0;
            CloseFile(m_pDownloadFile);
        }
        // The end event comes last: the host may start its next transfer on it.
        CopyTransferNames(&local, &remote);
        const EventNames names(local, remote);
        PostTransferEvent(*this, LINK_EVENT_UPLOAD_FAILED, kUploadRefused, t.m_nFileType.load(), names.local.c_str());
        return;
    }
    StopFileTransfer(0, 0);
    {
        CNamedLockGuard g(*this, kDownloadLock);
        CloseFile(m_pDownloadFile);
        t.m_bIdle = 1;
        t.m_nReplyPort = 0;
        local = t.LocalFileName;
        remote = t.RemoteFileName;
        // StopFileTransfer removes the partial file only if it ended a running transfer. This
        // covers the case where the session was idle before, and does nothing when the file is
        // already gone.
        RemoveIfThere(local + kTmpSuffix);
    }
    const EventNames names(local, remote);
    PostTransferEvent(*this, LINK_EVENT_DOWNLOAD_FAILED, kDownloadRefused, names.remote.c_str(), names.local.c_str());
}

void CPTZControlClass::StartInBandTransfer(bool upload) {
    FileUploadParam& t = m_FileUploadParam;
    std::string local, remote;
    bool opened;
    {
        CNamedLockGuard g(*this, kDownloadLock);
        local = t.LocalFileName;
        remote = t.RemoteFileName;
        if (upload) {
            CloseFile(m_pDownloadFile);
            m_pDownloadFile = plat::OpenFileForReading(t.LocalFileName);
            // Restarts the activity time at the moment the file is opened, so the wait for the
            // device's answer does not count as inactivity of the transfer.
            m_dwTransActiveTick = plat::TickCount32();
        } else {
            t.m_nFileTransSize = 0;
            CloseFile(m_pDownloadFile);
            // m_strTmpFileName still names the partial file of the previous in-band download,
            // which may lie in another folder. It is removed before the name is replaced, since
            // its path is forgotten afterwards.
            RemoveIfThere(m_strTmpFileName);
            m_strTmpFileName = local + kTmpSuffix;
            // The data goes to a file beside the target, and PostFileTransferResult renames it on
            // success. Until then an existing local file of that name stays as it was. The mode
            // empties a leftover partial file.
            m_pDownloadFile = fopen(m_strTmpFileName.c_str(), "w+b");
        }
        opened = m_pDownloadFile != nullptr;
    }
    if (opened) return;  // the data flows in-band from here
    // StopFileTransfer leaves the session idle; nothing is written after the end event, which
    // may already have started the host's next transfer.
    const EventNames names(local, remote);
    if (upload) {
        StopFileTransfer(0, 1);
        PostTransferEvent(*this, LINK_EVENT_UPLOAD_FAILED, kUploadNoInput, t.m_nFileType.load(), names.local.c_str());
    } else {
        PostTransferEvent(*this, LINK_EVENT_DOWNLOAD_FAILED, kDownloadNoFile, names.remote.c_str(), names.local.c_str());
        StopFileTransfer(0, 0);
    }
}

int CPTZControlClass::OnFileTransferReply(int code, int flag, const char* body) {
    FileUploadParam& t = m_FileUploadParam;
    const bool upload = code == 1022;
    if (code == 1023 && flag == -3) {
        // The device refuses the download and wants the cancel notice.
        const uint32_t now = plat::TickCount32();
        // StopFileTransfer queues a notice only for a running in-band transfer, so the state is
        // made to look like one: m_bIdle 0 and m_nTransKind 1. The b of 0 then selects Msg_code 2.
        // As flag is not 0, EndRefusedTransfer follows; its own stop finds the session idle and
        // returns, so one notice goes out and the failure event is still posted.
        t.m_dwRestartTick = now;
        t.m_dwProgressTick = now;
        t.m_bIdle = 0;
        t.m_nTransKind = 1;
        StopFileTransfer(0, 0);
    }
    if (flag != 0) {
        EndRefusedTransfer(upload);
        return 0;
    }
    // An answer can arrive after the host has stopped the transfer or started one in the other
    // direction. If an upload was stopped and a download begun, a late 1022 finds m_bUpload at 0
    // and is dropped, leaving the download untouched.
    if (t.m_bIdle.load() || (t.m_bUpload.load() != 0) != upload) {
        if (upload)
            QX_DEBUG("CPTZControlClass::PostAuxResponseMsg", this,
                     "%s Upload task got port response but the task has been canceled.\n", m_bstrName.c_str());
        else
            QX_DEBUG("CPTZControlClass::PostAuxResponseMsg", this,
                     "%s Download task got port response but the task has been canceled.\n", m_bstrName.c_str());
        return 0;
    }
    uint16_t port = 0;
    int32_t kind = 0, length = 0;
    // An accepted request whose answer lacks usable transport parameters cannot go on, so it ends
    // like a refusal, failure event included.
    if (GetFileTransportParam(body ? body : "", &port, &kind, &length) != 0) {
        EndRefusedTransfer(upload);
        return 0;
    }
    t.m_nReplyPort = port;
    t.m_nTransKind = kind;
    m_nDownloadError = 0;
    if (upload) {
        t.m_nFileTransSize = 0;
    } else {
        m_dwTransActiveTick = plat::TickCount32();
        // For a download the device supplies the length, and the percentage stays 0 until this
        // line has run. An upload keeps the size that UploadFile measured.
        t.m_nFileSize = length;
    }
    // A run of the transfer thread that a stop did not wait for still owns its files and names.
    AwaitFileThreadEnd();
    if (kind != 0) {
        StartInBandTransfer(upload);
        return 0;
    }
    // Over the separate connection: the file-transfer thread moves the data and reports the end.
    if (upload) CreateFileThread();
    else t.m_nFileTransSize = 0;
    // Reached only for kind 0. The names, port and size must be in place before this call, because
    // the thread works from them as soon as it runs.
    StartFileThread();
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The end of an in-band transfer (link thread)

int CPTZControlClass::PostFileTransferResult(int errorCode, std::string errorText) {
    FileUploadParam& t = m_FileUploadParam;
    const bool upload = t.m_bUpload.load() != 0;
    std::string local, remote;
    bool renameFailed = false;
    {
        CNamedLockGuard g(*this, kDownloadLock);
        // Closing writes out what is still buffered, so the partial file is complete before the
        // rename below gives it its final name.
        CloseFile(m_pDownloadFile);
        // Must come before m_bIdle is set: on an idle session StopFileTransfer would return at
        // once and neither stop the thread nor queue the cancel notice. m_bUpload serves as b
        // here, 1 for an upload and 0 for a download, which selects the matching Msg_code.
        if (errorCode != 0) StopFileTransfer(0, t.m_bUpload.load());
        t.m_bIdle = 1;
        t.m_nReplyPort = 0;
        local = t.LocalFileName;
        remote = t.RemoteFileName;
        const std::string tmp = local + kTmpSuffix;
        if (!upload && errorCode == 0 && plat::PathExists(tmp.c_str())) {
            // rename replaces the local file of that name in one step; when it fails the old
            // file stays and the download counts as failed.
            if (rename(tmp.c_str(), local.c_str()) != 0) {
                QX_DEBUG("CPTZControlClass::PostFileTransferResult", this, "rename %s to %s failed, error %d",
                         tmp.c_str(), local.c_str(), plat::LastError());
                RemoveIfThere(tmp);
                renameFailed = true;
            }
        } else if (!upload && errorCode != 0) {
            RemoveIfThere(tmp);
        }
    }
    // From here on the lock is released and the session is idle, so a host that starts its next
    // transfer from the event is not turned away as busy. The names were copied under the lock and
    // still belong to the transfer that ended.
    const EventNames names(local, remote);
    const int type = t.m_nFileType.load();
    if (upload && errorCode == 0) {
        PostTransferEvent(*this, LINK_EVENT_UPLOAD_OK, kUploadOk, type, names.local.c_str(), 0, 0);
    } else if (upload) {
        // The error text is placed inside the errormsg attribute, so it is escaped first; a quote
        // in it would otherwise end the attribute early.
        PostTransferEvent(*this, LINK_EVENT_UPLOAD_FAILED, kUploadFailed, type, names.local.c_str(), 0, errorCode,
                     EscapedAttributeText(errorText.c_str()).c_str());
    } else if (renameFailed) {
        PostTransferEvent(*this, LINK_EVENT_DOWNLOAD_FAILED, kDownloadRefused, names.remote.c_str(),
                          names.local.c_str());
    } else if (errorCode == 0) {
        PostTransferEvent(*this, LINK_EVENT_DOWNLOAD_OK, kDownloadOk, names.remote.c_str(), names.local.c_str(), 0, 0);
    } else {
        // Here errorText is the whole event text and not a value inside one, so it is passed on
        // without escaping or a surrounding element.
        PostLinkEventMsg(LINK_EVENT_DOWNLOAD_FAILED, errorText.c_str());
    }
    return 0;
}
