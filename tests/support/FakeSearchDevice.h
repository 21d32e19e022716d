// A fake searchable device: it answers the LAN search (UDP port 3001) as the maker's devices do and
// records every search message it receives. It serves a socket the test made (in a network
// namespace of the test's own, see NetLab.h) on a thread of its own, and shares no code with the
// library.
//
// Every search request (Msg_code 1) is answered with one reply datagram per configured device, sent
// to the address and port the request came from. Other messages (network settings 2, restore 5) are
// only recorded.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qxtest {

// What one device reports about itself. Texts are written escaped, as they stand (GBK bytes too).
struct FakeIpc {
    std::string serial = "QX20240001";
    std::string platformId = "PLAT-7";
    std::string p2pId = "P2P-0001-ABCD";
    std::string version = "V2.4.1 build 240101";
    int p2pStatus = 1;
    int runtime = 3600;
    std::string deviceType = "NVS";
    std::string mac = "00:1A:2B:3C:4D:5E";
    int dhcp = 0;
    std::string ip = "10.231.7.2";
    std::string netmask = "255.255.255.0";
    std::string gateway = "10.231.7.1";
    std::string dns1 = "10.231.7.1";
    std::string dns2 = "10.231.7.3";
    int videoPort = 554;
    int rtpOverRtsp = 1;
    int ptzPort = 8091;
    int webPort = 80;
    std::string user = "admin";
    std::string password = "s3cret";
    std::string group = "Administrator";
    std::string status = "1";
};

// The search reply a device sends (Msg_code 3), without a trailing NUL.
std::string SearchReplyText(const FakeIpc& device);

struct SearchMessageSeen {
    int code = 0;          // Msg_code of the header (0 when it has none)
    std::string text;      // the whole datagram
    std::string body;      // between "<MESSAGE_BODY>\n" and "\n</MESSAGE_BODY>" (empty when absent)
    sockaddr_in from{};
};

class FakeSearchDevice {
public:
    // Takes over a bound UDP socket.
    explicit FakeSearchDevice(int socket);
    ~FakeSearchDevice();
    FakeSearchDevice(const FakeSearchDevice&) = delete;
    FakeSearchDevice& operator=(const FakeSearchDevice&) = delete;

    void Start();
    void Stop();
    // The devices that answer from now on.
    void SetDevices(const std::vector<FakeIpc>& devices);
    // The datagrams sent in answer from now on, as they stand.
    void SetReplies(const std::vector<std::string>& replies);
    std::vector<SearchMessageSeen> Messages();
    size_t MessageCount();
    // Waits for a message with this code (and, when given, a text holding `containing`) among
    // those received from index `from` on; the first. Every broadcast arrives once per socket the
    // PC sent it from.
    std::optional<SearchMessageSeen> WaitForMessage(int code, size_t from = 0, const std::string& containing = "",
                                                    int timeoutMs = 15000);

private:
    void Run();

    int m_socket;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mu;
    std::condition_variable m_cv;
    std::vector<std::string> m_replies;
    std::vector<SearchMessageSeen> m_messages;
};

}  // namespace qxtest
