// File transfer over the control link against the fake device: the requests, the device's
// answers, the refusals, the stop with its cancel notices and the end of an in-band transfer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>

#include "log_capture.h"
#include "qxnetsdk/qx_errors.h"
#include "qxnetsdk/qx_events.h"
#include "transfer_test_support.h"

namespace qxtest {
namespace {

// The cancel notice the library queues: Msg_code 2 for a download, 1 for an upload.
std::string CancelNotice(int code, const std::string& remote, bool twoBlanks = false) {
    // The tests compare this text byte for byte, so the line breaks and the uneven blanks are part
    // of the expectation. The name goes in as given, without XML escaping, so callers pass names
    // that need none.
    return "\n\r\n<?xml version=\"1.0\" encoding=\"GB2312\" ?>\n<XML_VELMOR>\n<MESSAGE_HEADER\n"
           "Msg_type=\"MEDIA_DATA_MESSAGE\"\nMsg_code=\"" +
           std::to_string(code) +
           "\"\nMsg_flag=\"0\"\n/>\n<MESSAGE_BODY>\n<POS\nStartPos=\"0\"\nDataLen=\"-1\"  Filename=\"" + remote +
           (twoBlanks ? "\"  \n/>" : "\" \n/>") + "\n</MESSAGE_BODY>\n</XML_VELMOR>";
}

// Body of the event text for a refused upload. It names the type and path given to UploadFile and
// carries no error attribute, unlike the texts for a file that cannot be opened.
std::string UploadRefused(int type, const std::string& local) {
    return "<RESPONSE_PARAM\nFileType=\"" + std::to_string(type) + "\"\nFileName=\"" + local + "\"\n/>";
}

std::string DownloadRefused(const std::string& remote, const std::string& local) {
    return "<RESPONSE_PARAM\nRemoteFileName=\"" + remote + "\"\nLocalFileName=\"" + local + "\"\n/>";
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Adds to the session fixture one existing upload file and one download target, and wraps the
// exchange of request and answer that most tests begin with. Tests may change local before calling
// Download, because the helper reads the member at the time of the call.
class FileTransferTest : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        upFile = dir.File("up.bin");
        // The length matters: later tests expect 1000 as the size the library keeps for an upload,
        // whatever size the answer states.
        WriteFile(upFile, std::string(1000, 'u'));
        // Only the path is set here. Tests that check whether an older local file survives write
        // one themselves.
        local = dir.File("down.jpg");
    }
    // Starts a transfer, waits for its request and sends the device's answer.
    void Upload(int c, int type, const FakeMessage& reply) {
        // Taken before the request goes out, so that a second call in the same test waits for its
        // own request and does not match the one from the first call.
        const size_t from = device.FrameCount();
        // A failing ASSERT returns from this helper only, and the calling test carries on. The
        // macro also needs a function returning void, which is why both helpers return nothing.
        ASSERT_EQ(0, conn->UploadFile(type, upFile.c_str()));
        Next("SYSTEM_CONTROL_MESSAGE", "1022", from);
        ASSERT_TRUE(device.Send(c, reply));
    }
    // The type 3 and the remote name are fixed here, and the tests repeat that name in the texts
    // and notices they expect. Changing it means changing those too.
    void Download(int c, const FakeMessage& reply) {
        const size_t from = device.FrameCount();
        ASSERT_EQ(0, conn->DownloadFile(3, "/mnt/rec/a.jpg", local.c_str()));
        Next("SYSTEM_CONTROL_MESSAGE", "1023", from);
        ASSERT_TRUE(device.Send(c, reply));
    }
    // The next cancel notice the device receives, as its text.
    std::string NextNotice(const std::string& code, size_t from) {
        // The frame's text leaves out the separator that its payload still holds, so the sizes
        // differ by 4 and the result can be compared directly with CancelNotice.
        FakeFrame f = Next("MEDIA_DATA_MESSAGE", code, from);
        EXPECT_EQ(f.text.size() + 4, f.payload.size()) << "the notice goes with its 4-byte separator";
        return f.text;
    }

