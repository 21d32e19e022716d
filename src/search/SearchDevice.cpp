// The search thread, the search messages and the reading of the devices' replies.
#include "search/SearchDevice.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "common/NumberText.h"
#include "config/XmlText.h"
#include "platform/clock.h"
#include "platform/netif.h"
#include "platform/threads.h"
#include "session/XMLUtil.h"

namespace {

// clang-format off
const char kRequestWithBody[] = "<?xml version=\"1.0\" encoding=\"GB2312\" ?>\n<XML_VELMOR>\n<MESSAGE_HEADER\nMsg_type=\"SYSTEM_SEARCHIPC_MESSAGE\"\nMsg_code=\"%d\"\nMsg_flag=\"0\"\n/>\n<MESSAGE_BODY>\n%s\n</MESSAGE_BODY>\n</XML_VELMOR>";
// Takes the message code alone, while kRequestWithBody takes the code and then the body;
// SendSearchRequest must pass the arguments that match the template.
const char kRequestWithoutBody[] = "<?xml version=\"1.0\" encoding=\"GB2312\" ?>\n<XML_VELMOR>\n<MESSAGE_HEADER\nMsg_type=\"SYSTEM_SEARCHIPC_MESSAGE\"\nMsg_code=\"%d\"\nMsg_flag=\"0\"\n/>\n<MESSAGE_BODY>\n</MESSAGE_BODY>\n</XML_VELMOR>";
// clang-format on

const char kEnvelopeStart[] = "<XML_VELMOR>";
const char kEnvelopeEnd[] = "</XML_VELMOR>";

// Device types the search takes: a reply whose DeviceType contains none of them is dropped.
const char* const kSearchableTypes[] = {"NVS", "DVS", "DEC", "NVR"};

// A cheap test before the XML parser is started. It does not look at the order or nesting of the
// two tags, so the callers still check the root element after parsing.
bool IsEnvelope(const char* text) {
    return text && strstr(text, kEnvelopeStart) && strstr(text, kEnvelopeEnd);
}

// The MESSAGE_BODY of a search message parsed into doc; null when the text is not an envelope,
// does not parse, or lacks the root or the body.
const TiXmlElement* ReplyBody(TiXmlDocument& doc, const char* text) {
    // The returned element belongs to doc, so the caller has to keep doc alive for as long as it
    // reads from the element.
    if (!IsEnvelope(text) || ParseUntrustedXml(doc, text) != XmlParseResult::kParsed) return nullptr;
    const TiXmlElement* root = doc.RootElement();
    if (!root || strcmp(root->Value(), "XML_VELMOR") != 0) return nullptr;
    return root->FirstChildElement("MESSAGE_BODY");
}

// The first element name of the reply's MESSAGE_BODY and, when child is given, its first element
// child; null when either is missing (or the text is no reply).
const TiXmlElement* ReplyElement(TiXmlDocument& doc, const char* text, const char* name, const char* child = nullptr) {
    const TiXmlElement* body = ReplyBody(doc, text);
    const TiXmlElement* e = body ? body->FirstChildElement(name) : nullptr;
    return (e && child) ? e->FirstChildElement(child) : e;
}

// The text of an attribute, the empty text when the element lacks it.
const char* AttributeText(const TiXmlElement* element, const char* name) {
    // Attribute gives null for a missing attribute; the empty text lets callers pass the result
    // straight on to CopyAttrString and ParseInt32.
    const char* value = element->Attribute(name);
    return value ? value : "";
}

// A present attribute cut into a text field; an absent one leaves the field as it was.
void CopyIfPresent(const TiXmlElement* element, const char* name, char* field, size_t fieldSize) {
    if (const char* value = element->Attribute(name)) CopyAttrString(field, fieldSize, value);
}

template <class T>
void NumberIfPresent(const TiXmlElement* element, const char* name, T* field) {
    if (const char* value = element->Attribute(name)) *field = static_cast<T>(ParseInt32(value));
}

// The type may stand anywhere in the text, so "HD-NVS-2" is accepted, but the case must match. An
// empty DeviceType contains none of the types and is refused.
bool IsSearchableType(const char* deviceType) {
    for (const char* type : kSearchableTypes)
        if (strstr(deviceType, type)) return true;
    return false;
}

}  // namespace

