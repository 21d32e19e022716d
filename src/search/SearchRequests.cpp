// The host's operations on the found-device table and the network-setting requests.
#include <cstring>

#include "config/XmlText.h"
#include "qxnetsdk/qx_errors.h"
#include "search/SearchDevice.h"

namespace {

// The address text of a record, read within its field.
uint32_t RecordAddress(const IpcInfo& record) {
    // The field may fill its whole array without a NUL, so strnlen bounds the read and the copy is
    // one byte longer than the field to make room for the terminator.
    char text[sizeof record.LANConfig.IPAddress + 1];
    const size_t n = strnlen(record.LANConfig.IPAddress, sizeof record.LANConfig.IPAddress);
    memcpy(text, record.LANConfig.IPAddress, n);
    text[n] = 0;
    return plat::DottedToAddress(text);
}

// A text field, read within the field, escaped for an attribute value.
std::string Escaped(const char* field, size_t fieldSize) {
    qxcfg::XmlBuf text;
    text.AppendEscaped(field, strnlen(field, fieldSize));
    return std::string(text.data(), text.size());
}

// One line of a body: format holds one %s, which the escaped value of the field replaces.
void AppendTextLine(qxcfg::XmlBuf& out, const char* format, const char* field, size_t fieldSize) {
    out.Appendf(format, Escaped(field, fieldSize).c_str());
}

// sizeof gives the field's size only while field is a char array. A pointer passed here would cut
// the value to 4 or 8 characters, so pointers go to AppendTextLine directly with an explicit size,
// as MakeSerialNumberXml does.
#define QX_TEXT_LINE(out, format, field) AppendTextLine((out), (format), (field), sizeof(field))

// Hands the text over when it holds at most limit - 1 characters.
bool Finish(const qxcfg::XmlBuf& text, size_t limit, std::string* out) {
    // A text that is too long is refused whole, because a shortened one would be broken XML. With
    // kSearchBodySize (1024), 1023 characters pass and 1024 fail; out is left untouched on
    // failure.
    if (text.failed() || text.size() >= limit) return false;
    out->assign(text.data(), text.size());
    return true;
}

}  // namespace

bool CSearchDevice::MakeSerialNumberXml(const char* serialNumber, size_t fieldSize, std::string* out) {
    qxcfg::XmlBuf text;
    AppendTextLine(text, "<IPC_SERIALNUMBER\r\nSerialNumber=\"%s\"\r\n/>\r\n", serialNumber, fieldSize);
    return Finish(text, kSearchBodySize, out);
}

bool CSearchDevice::MakeSearchLanXml(const IpcInfo& record, std::string* out) {
    std::string serial;
    if (!MakeSerialNumberXml(record.SerialNumber, sizeof record.SerialNumber, &serial)) return false;
    const LANConfig& lan = record.LANConfig;
    qxcfg::XmlBuf text;
    // The serial-number element counts toward the same 1023 characters as the LANConfig, so a long
    // serial number or values that grow when escaped leave less room for the rest.
    text.Append(serial.c_str());
    text.Append("<LANConfig\r\n");
    QX_TEXT_LINE(text, "MacAddress=\"%s\"\r\n", lan.MacAddress);
    text.Appendf("DHCP=\"%d\"\r\n", static_cast<int>(lan.DHCP));
    QX_TEXT_LINE(text, "IPAddress=\"%s\"\r\n", lan.IPAddress);
    QX_TEXT_LINE(text, "Netmask=\"%s\"\r\n", lan.Netmask);
    QX_TEXT_LINE(text, "Gateway=\"%s\"\r\n", lan.Gateway);
    QX_TEXT_LINE(text, "DNS1=\"%s\"\r\n", lan.DNS1);
    QX_TEXT_LINE(text, "DNS2=\"%s\"\r\n", lan.DNS2);
    text.Append("/>\r\n");
    return Finish(text, kSearchBodySize, out);
}

bool CSearchDevice::MakeSearchStreamXml(const IpcInfo& record, std::string* out) {
    const MediaStreamConfig& s = record.MediaStreamConfig;
    qxcfg::XmlBuf text;
    text.Append("<MediaStreamConfig>\r\n");
    text.Append("<StreamAccess\r\n");
    text.Appendf("Auth=\"%d\"\r\n", s.Auth);
    text.Appendf("VideoPort=\"%d\"\r\n", s.VideoPort);
    text.Appendf("RTPOverRTSP=\"%d\"\r\n", s.RTPOverRTSP);
    text.Appendf("PTZPort=\"%d\"\r\n", s.PTZPort);
    text.Appendf("WEBPort=\"%d\"\r\n", s.WEBPort);
    text.Append("/>\r\n");
    text.Append("</MediaStreamConfig>\r\n");
    return Finish(text, kSearchBodySize, out);
}