    std::string upFile, local;
};

TEST_F(FileTransferTest, UploadRequestCarriesTypeEscapedPathAndSize) {
    LogIn();
    // The name holds all of the characters &, <, > and the double quote, so the request is well
    // formed only if the path is escaped inside its attribute.
    const std::string path = dir.File("fw&<1>\".bin");
    WriteFile(path, std::string(1000, 'x'));
    ASSERT_EQ(0, conn->UploadFile(99, path.c_str()));
    FakeFrame f = Next("SYSTEM_CONTROL_MESSAGE", "1022");
    EXPECT_EQ("<REQUEST_PARAM\nFileType=\"99\"\nFilePath= \"" + XmlEscape(path) + "\"\nFileLength=\"1000\"\n/>",
              f.BodyContent());
    EXPECT_EQ(conn->SessionId(), f.sessionId());
    EXPECT_EQ("0", f.flag());
    EXPECT_EQ(0, conn->CheckTransferState(1));
    // The argument selects the direction, 1 for an upload and 0 for a download. Asking about the
    // direction that is not running gives the type error, not the idle value 101.
    EXPECT_EQ(ERR_TRANSFER_TYPE_ERROR, conn->CheckTransferState(0));
    EXPECT_EQ(0, conn->GetTransferPercent(1));
    // The size comes from the local file at the start of the upload; the device has not answered
    // yet.
    EXPECT_EQ(1000, conn->Param().m_nFileSize.load());
    EXPECT_EQ(1, conn->creates.load());
}

TEST_F(FileTransferTest, DownloadRequestNamesTheRemoteFile) {
    LogIn();
    ASSERT_EQ(0, conn->DownloadFile(3, "/mnt/a&b.jpg", local.c_str()));
    FakeFrame f = Next("SYSTEM_CONTROL_MESSAGE", "1023");
    // The escaped name is written out here instead of being built with XmlEscape, so a mistake in
    // that helper cannot hide one in the request.
    EXPECT_EQ("<REQUEST_PARAM\nFileName = \"/mnt/a&amp;b.jpg\"\nStartPos=\"0\"\n/>", f.BodyContent());
    EXPECT_EQ(0, conn->CheckTransferState(0));
    EXPECT_EQ(ERR_TRANSFER_TYPE_ERROR, conn->GetTransferPercent(1));
}

TEST_F(FileTransferTest, UploadQueuedBeforeTheLoginGoesOutAfterIt) {
    // The call succeeds with no connection yet, so the request has to wait in the library until
    // the login that Connect brings about.
    ASSERT_EQ(0, conn->UploadFile(1, upFile.c_str()));
    Connect();
    FakeFrame f = Next("SYSTEM_CONTROL_MESSAGE", "1022");
    EXPECT_NE(std::string::npos, f.BodyContent().find("FileType=\"1\""));
}

TEST_F(FileTransferTest, StartRefusalsLeaveTheRunningTransferAlone) {
    LogIn();
    // No such file is created. The expected result is the parameter error and not the missing-file
    // error, which pins the length check ahead of the lookup of the file.
    const std::string longName = dir.File(std::string(600, 'n'));
    enum Running { kNone, kUpload, kDownload };
    // The lambda keeps the bare pointer and runs only in the loop below, so the string behind it
    // must live until then. Null is a valid value here, for the cases that leave out a path.
    auto up = [&](const char* path) { return [this, path] { return conn->UploadFile(0, path); }; };
    auto down = [&](const char* remote, const char* path) {
        return [this, remote, path] { return conn->DownloadFile(1, remote, path); };
    };
    const std::string missing = dir.File("missing.bin");
    struct Case {
        const char* what;
        Running running;
        bool talking;
        std::function<int()> call;
        int expected;
    } cases[] = {
        {"upload without path", kNone, false, up(nullptr), ERR_FILE_NOT_FOUND_ERROR},
        {"upload of a missing file", kNone, false, up(missing.c_str()), ERR_FILE_NOT_FOUND_ERROR},
        {"upload of a directory", kNone, false, up(dir.path().c_str()), ERR_FILE_NOT_FOUND_ERROR},
        {"upload path of 512 bytes or more", kNone, false, up(longName.c_str()), ERR_INPUT_PARAM_ERROR},
        {"upload during an upload", kUpload, false, up(upFile.c_str()), ERR_UPLOAD_BUSY_ERROR},
        {"upload during a download", kDownload, false, up(upFile.c_str()), ERR_DOWNLOAD_BUSY_ERROR},
        {"download during an upload", kUpload, false, down("r", local.c_str()), ERR_UPLOAD_BUSY_ERROR},
        {"download during a download", kDownload, false, down("r", local.c_str()), ERR_DOWNLOAD_BUSY_ERROR},
        {"download while talking", kNone, true, down("r", local.c_str()), ERR_TALKING_ERROR},
        {"upload while talking", kNone, true, up(upFile.c_str()), 0},
        {"download without remote name", kNone, false, down(nullptr, local.c_str()), ERR_INPUT_PARAM_ERROR},
        {"download without local path", kNone, false, down("r", nullptr), ERR_INPUT_PARAM_ERROR},
        {"download remote name of 512 bytes or more", kNone, false, down(longName.c_str(), local.c_str()),
         ERR_INPUT_PARAM_ERROR},
        {"download local path of 512 bytes or more", kNone, false, down("r", longName.c_str()),
         ERR_INPUT_PARAM_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Brings each case back to idle, since the case before may have left a transfer running;
        // the upload while talking, for one, succeeds. This form of the stop is accepted even when
        // nothing runs.
        conn->StopFileTransfer(-1, -2);
        conn->SetTalkRequested(c.talking);
        if (c.running == kUpload) {
            ASSERT_EQ(0, conn->UploadFile(97, upFile.c_str()));
        } else if (c.running == kDownload) {
            // The running download uses upFile as its local name, so the check of LocalName below
            // holds for both directions.
            ASSERT_EQ(0, conn->DownloadFile(3, "/mnt/running.jpg", upFile.c_str()));
        }
        EXPECT_EQ(c.expected, c.call());
        if (c.running == kNone) continue;
        EXPECT_EQ(0, conn->CheckTransferState(c.running == kUpload));
        EXPECT_EQ(upFile, conn->LocalName());
        // The refused calls pass type 0 for an upload and 1 for a download. The running transfers
        // use 97 and 3, so a refused call that overwrote the type would show up here.
        EXPECT_EQ(c.running == kUpload ? 97 : 3, conn->Param().m_nFileType.load());
    }
    conn->SetTalkRequested(0);
}

TEST_F(FileTransferTest, DownloadNeedsALoggedInLinkAnUploadDoesNot) {
    EXPECT_EQ(ERR_NOT_CONNECTED_ERROR, conn->DownloadFile(1, "r", local.c_str()));
    // The device leaves the login unanswered, which holds the link in state 1: connected but not
    // logged in. A download is refused there with a different error than without a connection.
    device.SetLoginMode(LoginMode::Silent);
    Connect();
    ASSERT_TRUE(WaitFor([&] { return conn->LinkState() == 1; }));
    EXPECT_EQ(ERR_NOT_LOGIN_ERROR, conn->DownloadFile(1, "r", local.c_str()));
    EXPECT_EQ(101, conn->CheckTransferState(0));
    // The same link state that refuses a download accepts an upload, because an upload request may
    // wait for the login.
    EXPECT_EQ(0, conn->UploadFile(1, upFile.c_str()));
}

TEST_F(FileTransferTest, UploadBeyondTheLengthFieldIsRefused) {
    LogIn();
    const std::string big = dir.File("big.bin");
    WriteFile(big, "");
    // truncate sets the length without writing any data. 0x80000000 is 2147483648, one more than a
    // signed 32-bit length can hold, while 0x7FFFFFFF below is the largest length that must still
    // pass.
    ASSERT_EQ(0, truncate(big.c_str(), 0x80000000LL));
    EXPECT_EQ(ERR_INPUT_PARAM_ERROR, conn->UploadFile(1, big.c_str()));
    EXPECT_EQ(101, conn->CheckTransferState(1));
    ASSERT_EQ(0, truncate(big.c_str(), 0x7FFFFFFFLL));
    ASSERT_EQ(0, conn->UploadFile(1, big.c_str()));
    EXPECT_NE(std::string::npos, Next("SYSTEM_CONTROL_MESSAGE", "1022").BodyContent().find("FileLength=\"2147483647\""));
}

// ---------------------------------------------------------------------------------------------
// The device's answers

TEST_F(FileTransferTest, RefusedUploadEndsWithEvent15AndNeverReachesTheAuxiliaryReplies) {
    const int c = LogIn();
    // The arguments after the code are the flag, the port, the transfer kind and the file size. A
    // flag of -1 refuses, so the other values play no part.
    Upload(c, 98, TransferReply(1022, -1, 0, 0, 0));
    ASSERT_GE(sink.WaitForLink(LINK_EVENT_UPLOAD_FAILED), 0);
    EXPECT_EQ(std::vector<std::string>{UploadRefused(98, upFile)}, LinkTexts(LINK_EVENT_UPLOAD_FAILED));
    EXPECT_EQ(101, conn->CheckTransferState(1));
    // The transfer code has to consume the answer itself; it must not also appear as an auxiliary
    // reply. The wait above ensures that the answer has been handled by now.
    for (const SinkEvent& e : sink.Events()) EXPECT_FALSE(e.kind == SinkEvent::Aux && e.code == 1022);
}

TEST_F(FileTransferTest, UnreadableAnswerCountsAsRefusal) {
    const int c = LogIn();
    FakeMessage reply = TransferReply(1022, 0, 0, 0, 0);
    // The flag of this answer says accepted, but without a readable element there is no port or
    // kind to act on. The upload must end as refused and no file thread may start.
    reply.body = "no element here";
    Upload(c, 0, reply);
    ASSERT_GE(sink.WaitForLink(LINK_EVENT_UPLOAD_FAILED), 0);
    EXPECT_EQ(101, conn->CheckTransferState(1));
    EXPECT_EQ(0, conn->starts.load());
}

TEST_F(FileTransferTest, RefusedDownloadDeletesOnlyTheTemporaryFile) {
    struct Case {
        int flag;
        bool notice;  // flag -3 asks for the cancel notice
    } cases[] = {{-1, false}, {-3, true}};
    const int c = LogIn();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.flag);
        // Both files exist before the refusal, so the checks can tell deleting the partial file
        // from deleting the finished one of an earlier download.
        WriteFile(local, "old");
        WriteFile(local + ".tmp", "partial");
        const size_t from = device.FrameCount();
        // The events of both rounds collect in the same sink. Waiting for one more than the count
        // so far keeps the second round from being satisfied by the event of the first.
        const int before = static_cast<int>(LinkTexts(LINK_EVENT_DOWNLOAD_FAILED).size());
        Download(c, TransferReply(1023, k.flag, 0, 0, 0));
        ASSERT_GE(sink.WaitForLink(LINK_EVENT_DOWNLOAD_FAILED, before + 1), 0);
        EXPECT_EQ(DownloadRefused("/mnt/rec/a.jpg", local), LinkTexts(LINK_EVENT_DOWNLOAD_FAILED).back());
        EXPECT_FALSE(Exists(local + ".tmp"));
        EXPECT_EQ("old", ReadFile(local));
        EXPECT_EQ(101, conn->CheckTransferState(0));
        if (k.notice) {
            EXPECT_EQ(CancelNotice(2, "/mnt/rec/a.jpg"), NextNotice("2", from));
        }
    }
}