// What one broadcast path writes to the log.
struct CSearchDevice::BroadcastLog {
    // waitFailed and shortSend are used as format strings and receive one int, so each must hold
    // exactly one %d. sent is printed as plain text; when it is null, the request is logged after
    // MaskSecrets has gone over it.
    const char* function;
    const char* waitFailed;  // with the system error code
    const char* shortSend;   // with the system error code
    const char* sent;        // null: the text itself
};

namespace {
// The send waits apply to each socket separately: with three sockets that do not become writable,
// a broadcast from the thread takes up to 6 seconds and a direct one up to 3.
const int kThreadSendWaitMs = 2000;
const int kDirectSendWaitMs = 1000;
const int kReplyWaitMs = 1000;
}  // namespace

CSearchDevice::CSearchDevice() {
    // Cleared slots matter because the loops over m_ipc_list skip null entries, and zeroed texts
    // read as empty.
    memset(m_ipc_list, 0, sizeof m_ipc_list);
    memset(m_local_param, 0, sizeof m_local_param);
    memset(m_assigned_ip, 0, sizeof m_assigned_ip);
    plat::SocketLayerStart();
}

CSearchDevice::~CSearchDevice() {
    // The thread has to end first: it works with m_requests, the records and the socket layer,
    // which are all taken down below. Leaving this to the base destructor would be too late, since
    // the members of this class are gone by then.
    Kill(-1);
    DiscardRequests();
    {
        std::lock_guard<std::mutex> g(m_lock);
        // This moves the listed records to m_spareRecords, so the loop after it frees listed and
        // spare records alike, each once.
        ReleaseRecordsLocked();
        for (IpcInfo* record : m_spareRecords) delete record;
        m_spareRecords.clear();
        m_search_callback = nullptr;
        m_search_user = nullptr;
    }
    plat::SocketLayerStop();
}

// The caller holds m_lock. Records are zeroed and kept for reuse instead of deleted, because
// OnSearchReply gives their addresses to the host's callback: such a pointer stays valid until the
// destructor, though its record may by then be empty or describe another device.
void CSearchDevice::ReleaseRecordsLocked() {
    const int count = m_ipc_count.load();
    for (int i = 0; i < count; ++i) {
        if (!m_ipc_list[i]) continue;
        memset(m_ipc_list[i], 0, sizeof(IpcInfo));
        m_spareRecords.push_back(m_ipc_list[i]);
        m_ipc_list[i] = nullptr;
    }
    m_ipc_count = 0;
}

void CSearchDevice::DiscardRequests() {
    // The queue owns the texts posted to it. SendSearchRequest allocates them with new char[], so
    // they are freed with delete[] through a char pointer.
    for (const plat::ThreadMessage& m : m_requests.Close()) delete[] static_cast<char*>(m.data);
}

// ---------------------------------------------------------------------------------------------
// Sockets and sending

std::set<uint32_t> CSearchDevice::GetLocalAddressList() {
    std::set<uint32_t> addresses;
    std::vector<plat::NetAdapter> adapters;
    if (!plat::ListNetAdapters(&adapters)) return addresses;
    for (const plat::NetAdapter& a : adapters) {
        if (a.addresses.empty()) continue;
        const uint32_t first = a.addresses.front().address;
        if (first != 0 && first != 0xFFFFFFFFu) addresses.insert(first);
    }
    return addresses;
}

plat::Socket CSearchDevice::CreateSearchSocket(uint32_t address) {
    plat::Socket s = plat::OpenUdpSocket();
    if (s == plat::kInvalidSocket) {
        // The pause holds up the caller too: when no socket can be opened, MakeSearchSockets
        // spends one second on each address.
        plat::SleepMs(1000);
        return plat::kInvalidSocket;
    }
    plat::SetRecvBufferSize(s, 0x20000);
    // Without the broadcast option the system refuses to send to 255.255.255.255. Port 0 lets the
    // system choose a free port, and non-blocking mode keeps a receive from hanging when the
    // datagram reported by the wait is gone. The first step that fails ends the chain, and the
    // socket is closed.
    if (!plat::SetBroadcast(s, true) || !plat::SetReuseAddress(s, true) ||
        !plat::Bind(s, plat::IPv4Text(address), 0) || !plat::SetNonBlocking(s, true)) {
        plat::CloseSocket(s);
        return plat::kInvalidSocket;
    }
    return s;
}

