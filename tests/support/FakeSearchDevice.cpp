/*
 * Plays the device side of a datagram search exchange on a socket supplied by the creator. A
 * background thread receives each message, splits out its code and body, records it and wakes
 * waiting tests, then answers code 1 with the configured reply texts. Tests set the replies and
 * read the record from their own threads, so one mutex guards both.
 */
#include "FakeSearchDevice.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "FakeWire.h"

namespace qxtest {

namespace {

// The trailing space lets calls be chained inside a tag: Attr("DHCP", 1) yields DHCP="1" and a
// space.
std::string Attr(const char* name, const std::string& value) { return std::string(name) + "=\"" + XmlEscape(value) + "\" "; }
std::string Attr(const char* name, int value) { return Attr(name, std::to_string(value)); }

// atoi stops at the closing quote, so Msg_code="3" gives 3. A missing or non-numeric code gives 0,
// which Run records but does not answer.
int HeaderCode(const std::string& text) {
    const std::string key = "Msg_code=\"";
    const size_t at = text.find(key);
    return at == std::string::npos ? 0 : atoi(text.c_str() + at + key.size());
}

// The markers include their inner line breaks, so these are not part of the result. Empty when
// either marker is missing.
std::string BodyOf(const std::string& text) {
    const std::string open = "<MESSAGE_BODY>\n", close = "\n</MESSAGE_BODY>";
    const size_t a = text.find(open);
    if (a == std::string::npos) return "";
    const size_t b = text.find(close, a + open.size());
    return b == std::string::npos ? "" : text.substr(a + open.size(), b - a - open.size());
}

}  // namespace

// The reply carries code 3, not the 1 that Run answers, so a reply arriving at such a device sets
// off no further replies.
std::string SearchReplyText(const FakeIpc& d) {
    return "<?xml version=\"1.0\" encoding=\"GB2312\" ?>\n<XML_VELMOR>\n"
           "<MESSAGE_HEADER Msg_type=\"SYSTEM_SEARCHIPC_MESSAGE\" Msg_code=\"3\" Msg_flag=\"0\" />\n"
           "<MESSAGE_BODY>\n"
           "<IPC_SERIALNUMBER " + Attr("SerialNumber", d.serial) + Attr("PLATFORMID", d.platformId) +
           Attr("P2PID", d.p2pId) + Attr("VERSION", d.version) + Attr("P2PSTATUS", d.p2pStatus) +
           Attr("runtime", d.runtime) + "/>\n"
           "<DEVICE_TYPE " + Attr("DeviceType", d.deviceType) + "/>\n"
           "<LANConfig " + Attr("MacAddress", d.mac) + Attr("DHCP", d.dhcp) + Attr("IPAddress", d.ip) +
           Attr("Netmask", d.netmask) + Attr("Gateway", d.gateway) + Attr("DNS1", d.dns1) + Attr("DNS2", d.dns2) +
           "/>\n"
           "<MediaStreamConfig>\n<StreamAccess " + Attr("VideoPort", d.videoPort) + Attr("RTPOverRTSP", d.rtpOverRtsp) +
           Attr("PTZPort", d.ptzPort) + Attr("WEBPort", d.webPort) + "/>\n</MediaStreamConfig>\n"
           "<UserConfig>\n<Account " + Attr("Username", d.user) + Attr("Password", d.password) +
           Attr("Group", d.group) + Attr("Status", d.status) + "/>\n</UserConfig>\n"
           "</MESSAGE_BODY>\n</XML_VELMOR>\n";
}

// Takes ownership of the socket, which the destructor closes.
FakeSearchDevice::FakeSearchDevice(int socket) : m_socket(socket) {}

FakeSearchDevice::~FakeSearchDevice() {
    // The thread must have ended before the close, or it could go on polling a descriptor number
    // already reused.
    Stop();
    if (m_socket >= 0) close(m_socket);
}

void FakeSearchDevice::Start() {
    // Assigning to a thread that is still joinable would terminate the process, so a second Start
    // does nothing.
    if (m_thread.joinable()) return;
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
}

// Waits for Run to notice the flag, up to one poll interval when idle. The socket stays open, so
// Start can resume on it.
void FakeSearchDevice::Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
}

void FakeSearchDevice::SetDevices(const std::vector<FakeIpc>& devices) {
    std::vector<std::string> replies;
    for (const FakeIpc& d : devices) replies.push_back(SearchReplyText(d));
    SetReplies(replies);
}

// Replaces the whole list; an empty one leaves searches recorded but unanswered.
void FakeSearchDevice::SetReplies(const std::vector<std::string>& replies) {
    std::lock_guard<std::mutex> g(m_mu);
    m_replies = replies;
}

std::vector<SearchMessageSeen> FakeSearchDevice::Messages() {
    std::lock_guard<std::mutex> g(m_mu);
    return m_messages;
}

size_t FakeSearchDevice::MessageCount() {
    std::lock_guard<std::mutex> g(m_mu);
    return m_messages.size();
}

// Messages already recorded from index from onwards count too, so a MessageCount taken before an
// action skips older ones. An empty containing matches any text; a time-out gives nullopt.
std::optional<SearchMessageSeen> FakeSearchDevice::WaitForMessage(int code, size_t from, const std::string& containing,
                                                                  int timeoutMs) {
    std::unique_lock<std::mutex> g(m_mu);
    std::optional<SearchMessageSeen> found;
    m_cv.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] {
        for (size_t i = from; i < m_messages.size(); ++i) {
            if (m_messages[i].code == code && m_messages[i].text.find(containing) != std::string::npos) {
                found = m_messages[i];
                return true;
            }
        }
        return false;
    });
    return found;
}

void FakeSearchDevice::Run() {
    // Larger than any UDP payload over IPv4 (65507 bytes), so no message is cut.
    std::vector<char> buf(65536);
    while (!m_stop.load()) {
        pollfd p{m_socket, POLLIN, 0};
        // The 50 ms limit is what lets the loop see m_stop without traffic.
        if (poll(&p, 1, 50) <= 0) continue;
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = recvfrom(m_socket, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n <= 0) continue;
        SearchMessageSeen seen;
        seen.text.assign(buf.data(), static_cast<size_t>(n));
        seen.code = HeaderCode(seen.text);
        seen.body = BodyOf(seen.text);
        seen.from = from;
        std::vector<std::string> replies;
        {
            // Recording and copying the replies under one lock means a test that sees this message
            // and then calls SetReplies cannot change its answer. Sending happens after the lock
            // is released.
            std::lock_guard<std::mutex> g(m_mu);
            m_messages.push_back(seen);
            replies = m_replies;
        }
        m_cv.notify_all();
        if (seen.code != 1) continue;
        for (const std::string& reply : replies) {
            // Each reply is its own datagram to the sender, so three configured devices give three
            // answers.
            sendto(m_socket, reply.data(), reply.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&from), sizeof from);
        }
    }
}

}  // namespace qxtest