TEST_F(FileTransferTest, AcceptedOverTheTransferConnectionStartsTheFileThread) {
    const int c = LogIn();
    // Kind 0 with a port selects the separate transfer connection. For a download the size in the
    // answer, 5000, becomes the file size.
    Download(c, TransferReply(1023, 0, 6001, 0, 5000));
    ASSERT_TRUE(WaitFor([&] { return conn->starts.load() == 1; }));
    EXPECT_EQ(6001, conn->Param().m_nReplyPort.load());
    EXPECT_EQ(5000, conn->Param().m_nFileSize.load());
    EXPECT_EQ(0, conn->CheckTransferState(0));
    EXPECT_EQ(0, conn->StopFileTransfer(-1, -2));
    EXPECT_EQ(1, conn->kills.load());

    Upload(c, 1, TransferReply(1022, 0, 6002, 0, 12345));
    // The counter runs on across transfers, so the second start shows as 2.
    ASSERT_TRUE(WaitFor([&] { return conn->starts.load() == 2; }));
    EXPECT_EQ(6002, conn->Param().m_nReplyPort.load());
    EXPECT_EQ(1000, conn->Param().m_nFileSize.load()) << "an upload keeps the local file's size";
    EXPECT_EQ(0, conn->Param().m_nTransKind.load());
    // Ending an upload over the transfer connection sends no notice.
    const size_t from = device.FrameCount();
    EXPECT_EQ(0, conn->StopFileTransfer(0, 1));
    EXPECT_EQ(101, conn->CheckTransferState(1));
    EXPECT_EQ(0, conn->Param().m_nReplyPort.load());
    // A notice would be served before the marker request queued after it.
    ASSERT_EQ(0, conn->RemoveFile("marker"));
    // Waiting for the marker gives the check an end point: once it has arrived, a notice queued
    // earlier would have arrived too, so the count below does not depend on a delay.
    const size_t marker = Next("SYSTEM_CONTROL_MESSAGE", "1024", from).index;
    EXPECT_EQ(0u, device.CountFrames([&](const FakeFrame& f) {
        return f.index >= from && f.index < marker && f.type() == "MEDIA_DATA_MESSAGE";
    }));
}