std::vector<plat::Socket> CSearchDevice::MakeSearchSockets() {
    std::set<uint32_t> addresses = GetLocalAddressList();
    // This entry lets the search work even when no adapter could be listed. As the smallest value
    // it is also first in the ordered set, so its socket is among those ReceivePass watches when
    // there are more than kMaxWatchedSockets.
    addresses.insert(0);  // any interface
    std::vector<plat::Socket> sockets;
    for (uint32_t address : addresses) {
        const plat::Socket s = CreateSearchSocket(address);
        if (s != plat::kInvalidSocket) sockets.push_back(s);
    }
    return sockets;
}

void CSearchDevice::CloseSockets(std::vector<plat::Socket>& sockets) {
    for (plat::Socket s : sockets) plat::CloseSocket(s);
    // Emptied so that a second call cannot close the same handles again, which might belong to
    // other sockets by then.
    sockets.clear();
}

void CSearchDevice::Broadcast(const std::vector<plat::Socket>& sockets, const char* text, int waitMs,
                              const BroadcastLog& log) {
    sockaddr_in to;
    plat::MakeSockAddr("255.255.255.255", kSearchPort, &to);
    // The datagram carries the text without its NUL.
    const size_t length = strlen(text);
    for (plat::Socket s : sockets) {
        const int state = plat::PollWritableOrError(s, waitMs);
        if (state == plat::kPollFailed) {
            QX_SEARCH_LOG(log.function, log.waitFailed, plat::LastError());
            continue;
        }
        if (state == plat::kPollInError) {
            QX_SEARCH_LOG(log.function, "SearchIPCThread(): select sock find socket error\n");
            plat::PendingError(s);  // read and so cleared
            continue;
        }
        // What remains is a socket that did not become writable in time; it is passed over without
        // a log entry and the next one is tried.
        if (state != plat::kPollReady) continue;
        const long sent = plat::SendTo(s, text, length, to);
        // The cast keeps the comparison signed. Compared as size_t, a result of -1 would turn into
        // a huge number and a failed send would pass for a complete one.
        if (sent < static_cast<long>(length)) {
            // One interface without a route does not keep the request from the others.
            QX_SEARCH_LOG(log.function, log.shortSend, plat::LastError());
            continue;
        }
        if (log.sent)
            QX_SEARCH_LOG(log.function, "%s", log.sent);
        else
            QX_SEARCH_LOG(log.function, "%s", MaskSecrets(text).c_str());
    }
}

// While the thread runs, the request is queued and sent on the thread's own sockets; otherwise it
// is sent at once from the calling thread. The result is 0 in either case, even if nothing could
// be sent.
int CSearchDevice::SendSearchRequest(int msgCode, const char* body) {
    char* text;
    while (!(text = new (std::nothrow) char[kSearchRequestSize])) plat::SleepMs(10);
    int n = body ? snprintf(text, kSearchRequestSize, kRequestWithBody, msgCode, body)
                 : snprintf(text, kSearchRequestSize, kRequestWithoutBody, msgCode);
    if (n < 0) {
        n = 0;
        text[0] = 0;
    } else if (static_cast<size_t>(n) >= kSearchRequestSize) {
        // snprintf returns the length the whole text would have had. With a buffer of 100 bytes
        // and a text of 150 characters it returns 150, while 99 characters are stored, and n has
        // to say 99.
        n = static_cast<int>(kSearchRequestSize - 1);
    }

    if (IsRunning()) {
        plat::ThreadMessage m;
        m.message = kSearchRequestMessage;
        m.data = text;
        m.length = static_cast<size_t>(n);
        // A successful Post passes the text on to the queue, and Thread or DiscardRequests frees
        // it later. After a failed one it still belongs to this method.
        if (!m_requests.Post(m)) delete[] text;
        return 0;
    }
    SendBroardcastDirectly(text);
    delete[] text;
    return 0;
}

