// Reading search replies into the found-device table: the header reader, the reply parsers
// (missing, overlong and GBK attributes) and the table's new/changed/unchanged rules. Nothing here
// sends: replies are handed to the reader directly.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>

#include "FakeSearchDevice.h"
#include "qxnetsdk/qx_errors.h"
#include "search/SearchDevice.h"
#include "search_test_util.h"

namespace qxtest {
namespace {

// Only the first occurrence is replaced. A pattern that is not found fails the test and returns
// the text unchanged, so a case cannot quietly go on with an unmodified reply after the fake
// device's wording changes.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// ---------------------------------------------------------------------------------------------
// Header

struct HeaderCase {
    const char* name;
    std::string text;
    int result;
    // What the three buffers must hold afterwards, also on failure. With the code missing, for
    // example, the result is -4 while type is still "a" and flag is still "0".
    std::string type, code, flag;
};

TEST(SearchHeader, ReadsTheThreeFieldsOrSaysWhichIsMissing) {
    const std::string reply = SearchReplyText(FakeIpc());
    const std::string longType(300, 'T');
    // Results go by stage. The envelope tags are looked for as literal text first: "<XML_VELMOR >"
    // is legal XML but gives -1. Text that has both tags but does not parse, has another root or
    // lacks the header gives -3. A missing code gives -4 and an empty flag -5. An overlong type is
    // no error: of 300 characters 255 are kept, which with the terminator fill the 256-byte
    // buffer.
    const HeaderCase cases[] = {
        {"reply", reply, 0, "SYSTEM_SEARCHIPC_MESSAGE", "3", "0"},
        {"any type", Replace(reply, "SYSTEM_SEARCHIPC_MESSAGE", "OTHER"), 0, "OTHER", "3", "0"},
        {"no end tag", Replace(reply, "</XML_VELMOR>", ""), -1, "", "", ""},
        {"no start tag", "<XML_VELMOR >\n<MESSAGE_HEADER Msg_type=\"a\" Msg_code=\"3\" Msg_flag=\"0\"/></XML_VELMOR>",
         -1, "", "", ""},
        {"other root", "<ROOT><XML_VELMOR><MESSAGE_HEADER Msg_type=\"a\" Msg_code=\"3\" Msg_flag=\"0\"/></XML_VELMOR></ROOT>",
         -3, "", "", ""},
        {"does not parse", "<XML_VELMOR><MESSAGE_HEADER Msg_type=\"a\" Msg_code=\"3\" Msg_flag=\"0\"></XML_VELMOR>", -3,
         "", "", ""},
        {"no header", "<XML_VELMOR><MESSAGE_BODY/></XML_VELMOR>", -3, "", "", ""},
        {"no code", "<XML_VELMOR><MESSAGE_HEADER Msg_type=\"a\" Msg_flag=\"0\"/></XML_VELMOR>", -4, "a", "", "0"},
        {"empty flag", Replace(reply, "Msg_flag=\"0\"", "Msg_flag=\"\""), -5, "SYSTEM_SEARCHIPC_MESSAGE", "3", ""},
        {"overlong type", Replace(reply, "SYSTEM_SEARCHIPC_MESSAGE", longType), 0, longType.substr(0, 255), "3", "0"},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        char type[256], code[256], flag[256];
        // The fill shows that type is really written on every path. All three buffers are read as
        // strings below even after -1, so the reader has to terminate them before its first early
        // return.
        memset(type, 'x', sizeof type);
        EXPECT_EQ(CSearchDevice::ParseSearchHeader(c.text.c_str(), type, code, flag), c.result);
        EXPECT_EQ(std::string(type), c.type);
        EXPECT_EQ(std::string(code), c.code);
        EXPECT_EQ(std::string(flag), c.flag);
    }
}

// ---------------------------------------------------------------------------------------------
// Reply parsers, through the table

struct ReplyCase {
    const char* name;
    // The text is built inside the loop, after the trace is set, so a pattern that Replace cannot
    // find is reported under the name of its case.
    std::function<std::string()> text;
    // True when the reply must give one new record and the result 0, false when it must give -1
    // and leave the table empty.
    bool taken;
    std::function<void(IpcInfo&)> expect;  // what differs from the record of the default device
};

const std::string kGbkAdmin = "\xB9\xDC\xC0\xED\xD4\xB1";  // a three-character GBK name

// The element that starts with start, up to its "/>", replaced by with.
std::string ReplaceElement(const std::string& text, const std::string& start, const std::string& with) {
    const size_t a = text.find(start);
    const size_t b = text.find("/>", a);
    EXPECT_NE(a, std::string::npos) << start;
    // The two characters of "/>" are dropped with the element, so the replacement has to bring its
    // own end, as "<LANConfig/>" does.
    return text.substr(0, a) + with + text.substr(b + 2);
}

std::string Repeat(const std::string& piece, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += piece;
    return s;
}

// Starts from the default device, so the reply differs from the standard one only in what change
// sets, and the expect function of a case needs to name just those fields.
std::string ReplyWith(const std::function<void(FakeIpc&)>& change) {
    FakeIpc d;
    change(d);
    return SearchReplyText(d);
}

TEST(SearchReply, ParsersTakeWhatIsThereAndCutWhatIsTooLong) {
    const std::string reply = SearchReplyText(FakeIpc());
    const ReplyCase cases[] = {
        {"as sent", [&] { return reply; }, true, [](IpcInfo&) {}},
        {"HD-NVR contains NVR", [] { return ReplyWith([](FakeIpc& d) { d.deviceType = "HD-NVR"; }); }, true,
         [](IpcInfo& r) { QX_SET_FIELD(r.DeviceType, "HD-NVR"); }},
        {"DEC", [] { return ReplyWith([](FakeIpc& d) { d.deviceType = "DEC"; }); }, true,
         [](IpcInfo& r) { QX_SET_FIELD(r.DeviceType, "DEC"); }},
        {"IPC is not searched for", [] { return ReplyWith([](FakeIpc& d) { d.deviceType = "IPC"; }); }, false, {}},
        {"type test is case-sensitive", [] { return ReplyWith([](FakeIpc& d) { d.deviceType = "nvr"; }); }, false, {}},
        {"no DEVICE_TYPE", [&] { return Replace(reply, "<DEVICE_TYPE DeviceType=\"NVS\" />\n", ""); }, false, {}},
        {"no LANConfig", [&] { return Replace(reply, "<LANConfig ", "<LANConfig2 "); }, false, {}},
        {"lower-case lanconfig", [&] { return Replace(reply, "<LANConfig ", "<lanconfig "); }, false, {}},
        {"no StreamAccess", [&] { return Replace(reply, "<StreamAccess ", "<Streamaccess "); }, false, {}},
        {"no Account", [&] { return Replace(reply, "<Account ", "<Accounts "); }, false, {}},
        {"no MESSAGE_BODY", [&] { return Replace(Replace(reply, "<MESSAGE_BODY>", "<BODY>"), "</MESSAGE_BODY>", "</BODY>"); },
         false, {}},
        {"not well-formed", [&] { return Replace(reply, "</UserConfig>", "</UserConfi>"); }, false, {}},
        {"no IPC_SERIALNUMBER", [&] { return Replace(reply, "<IPC_SERIALNUMBER ", "<IPC_SERIAL "); }, true,
         [](IpcInfo& r) {
             // These six fields come from the missing element and end up empty or zero. The device
             // type has an element of its own and stays. Unlike LANConfig, StreamAccess or
             // Account, this element is not required for the reply to be taken.
             QX_SET_FIELD(r.SerialNumber, "");
             QX_SET_FIELD(r.PLATFORMID, "");
             QX_SET_FIELD(r.P2PID, "");
             QX_SET_FIELD(r.VERSION, "");
             r.P2PSTATUS = 0;
             r.runtime = 0;
         }},
        {"missing attributes", [&] {
             return Replace(Replace(Replace(reply, "Gateway=\"10.231.7.1\" ", ""), "P2PSTATUS=\"1\" ", ""),
                            "PTZPort=\"8091\" ", "");
         }, true,
         [](IpcInfo& r) {
             // Through the table a missing attribute ends as an empty text or zero. The parsers
             // alone do not ensure this: called directly they leave such fields as they were, so
             // the record has to be cleared before they run.
             QX_SET_FIELD(r.LANConfig.Gateway, "");
             r.P2PSTATUS = 0;
             r.MediaStreamConfig.PTZPort = 0;
         }},
        {"empty element", [&] { return ReplaceElement(reply, "<LANConfig ", "<LANConfig/>"); }, true,
         [](IpcInfo& r) { memset(&r.LANConfig, 0, sizeof r.LANConfig); }},
        {"overlong texts are cut to their fields", [] {
             return ReplyWith([](FakeIpc& d) {
                 d.serial = std::string(100, 'S');
                 d.p2pId = std::string(200, 'P');
                 d.mac = std::string(30, 'M');
                 d.ip = std::string(70, '1');
                 d.user = std::string(60, 'u');
                 d.status = "enabled-and-more";
             });
         }, true,
         [](IpcInfo& r) {
             // Each text keeps as many characters as its field holds beside the terminator: 31 of
             // the 100 in the serial number, 63 of the 70 in the address, and 7 of the 16 in the
             // status, which leaves "enabled".
             QX_SET_FIELD(r.SerialNumber, std::string(31, 'S'));
             QX_SET_FIELD(r.P2PID, std::string(127, 'P'));
             QX_SET_FIELD(r.LANConfig.MacAddress, std::string(17, 'M'));
             QX_SET_FIELD(r.LANConfig.IPAddress, std::string(63, '1'));
             QX_SET_FIELD(r.UserConfig.Account[0].Username, std::string(39, 'u'));
             QX_SET_FIELD(r.UserConfig.Account[0].Status, "enabled");
         }},
        {"GBK names", [] { return ReplyWith([](FakeIpc& d) { d.user = kGbkAdmin; d.group = kGbkAdmin + "1"; }); }, true,
         [](IpcInfo& r) {
             QX_SET_FIELD(r.UserConfig.Account[0].Username, kGbkAdmin);
             QX_SET_FIELD(r.UserConfig.Account[0].Group, kGbkAdmin + "1");
         }},
        {"a GBK character is not split by the cut", [] {
             return ReplyWith([](FakeIpc& d) {
                 d.user = Repeat("\xB9\xDC", 20);         // 40 bytes into 39
                 d.password = "a" + Repeat("\xB9\xDC", 20);  // 41 bytes: the 39 kept end on a whole character
             });
         }, true,
         [](IpcInfo& r) {
             // The name has room for 39 bytes, which is 19 two-byte characters and half of
             // another, so it stops at 38. The leading "a" of the password shifts the pairs by
             // one, and 1 + 38 fills the 39 exactly.
             QX_SET_FIELD(r.UserConfig.Account[0].Username, Repeat("\xB9\xDC", 19));
             QX_SET_FIELD(r.UserConfig.Account[0].Password, "a" + Repeat("\xB9\xDC", 19));
         }},
        {"huge and odd numbers", [&] {
             return Replace(Replace(Replace(reply, "runtime=\"3600\"", "runtime=\"99999999999\""), "VideoPort=\"554\"",
                                    "VideoPort=\"  -12abc\""),
                            "DHCP=\"0\"", "DHCP=\"65537\"");
         }, true,
         [](IpcInfo& r) {
             // 99999999999 does not fit in 32 bits and is held at the largest value instead of
             // wrapping. In the port, leading blanks are skipped and reading stops at the first
             // character that is not a digit, so "  -12abc" gives -12.
             r.runtime = INT32_MAX;
             r.MediaStreamConfig.VideoPort = -12;
             r.LANConfig.DHCP = 1;  // the 16-bit field keeps the low half
         }},
        {"entities are read", [] { return ReplyWith([](FakeIpc& d) { d.p2pId = "a&b<c>\"d\""; }); }, true,
         [](IpcInfo& r) { QX_SET_FIELD(r.P2PID, "a&b<c>\"d\""); }},
        {"nesting beyond the reader's limit", [&] {
             // The added elements are balanced and the parsers have no use for them, so it is
             // their depth alone that gets the reply refused.
             return Replace(reply, "</UserConfig>\n", "</UserConfig>\n" + Repeat("<a>", 100) + Repeat("</a>", 100));
         }, false, {}},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case starts with an empty table. With a shared one, the default
        // serial number would make later replies count as known devices and return -1.
        CSearchDevice search;
        const std::string text = c.text();
        const int result = search.OnSearchReply(text.c_str(), static_cast<int>(text.size()));
        // -1 covers a dropped reply as well as a known device, so the count below is needed to
        // show that nothing was stored.
        EXPECT_EQ(result, c.taken ? 0 : -1);
        ASSERT_EQ(search.GetSearchIPCCount(), c.taken ? 1 : 0);
        // Cases that are not taken have an empty expect function, and calling one would throw, so
        // the loop has to leave here.
        if (!c.taken) continue;
        IpcInfo expected = ExpectedRecord(FakeIpc());
        c.expect(expected);
        IpcInfo got;
        ASSERT_EQ(search.GetIPCInfo(0, &got), 0);
        EXPECT_TRUE(SameRecord(got, expected));
        // Compared once more one by one, so that a mismatch in these fields prints both values.
        EXPECT_STREQ(got.UserConfig.Account[0].Username, expected.UserConfig.Account[0].Username);
        EXPECT_STREQ(got.LANConfig.IPAddress, expected.LANConfig.IPAddress);
        EXPECT_EQ(got.runtime, expected.runtime);
    }
}

TEST(SearchReply, ParsersLeaveAbsentFieldsAsTheyWere) {
    IpcInfo r;
    // The pattern marks every byte a parser has not written. The parsers are called directly here,
    // without the table code that would give them a cleared record.
    memset(&r, 0x5A, sizeof r);
    const std::string text =
        "<XML_VELMOR><MESSAGE_BODY><LANConfig IPAddress=\"1.2.3.4\"/><MediaStreamConfig><StreamAccess WEBPort=\"81\"/>"
        "</MediaStreamConfig><UserConfig><Account Group=\"g\"/></UserConfig></MESSAGE_BODY></XML_VELMOR>";
    ASSERT_EQ(CSearchDevice::ParseLanConfig(text.c_str(), &r.LANConfig), 0);
    ASSERT_EQ(CSearchDevice::ParseMediaStreamConfig(text.c_str(), &r.MediaStreamConfig), 0);
    ASSERT_EQ(CSearchDevice::ParseUserConfig(text.c_str(), &r.UserConfig), 0);
    EXPECT_STREQ(r.LANConfig.IPAddress, "1.2.3.4");
    EXPECT_EQ(static_cast<unsigned char>(r.LANConfig.MacAddress[0]), 0x5A);
    EXPECT_EQ(r.MediaStreamConfig.WEBPort, 81);
    EXPECT_EQ(r.MediaStreamConfig.Auth, 0x5A5A5A5A);  // never read
    EXPECT_STREQ(r.UserConfig.Account[0].Group, "g");
    // The count was filled with the pattern too, so the 1 was written by the parser for the single
    // Account element. The next slot keeps its fill.
    EXPECT_EQ(r.UserConfig.count, 1);
    EXPECT_EQ(static_cast<unsigned char>(r.UserConfig.Account[1].Username[0]), 0x5A);

    // The serial-number reader empties its texts and runtime first, P2PSTATUS and VERSION only when
    // the element is there.
    ASSERT_EQ(CSearchDevice::ParseIpcSerialNumber(text.c_str(), &r), 0);
    EXPECT_STREQ(r.SerialNumber, "");
    // This reader empties the device type although that text is filled from another element. It
    // therefore has to run before whatever fills the type, or the type is lost.
    EXPECT_STREQ(r.DeviceType, "");
    EXPECT_EQ(r.runtime, 0);
    EXPECT_EQ(r.P2PSTATUS, 0x5A5A5A5A);
    EXPECT_EQ(CSearchDevice::ParseIpcSerialNumber("<XML_VELMOR>", &r), -1);
}

// ---------------------------------------------------------------------------------------------
// The table

class SearchTable : public ::testing::Test {
protected:
    void SetUp() override { search.SetSearchStatusCallBack(&SearchEvents::Callback, &events); }
    // The callback runs inside OnSearchReply on the calling thread, so the tests can look at the
    // events right after this returns, without waiting. The result is 0 for a new device and -1
    // for a known or refused one.
    int Reply(const FakeIpc& d) {
        const std::string text = SearchReplyText(d);
        return search.OnSearchReply(text.c_str(), static_cast<int>(text.size()));
    }
    CSearchDevice search;
    SearchEvents events;
};

TEST_F(SearchTable, NewChangedAndUnchangedDevices) {
    FakeIpc a;
    EXPECT_EQ(Reply(a), 0);
    ASSERT_EQ(events.Events().size(), 1u);
    EXPECT_EQ(events.Events()[0].code, SEARCH_STATUS_NEW_DEVICE);
    EXPECT_EQ(events.Events()[0].index, 0);
    EXPECT_TRUE(SameRecord(events.Events()[0].record, ExpectedRecord(a)));
    // Kept only to compare addresses: a later change has to be reported with a pointer to this
    // same table record.
    const IpcInfo* tableRecord = events.Events()[0].pointer;

    // The same device again, with another version and stream ports: nothing the table reports.
    FakeIpc again = a;
    again.version = "V9";
    again.videoPort = 10554;
    EXPECT_EQ(Reply(again), -1);
    EXPECT_EQ(events.Events().size(), 1u);
    IpcInfo got;
    ASSERT_EQ(search.GetIPCInfo(0, &got), 0);
    // The reply said V9, but the old version is still stored. A difference in version or stream
    // port alone neither raises an event nor updates the record.
    EXPECT_STREQ(got.VERSION, a.version.c_str());

    // A new address is a change of the device at its old index, in the same record.
    FakeIpc moved = a;
    moved.ip = "10.231.7.99";
    EXPECT_EQ(Reply(moved), -1);
    ASSERT_EQ(events.Events().size(), 2u);
    EXPECT_EQ(events.Events()[1].code, SEARCH_STATUS_DEVICE_CHANGED);
    EXPECT_EQ(events.Events()[1].index, 0);
    EXPECT_EQ(events.Events()[1].pointer, tableRecord);
    // Once a change is seen, the event carries the record as the new reply describes it.
    EXPECT_TRUE(SameRecord(events.Events()[1].record, ExpectedRecord(moved)));

    // So are another platform or peer-to-peer id.
    FakeIpc platform = moved;
    // Each step builds on the device before it, so exactly one compared field differs from the
    // stored record. Starting again from a would bring back the old address, and that alone would
    // raise the event.
    platform.platformId = "PLAT-8";
    EXPECT_EQ(Reply(platform), -1);
    FakeIpc p2p = platform;
    p2p.p2pId = "P2P-2";
    EXPECT_EQ(Reply(p2p), -1);
    ASSERT_EQ(events.Events().size(), 4u);
    EXPECT_EQ(events.Events()[3].code, SEARCH_STATUS_DEVICE_CHANGED);

    // Another serial number is a new device at the next index.
    FakeIpc b;
    // All other values are those of the first device, so the serial number alone decides which
    // record a reply belongs to.
    b.serial = "QX20240002";
    EXPECT_EQ(Reply(b), 0);
    ASSERT_EQ(events.Events().size(), 5u);
    EXPECT_EQ(events.Events()[4].code, SEARCH_STATUS_NEW_DEVICE);
    EXPECT_EQ(events.Events()[4].index, 1);
    EXPECT_EQ(search.GetSearchIPCCount(), 2);
}

TEST_F(SearchTable, DevicesWithoutSerialNumberShareOneRecord) {
    // Without the element the serial number is empty, and two empty ones count as equal. The
    // second reply, with another address, is therefore a change of record 0 and not a second
    // device.
    for (const char* ip : {"10.0.0.5", "10.0.0.6"}) {
        FakeIpc d;
        d.ip = ip;
        std::string text = Replace(SearchReplyText(d), "<IPC_SERIALNUMBER ", "<IPC_SERIAL ");
        search.OnSearchReply(text.c_str(), static_cast<int>(text.size()));
    }
    EXPECT_EQ(search.GetSearchIPCCount(), 1);
    ASSERT_EQ(events.Events().size(), 2u);
    EXPECT_EQ(events.Events()[1].code, SEARCH_STATUS_DEVICE_CHANGED);
    EXPECT_STREQ(events.Events()[1].record.LANConfig.IPAddress, "10.0.0.6");
}

TEST_F(SearchTable, AFullTableTakesNoNewDeviceButStillUpdatesKnownOnes) {
    FakeIpc d;
    for (int i = 0; i < SEARCH_MAX_DEVICES; ++i) {
        // The number in the serial is also the index the device gets, which the check of SN999 at
        // index 999 relies on.
        d.serial = "SN" + std::to_string(i);
        ASSERT_EQ(Reply(d), 0);
    }
    EXPECT_EQ(search.GetSearchIPCCount(), SEARCH_MAX_DEVICES);
    d.serial = "SN-one-too-many";
    // A full table refuses the newcomer with no event and drops no older record to make room.
    EXPECT_EQ(Reply(d), -1);
    EXPECT_EQ(search.GetSearchIPCCount(), SEARCH_MAX_DEVICES);
    EXPECT_EQ(events.Events().size(), static_cast<size_t>(SEARCH_MAX_DEVICES));

    d.serial = "SN999";
    d.ip = "10.9.9.9";
    EXPECT_EQ(Reply(d), -1);
    ASSERT_EQ(events.Events().size(), static_cast<size_t>(SEARCH_MAX_DEVICES) + 1);
    EXPECT_EQ(events.Events().back().code, SEARCH_STATUS_DEVICE_CHANGED);
    EXPECT_EQ(events.Events().back().index, 999);

    IpcInfo out;
    // The count equals the capacity here, so this index is past the last record and also past the
    // last slot.
    EXPECT_EQ(search.GetIPCInfo(SEARCH_MAX_DEVICES, &out), ERR_INPUT_PARAM_ERROR);
    EXPECT_EQ(search.ModifyIpc(SEARCH_MAX_DEVICES, &out), ERR_INPUT_PARAM_ERROR);  // the slot past the table is never read
}

TEST_F(SearchTable, TheCallbackRunsWithoutTheTableLock) {
    // The starting values differ from the ones expected later, so a callback that never ran would
    // be noticed. Calls back into the same object from the callback would risk a deadlock if the
    // table lock were still held around it.
    struct Reentry {
        CSearchDevice* search;
        int count = -1;
        int copied = -1;
        int network = 0;
    } r{&search};
    search.SetSearchStatusCallBack(
        [](int, int index, IpcInfo*, void* user) {
            auto* re = static_cast<Reentry*>(user);
            re->count = re->search->GetSearchIPCCount();
            IpcInfo copy;
            re->copied = re->search->GetIPCInfo(index, &copy);
            re->network = re->search->GetNetworkParam(9, nullptr, 0);
            // A callback may remove itself while it is running, so this call needs the callback
            // setting to be free of any lock held around the callback.
            re->search->SetSearchStatusCallBack(nullptr, nullptr);
        },
        &r);
    EXPECT_EQ(Reply(FakeIpc()), 0);
    // The count is already 1 and index 0 can be copied inside the callback, so a new record has to
    // be stored and counted before it is announced.
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(r.copied, 0);
    EXPECT_EQ(r.network, ERR_INPUT_PARAM_ERROR);
    FakeIpc moved;
    moved.ip = "10.1.1.1";
    EXPECT_EQ(Reply(moved), -1);  // the callback switched itself off
    EXPECT_EQ(r.count, 1);
}

TEST_F(SearchTable, NullTextOrNegativeLengthIsIgnored) {
    // The 0 here means that the input was ignored, although the same value stands for a new device
    // elsewhere. The empty table and event list tell the two apart.
    EXPECT_EQ(search.OnSearchReply(nullptr, 10), 0);
    const std::string text = SearchReplyText(FakeIpc());
    EXPECT_EQ(search.OnSearchReply(text.c_str(), -1), 0);
    EXPECT_EQ(search.GetSearchIPCCount(), 0);
    EXPECT_TRUE(events.Events().empty());
}

TEST_F(SearchTable, GetIPCInfoChecksIndexAndBuffer) {
    // With one record stored, 0 is the only valid index, which puts the first refused one directly
    // beside it.
    ASSERT_EQ(Reply(FakeIpc()), 0);
    IpcInfo out;
    EXPECT_EQ(search.GetIPCInfo(0, &out), 0);
    EXPECT_EQ(search.GetIPCInfo(1, &out), ERR_INPUT_PARAM_ERROR);  // equal to the count
    EXPECT_EQ(search.GetIPCInfo(-1, &out), ERR_INPUT_PARAM_ERROR);
    EXPECT_EQ(search.GetIPCInfo(0, nullptr), ERR_INPUT_PARAM_ERROR);
}

}  // namespace
}  // namespace qxtest