TEST_F(FileTransferTest, InBandUploadOpensTheFileAndItsEndSendsTheUploadNotice) {
    const int c = LogIn();
    // Set before the upload so that the file is still open when the test ends the transfer itself.
    conn->pumpUploads = false;
    Upload(c, 1, TransferReply(1022, 0, 0, 1, 0));
    ASSERT_TRUE(WaitFor([&] { return conn->FileOpen(); }));
    EXPECT_EQ(1, conn->Param().m_nTransKind.load());
    const size_t from = device.FrameCount();
    EXPECT_EQ(0, conn->StopFileTransfer(0, 1));
    // The notice for an upload carries an empty file name, while the one for a download names the
    // remote file.
    EXPECT_EQ(CancelNotice(1, ""), NextNotice("1", from));
    EXPECT_FALSE(conn->FileOpen());
    EXPECT_EQ(0, conn->starts.load());
}

TEST_F(FileTransferTest, HostStopOfAnInBandDownloadDeletesThePartialFile) {
    const int c = LogIn();
    WriteFile(local, "old");
    Download(c, TransferReply(1023, 0, 0, 1, 3000));
    ASSERT_TRUE(WaitFor([&] { return conn->FileOpen(); }));
    // Received data goes to a temporary file next to the target, so stopping can discard it and
    // leave the older file as it was.
    EXPECT_TRUE(Exists(local + ".tmp"));
    EXPECT_EQ(3000, conn->Param().m_nFileSize.load());
    const size_t from = device.FrameCount();
    EXPECT_EQ(0, conn->StopFileTransfer(-1, -2));
    EXPECT_EQ(CancelNotice(2, "/mnt/rec/a.jpg"), NextNotice("2", from));
    EXPECT_FALSE(Exists(local + ".tmp"));
    EXPECT_EQ("old", ReadFile(local));
}