bool CSearchDevice::MakeSearchUserXml(const IpcInfo& record, std::string* out) {
    const UserConfig& users = record.UserConfig;
    // The count is part of the record, which the host can replace through ModifyIpc, so it is
    // clamped before it indexes Account: -1 writes no account, and a count above QX_MAX_ACCOUNTS
    // stops at the end of the array.
    const int count = users.count < 0 ? 0 : (users.count > QX_MAX_ACCOUNTS ? QX_MAX_ACCOUNTS : users.count);
    qxcfg::XmlBuf text;
    text.Append("<UserConfig>\r\n");
    for (int i = 0; i < count; ++i) {
        const Account& a = users.Account[i];
        text.Append("<Account\r\n");
        QX_TEXT_LINE(text, "Username=\"%s\"\r\n", a.Username);
        QX_TEXT_LINE(text, "Password=\"%s\"\r\n", a.Password);
        QX_TEXT_LINE(text, "Group=\"%s\"\r\n", a.Group);
        QX_TEXT_LINE(text, "Status=\"%s\"\r\n", a.Status);
        text.Append("/>\r\n");
    }
    text.Append("</UserConfig>\r\n");
    return Finish(text, kSearchUserBodySize, out);
}

// ---------------------------------------------------------------------------------------------

int CSearchDevice::SetSearchStatusCallBack(SearchStatusCallBack callback, void* user) {
    std::lock_guard<std::mutex> g(m_lock);
    m_search_callback = callback;
    m_search_user = user;
    return 0;
}

int CSearchDevice::StartSearchIPC() {
    {
        std::lock_guard<std::mutex> g(m_lock);
        ReleaseRecordsLocked();
        memset(m_local_param, 0, sizeof m_local_param);  // read afresh when next needed
    }
    m_requests.Open();  // a request posted before the thread takes its first one is kept
    return Start() == 0 ? 0 : ERR_START_THREAD_ERROR;
}

int CSearchDevice::StopSearchIPC() {
    Kill(-1);
    return 0;
}

int CSearchDevice::SendSearchMsg() { return SendSearchRequest(kSearchMsgRequest, nullptr); }

IpcInfo* CSearchDevice::RecordLocked(int index) {
    if (index < 0 || index >= m_ipc_count.load()) return nullptr;
    return m_ipc_list[index];
}

int CSearchDevice::GetIPCInfo(int index, IpcInfo* out) {
    std::lock_guard<std::mutex> g(m_lock);
    const IpcInfo* record = RecordLocked(index);
    if (!record || !out) return ERR_INPUT_PARAM_ERROR;
    memcpy(out, record, sizeof *out);
    return 0;
}

void CSearchDevice::MoveAssignedAddressLocked(const IpcInfo& from, const IpcInfo& to) {
    const uint32_t old = RecordAddress(from);
    for (uint32_t& slot : m_assigned_ip) {
        if (slot == old) {
            slot = 0;
            break;
        }
    }
    const uint32_t given = RecordAddress(to);
    if (given == 0) return;  // 0 marks a free slot
    for (uint32_t& slot : m_assigned_ip) {
        if (slot == 0) {
            slot = given;
            break;
        }
    }
}

void CSearchDevice::ReplaceRecordLocked(IpcInfo* record, const IpcInfo& info) {
    IpcInfo copy;
    memcpy(&copy, &info, sizeof copy);  // info may be the record itself, as the callback gave it
    // This must run before the record is overwritten: it reads the old address from the record,
    // and afterwards old and new would be the same.
    MoveAssignedAddressLocked(*record, copy);
    memcpy(record, &copy, sizeof copy);
}

int CSearchDevice::ModifyIpc(int index, const IpcInfo* info) {
    std::string body;
    {
        std::lock_guard<std::mutex> g(m_lock);
        const int count = m_ipc_count.load();
        // An index equal to the count gets past this test and is refused by RecordLocked below:
        // with 3 records, 4 ends here and 3 ends there.
        if (index < 0 || index > count) {
            QX_SEARCH_LOG("CSearchDevice::ModifyIpc", "CSearchDevice::ModifyIpc index = %d, m_ipc_count = %d", index,
                          count);
            return ERR_INPUT_PARAM_ERROR;
        }
        IpcInfo* record = RecordLocked(index);
        if (!record) {
            QX_SEARCH_LOG("CSearchDevice::ModifyIpc", "CSearchDevice::ModifyIpc index = %d, m_ipc_count = %d", index,
                          count);
            QX_SEARCH_LOG("CSearchDevice::ModifyIpc", "m_ipc_list[index] = %d", 0);
            return ERR_INPUT_PARAM_ERROR;
        }
        if (!info) return ERR_INPUT_PARAM_ERROR;
        // The whole record is replaced, serial number included, and the request is built from the
        // result. The serial number in info therefore decides which device the request names.
        ReplaceRecordLocked(record, *info);
        if (!MakeSearchLanXml(*record, &body)) return ERR_ALLOC_MEMORY_ERROR;
    }
    // Sent after the lock is released, because with no search thread running the request is
    // broadcast on this very thread and must not hold up the table meanwhile.
    SendSearchRequest(kSearchMsgSetNetwork, body.c_str());
    return 0;
}

