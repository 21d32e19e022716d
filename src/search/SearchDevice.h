// CSearchDevice: the LAN search for the maker's devices. Its worker thread broadcasts search
// requests (UDP to 255.255.255.255 port 3001) from a socket per local IPv4 address and one on any
// address, reads the devices' replies into a table of IpcInfo records (one per serial number, up
// to 1000) and reports every new or changed device through the host's search-status callback.
// The same broadcast carries the requests that change or restore a found device's network
// settings. It also reads the PC's own network parameters and proposes a free address of the PC's
// network, probed by ICMP echo.
//
// Every search message is one datagram holding an XML envelope (XML_VELMOR, MESSAGE_HEADER with
// Msg_type "SYSTEM_SEARCHIPC_MESSAGE" and Msg_code, MESSAGE_BODY) in GB2312, without a length
// prefix or a trailing NUL.
//
// Threads: the search thread adds and replaces records and calls the callback, with no lock held;
// host threads read and change the table through the operations below. The table, its count, the
// assigned-address table, the PC's network texts and the callback registration are guarded by one
// mutex, never held while the callback runs or while anything waits on the network. Requests reach
// the thread through its message queue; while the thread does not run they are broadcast at once
// on the calling thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "common/debug_util.h"
#include "platform/icmp.h"
#include "platform/msgqueue.h"
#include "platform/net.h"
#include "qxnetsdk/qx_search.h"
#include "sdk/ThreadClass.h"

// Settings of the free-address probe, read from the environment, with their defaults: the public
// address whose route names the interface of the default route (nothing is sent to it), and the
// second DNS server of the defaults.
#define QX_SEARCH_ROUTE_TARGET_ENV "QXNETSDK_ROUTE_TARGET"
#define QX_SEARCH_ROUTE_TARGET_DEFAULT "8.8.8.8"
#define QX_SEARCH_DEFAULT_DNS2_ENV "QXNETSDK_DEFAULT_DNS2"
#define QX_SEARCH_DEFAULT_DNS2_DEFAULT "8.8.4.4"

// Source-file text of the search's log lines.
#define QX_SEARCH_SOURCE "SearchDevice"
#define QX_SEARCH_LOG(function, ...) DebugPrint((function), QX_SEARCH_SOURCE, __LINE__, nullptr, this, __VA_ARGS__)

constexpr uint16_t kSearchPort = 3001;
constexpr int kMaxSearchDevices = SEARCH_MAX_DEVICES;
constexpr int kMaxAssignedIp = 255;
constexpr int kLocalParamCount = 5;
constexpr size_t kLocalParamSize = 32;
// The largest datagram read; the buffer holds it and a NUL.
constexpr size_t kSearchRecvSize = 5120;
// A request text holds at most kSearchRequestSize - 1 characters.
constexpr size_t kSearchRequestSize = 10240;
// Body pieces: the serial-number element and the network-settings text at most 1023 characters,
// the stream text 1023, the accounts text 2047.
constexpr size_t kSearchBodySize = 1024;
constexpr size_t kSearchUserBodySize = 2048;
// At most this many sockets are watched for replies.
constexpr size_t kMaxWatchedSockets = 64;
// The queue message that carries a request text to the search thread.
constexpr uint32_t kSearchRequestMessage = plat::kFirstUserMessage + 1;

// Msg_code of the search messages.
enum SearchMsgCode {
    kSearchMsgRequest = 1,     // PC to devices: who is there (empty body)
    kSearchMsgSetNetwork = 2,  // PC to devices: new network settings for this serial number
    kSearchMsgReply = 3,       // device to PC: the device's description
    kSearchMsgRestore = 5,     // PC to devices: restore the device with this serial number
};

// The PC's network texts: address, netmask, gateway, first and second DNS server.
using LocalParamTexts = char[kLocalParamCount][kLocalParamSize];

class CSearchDevice : public CThreadClass {
public:
    CSearchDevice();
    ~CSearchDevice() override;

    int Thread() override;

    // ---- the host's operations ----
    int SetSearchStatusCallBack(SearchStatusCallBack callback, void* user);
    // Empties the table and the network texts, then starts the thread: 0 or ERR_START_THREAD_ERROR.
    int StartSearchIPC();
    int StopSearchIPC();
    int SendSearchMsg();
    int GetSearchIPCCount() const { return m_ipc_count.load(); }
    int GetIPCInfo(int index, IpcInfo* out);
    int ModifyIpc(int index, const IpcInfo* info);
    int RestoreIPC(int index, const IpcInfo* info);
    int RestoreIPCBySn(const char* serialNumber);
    int GetNetworkParam(int index, char* buffer, int length);
    int GetOneIPAddress(char* out, int length);
    // The IPC_INFO text of one record (its network, stream and account texts): the length
    // written; the length plus 1 for a null buffer; ERR_INPUT_PARAM_ERROR, ERR_ALLOC_MEMORY_ERROR,
    // ERR_BUFFER_TOO_SMALL_ERROR.
    int GetIPCInfoXml(int index, char* buffer, int length);
    // The network-setting request from a search-message text holding LANConfig and/or
    // MediaStreamConfig, read over a copy of the record of index: 0, ERR_INPUT_PARAM_ERROR,
    // ERR_BAD_XML_ERROR, ERR_ALLOC_MEMORY_ERROR.
    int ModifyIPCXML(int index, const char* xml);