TEST_F(FileTransferTest, InBandFilesThatCannotBeOpenedEndTheTransfer) {
    const int c = LogIn();
    // The download's temporary file lies in a directory that does not exist.
    local = dir.File("no/such/dir/x.jpg");
    // Download reads the member local, so this one call uses the path without a directory. The
    // file is opened only when the answer arrives, which is why the request itself still succeeds.
    size_t from = device.FrameCount();
    Download(c, TransferReply(1023, 0, 0, 1, 10));
    ASSERT_GE(sink.WaitForLink(LINK_EVENT_DOWNLOAD_FAILED), 0);
    EXPECT_EQ("<RESPONSE_PARAM\nRemoteFileName=\"/mnt/rec/a.jpg\"\n error=\"create file error!\" \n \nLocalFileName=\"" +
                  local + "\"\n/>",
              LinkTexts(LINK_EVENT_DOWNLOAD_FAILED)[0]);
    EXPECT_EQ(CancelNotice(2, "/mnt/rec/a.jpg"), NextNotice("2", from));
    EXPECT_EQ(101, conn->CheckTransferState(0));

    // The upload's file went away after the request.
    from = device.FrameCount();
    ASSERT_EQ(0, conn->UploadFile(99, upFile.c_str()));
    Next("SYSTEM_CONTROL_MESSAGE", "1022", from);
    // UploadFile refuses a missing file, so the file must exist at the request and vanish before
    // the answer. The Upload helper does both steps in one go and leaves no room for this.
    ASSERT_EQ(0, unlink(upFile.c_str()));
    ASSERT_TRUE(device.Send(c, TransferReply(1022, 0, 0, 1, 0)));
    ASSERT_GE(sink.WaitForLink(LINK_EVENT_UPLOAD_FAILED), 0);
    EXPECT_EQ("<RESPONSE_PARAM\nFileType=\"99\" errormsg=\"can not open input file\" \nFileName=\"" + upFile + "\"\n/>",
              LinkTexts(LINK_EVENT_UPLOAD_FAILED)[0]);
    EXPECT_EQ(CancelNotice(1, ""), NextNotice("1", from));
    EXPECT_EQ(101, conn->CheckTransferState(1));
}