int CSearchDevice::RestoreIPC(int index, const IpcInfo* info) {
    std::string body;
    {
        std::lock_guard<std::mutex> g(m_lock);
        IpcInfo* record = RecordLocked(index);
        if (!record || !info) return ERR_INPUT_PARAM_ERROR;
        ReplaceRecordLocked(record, *info);
        if (!MakeSerialNumberXml(record->SerialNumber, sizeof record->SerialNumber, &body)) return ERR_INPUT_PARAM_ERROR;
    }
    SendSearchRequest(kSearchMsgRestore, body.c_str());
    return 0;
}

int CSearchDevice::RestoreIPCBySn(const char* serialNumber) {
    std::string body;
    // The text has no field of its own, so the body limit bounds the read. This does not shorten a
    // serial number silently: 1024 characters read already exceed what Finish accepts, and the
    // call fails with ERR_INPUT_PARAM_ERROR.
    if (!serialNumber || !serialNumber[0] || !MakeSerialNumberXml(serialNumber, kSearchBodySize, &body))
        return ERR_INPUT_PARAM_ERROR;
    SendSearchRequest(kSearchMsgRestore, body.c_str());
    return 0;
}

void CSearchDevice::FillLocalParamLocked() {
    // An empty address or an empty gateway counts as not yet read. StartSearchIPC zeroes the
    // texts, so the first query after it reads the system again; later queries use the stored
    // texts.
    if (!m_local_param[0][0] || !m_local_param[2][0]) GetLocalNetworkParam(m_local_param);
}

int CSearchDevice::GetNetworkParam(int index, char* buffer, int length) {
    // The cast turns a negative index into a huge unsigned value, so one comparison covers both
    // ends of the range 0 to 4.
    if (static_cast<unsigned>(index) >= kLocalParamCount) {
        QX_SEARCH_LOG("CSearchDevice::GetNetworkParam", "GetNetworkParam(): bad index: %d\n", index);
        return ERR_INPUT_PARAM_ERROR;
    }
    if (!buffer) return static_cast<int>(kLocalParamSize + 1);
    std::lock_guard<std::mutex> g(m_lock);
    FillLocalParamLocked();
    const size_t n = strnlen(m_local_param[index], kLocalParamSize - 1);
    if (length <= 0 || n >= static_cast<size_t>(length)) return ERR_BUFFER_TOO_SMALL_ERROR;
    memcpy(buffer, m_local_param[index], n);
    buffer[n] = 0;
    return static_cast<int>(n);
}

int CSearchDevice::GetIPCInfoXml(int index, char* buffer, int length) {
    std::string lan, stream, users;
    {
        std::lock_guard<std::mutex> g(m_lock);
        const IpcInfo* record = RecordLocked(index);
        if (!record) return ERR_INPUT_PARAM_ERROR;
        if (!MakeSearchLanXml(*record, &lan) || !MakeSearchStreamXml(*record, &stream) ||
            !MakeSearchUserXml(*record, &users))
            return ERR_ALLOC_MEMORY_ERROR;
    }
    qxcfg::XmlBuf info;
    info.Appendf("<IPC_INFO>\n%s\n%s\n%s</IPC_INFO>", lan.c_str(), stream.c_str(), users.c_str());
    if (info.failed()) return ERR_ALLOC_MEMORY_ERROR;
    const std::string text(info.data(), info.size());
    const int n = static_cast<int>(text.size());
    if (!buffer) return n + 1;
    // Same rule as the size query above: a text of n characters needs n + 1 bytes, so a length of
    // exactly n is too small. Nothing is written to the buffer in that case.
    if (length <= n) return ERR_BUFFER_TOO_SMALL_ERROR;
    memcpy(buffer, text.c_str(), text.size() + 1);
    return n;
}

int CSearchDevice::ModifyIPCXML(int index, const char* xml) {
    std::string lan, stream;
    {
        std::lock_guard<std::mutex> g(m_lock);
        const IpcInfo* record = RecordLocked(index);
        if (!record) return ERR_INPUT_PARAM_ERROR;
        IpcInfo copy = *record;
        const bool haveLan = ParseLanConfig(xml, &copy.LANConfig) == 0;
        const bool haveStream = ParseMediaStreamConfig(xml, &copy.MediaStreamConfig) == 0;
        // One of the two parts is enough. The other keeps the values copied from the record, so a
        // text with only MediaStreamConfig still sends the device's present LANConfig along.
        if (!haveLan && !haveStream) {
            QX_SEARCH_LOG("CSearchDevice::ModifyIPCXML", "bad xml str: %s\n", MaskSecrets(xml ? xml : "").c_str());
            return ERR_BAD_XML_ERROR;
        }
        MoveAssignedAddressLocked(*record, copy);
        if (!MakeSearchLanXml(copy, &lan) || !MakeSearchStreamXml(copy, &stream)) return ERR_ALLOC_MEMORY_ERROR;
    }
    // The network-settings text begins with the serial-number element.
    SendSearchRequest(kSearchMsgSetNetwork, (lan + stream).c_str());
    return 0;
}