int CSearchDevice::SendBroardcastDirectly(const char* text) {
    static const BroadcastLog kDirect = {"CSearchDevice::SendBroardcastDirectly",
                                         "SearchIPCThread(): select failed, error=%d\n", "sendto failed, error=%d\n",
                                         "send INADDR_BROADCAST to seach ipc......\r\n"};
    // The sockets exist for this one send and no replies are read from them. They are not shared
    // with the thread's sockets, so no lock is needed.
    std::vector<plat::Socket> sockets = MakeSearchSockets();
    Broadcast(sockets, text, kDirectSendWaitMs, kDirect);
    CloseSockets(sockets);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The thread

int CSearchDevice::Thread() {
    static const BroadcastLog kThread = {"CSearchDevice::Thread", "SearchIPCThread(): select failed,error = %d\n",
                                         "SearchIPCThread(): sendto faile, error=%d\n", nullptr};
    // The queue must be open before the next call, which posts the first search request to it
    // while IsRunning() holds; the first pass of the loop then sends it.
    m_requests.Open();
    QX_SEARCH_LOG("CSearchDevice::Thread", "SearchIPCThread(): Enter main loop...\n");
    SendSearchRequest(kSearchMsgRequest, nullptr);

    // Made once per run: an adapter that appears later gets a socket of its own only after the
    // thread has been started again.
    std::vector<plat::Socket> sockets = MakeSearchSockets();
    QX_SEARCH_LOG("CSearchDevice::Thread", "SearchIPCThread(): enter send and recv loop...\n");

    // The extra byte is for the NUL that ReceivePass writes behind a datagram of the full
    // kSearchRecvSize bytes.
    std::unique_ptr<char[]> buffer;
    while (!buffer) buffer.reset(new (std::nothrow) char[kSearchRecvSize + 1]);
    while (IsRunning()) {
        plat::ThreadMessage m;
        // One request is taken per pass, so three waiting requests need three passes, each
        // followed by a wait for replies of up to a second. The text is freed here whatever the
        // message was. A stop request is noticed once the current pass has ended.
        if (m_requests.Peek(&m)) {
            if (m.message == kSearchRequestMessage && m.data)
                Broadcast(sockets, static_cast<const char*>(m.data), kThreadSendWaitMs, kThread);
            delete[] static_cast<char*>(m.data);
        }
        ReceivePass(sockets, buffer.get());
    }

    CloseSockets(sockets);
    DiscardRequests();
    return 0;
}

void CSearchDevice::ReceivePass(const std::vector<plat::Socket>& sockets, char* buffer) {
    plat::PollItem items[kMaxWatchedSockets];
    // items has a fixed size, so the count is limited to it before the loop fills the array.
    const size_t count = sockets.size() < kMaxWatchedSockets ? sockets.size() : kMaxWatchedSockets;
    for (size_t i = 0; i < count; ++i) items[i].s = sockets[i];
    // With no socket there is nothing to wait on; without the pause the loop in Thread would spin
    // at full speed.
    if (count == 0) {
        plat::SleepMs(kReplyWaitMs);
        return;
    }
    const int ready = plat::PollReadableOrError(items, count, kReplyWaitMs);
    if (ready < 0) {
        QX_SEARCH_LOG("CSearchDevice::Thread", "SearchIPCThread(): select failed,error=%d\n", plat::LastError());
        plat::SleepMs(kReplyWaitMs);  // no busy loop on a wait that keeps failing
        return;
    }
    for (size_t i = 0; i < count && ready > 0; ++i) {
        if (items[i].error) {
            plat::PendingError(items[i].s);  // read and so cleared, or the next wait would not wait
            continue;
        }
        if (!items[i].readable) continue;
        memset(buffer, 0, kSearchRecvSize + 1);
        // Each readable socket gives one datagram per pass; further ones stay in its receive
        // buffer for the next pass. A result of 0, an empty datagram, is handled like a failure.
        const long n = plat::RecvFrom(items[i].s, buffer, kSearchRecvSize, nullptr);
        if (n <= 0) {
            QX_SEARCH_LOG("CSearchDevice::Thread", "SearchIPCThread(): recvfrom failed, error=%d\n",
                          plat::LastError());
            continue;
        }
        buffer[n] = 0;
        char type[kMessageHeaderValueSize], code[kMessageHeaderValueSize], flag[kMessageHeaderValueSize];
        // Only messages that carry type, code and flag and whose code is kSearchMsgReply go on to
        // be read as a device; everything else is dropped without a log entry.
        if (ParseSearchHeader(buffer, type, code, flag) == 0 && ParseInt32(code) == kSearchMsgReply)
            OnSearchReply(buffer, static_cast<int>(n));
    }
}

// ---------------------------------------------------------------------------------------------
// Replies

int CSearchDevice::ParseSearchHeader(const char* text, char* type, char* code, char* flag) {
    // Each of the three buffers must hold kMessageHeaderValueSize bytes. They are emptied first
    // because the result is read from them at the end: an envelope that does not parse or has no
    // header gives -3, like a missing type.
    type[0] = code[0] = flag[0] = 0;
    if (!IsEnvelope(text)) return -1;
    TiXmlDocument doc;
    if (ParseUntrustedXml(doc, text) == XmlParseResult::kParsed) {
        const TiXmlElement* root = doc.RootElement();
        const TiXmlElement* header =
            (root && strcmp(root->Value(), "XML_VELMOR") == 0) ? root->FirstChildElement("MESSAGE_HEADER") : nullptr;
        if (header) {
            CopyAttrString(type, kMessageHeaderValueSize, AttributeText(header, "Msg_type"));
            CopyAttrString(code, kMessageHeaderValueSize, AttributeText(header, "Msg_code"));
            CopyAttrString(flag, kMessageHeaderValueSize, AttributeText(header, "Msg_flag"));
        }
    }
    // The first missing value decides the result: type and code without a flag give -5. An
    // attribute that is present but empty counts as missing.
    if (!type[0]) return -3;
    if (!code[0]) return -4;
    if (!flag[0]) return -5;
    return 0;
}

int CSearchDevice::ParseIpcSerialNumber(const char* text, IpcInfo* record) {
    record->SerialNumber[0] = 0;
    record->PLATFORMID[0] = 0;
    record->P2PID[0] = 0;
    record->DeviceType[0] = 0;
    record->runtime = 0;
    TiXmlDocument doc;
    const TiXmlElement* body = ReplyBody(doc, text);
    // Only a missing body is an error. Without the DEVICE_TYPE element DeviceType stays empty,
    // which makes OnSearchReply drop the reply.
    if (!body) return -1;
    if (const TiXmlElement* sn = body->FirstChildElement("IPC_SERIALNUMBER")) {
        CopyAttrString(record->SerialNumber, sizeof record->SerialNumber, AttributeText(sn, "SerialNumber"));
        CopyAttrString(record->PLATFORMID, sizeof record->PLATFORMID, AttributeText(sn, "PLATFORMID"));
        CopyAttrString(record->VERSION, sizeof record->VERSION, AttributeText(sn, "VERSION"));
        CopyAttrString(record->P2PID, sizeof record->P2PID, AttributeText(sn, "P2PID"));
        record->P2PSTATUS = ParseInt32(AttributeText(sn, "P2PSTATUS"));
        record->runtime = ParseInt32(AttributeText(sn, "runtime"));
    }
    if (const TiXmlElement* type = body->FirstChildElement("DEVICE_TYPE"))
        CopyAttrString(record->DeviceType, sizeof record->DeviceType, AttributeText(type, "DeviceType"));
    return 0;
}

int CSearchDevice::ParseLanConfig(const char* text, LANConfig* lan) {
    TiXmlDocument doc;
    // An absent attribute leaves its field alone, so the caller decides what absent means;
    // OnSearchReply passes a zeroed structure, where it reads as empty or 0. The values are
    // copied, so nothing refers to doc after the return.
    const TiXmlElement* e = ReplyElement(doc, text, "LANConfig");
    if (!e) return -1;
    CopyIfPresent(e, "MacAddress", lan->MacAddress, sizeof lan->MacAddress);
    NumberIfPresent(e, "DHCP", &lan->DHCP);
    CopyIfPresent(e, "IPAddress", lan->IPAddress, sizeof lan->IPAddress);
    CopyIfPresent(e, "Netmask", lan->Netmask, sizeof lan->Netmask);
    CopyIfPresent(e, "Gateway", lan->Gateway, sizeof lan->Gateway);
    CopyIfPresent(e, "DNS1", lan->DNS1, sizeof lan->DNS1);
    CopyIfPresent(e, "DNS2", lan->DNS2, sizeof lan->DNS2);
    return 0;
}

int CSearchDevice::ParseMediaStreamConfig(const char* text, MediaStreamConfig* stream) {
    TiXmlDocument doc;
    const TiXmlElement* e = ReplyElement(doc, text, "MediaStreamConfig", "StreamAccess");
    if (!e) return -1;
    NumberIfPresent(e, "VideoPort", &stream->VideoPort);
    NumberIfPresent(e, "RTPOverRTSP", &stream->RTPOverRTSP);
    NumberIfPresent(e, "PTZPort", &stream->PTZPort);
    NumberIfPresent(e, "WEBPort", &stream->WEBPort);
    return 0;
}

int CSearchDevice::ParseUserConfig(const char* text, UserConfig* users) {
    TiXmlDocument doc;
    const TiXmlElement* e = ReplyElement(doc, text, "UserConfig", "Account");
    if (!e) return -1;
    // Only the first Account element is read, hence the fixed slot 0 and a count of 1.
    Account& a = users->Account[0];
    CopyIfPresent(e, "Username", a.Username, sizeof a.Username);
    CopyIfPresent(e, "Password", a.Password, sizeof a.Password);
    CopyIfPresent(e, "Group", a.Group, sizeof a.Group);
    CopyIfPresent(e, "Status", a.Status, sizeof a.Status);
    users->count = 1;
    return 0;
}

int CSearchDevice::OnSearchReply(const char* text, int length) {
    if (!text || length < 0) return 0;
    IpcInfo reply;
    // LANConfig is compared below with memcmp, which also sees the bytes behind the texts and any
    // padding. Zeroed beforehand, they do not differ by chance from one reply to the next.
    memset(&reply, 0, sizeof reply);
    // All four parts have to be present before the list is touched, so an incomplete reply neither
    // adds a device nor changes a known one.
    if (ParseIpcSerialNumber(text, &reply) != 0 || !IsSearchableType(reply.DeviceType)) return -1;
    if (ParseLanConfig(text, &reply.LANConfig) != 0 || ParseMediaStreamConfig(text, &reply.MediaStreamConfig) != 0 ||
        ParseUserConfig(text, &reply.UserConfig) != 0)
        return -1;

    int code = 0, index = -1;
    IpcInfo* record = nullptr;
    SearchStatusCallBack callback;
    void* user;
    {
        std::lock_guard<std::mutex> g(m_lock);
        const int count = m_ipc_count.load();
        // A device is recognised by its serial number alone, so one that returns with a new IP
        // address keeps its index and is reported as changed.
        for (int i = 0; i < count && !record; ++i) {
            if (m_ipc_list[i] && strncmp(m_ipc_list[i]->SerialNumber, reply.SerialNumber, sizeof reply.SerialNumber) == 0)
                index = i, record = m_ipc_list[i];
        }
        if (record) {
            // Platform, P2P and LAN data decide whether a device has changed. A reply that differs
            // only in, say, VideoPort or VERSION leaves the stored record as it was and causes no
            // callback.
            if (strncmp(record->PLATFORMID, reply.PLATFORMID, sizeof reply.PLATFORMID) == 0 &&
                strncmp(record->P2PID, reply.P2PID, sizeof reply.P2PID) == 0 &&
                memcmp(&record->LANConfig, &reply.LANConfig, sizeof reply.LANConfig) == 0)
                return -1;  // nothing the host cares about has changed
            *record = reply;
            code = SEARCH_STATUS_DEVICE_CHANGED;
        } else {
            // When the list is full, new devices are dropped, while known ones are still updated
            // by the branch above.
            if (count >= kMaxSearchDevices) return -1;
            if (!m_spareRecords.empty()) {
                record = m_spareRecords.back();
                m_spareRecords.pop_back();
            } else {
                while (!(record = new (std::nothrow) IpcInfo)) plat::SleepMs(10);
            }
            *record = reply;
            // The new device takes the slot behind the last one: with 3 devices it gets index 3
            // and the count becomes 4. The slot is filled before the count goes up, so the count
            // does not cover an empty slot.
            index = count;
            m_ipc_list[index] = record;
            m_ipc_count = count + 1;
            code = SEARCH_STATUS_NEW_DEVICE;
        }
        // Both are copied under the lock, so that the callback and its user value belong together.
        callback = m_search_callback;
        user = m_search_user;
    }
    // Called after m_lock has been released: a callback that uses a method taking the lock, such
    // as GetOneIPAddress, would otherwise block itself, as std::mutex is not recursive. It runs on
    // the search thread when called from ReceivePass, so a slow callback delays further replies.
    if (callback) callback(code, index, record, user);
    // Only a new device gives 0; an updated one gives -1, like a dropped reply, although its
    // callback has run.
    return code == SEARCH_STATUS_NEW_DEVICE ? 0 : -1;
}