    // ---- the PC's network ----
    // Fills the five texts from the system: 1, or -1 when the defaults were taken.
    static int GetLocalNetworkParam(LocalParamTexts& texts);
    static void SetDefaultNetworkParam(LocalParamTexts& texts);
    // Probes an address (network order) with up to five echo requests: 0 it answered, 1 no answer,
    // -1 socket error (also when no ICMP socket may be opened).
    static int PingAddress(uint32_t address);
    // The Internet checksum of a buffer (RFC 1071), as it is stored into the packet.
    static uint16_t IcmpChecksum(const void* buffer, int length);
    // True when a packet received on an ICMP socket of this kind is an echo reply from probed;
    // from is the sender the socket named (network order).
    static bool IsEchoReplyFrom(plat::IcmpSocketKind kind, const uint8_t* packet, size_t length, uint32_t from,
                                uint32_t probed);

    // ---- requests ----
    // Builds the request text and hands it to the search thread, or broadcasts it at once when the
    // thread does not run. 0.
    int SendSearchRequest(int msgCode, const char* body);
    // Sends one request text once from a socket per local address and closes those sockets.
    int SendBroardcastDirectly(const char* text);
    // The first IPv4 address of every local adapter, without 0 and 255.255.255.255.
    static std::set<uint32_t> GetLocalAddressList();
    // A broadcast UDP socket bound to address, port 0; kInvalidSocket on failure.
    static plat::Socket CreateSearchSocket(uint32_t address);

    // ---- reading replies ----
    // Copies Msg_type, Msg_code and Msg_flag of a search message into three 256-byte buffers: 0;
    // -1 not an envelope; -3, -4, -5 type, code or flag empty.
    static int ParseSearchHeader(const char* text, char* type, char* code, char* flag);
    // Each reads its part of a search reply's MESSAGE_BODY into its member of a record: 0 or -1.
    static int ParseIpcSerialNumber(const char* text, IpcInfo* record);
    static int ParseLanConfig(const char* text, LANConfig* lan);
    static int ParseMediaStreamConfig(const char* text, MediaStreamConfig* stream);
    static int ParseUserConfig(const char* text, UserConfig* users);
    // Takes one search reply into the table: 0 a record was added; -1 otherwise (dropped, known
    // device unchanged or updated); 0 for a null text or a negative length.
    int OnSearchReply(const char* text, int length);

    // ---- request bodies ----
    // The serial-number element; false when it would be longer than 1023 characters.
    static bool MakeSerialNumberXml(const char* serialNumber, size_t fieldSize, std::string* out);
    // The record's serial-number element and its LANConfig; false when longer than 1023.
    static bool MakeSearchLanXml(const IpcInfo& record, std::string* out);
    static bool MakeSearchStreamXml(const IpcInfo& record, std::string* out);
    static bool MakeSearchUserXml(const IpcInfo& record, std::string* out);

protected:
    // Probes one candidate of GetOneIPAddress: PingAddress (tests replace it).
    virtual int ProbeAddress(uint32_t address) { return PingAddress(address); }

    LocalParamTexts m_local_param;
    uint32_t m_assigned_ip[kMaxAssignedIp];

private:
    // The sockets of a broadcast: one per local address and one on any address.
    static std::vector<plat::Socket> MakeSearchSockets();
    static void CloseSockets(std::vector<plat::Socket>& sockets);
    struct BroadcastLog;
    void Broadcast(const std::vector<plat::Socket>& sockets, const char* text, int waitMs, const BroadcastLog& log);
    // One wait for replies and one datagram read from every socket that has one.
    void ReceivePass(const std::vector<plat::Socket>& sockets, char* buffer);
    // Checks index against the table (caller holds m_lock): the record, or null.
    IpcInfo* RecordLocked(int index);
    // Replaces the record with info and moves its address in the assigned-address table (caller
    // holds m_lock).
    void ReplaceRecordLocked(IpcInfo* record, const IpcInfo& info);
    void MoveAssignedAddressLocked(const IpcInfo& from, const IpcInfo& to);
    void FillLocalParamLocked();
    void ReleaseRecordsLocked();
    void DiscardRequests();

    IpcInfo* m_ipc_list[kMaxSearchDevices];
    std::atomic<int32_t> m_ipc_count{0};
    SearchStatusCallBack m_search_callback = nullptr;
    void* m_search_user = nullptr;

    std::mutex m_lock;
    // Records of earlier searches, kept for reuse so that a record pointer the callback was given
    // never dangles while the object lives.
    std::vector<IpcInfo*> m_spareRecords;
    plat::ThreadMessageQueue m_requests;
};