// A host that starts its next transfer as soon as the end event of the last one reaches it (on
// the thread that reports the end) gets that transfer: nothing of the last one's ending touches it.
TEST_F(FileTransferTest, ATransferStartedOnTheLastOnesEndEventGoesAhead) {
    const std::string next = dir.File("next.jpg");
    std::atomic<int> armed{0};    // the end event that starts the next download
    // The callback runs on a library thread, so both values are atomic. A successful start returns
    // 0, which is why the waiting value is 1.
    std::atomic<int> started{1};  // its start's result, 1 until then
    sink.onLinkEvent = [&](CPTZControlClass* c, int code, const std::string&) {
        int want = armed.load();
        // Disarms before starting, so one arming starts one download. In the first case the next
        // download ends with the same event code, and without this it would start yet another.
        if (want != 0 && code == want && armed.compare_exchange_strong(want, 0))
            started = c->DownloadFile(3, "/mnt/rec/next.jpg", next.c_str());
    };
    const int c = LogIn();
    struct Case {
        const char* name;
        int event;
        std::function<void()> end;  // brings the last transfer to that end
    } cases[] = {
        {"in-band download complete", LINK_EVENT_DOWNLOAD_OK,
         [&] {
             // The announced size is 4: four bytes are sent at position 0, then an empty message
             // at position 4, the end of the file.
             Download(c, TransferReply(1023, 0, 0, 1, 4));
             ASSERT_TRUE(WaitFor([&] { return conn->FileOpen(); }));
             ASSERT_TRUE(device.Send(c, MediaData(2, "abcd", 0)));
             ASSERT_TRUE(device.Send(c, MediaData(2, "", 4, 0)));
         }},
        {"upload refused", LINK_EVENT_UPLOAD_FAILED, [&] { Upload(c, 1, TransferReply(1022, -1, 0, 0, 0)); }},
        {"in-band upload without its file", LINK_EVENT_UPLOAD_FAILED,
         [&] {
             const std::string gone = dir.File("gone.bin");
             WriteFile(gone, "x");
             const size_t from = device.FrameCount();
             ASSERT_EQ(0, conn->UploadFile(1, gone.c_str()));
             Next("SYSTEM_CONTROL_MESSAGE", "1022", from);
             ASSERT_EQ(0, unlink(gone.c_str()));
             ASSERT_TRUE(device.Send(c, TransferReply(1022, 0, 0, 1, 0)));
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const int downloadsDone = static_cast<int>(LinkTexts(LINK_EVENT_DOWNLOAD_OK).size());
        const size_t from = device.FrameCount();
        // Reset before arming, and armed before the end is brought about. The event can fire while
        // k.end() is still running, and a later reset would wipe out the result.
        started = 1;
        armed = k.event;
        k.end();
        ASSERT_TRUE(WaitFor([&] { return started.load() != 1; }));
        ASSERT_EQ(0, started.load());
        // Matches the remote name as well as the code, because in the first case the download that
        // is ending sent a 1023 request of its own after from.
        ASSERT_TRUE(device.WaitForFrame(
            [](const FakeFrame& f) {
                return f.Is("SYSTEM_CONTROL_MESSAGE", "1023") && f.BodyAttr("FileName") == "/mnt/rec/next.jpg";
            },
            FakeDevice::kDefaultWaitMs, from));
        ASSERT_TRUE(device.Send(c, TransferReply(1023, 0, 0, 1, 3)));
        ASSERT_TRUE(WaitFor([&] { return conn->FileOpen(); })) << "the reply found the download stopped";
        ASSERT_TRUE(device.Send(c, MediaData(2, "xyz", 0)));
        ASSERT_TRUE(device.Send(c, MediaData(2, "", 3, 0)));
        // The first case completes two downloads, the others one. Over the loop the counts waited
        // for are 0 + 2 = 2, then 2 + 1 = 3 and 3 + 1 = 4.
        ASSERT_GE(sink.WaitForLink(LINK_EVENT_DOWNLOAD_OK, downloadsDone + (k.event == LINK_EVENT_DOWNLOAD_OK ? 2 : 1)), 0);
        EXPECT_EQ("xyz", ReadFile(next));
        // The completion event can arrive before the transfer is idle again, and a case that
        // started at that moment would be refused as busy.
        ASSERT_TRUE(WaitFor([&] { return conn->CheckTransferState(0) == 101; }));
    }
}

TEST_F(FileTransferTest, AcceptedAnswerAfterTheHostStoppedOnlyLogs) {
    LogCapture log;
    const int c = LogIn();
    ASSERT_EQ(0, conn->UploadFile(1, upFile.c_str()));
    Next("SYSTEM_CONTROL_MESSAGE", "1022");
    ASSERT_EQ(0, conn->StopFileTransfer(0, 1));
    ASSERT_TRUE(device.Send(c, TransferReply(1022, 0, 6000, 0, 0)));
    // The log line is the sign that the late answer has been handled. Only after it do the checks
    // for no thread, no port and no event prove anything.
    ASSERT_TRUE(WaitFor([&] { return log.Contains("Upload task got port response but the task has been canceled."); }));
    EXPECT_EQ(0, conn->starts.load());
    EXPECT_EQ(0, conn->Param().m_nReplyPort.load());
    EXPECT_TRUE(LinkTexts(LINK_EVENT_UPLOAD_FAILED).empty());
    EXPECT_TRUE(LinkTexts(LINK_EVENT_UPLOAD_OK).empty());
}

// ---------------------------------------------------------------------------------------------
// Stop, progress and the end of an in-band transfer

TEST_F(FileTransferTest, StopIsRefusedWhenIdleExceptTheHostsDownloadStop) {
    LogIn();
    EXPECT_EQ(ERR_TRANSFER_IDLE_ERROR, conn->StopFileTransfer(0, 1));
    EXPECT_EQ(ERR_TRANSFER_IDLE_ERROR, conn->StopFileTransfer(0, 0));
    size_t from = device.FrameCount();
    // The host's own stop succeeds even when idle and still sends a download notice, with an empty
    // name because there is no transfer to name.
    EXPECT_EQ(0, conn->StopFileTransfer(-1, -2));
    EXPECT_EQ(CancelNotice(2, ""), NextNotice("2", from));

    // With an in-band kind, b = -3 gives the upload notice with two blanks.
    ASSERT_EQ(0, conn->UploadFile(1, upFile.c_str()));
    // The kind is set by hand in place of an accepting answer; with kind 0 the end of an upload
    // sends no notice.
    conn->Param().m_nTransKind = 1;
    from = device.FrameCount();
    EXPECT_EQ(0, conn->StopFileTransfer(0, -3));
    EXPECT_EQ(CancelNotice(1, "", true), NextNotice("1", from));
}

TEST_F(FileTransferTest, ProgressQueries) {
    EXPECT_EQ(-2, conn->GetDownloadFileProgress(1));
    EXPECT_EQ(-2, conn->GetUploadFileProgress(1));
    LogIn();
    FileUploadParam& t = conn->Param();
    EXPECT_EQ(101, conn->GetTransferPercent(1));
    EXPECT_EQ(101, conn->GetTransferPercent(0));
    ASSERT_EQ(0, conn->UploadFile(1, upFile.c_str()));
    struct Case {
        int size, done, percent;
    } cases[] = {{1000, 0, 0}, {1000, 500, 50}, {1000, 333, 33}, {0, 10, 0}, {-1, 0x7FFFFFFF, 49}};
    for (const Case& k : cases) {
        t.m_nFileSize = k.size;
        t.m_nFileTransSize = k.done;
        EXPECT_EQ(k.percent, conn->GetTransferPercent(1)) << k.size << " " << k.done;
    }
    EXPECT_EQ(ERR_TRANSFER_TYPE_ERROR, conn->GetTransferPercent(0));
    EXPECT_EQ(-1, conn->GetDownloadFileProgress(0));
    EXPECT_EQ(-1, conn->GetUploadFileProgress(1));
    conn->SetDownloadError(-3);
    // A stored download error is reported shifted down by 1000, here -3 - 1000 = -1003, which
    // keeps it apart from the plain results -1 and -2.
    EXPECT_EQ(-1003, conn->GetDownloadFileProgress(1));
}

TEST_F(FileTransferTest, EndOfAnInBandUpload) {
    const int c = LogIn();
    conn->pumpUploads = false;
    Upload(c, 97, TransferReply(1022, 0, 0, 1, 0));
    ASSERT_TRUE(WaitFor([&] { return conn->FileOpen(); }));
    // The texts are compared right after the call with no wait, so the event must be delivered
    // before it returns. On success the message passed in does not appear in the event; on failure
    // it becomes the errormsg attribute.
    EXPECT_EQ(0, conn->PostFileTransferResult(0, "upload file ok!"));
    EXPECT_EQ(std::vector<std::string>{"<RESPONSE_PARAM\nFileType=\"97\"\nFileName=\"" + upFile +
                                       "\"\nStartPos=\"0\"\nErrorCode=\"0\"  \n/>"},
              LinkTexts(LINK_EVENT_UPLOAD_OK));
    EXPECT_FALSE(conn->FileOpen());
    EXPECT_EQ(101, conn->CheckTransferState(1));

    Upload(c, 97, TransferReply(1022, 0, 0, 1, 0));
    ASSERT_TRUE(WaitFor([&] { return conn->FileOpen(); }));
    const size_t from = device.FrameCount();
    EXPECT_EQ(0, conn->PostFileTransferResult(-123, "60 seconds not send buffer"));
    EXPECT_EQ(std::vector<std::string>{"<RESPONSE_PARAM\nFileType=\"97\"\nFileName=\"" + upFile +
                                       "\"\nStartPos=\"0\"\nErrorCode=\"-123\" errormsg=\"60 seconds not send buffer\" \n/>"},
              LinkTexts(LINK_EVENT_UPLOAD_FAILED));
    EXPECT_EQ(CancelNotice(1, ""), NextNotice("1", from));
    EXPECT_EQ(101, conn->CheckTransferState(1));
}

TEST_F(FileTransferTest, EndOfAnInBandDownloadReplacesTheLocalFileOnlyWhenComplete) {
    const int c = LogIn();
    WriteFile(local, "old");
    Download(c, TransferReply(1023, 0, 0, 1, 3));
    ASSERT_TRUE(WaitFor([&] { return conn->FileOpen(); }));
    // No data message is sent. The test fills the temporary file itself, and finding that content
    // under the local name shows that the file was moved into place.
    WriteFile(local + ".tmp", "new");
    EXPECT_EQ(0, conn->PostFileTransferResult(0, ""));
    EXPECT_EQ("new", ReadFile(local));
    EXPECT_FALSE(Exists(local + ".tmp"));
    EXPECT_EQ(std::vector<std::string>{"<RESPONSE_PARAM\nRemoteFileName=\"/mnt/rec/a.jpg\"\nLocalFileName=\"" + local +
                                       "\"\nStartPos=\"0\"\nErrorCode=\"0\"\n/>"},
              LinkTexts(LINK_EVENT_DOWNLOAD_OK));

    Download(c, TransferReply(1023, 0, 0, 1, 3));
    ASSERT_TRUE(WaitFor([&] { return conn->FileOpen(); }));
    // The local file now holds the result of the first download, so this shorter content would be
    // noticed if a failed end still replaced it.
    WriteFile(local + ".tmp", "ne");
    const size_t from = device.FrameCount();
    EXPECT_EQ(0, conn->PostFileTransferResult(-3, "<device cancel text>"));
    EXPECT_EQ("new", ReadFile(local));
    EXPECT_FALSE(Exists(local + ".tmp"));
    // With the result -3 the text passed in reaches the host unchanged, without the RESPONSE_PARAM
    // element that wraps the other results.
    EXPECT_EQ(std::vector<std::string>{"<device cancel text>"}, LinkTexts(LINK_EVENT_DOWNLOAD_FAILED));
    EXPECT_EQ(CancelNotice(2, "/mnt/rec/a.jpg"), NextNotice("2", from));
}

TEST_F(FileTransferTest, RemoveFile) {
    EXPECT_EQ(-1, conn->RemoveFile(nullptr));
    const int c = LogIn();
    ASSERT_EQ(0, conn->RemoveFile("/mnt/a&b.jpg"));
    FakeFrame f = Next("SYSTEM_CONTROL_MESSAGE", "1024");
    EXPECT_EQ("<REQUEST_PARAM\nFileName = \"/mnt/a&amp;b.jpg\"\n/>", f.BodyContent());
    // No file name is put into this reply, so the one in the event has to come from what the
    // library kept of the request, in its unescaped form.
    FakeMessage reply;
    reply.type = "SYSTEM_CONTROL_MESSAGE";
    reply.code = "1024";
    ASSERT_TRUE(device.Send(c, reply));
    ASSERT_GE(sink.WaitForLink(LINK_EVENT_REMOVE_FILE_OK), 0);
    EXPECT_EQ(std::vector<std::string>{"/mnt/a&b.jpg"}, LinkTexts(LINK_EVENT_REMOVE_FILE_OK));
}

TEST_F(FileTransferTest, RemoveFileWhileNotLoggedIn) {
    device.SetLoginMode(LoginMode::Silent);
    Connect();
    ASSERT_TRUE(WaitFor([&] { return conn->LinkState() == 1; }));
    // A connected link without a login gives -3, distinct from the -1 for a null name.
    EXPECT_EQ(-3, conn->RemoveFile("/mnt/a.jpg"));
}

}  // namespace
}  // namespace qxtest
