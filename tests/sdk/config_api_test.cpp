// The structured configuration exports through the public header and the shared library only:
// what each GET and SET export puts on the link (against the fake device on loopback), the
// device's answer through the auxiliary-reply callback and back into a record, and every section
// written with its XMLGET export and read back with its ByXml reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "FakeDevice.h"
#include "qxnetsdk.h"

namespace qxtest {
namespace {

// ---------------------------------------------------------------------------------------------
// Records with values of their own

// A text with the five characters the writers escape, and what it looks like in the text.
template <size_t N>
void Mark(char (&field)[N], const std::string& tag) {
    // The text is the tag plus five characters, so tag "lan" makes 8 and needs a field of at least
    // 9 bytes, because the strict less-than keeps room for the terminator. A field that is too
    // short fails the test and stays untouched, but ASSERT_LT only leaves Mark: the filler that
    // called it goes on with its next line.
    const std::string text = "<" + tag + "&'\">";
    ASSERT_LT(text.size(), N);
    memset(field, 0, N);
    memcpy(field, text.data(), text.size());
}
// The entities stand in the order in which Mark puts the characters: less-than, tag, ampersand,
// apostrophe, quote, greater-than. The two functions have to change together, or the markers in
// Sections() no longer match the written text.
std::string Marked(const std::string& tag) { return "&lt;" + tag + "&amp;&apos;&quot;&gt;"; }

// Unlike Mark, this cuts a text that is too long to N - 1 bytes without a failure, so a new value
// has to fit its field. Clearing the whole field first matters because records are compared byte
// by byte, including what lies behind the terminator.
template <size_t N>
void Put(char (&field)[N], const char* text) {
    memset(field, 0, N);
    memcpy(field, text, std::min(strlen(text), N - 1));
}

// The counts agree with the entries filled: two workdays, the first with one span and the second
// with two. Day is 7 and then 3, so it is neither the array index nor in rising order, and a
// reader that rebuilt it from the position would fail the comparison.
void FillSchedule(TimeSpanList& s) {
    s.count = 2;
    s.workday[0].Day = 7;
    s.workday[0].count = 1;
    s.workday[0].timeSpan[0] = {8, 5, 0, 18, 30, 15};
    s.workday[1].Day = 3;
    s.workday[1].count = 2;
    s.workday[1].timeSpan[0] = {0, 0, 0, 6, 0, 0};
    s.workday[1].timeSpan[1] = {20, 0, 0, 23, 59, 59};
}
// Four output lines, as the readers number them: line k drives output k + 1.
void FillOutputs(IOOutputAction& a) {
    // The pairs come out as {0, 1}, {1, 2}, {0, 3} and {1, 4}. The second number has to stay k +
    // 1, since a record with another numbering would not come back the same from the readers.
    a.count = 4;
    for (int k = 0; k < 4; ++k) a.channel[k] = {k % 2, k + 1};
}
// ActionType and the part of param that is filled belong together: the text names PositionLoop and
// the values go into param.PositionLoop. Another action needs both changed, and count has to
// follow the number of positions set.
void FillPtzAction(PTZAction& a) {
    a.Enable = 1;
    Put(a.ActionType, "PositionLoop");
    a.param.PositionLoop.Interval = 15;
    a.param.PositionLoop.Duration = 120;
    a.param.PositionLoop.count = 2;
    a.param.PositionLoop.position[0].PositionIndex = 3;
    a.param.PositionLoop.position[1].PositionIndex = 9;
}
// The tag comes from the caller, so that the file name of an input channel ("snd") can be told
// from that of the motion alarm ("mds") in a text that holds both.
void FillSound(AudioPlayAction& a, const char* tag) {
    a.Enable = 1;
    a.Times = 2;
    a.Intervel = 5;
    Mark(a.FileName, tag);
}

// ---- network
void FillLan(LANConfig& r) {
    Put(r.MacAddress, "00:11:22:33:44:55");
    r.DHCP = 1;
    r.ALLNET = 1;
    Put(r.IPAddress, "192.168.7.9");
    Put(r.Netmask, "255.255.255.0");
    Put(r.Gateway, "192.168.7.1");
    Put(r.DNS1, "8.8.8.8");
    // The tag given to Mark is tied to Sections(): the NetworkLANConfig entry searches the text
    // for Marked("lan"). The same holds for the other fillers whose tag appears there, so a tag is
    // changed in both places.
    Mark(r.DNS2, "lan");
}
void FillWifi(WIFIConfig& r) {
    r.Enable = 1;
    Put(r.Version, "2.0");  // the only version written
    Put(r.IPAddress, "10.1.1.5");
    Put(r.OperationMode, "managed");
    // The hyphen also ends the last hex escape. A hex digit directly after \x9C would be read as
    // part of that escape and change the bytes. The text has to survive the way to GBK and back,
    // as the round trip compares the whole record.
    Put(r.ESSID, "\xE7\xBD\x91\xE7\xBB\x9C-5G");  // UTF-8 in the record, GBK in the text
    r.ChannelNumber = 6;
    r.WirelessEncrypt.Enable = 1;
    Put(r.WirelessEncrypt.EncryptType, "WPA");
    // This mark serves two sections, NetworkWIFIConfig and NetworkConfig, because FillNetwork
    // calls this filler as well.
    Mark(r.WirelessEncrypt.WPAEncrypt.KeyValue, "wifi");
    r.PingWatchConfig.Enable = 1;
    Put(r.PingWatchConfig.PingAddress, "10.1.1.1");
    r.PingWatchConfig.Interval = 30;
    r.PingWatchConfig.MaxFail = 3;
}
void FillAdsl(ADSLConfig& r) {
    r.Enable = 1;
    Mark(r.Username, "adsl");
    Put(r.Password, "dial-pw");
}
void FillDdns(DDNSConfig& r) {
    r.Enable = 1;
    Mark(r.Server, "ddns");
    Put(r.Domain, "cam.example.net");
    r.FreshInterval = 4711;
}
void FillUpnp(UPNPConfig& r) { r.Enable = 1; }
void FillP2p(P2PConfig& r) {
    r.Enable = 1;
    // No text is filled in this record, so the section looks for the quoted number "4711" instead
    // of a marked text. The same number plays that part in other sections that have no marked
    // text, and it need not be a sensible setting for its field.
    r.Type = 4711;
}
// Parts that are sections of their own are filled by the same function as there, so whole and part
// are tested with the same values. PPTPConfig, G3Config and WIFIApConfig have no entry in
// Sections() and get their values only here. Fields left out stay zero and have to come back as
// zero.
void FillNetwork(NetworkConfigNew& r) {
    FillLan(r.LANConfig);
    FillWifi(r.WIFIConfig);
    FillAdsl(r.ADSLConfig);
    FillDdns(r.DDNSConfig);
    FillUpnp(r.UPNPConfig);
    FillP2p(r.P2PConfig);
    Put(r.PPTPConfig.Server, "vpn.example.net");
    r.PPTPConfig.MTU = 1400;
    Put(r.G3Config.APN, "internet");
    Put(r.WIFIApConfig.Version, "2.0");
    Mark(r.WIFIApConfig.ESSID, "ap");
}

// ---- servers and recording
void FillFtps(ServerConfig& r) {
    // Each entry differs from the others in index, address, user name and file size: entry 2 has
    // Index 2, an address ending in 3, the tag "ftp2" and FileSize 1002. Swapped or repeated
    // entries therefore show up in the comparison. The FtpConfig section searches for "ftp3",
    // which is found only if the last entry is written too.
    for (int i = 0; i < 4; ++i) {
        FTPConfig& f = r.FTPConfig[i];
        f.Index = i;
        Put(f.ServerIP, ("10.0.0." + std::to_string(i + 1)).c_str());
        f.ServerPort = 21;
        Mark(f.Username, "ftp" + std::to_string(i));
        Put(f.Password, "ftp-pw");
        Put(f.FilePath, "/upload");
        f.FileSize = 1000 + i;
    }
}
// The sender's mark is what both the SmtpConfig and the ServerConfig section look for. The
// receiver entries differ only in Index, which runs from 0 to 2.
void FillSmtp(ServerConfig& r) {
    SMTPList& s = r.SMTPList;
    Put(s.ServerIP, "smtp.example.net");
    s.ServerPort = 25;
    s.Auth = 1;
    Put(s.Username, "mailer");
    Put(s.Password, "smtp-pw");
    Mark(s.FromEmail, "smtp");
    for (int k = 0; k < 3; ++k) {
        s.SMTPConfig[k].Index = k;
        Put(s.SMTPConfig[k].ToEmail, "to@example.net");
        Put(s.SMTPConfig[k].Subject, "alarm");
    }
}
// The two halves are separate functions because the FtpConfig and SmtpConfig sections fill just
// one of them and expect the other half of the ServerConfig to stay zero after reading.
void FillServer(ServerConfig& r) {
    FillFtps(r);
    FillSmtp(r);
}
void FillEventRecord(EventRecordConfig& e) {
    e.Stream = 2;
    Put(e.FileFormat, "mp4");
    Put(e.MediaType, "video");
    e.PreRecordTime = 5;
    e.RecordTime = 30;
    e.LocalStore = 1;
    e.FtpUpload = 1;
}
void FillEventCapture(EventCaptureConfig& e) {
    e.PreTakeTime = 2;
    e.sendoutInterval = 3;
    e.TotalTakeTime = 10;
    e.EmailUpload = 1;
    e.Stream = 1;
}
void FillRecord(RecordConfig& r) {
    r.Common.LocalEnable = 1;
    Mark(r.Common.StorageSequence, "rec");
    Put(r.Common.StoragePolicy, "cycle");
    r.Common.timelapseEnable = 1;
    r.Common.RecordFileSize = 256;
    r.Common.recordFileKeeyDays = 30;
    r.ScheduleRecord.Stream = 1;
    Put(r.ScheduleRecord.FileFormat, "mp4");
    FillSchedule(r.ScheduleRecord.TimeSpanList);
    r.ScheduleRecord.JpegInterval = 60;
    // The list holds pointers because the filler has to write into r itself; a list of the
    // structures would only fill copies.
    for (EventRecordConfig* e : {&r.MotionDetectRecord, &r.InputAlarmRecord, &r.LinkdownRecord}) FillEventRecord(*e);
    for (EventCaptureConfig* e : {&r.MotionDetectCapture, &r.InputAlarmCapture, &r.LinkdownCapture})
        FillEventCapture(*e);
}

// ---- media
void FillVideoCapture(VideoCaptureConfig& r) {
    r.Brightness = 55;
    r.Contrast = 60;
    r.TVSystem = 1;
    r.cropxpix = 1920;
    r.HFlip = 1;
    // This value and the 128 in TNF are also what the reader gives for an empty Capture element,
    // as ReadersWithDefaultsIgnoreWhatTheRecordHeld expects.
    r.WB_RGB = 8421504;
    r.TNF = 128;
    r.SNF = 128;
    r.WDRMode = 1;
    r.WDRStartTime = {8, 0, 0};
    r.WDREndTime = {18, 0, 0};
    r.WDRValue = 128;
    r.DfrogValue = 128;
    r.shutter_mode = 1;
    r.shutter_speed_day = 1000;
    r.shutter_speed_night = 250;
    r.IrcutMode = 2;
    r.IrcutSensitivity = 50;
    r.led_brightness_value = 10;
    r.IrcutNightStartTime = {18, 0, 0};
    r.IrcutNightEndTime = {8, 0, 0};
    r.light_off_sensitivity = 40;
    // The marker of the VideoCaptureConfig section. No text field is filled in this record, so the
    // section is recognised by this number.
    r.gainValue = 4711;
}
void FillVideoEncode(VideoEncodeConfig& r) {
    for (int i = 0; i < 3; ++i) {
        EncodeConfig& e = r.EncodeConfig[i];
        e.Enable = 1;
        e.Stream = i;
        // Only stream 0 gets this larger size, and the VideoEncodeConfig section searches for it
        // in quotes. Changing it here means changing the marker in Sections().
        Put(e.Resolution, i == 0 ? "1920x1080" : "640x360");
        Put(e.EncodeFormat, "H.264");
        Put(e.BitRateControl, "CBR");
        // The shift halves the rate for each further stream: 4096, 2048, 1024. The entries can be
        // told apart by it as well as by Stream.
        e.BitRate = 4096 >> i;
        // Both fields take the same number, and the round trip compares them both, so they have to
        // be changed together.
        e.FrameRate = e.FrameRateCopy = 25;
        e.BitRateQuality = 3;
    }
    r.AdvanceEncodeConfig.EncodeProfile = 2;
    r.AdvanceEncodeConfig.EncMode = 4;
    r.AdvanceEncodeConfig.NoiceLevel = 7;
}
// This record has no entry of its own in Sections(). It goes through the round trip inside
// VideoConfig and MediaConfig, and its own reader is tried in
// PartReadersTakeTheirElementFromTheWholeText.
void FillJpeg(JpegConfig& r) {
    r.Enable = 1;
    r.Stream = 2;
    r.Quality = 4711;
    r.Framerate = 1;
}
void FillOverlay(VideoOverlayConfig& r) {
    r.Enable = 1;
    r.Transparency = 50;
    r.TimeOverlay.PosX = 10;
    r.TimeOverlay.PosY = 20;
    // This mark is found by two sections, VideoOverlayConfig and VideoConfig, the second one
    // through FillVideo.
    Mark(r.TimeOverlay.Format, "ovl");
    r.TitleOverlay.PosX = 30;
    Put(r.TitleOverlay.Title, "Cam \xE9\x97\xA8\xE5\x8F\xA3");  // a title in UTF-8
    r.Style = 3;
    r.Fontsize = 2;
    r.time24or12 = 1;
}
void FillUserOverlay(VideoUserOverlayConfig& r) {
    // The entries alternate between off and on, and pos_xscale runs 0, 100, 200, 300, 400, so each
    // has a place of its own. The first entry is off and at 0 but still carries a title, so it has
    // to be written even though it is not enabled.
    for (int i = 0; i < 5; ++i) {
        UserOSD& u = r.UserOSD[i];
        u.enable = i % 2;
        u.pos_xscale = 100 * i;
        u.pos_yscale = 4711;
        u.color_front = 0xFFFFFF;
        Put(u.Title, ("user " + std::to_string(i)).c_str());
    }
}
void FillMask(VideoMaskConfig& r) {
    r.MainStream[0] = {10, 20, 30, 40};
    // The marker sits in the fourth area while the areas before it stay zero, so the search
    // succeeds only if the writer gets past the empty ones.
    r.SubStream[3] = {1, 2, 3, 4711};
}
void FillVideo(VideoConfig& r) {
    FillVideoCapture(r.VideoCaptureConfig);
    FillVideoEncode(r.VideoEncodeConfig);
    FillJpeg(r.JpegConfig);
    FillOverlay(r.VideoOverlayConfig);
    FillMask(r.VideoMaskConfig);
    // The ROI part has no section and no filler of its own. Area[1] is set and Area[0] left zero,
    // which shows whether the position in the array survives the round trip.
    r.VideoROIConfig.Enable = 1;
    r.VideoROIConfig.Area[1] = {5, 6, 7, 8};
    FillUserOverlay(r.VideoUserOverlayConfig);
}
void FillAudioCapture(AudioCaptureConfig& r) {
    r.Volume = 70;
    r.VolumePlay = 4711;
    r.amplify = 1;
}
void FillAudioEncode(AudioEncodeConfig& r) {
    r.Enable = 1;
    r.SampleRate = 8000;
    // Three sections search for this mark: AudioEncodeConfig, AudioConfig and MediaConfig. The
    // last two reach it through FillAudio.
    Mark(r.EncodeType, "g711");
    r.BitRate = 64;
}
void FillAudio(AudioConfig& r) {
    FillAudioCapture(r.AudioCaptureConfig);
    FillAudioEncode(r.AudioEncodeConfig);
}
void FillMedia(MediaConfig& r) {
    FillVideo(r.VideoConfig);
    FillAudio(r.AudioConfig);
}
void FillMediaStream(MediaStreamConfig& r) {
    r.enable_rtsp = 1;
    r.VideoPort = 554;
    r.PTZPort = 8091;
    r.WEBPort = 8080;
    r.hik_port = 8000;
    r.dh_port = 37777;
    r.enable_rtmp = 1;
    Mark(r.rtmp_server, "rtmp");
    r.rtmp_port = 1935;
    Put(r.rtmp_appname, "live");
    r.Multicast0_enable = 1;
    r.Multicast0_port = 5000;
    // As an unsigned number this is 4009820675, above the largest signed 32-bit value, so the
    // round trip also covers an address whose top bit is set.
    r.Multicast0_IP = 0xEF010203u;
}
void FillPlatform(PlatformConfig& r) {
    r.Enable = 1;
    Mark(r.Server, "plat");
    r.Port = 5060;
    Put(r.Username, "dev");
    Put(r.Password, "plat-pw");
    r.PlayTone = 1;
    r.InRingTimes = 3;
    // Leaving it at zero would make the record read back differ from the filled one in this field.
    r.reserved = 1;  // what the reader sets; it is not written
}
void FillGb(GB28181Config& r) {
    r.Enable = 1;
    r.nstreams = 2;
    r.nChannelNum = 1;
    // The identifier has 20 digits and is larger than an unsigned 64-bit number can hold, so it
    // has to stay text all the way. Its field needs 21 bytes, or Put would cut it.
    Put(r.hcId, "34020000002000000001");
    Put(r.hcIp, "10.2.2.2");
    Mark(r.hcName, "gb");
    Put(r.hcPwd, "gb-pw");
    r.hcPort = 5060;
    Put(r.lcId, "34020000001320000001");
    r.lcPort = 5061;
}

// ---- system
void FillPtz(PTZConfig& r) {
    Put(r.Protocol, "PELCO-D");
    r.ComPort = 1;
    r.BaudRate = 9600;
    r.DataBits = 8;
    r.StopBits = 1;
    Mark(r.Verify, "ptz");
    Put(r.FlowControl, "none");
    r.AdvanceConfig.count = 2;
    r.AdvanceConfig.FunctionConfig[0] = {"ScanOn", 1, "scan", 60};
    // The last value takes a negative number through the text. Members and characters not named in
    // the braces become zero, which the byte comparison relies on.
    r.AdvanceConfig.FunctionConfig[1] = {"Home", 4711, "home", -1};
    r.AfConfig = {1, 2, 1};
}
void FillTime(TimeConfig& r) {
    Put(r.TimeMode, "NTP");
    r.TimeZone = 480;
    Mark(r.ServerIP, "ntp");
    r.ServerPort = 123;
    r.RefreshInterval = 3600;
    r.SummerTime.enable = 1;
    r.SummerTime.autoAdjust = 1;
    r.SummerTime.offset = 60;
    r.SummerTime.start = {3, 5, 0, 2};
    r.SummerTime.end = {10, 5, 0, 3};
}
void FillUser(UserConfig& r) {
    r.count = 2;
    r.Account[0] = {"admin", "Pw-s3cret", "Administrator", "1"};
    // The second account carries the marker, so finding it shows that the writer went on past the
    // first one. Its password is left empty on purpose of the comparison: an empty text has to
    // come back as an empty, zeroed field.
    Mark(r.Account[1].Username, "usr");
    Put(r.Account[1].Group, "User");
}
void FillSyslog(SystemLogConfig& r) {
    Mark(r.LogLevel, "log");
    r.MaxDay = 7;
    Put(r.StoreMedia, "sd");
    r.AutoBackup = 1;
}
// SystemConfig takes its marker from here too, since FillSystem calls this filler.
void FillMisc(MiscConfig& r) { Mark(r.Language, "lang"); }
void FillSystem(SystemConfig& r) {
    FillPtz(r.PTZConfig);
    FillTime(r.TimeConfig);
    FillUser(r.UserConfig);
    FillSyslog(r.SystemLogConfig);
    FillMisc(r.MiscConfig);
    // The parts from here on have no section of their own and are covered only as part of
    // SystemConfig, so their values are set in place.
    r.MaintainConfig = {1, 3, 4, 5, 6};
    r.AlowIpConfig.Enable = 1;
    r.AlowIpConfig.ipaddr1 = 0xC0A80001u;
    r.AlarmClockConfig.AlarmOnEveryHour = {1, 8, 0, 0, 20, 0, 0, 0};
    r.AlarmClockConfig.alarmclock.clock[0] = {1, 7, 30, 0};
}

// ---- alarms
void FillAlarmChannel(AlarmChannel& c, int k) {
    // The index k makes the channels differ: channel 2 gets PortIndex 3 and the tag "in2". The
    // InputAlarm section searches for "in2" and the AlarmConfig section for "in3", so FillInput
    // has to go on filling at least those channels.
    c.Enable = 1;
    c.PortIndex = k + 1;
    Mark(c.ChannelType, "in" + std::to_string(k));
    Put(c.TriggerType, "HIGH");
    FillSchedule(c.TimeSpanList);
    FillOutputs(c.IOOutputAction);
    FillPtzAction(c.PTZAction);
    FillSound(c.AudioPlayAction, "snd");
}
void FillInput(InputAlarm& r) {
    r.count = 4;
    for (int k = 0; k < 4; ++k) FillAlarmChannel(r.channel[k], k);
}
void FillMotion(MotionDetectAlarm& r) {
    r.Enable = 1;
    FillSchedule(r.TimeSpanList);
    r.BlockCount = 2;
    Mark(r.BlockConfig, "md");
    r.Sensitivity = 50;
    r.AlarmThreshold = 4711;
    r.DayNightSwitch = 1;
    r.NightStartTime = {19, 0, 0};
    r.NightEndTime = {7, 0, 0};
    FillOutputs(r.IOOutputAction);
    FillPtzAction(r.PTZAction);
    // The tag "mds" does not satisfy the search for "md" from BlockConfig, because the marker has
    // the escaped ampersand directly after the tag. The section's marker is therefore found only
    // where BlockConfig is written.
    FillSound(r.AudioPlayAction, "mds");
}
void FillVideoLost(VideoLostAlarm& r) {
    // This filler sets no marked text, so the number to search for sits in Enable. It also means
    // that writer and reader have to carry the number as it is: one that turned it into 0 or 1
    // would fail the round trip. FillVideoCover does the same.
    r.Enable = 4711;
    FillSchedule(r.TimeSpanList);
    FillOutputs(r.IOOutputAction);
}
void FillVideoCover(VideoCoverAlarm& r) {
    r.Enable = 4711;
    FillSchedule(r.TimeSpanList);
    FillOutputs(r.IOOutputAction);
}
void FillStorageFull(StorageFullAlarm& r) {
    r.Enable = 1;
    r.Threshold = 4711;
    FillOutputs(r.IOOutputAction);
}
void FillAlarm(AlarmConfig& r) {
    FillInput(r.InputAlarm);
    FillMotion(r.MotionDetectAlarm);
    FillVideoLost(r.VideoLostAlarm);
    FillVideoCover(r.VideoCoverAlarm);
    FillStorageFull(r.StorageFullAlarm);
    r.AudioAlarm = {1, 3, 0, 2};
    r.VideoGateAlarm.Enable = 1;
    r.VideoGateAlarm.Line1 = {1, 2, 3, 4};
    FillOutputs(r.VideoGateAlarm.IOOutputAction);
    FillSchedule(r.VideoGateAlarm.TimeSpanList);
    r.PdAlarm.EnableDay = 1;
    // PointCnt has to agree with the points set below it, here the three corners of a triangle.
    r.PdAlarm.PointCnt = 3;
    r.PdAlarm.points[0] = {1, 1};
    r.PdAlarm.points[1] = {50, 1};
    r.PdAlarm.points[2] = {25, 40};
    FillOutputs(r.PdAlarm.IOOutputAction);
    FillOutputs(r.FdAlarm.IOOutputAction);
    r.FdAlarm.Threshold = 60;
    r.OutputAlarm.count = 4;
    for (int k = 0; k < 4; ++k) {
        OutputChannel& o = r.OutputAlarm.channel[k];
        // The braces set the whole entry and clear both texts, which Put then fills. For k = 1 the
        // entry becomes {2, 1, 1, 11} with the types "output" and "LOW".
        o = {k + 1, 1, k % 2, 10 + k, "", ""};
        Put(o.ChannelType, "output");
        Put(o.TriggerType, k % 2 ? "LOW" : "HIGH");
    }
    r.TempHumidityAlarm.temp_enable = 1;
    r.TempHumidityAlarm.temp_upper_limit = 45;
    FillOutputs(r.TempHumidityAlarm.IOOutputAction);
}

// ---------------------------------------------------------------------------------------------
// The sections: each writer export with the reader export that reads its text back

struct Section {
    // The key by which SectionNamed finds the entry. GetCase and SetCase refer to it as plain
    // text, so a renamed section has to be renamed in those tables as well.
    std::string name;
    std::string head;    // the written text starts with it
    std::string marker;  // a value of the filled record as the text carries it
    // Filled and ReadBack allocate this many bytes, and the functions below treat them as the
    // record, so it has to be the size of the very type they cast to.
    size_t size;         // of the record both exports take
    // The three functions take untyped pointers so that sections with different record types fit
    // in one table. The caller owns the record; the text that write returns has to be released by
    // the caller, which Written does.
    std::function<void(void*)> fill;
    std::function<char*(const void*)> write;
    std::function<int(void*, const char*)> read;
    bool defaults = false;  // the reader starts from the section's defaults whatever the record holds
};

// A section whose writer and reader take the same record.
template <class R>
Section Sec(std::string name, std::string head, std::string marker, void (*fill)(R&), char* (*write)(const R*),
            int (*read)(R*, const char*), bool defaults = false) {
    // The lambdas put the type back that the table has dropped. Since size, fill, write and read
    // all come from the one R, they cannot disagree. A null pointer stays null through
    // static_cast, so MissingRecordTextOrElement can pass one on to the real exports.
    return {name,
            head,
            marker,
            sizeof(R),
            [fill](void* p) { fill(*static_cast<R*>(p)); },
            [write](const void* p) { return write(static_cast<const R*>(p)); },
            [read](void* p, const char* xml) { return read(static_cast<R*>(p), xml); },
            defaults};
}

// The table is built once, on the first call, and lives until the program ends, so the references
// handed out here and by SectionNamed stay valid.
const std::vector<Section>& Sections() {
    static const std::vector<Section> kSections = [] {
        // The head is only a prefix and need not be unique: the audio and the video capture
        // sections both start with "<Capture". It is the marker together with the byte comparison
        // that tells whether the right record was written.
        std::vector<Section> s = {
            Sec<SystemConfig>("SystemConfig", "<SystemConfig", Marked("lang"), FillSystem,
                              QX_NETSDK_IPC_XMLGET_SystemConfig, QX_NETSDK_IPC_GetSystemConfigByXml),
            Sec<UserConfig>("UserConfig", "<UserConfig", Marked("usr"), FillUser, QX_NETSDK_IPC_XMLGET_UserConfig,
                            QX_NETSDK_IPC_System_getUserCfgByXml),
            Sec<TimeConfig>("TimeConfig", "<TimeConfig", Marked("ntp"), FillTime, QX_NETSDK_IPC_XMLGET_TimeConfig,
                            QX_NETSDK_IPC_System_getTimeCfgByXml),
            Sec<SystemLogConfig>("SyslogConfig", "<SystemLogConfig", Marked("log"), FillSyslog,
                                 QX_NETSDK_IPC_XMLGET_SyslogConfig, QX_NETSDK_IPC_System_getLogCfgByXml),
            Sec<MiscConfig>("SysMiscConfig", "<MiscConfig", Marked("lang"), FillMisc,
                            QX_NETSDK_IPC_XMLGET_SysMiscConfig, QX_NETSDK_IPC_System_getMiscCfgByXml),
            Sec<PTZConfig>("PTZConfig", "<PTZConfig", Marked("ptz"), FillPtz, QX_NETSDK_IPC_XMLGET_PTZConfig,
                           QX_NETSDK_IPC_System_getPTZCfgByXml),
            Sec<AlarmConfig>("AlarmConfig", "<AlarmConfig", Marked("in3"), FillAlarm, QX_NETSDK_IPC_XMLGET_AlarmConfig,
                             QX_NETSDK_IPC_GetAlarmConfigByXml),
            Sec<InputAlarm>("InputAlarmConfig", "<InputAlarm", Marked("in2"), FillInput,
                            QX_NETSDK_IPC_XMLGET_InputAlarmConfig, QX_NETSDK_IPC_Alarm_getInputByXml),
            Sec<MotionDetectAlarm>("MDAlarmConfig", "<MotionDetectAlarm", Marked("md"), FillMotion,
                                   QX_NETSDK_IPC_XMLGET_MDAlarmConfig, QX_NETSDK_IPC_Alarm_getMotionDetectByXml),
            Sec<VideoLostAlarm>("VlAlarmConfig", "<VideoLostAlarm", "\"4711\"", FillVideoLost,
                                QX_NETSDK_IPC_XMLGET_VlAlarmConfig, QX_NETSDK_IPC_Alarm_getVideoLostByXml),
            Sec<VideoCoverAlarm>("VCAlarmConfig", "<VideoCoverAlarm", "\"4711\"", FillVideoCover,
                                 QX_NETSDK_IPC_XMLGET_VCAlarmConfig, QX_NETSDK_IPC_Alarm_getVideoCoverByXml),
            Sec<StorageFullAlarm>("SFAlarmConfig", "<StorageFullAlarm", "\"4711\"", FillStorageFull,
                                  QX_NETSDK_IPC_XMLGET_SFAlarmConfig, QX_NETSDK_IPC_Alarm_getStorageFullByXml),
            Sec<MediaStreamConfig>("MediaStreamConfig", "<MediaStreamConfig", Marked("rtmp"), FillMediaStream,
                                   QX_NETSDK_IPC_XMLGET_MediaStreamConfig, QX_NETSDK_IPC_GetMediaStreamCfgByXml, true),
            Sec<PlatformConfig>("PlatformConfig", "<PlatformConfig", Marked("plat"), FillPlatform,
                                QX_NETSDK_IPC_XMLGET_PlatformConfig, QX_NETSDK_IPC_GetPlatformCfgByXml),
            Sec<GB28181Config>("GB28181Config", "<GB28181Config", Marked("gb"), FillGb,
                               QX_NETSDK_IPC_XMLGET_GB28181Config, QX_NETSDK_IPC_GetGB28181CfgByXml),
            Sec<RecordConfig>("RecordConfig", "<RecordConfig", Marked("rec"), FillRecord,
                              QX_NETSDK_IPC_XMLGET_RecordConfig, QX_NETSDK_IPC_GetRecordCfgByXml),
            Sec<AudioCaptureConfig>("AudioCaptureConfig", "<Capture", "\"4711\"", FillAudioCapture,
                                    QX_NETSDK_IPC_XMLGET_AudioCaptureConfig, QX_NETSDK_IPC_Media_getAudioCaptureByXml),
            Sec<AudioEncodeConfig>("AudioEncodeConfig", "<Encode", Marked("g711"), FillAudioEncode,
                                   QX_NETSDK_IPC_XMLGET_AudioEncodeConfig, QX_NETSDK_IPC_Media_getAudioEncodeByXml),
            Sec<NetworkConfigNew>("NetworkConfig", "<NetworkConfig", Marked("wifi"), FillNetwork,
                                  QX_NETSDK_IPC_XMLGET_NetworkConfig, QX_NETSDK_IPC_GetNetworkCfgByXml),
            Sec<LANConfig>("NetworkLANConfig", "<LANConfig", Marked("lan"), FillLan,
                           QX_NETSDK_IPC_XMLGET_NetworkLANConfig, QX_NETSDK_IPC_Network_getLANCfgByXml),
            Sec<WIFIConfig>("NetworkWIFIConfig", "<WIFIConfig", Marked("wifi"), FillWifi,
                            QX_NETSDK_IPC_XMLGET_NetworkWIFIConfig, QX_NETSDK_IPC_Network_getWIFICfgByXml),
            Sec<ADSLConfig>("NetworkADSLConfig", "<ADSLConfig", Marked("adsl"), FillAdsl,
                            QX_NETSDK_IPC_XMLGET_NetworkADSLConfig, QX_NETSDK_IPC_Network_getADSLCfgByXml),
            Sec<DDNSConfig>("NetworkDDNSConfig", "<DDNSConfig", Marked("ddns"), FillDdns,
                            QX_NETSDK_IPC_XMLGET_NetworkDDNSConfig, QX_NETSDK_IPC_Network_getDDNSCfgByXml),
            Sec<UPNPConfig>("NetworkUPNPConfig", "<UPNPConfig", "\"1\"", FillUpnp,
                            QX_NETSDK_IPC_XMLGET_NetworkUPNPConfig, QX_NETSDK_IPC_Network_getUPNPCfgByXml),
            Sec<P2PConfig>("NetworkP2PConfig", "<P2PConfig", "\"4711\"", FillP2p, QX_NETSDK_IPC_XMLGET_NetworkP2PConfig,
                           QX_NETSDK_IPC_Network_getP2PCfgByXml),
            Sec<ServerConfig>("ServerConfig", "<ServerConfig", Marked("smtp"), FillServer,
                              QX_NETSDK_IPC_XMLGET_ServerConfig, QX_NETSDK_IPC_GetServerCfgByXml),
            Sec<MediaConfig>("MediaConfig", "<MediaConfig", Marked("g711"), FillMedia, QX_NETSDK_IPC_XMLGET_MediaConfig,
                             QX_NETSDK_IPC_GetMediaCfgByXml, true),
            Sec<AudioConfig>("AudioConfig", "<Audio", Marked("g711"), FillAudio, QX_NETSDK_IPC_XMLGET_AudioConfig,
                             QX_NETSDK_IPC_Media_getAudioByXml),
            Sec<VideoConfig>("VideoConfig", "<Video", Marked("ovl"), FillVideo, QX_NETSDK_IPC_XMLGET_VideoConfig,
                             QX_NETSDK_IPC_Media_getVideoByXml, true),
            Sec<VideoOverlayConfig>("VideoOverlayConfig", "<Overlay", Marked("ovl"), FillOverlay,
                                    QX_NETSDK_IPC_XMLGET_VideoOverlayConfig, QX_NETSDK_IPC_Media_getVideoOverlayByXml),
            Sec<VideoMaskConfig>("VideoMaskConfig", "<Mask", "\"4711\"", FillMask, QX_NETSDK_IPC_XMLGET_VideoMaskConfig,
                                 QX_NETSDK_IPC_Media_getVideoMaskByXml),
            Sec<VideoCaptureConfig>("VideoCaptureConfig", "<Capture", "\"4711\"", FillVideoCapture,
                                    QX_NETSDK_IPC_XMLGET_VideoCaptureConfig, QX_NETSDK_IPC_Media_getVideoCaptureByXml,
                                    true),
            Sec<VideoEncodeConfig>("VideoEncodeConfig", "<Encode", "\"1920x1080\"", FillVideoEncode,
                                   QX_NETSDK_IPC_XMLGET_VideoEncodeConfig, QX_NETSDK_IPC_Media_getVideoEncodeByXml),
            Sec<VideoUserOverlayConfig>("VideoUserOverlayConfig", "<UserOverlay", "\"4711\"", FillUserOverlay,
                                        QX_NETSDK_IPC_XMLGET_VideoUserOverlayConfig,
                                        QX_NETSDK_IPC_Media_getVideoUserOverlayByXml),
        };
        // The FTP and SMTP lists are written from their parts and read into a ServerConfig.
        s.push_back({"FtpConfig", "<FTPList", Marked("ftp3"), sizeof(ServerConfig),
                     [](void* p) { FillFtps(*static_cast<ServerConfig*>(p)); },
                     [](const void* p) {
                         // The null test comes before the member is taken, so that a null record
                         // arrives at the export as a null pointer. FTPConfig is an array and is
                         // passed as a pointer to its first entry.
                         return QX_NETSDK_IPC_XMLGET_FtpConfig(p ? static_cast<const ServerConfig*>(p)->FTPConfig
                                                                 : nullptr);
                     },
                     [](void* p, const char* xml) {
                         // The reader gets a whole ServerConfig although the text holds only the
                         // FTP list. Since FillFtps leaves the SMTP part zero, the round trip also
                         // demands that the reader does not touch that part.
                         return QX_NETSDK_IPC_Server_getFtpsByXml(static_cast<ServerConfig*>(p), xml);
                     }});
        s.push_back({"SmtpConfig", "<SMTPList", Marked("smtp"), sizeof(ServerConfig),
                     [](void* p) { FillSmtp(*static_cast<ServerConfig*>(p)); },
                     [](const void* p) {
                         // Without the test, the address of a member of a null record would be
                         // formed, which is undefined and would generally not be null.
                         return QX_NETSDK_IPC_XMLGET_SmtpConfig(p ? &static_cast<const ServerConfig*>(p)->SMTPList
                                                                  : nullptr);
                     },
                     [](void* p, const char* xml) {
                         return QX_NETSDK_IPC_Server_getSmtpsByXml(static_cast<ServerConfig*>(p), xml);
                     }});
        return s;
    }();
    return kSections;
}

const Section& SectionNamed(const std::string& name) {
    for (const Section& s : Sections())
        if (s.name == name) return s;
    // An unknown name fails the test but still returns an entry, because the function has to give
    // a valid reference. Failures that follow this message come from the wrong section and mean
    // nothing by themselves.
    ADD_FAILURE() << "no section " << name;
    return Sections().front();
}

using Bytes = std::vector<unsigned char>;

// Where two records first differ, for the failure messages.
std::string FirstDifference(const Bytes& a, const Bytes& b) {
    // The number is the offset in the record, so the field is found by comparing it with the
    // offsets of the structure's members. Sizes are looked at only when the common part is equal.
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) return "first difference at byte " + std::to_string(i);
    return a.size() == b.size() ? "no difference" : "sizes differ";
}

// The section's record filled with its values.
Bytes Filled(const Section& s) {
    // Starting from zero gives unset fields and padding a known value. ReadBack starts from zero
    // too by default, which is what makes a plain byte comparison of the two records possible.
    Bytes r(s.size, 0);
    s.fill(r.data());
    return r;
}

// The writer export's text, released through QX_NETSDK_IPC_XMLGET_SAFE_FREE.
std::string Written(const Section& s, const Bytes& record) {
    // The export hands over a text that the caller has to release. It is copied first, and the
    // pointer is not used after the release. A null result is reported and replaced by an empty
    // string, so the test goes on and fails in its own checks instead of reading a null pointer.
    char* text = s.write(record.data());
    if (!text) {
        ADD_FAILURE() << s.name << ": no text";
        return "";
    }
    std::string out = text;
    EXPECT_EQ(0, QX_NETSDK_IPC_XMLGET_SAFE_FREE(text));
    return out;
}

// What the reader export makes of a text, starting from a record of the given byte.
Bytes ReadBack(const Section& s, const std::string& text, unsigned char start = 0) {
    // With the default start of 0, bytes that the reader leaves alone match the zeros in a filled
    // record. With another start byte they keep that value, which is how the defaults test finds
    // them. A refused text is reported, and the record is still returned.
    Bytes r(s.size, start);
    EXPECT_EQ(0, s.read(r.data(), text.c_str())) << s.name;
    return r;
}

// ---------------------------------------------------------------------------------------------
// Converters: no session, no Init

TEST(ConfigConverters, EverySectionWrittenAndReadBackIsTheRecordItWasWrittenFrom) {
    for (const Section& s : Sections()) {
        SCOPED_TRACE(s.name);
        const Bytes filled = Filled(s);
        const std::string text = Written(s, filled);
        // Searching backwards from position 0 can only match at the very start, so a result of 0
        // means that the text begins with the head. Otherwise the result is npos, and the first 40
        // characters are shown.
        EXPECT_EQ(0u, text.rfind(s.head, 0)) << text.substr(0, 40);
        // The marker is in its escaped form, so this fails if the writer puts the special
        // characters into the text as they are. The round trip alone would not notice a writer and
        // a reader that both skip the escaping.
        EXPECT_NE(std::string::npos, text.find(s.marker));

        const Bytes read = ReadBack(s, text);
        EXPECT_TRUE(read == filled) << FirstDifference(read, filled);
        // Writing the record again has to give the same text, so reading and writing do not drift
        // apart when a configuration is fetched and sent back repeatedly.
        EXPECT_EQ(text, Written(s, read));
    }
}

TEST(ConfigConverters, ReadersWithDefaultsIgnoreWhatTheRecordHeld) {
    for (const Section& s : Sections()) {
        if (!s.defaults) continue;
        SCOPED_TRACE(s.name);
        const std::string text = Written(s, Filled(s));
        // The same text is read over a record full of 0x5A and over one of zeros. They are equal
        // only if no byte of the old content is left, so a single field that the reader forgets to
        // set fails here.
        EXPECT_TRUE(ReadBack(s, text, 0x5A) == ReadBack(s, text, 0));
    }
    // Elements that carry nothing give the defaults.
    MediaStreamConfig streams;
    // The pattern makes sure that the values checked below come from the reader. In a zeroed
    // record the empty rtmp_server could simply be what was there before.
    memset(&streams, 0x5A, sizeof streams);
    ASSERT_EQ(0, QX_NETSDK_IPC_GetMediaStreamCfgByXml(&streams, "<MediaStreamConfig><StreamAccess/></MediaStreamConfig>"));
    EXPECT_EQ(554, streams.VideoPort);
    EXPECT_EQ(8091, streams.PTZPort);
    EXPECT_EQ(1935, streams.rtmp_port);
    EXPECT_STREQ("", streams.rtmp_server);
    MediaConfig media;
    memset(&media, 0x5A, sizeof media);
    // Only Video with an empty Capture is present. The SampleRate check below shows that an
    // element missing altogether, here Audio, is reset as well and does not keep the 0x5A bytes.
    ASSERT_EQ(0, QX_NETSDK_IPC_GetMediaCfgByXml(&media, "<MediaConfig><Video><Capture/></Video></MediaConfig>"));
    EXPECT_EQ(8421504, media.VideoConfig.VideoCaptureConfig.WB_RGB);
    EXPECT_EQ(128, media.VideoConfig.VideoCaptureConfig.TNF);
    EXPECT_EQ(0, media.AudioConfig.AudioEncodeConfig.SampleRate);
}

TEST(ConfigConverters, MissingRecordTextOrElement) {
    for (const Section& s : Sections()) {
        SCOPED_TRACE(s.name);
        // A missing record gives no text at all, not an empty element, so callers have to test the
        // result before using it.
        EXPECT_EQ(nullptr, s.write(nullptr));
        const std::string text = Written(s, Filled(s));
        EXPECT_EQ(-1, s.read(nullptr, text.c_str()));

        // The calls that follow share this record, and it is compared only once at the end. The
        // pattern differs from zero so that a reader which clears the record before refusing the
        // text is noticed.
        Bytes r(s.size, 0x5A);
        const Bytes before = r;
        EXPECT_EQ(-1, s.read(r.data(), nullptr));
        EXPECT_EQ(-1, s.read(r.data(), "not xml <"));
        if (s.name != "FtpConfig") {  // the FTP reader clears its entries before looking for FTPList
            EXPECT_EQ(-1, s.read(r.data(), "<Other Enable=\"1\"/>"));
        }
        EXPECT_TRUE(r == before) << "a refused text left the record changed";
    }
    VideoConfig video{};
    // The text is well formed but has no Video element, which counts as a failure and not as a
    // section with default values.
    EXPECT_EQ(-1, QX_NETSDK_IPC_Media_getVideoByXml(&video, "<MediaConfig><Audio/></MediaConfig>"));
    EXPECT_EQ(-1, QX_NETSDK_IPC_XMLGET_SAFE_FREE(nullptr));
}

// The readers of a part of a section, on the whole section's text.
TEST(ConfigConverters, PartReadersTakeTheirElementFromTheWholeText) {
    VideoConfig video{};
    FillVideo(video);
    char* videoText = QX_NETSDK_IPC_XMLGET_VideoConfig(&video);
    ASSERT_NE(nullptr, videoText);
    JpegConfig jpeg{};
    EXPECT_EQ(0, QX_NETSDK_IPC_Media_getJpegEncodeByXml(&jpeg, videoText));
    // The whole structures are compared, which works because both started from empty braces and
    // hold zeros wherever nothing was set.
    EXPECT_EQ(0, memcmp(&jpeg, &video.JpegConfig, sizeof jpeg));
    EXPECT_EQ(0, QX_NETSDK_IPC_XMLGET_SAFE_FREE(videoText));

    PTZConfig ptz{};
    FillPtz(ptz);
    char* ptzText = QX_NETSDK_IPC_XMLGET_PTZConfig(&ptz);
    ASSERT_NE(nullptr, ptzText);
    AdvanceConfig advance{};
    EXPECT_EQ(0, QX_NETSDK_IPC_System_getPTZAdvanceCfgByXml(&advance, ptzText));
    EXPECT_EQ(0, memcmp(&advance, &ptz.AdvanceConfig, sizeof advance));
    // The serial-line reader leaves the functions and the autofocus alone.
    PTZConfig common{};
    // FillPtz sets count to 2 and the autofocus type to 1, so 7 and 9 cannot come from the text.
    // If the reader wrote these parts, the checks below would see the other numbers.
    common.AdvanceConfig.count = 7;
    common.AfConfig.type = 9;
    EXPECT_EQ(0, QX_NETSDK_IPC_System_getPTZCommonCfgByXml(&common, ptzText));
    EXPECT_STREQ("PELCO-D", common.Protocol);
    EXPECT_EQ(9600, common.BaudRate);
    EXPECT_EQ(0, memcmp(common.Verify, ptz.Verify, sizeof ptz.Verify));
    EXPECT_EQ(7, common.AdvanceConfig.count);
    EXPECT_EQ(9, common.AfConfig.type);
    // The text is released only here because both the function reader and the serial-line reader
    // work on it.
    EXPECT_EQ(0, QX_NETSDK_IPC_XMLGET_SAFE_FREE(ptzText));

    InputAlarm input{};
    FillInput(input);
    char* inputText = QX_NETSDK_IPC_XMLGET_InputAlarmConfig(&input);
    ASSERT_NE(nullptr, inputText);
    AlarmChannel channel{};
    EXPECT_EQ(0, QX_NETSDK_IPC_InputAlarm_getAlarmChannelCfgByXml(&channel, inputText));
    // The text holds four channels and the reader fills a single one: it has to be the first, with
    // PortIndex 1 and the tag "in0".
    EXPECT_EQ(0, memcmp(&channel, &input.channel[0], sizeof channel));
    EXPECT_EQ(0, QX_NETSDK_IPC_XMLGET_SAFE_FREE(inputText));
}

// ---------------------------------------------------------------------------------------------
// Requests over a session

std::mutex g_auxMu;
// Signalled by OnAux after each answer; WaitForAux sleeps on it with g_auxMu held for the map.
std::condition_variable g_auxCv;
// An answer is appended, so several with the same code are all kept in order. The map outlives a
// single test, which is why SetUp empties it.
std::map<int, std::vector<std::string>> g_aux;  // bodies by packed code
// Atomic because it is set in a library callback and read by the waiting test without a lock.
std::atomic<bool> g_loggedIn{false};

// The callbacks use globals, as the fixture registers them with a null context. The body is copied
// into a string while the callback runs, so nothing depends on the pointer afterwards. A null body
// is stored as an empty text, which still counts as an answer.
void QX_CALLBACK OnAux(QX_LONG, int codeAndFlag, const char* body, void*) {
    std::lock_guard<std::mutex> g(g_auxMu);
    g_aux[codeAndFlag].push_back(body ? body : "");
    g_auxCv.notify_all();
}
void QX_CALLBACK OnStatus(QX_LONG, int code, void*, void*) {
    if (code == LINK_EVENT_LOGIN_OK) g_loggedIn = true;
}

std::optional<std::string> WaitForAux(int packed, int timeoutMs = 15000) {
    std::unique_lock<std::mutex> g(g_auxMu);
    // The condition is checked before the first sleep, so an answer that came in before the call
    // is found at once. Looking up a code creates an empty list for it, which still counts as no
    // answer.
    if (!g_auxCv.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return !g_aux[packed].empty(); }))
        return std::nullopt;
    // Returns the first answer and leaves it in the map: a second call with the same code gives
    // the same body again and does not wait for a new one.
    return g_aux[packed].front();
}

// Requests of the host, as opposed to the link's own traffic.
bool IsHostRequest(const FakeFrame& f) {
    // The tests count frames exactly, so each kind of frame that the link sends by itself has to
    // be excluded here. For system control messages the code decides: 1020 and 1048 are dropped,
    // while 1005 from the manual clock export counts as a request.
    if (f.Is("USER_AUTH_MESSAGE") || f.Is("AUXPTZ_HEARTBEAT_MESSAGE")) return false;
    return !f.Is("SYSTEM_CONTROL_MESSAGE", "1020") && !f.Is("SYSTEM_CONTROL_MESSAGE", "1048");
}

class ConfigApi : public ::testing::Test {
protected:
    // The order matters: the device has to listen before the login, which needs its port, and the
    // callbacks are set before it so that the login event is not missed. A failed ASSERT here
    // skips the test body, but TearDown still runs.
    void SetUp() override {
        {
            std::lock_guard<std::mutex> g(g_auxMu);
            g_aux.clear();
        }
        g_loggedIn = false;
        ASSERT_TRUE(device.Start());
        ASSERT_EQ(0, QX_NETSDK_IPC_Init());
        ASSERT_EQ(0, QX_NETSDK_IPC_SetStatusEventCallBack(OnStatus, nullptr));
        ASSERT_EQ(0, QX_NETSDK_IPC_SetAUXResponseCallBack(OnAux, nullptr));
        h = QX_NETSDK_IPC_Login("127.0.0.1", device.Port(), "admin", "admin");
        ASSERT_NE(0, h);
        // A handle that is not zero does not yet mean the login is complete; that is reported by
        // the status callback, so the test waits for the flag.
        ASSERT_TRUE(device.WaitUntil([] { return g_loggedIn.load(); }));
        // The login's capability query goes first; the host's requests follow it.
        ASSERT_TRUE(device.WaitForFrame(FakeDevice::Match("SYSTEM_CONTROL_MESSAGE", "1020")));
        // The device answers every configuration request (flag 0, no body), so the link goes on to
        // the next request at once.
        device.OnRequest("SYSTEM_CONFIG_GET_MESSAGE", "", FakeMessage{});
        device.OnRequest("SYSTEM_CONFIG_SET_MESSAGE", "", FakeMessage{});
    }
    // The sessions are ended while the device is still there to talk to, and the device is stopped
    // last. The results are not checked, since this also runs after a setup that failed half way.
    void TearDown() override {
        QX_NETSDK_IPC_LogoutAll();
        QX_NETSDK_IPC_Cleanup();
        device.Stop();
    }
    // The caller takes the frame count before it sends and passes it as from, so an earlier frame
    // cannot be mistaken for the new request. No result after 10 seconds means that nothing was
    // sent.
    std::optional<FakeFrame> NextRequest(size_t from) { return device.WaitForFrame(IsHostRequest, 10000, from); }

    FakeDevice device;
    QX_LONG h = 0;
};

// Every GET export with its command code and the section whose text answers it.
struct GetCase {
    std::string name;
    QX_LONG (*get)(QX_LONG);
    // Sent as decimal text in the request, and returned in the lower bits of the number that the
    // callback gets.
    int code;
    std::string section;
};

// Codes have to be unique, because the answer test keeps its records by code. The export and
// section names differ in places, such as VideoOSDConfig and VideoOverlayConfig. VideoMaskConfig
// and VideoUserOverlayConfig are the sections without an entry here.
const std::vector<GetCase>& GetCases() {
    static const std::vector<GetCase> kCases = {
        {"MediaStreamConfig", QX_NETSDK_IPC_GET_MediaStreamConfig, 600, "MediaStreamConfig"},
        {"MediaConfig", QX_NETSDK_IPC_GET_MediaConfig, 500, "MediaConfig"},
        {"VideoConfig", QX_NETSDK_IPC_GET_VideoConfig, 501, "VideoConfig"},
        {"AudioConfig", QX_NETSDK_IPC_GET_AudioConfig, 502, "AudioConfig"},
        {"VideoEncodeConfig", QX_NETSDK_IPC_GET_VideoEncodeConfig, 503, "VideoEncodeConfig"},
        {"VideoCaptureConfig", QX_NETSDK_IPC_GET_VideoCaptureConfig, 504, "VideoCaptureConfig"},
        {"VideoOSDConfig", QX_NETSDK_IPC_GET_VideoOSDConfig, 505, "VideoOverlayConfig"},
        {"AudioCaputreConfig", QX_NETSDK_IPC_GET_AudioCaputreConfig, 507, "AudioCaptureConfig"},
        {"AudioEncodeConfig", QX_NETSDK_IPC_GET_AudioEncodeConfig, 508, "AudioEncodeConfig"},
        {"SystemConfig", QX_NETSDK_IPC_GET_SystemConfig, 200, "SystemConfig"},
        {"PtzConfig", QX_NETSDK_IPC_GET_PtzConfig, 201, "PTZConfig"},
        {"TimeConfig", QX_NETSDK_IPC_GET_TimeConfig, 202, "TimeConfig"},
        {"UserConfig", QX_NETSDK_IPC_GET_UserConfig, 203, "UserConfig"},
        {"SyslogConfig", QX_NETSDK_IPC_GET_SyslogConfig, 204, "SyslogConfig"},
        {"MiscConfig", QX_NETSDK_IPC_GET_MiscConfig, 205, "SysMiscConfig"},
        {"NetworkConfig", QX_NETSDK_IPC_GET_NetworkConfig, 300, "NetworkConfig"},
        {"NetworkLANConfig", QX_NETSDK_IPC_GET_NetworkLANConfig, 305, "NetworkLANConfig"},
        {"NetworkWIFIConfig", QX_NETSDK_IPC_GET_NetworkWIFIConfig, 306, "NetworkWIFIConfig"},
        {"NetworkADSLConfig", QX_NETSDK_IPC_GET_NetworkADSLConfig, 310, "NetworkADSLConfig"},
        {"NetworkDDNSConfig", QX_NETSDK_IPC_GET_NetworkDDNSConfig, 311, "NetworkDDNSConfig"},
        {"NetworkUPNPConfig", QX_NETSDK_IPC_GET_NetworkUPNPConfig, 312, "NetworkUPNPConfig"},
        {"NetworkP2PConfig", QX_NETSDK_IPC_GET_NetworkP2PConfig, 315, "NetworkP2PConfig"},
        {"ServerConfig", QX_NETSDK_IPC_GET_ServerConfig, 400, "ServerConfig"},
        {"FtpServerConfig", QX_NETSDK_IPC_GET_FtpServerConfig, 401, "FtpConfig"},
        {"SmtpServerConfig", QX_NETSDK_IPC_GET_SmtpServerConfig, 402, "SmtpConfig"},
        {"PlatformConfig", QX_NETSDK_IPC_GET_PlatformConfig, 650, "PlatformConfig"},
        {"GB28181Config", QX_NETSDK_IPC_GET_GB28181Config, 680, "GB28181Config"},
        {"RecordConfig", QX_NETSDK_IPC_GET_RecordConfig, 700, "RecordConfig"},
        {"AlarmConfig", QX_NETSDK_IPC_GET_AlarmConfig, 800, "AlarmConfig"},
        {"InputAlarm", QX_NETSDK_IPC_GET_InputAlarm, 801, "InputAlarmConfig"},
        {"MotionDetectAlarm", QX_NETSDK_IPC_GET_MotionDetectAlarm, 802, "MDAlarmConfig"},
        {"VideoCoverAlarm", QX_NETSDK_IPC_GET_VideoCoverAlarm, 803, "VCAlarmConfig"},
        {"VideoLostAlarm", QX_NETSDK_IPC_GET_VideoLostAlarm, 804, "VlAlarmConfig"},
        {"StorageFullAlarm", QX_NETSDK_IPC_GET_StorageFullAlarm, 805, "SFAlarmConfig"},
    };
    return kCases;
}

// Every SET export with its command code and the section whose writer makes its body.
struct SetCase {
    std::string name;
    int code;
    std::string section;
    // Takes an untyped record, which must be the one that the named section fills.
    std::function<QX_LONG(QX_LONG, const void*)> set;
};

template <class R>
SetCase Set(std::string name, int code, std::string section, QX_LONG (*set)(QX_LONG, const R*)) {
    // The compiler checks that R fits the export, but not that the section name fits R. The tests
    // build the record with the section's filler and pass it to set as an R, so a wrong name here
    // would make the export read a record of another type.
    return {name, code, section, [set](QX_LONG id, const void* p) { return set(id, static_cast<const R*>(p)); }};
}

// Many codes are the GET code plus 20, such as 501 and 521, but not all: MiscConfig has 205 and
// 227, GB28181Config 680 and 681. They are therefore listed and not computed.
const std::vector<SetCase>& SetCases() {
    static const std::vector<SetCase> kCases = {
        Set<MediaStreamConfig>("MediaStreamConfig", 620, "MediaStreamConfig", QX_NETSDK_IPC_SET_MediaStreamConfig),
        Set<MediaConfig>("MediaConfig", 520, "MediaConfig", QX_NETSDK_IPC_SET_MediaConfig),
        Set<VideoConfig>("VideoConfig", 521, "VideoConfig", QX_NETSDK_IPC_SET_VideoConfig),
        Set<AudioConfig>("AudioConfig", 522, "AudioConfig", QX_NETSDK_IPC_SET_AudioConfig),
        Set<VideoEncodeConfig>("VideoEncodeConfig", 523, "VideoEncodeConfig", QX_NETSDK_IPC_SET_VideoEncodeConfig),
        Set<VideoCaptureConfig>("VideoCaptureConfig", 524, "VideoCaptureConfig",
                                QX_NETSDK_IPC_SET_VideoCaptureConfig),
        Set<VideoOverlayConfig>("VideoOSDConfig", 525, "VideoOverlayConfig", QX_NETSDK_IPC_SET_VideoOSDConfig),
        Set<AudioCaptureConfig>("AudioCaputreConfig", 527, "AudioCaptureConfig",
                                QX_NETSDK_IPC_SET_AudioCaputreConfig),
        Set<AudioEncodeConfig>("AudioEncodeConfig", 528, "AudioEncodeConfig", QX_NETSDK_IPC_SET_AudioEncodeConfig),
        Set<VideoMaskConfig>("VideoMaskConfig", 529, "VideoMaskConfig", QX_NETSDK_IPC_SET_VideoMaskConfig),
        Set<TimeConfig>("TimeConfig", 222, "TimeConfig", QX_NETSDK_IPC_SET_TimeConfig),
        Set<UserConfig>("UserConfig", 223, "UserConfig", QX_NETSDK_IPC_SET_UserConfig),
        Set<MiscConfig>("MiscConfig", 227, "SysMiscConfig", QX_NETSDK_IPC_SET_MiscConfig),
        Set<NetworkConfigNew>("NetworkConfig", 320, "NetworkConfig", QX_NETSDK_IPC_SET_NetworkConfig),
        Set<LANConfig>("NetworkLANConfig", 325, "NetworkLANConfig", QX_NETSDK_IPC_SET_NetworkLANConfig),
        Set<WIFIConfig>("NetworkWIFIConfig", 326, "NetworkWIFIConfig", QX_NETSDK_IPC_SET_NetworkWIFIConfig),
        Set<PlatformConfig>("PlatformConfig", 670, "PlatformConfig", QX_NETSDK_IPC_SET_PlatformConfig),
        Set<GB28181Config>("GB28181Config", 681, "GB28181Config", QX_NETSDK_IPC_SET_GB28181Config),
        Set<AlarmConfig>("AlarmConfig", 820, "AlarmConfig", QX_NETSDK_IPC_SET_AlarmConfig),
        Set<MotionDetectAlarm>("MotionDetectAlarm", 822, "MDAlarmConfig", QX_NETSDK_IPC_SET_MotionDetectAlarm),
        Set<VideoCoverAlarm>("VideoCoverAlarm", 823, "VCAlarmConfig", QX_NETSDK_IPC_SET_VideoCoverAlarm),
    };
    return kCases;
}

TEST_F(ConfigApi, EveryGetSendsItsCodeWithAnEmptyBody) {
    for (const GetCase& k : GetCases()) {
        SCOPED_TRACE(k.name);
        // Taken before the call; taken afterwards, the request might already have arrived and
        // would be skipped.
        const size_t from = device.FrameCount();
        ASSERT_EQ(0, k.get(h));
        const auto f = NextRequest(from);
        ASSERT_TRUE(f);
        EXPECT_EQ("SYSTEM_CONFIG_GET_MESSAGE", f->type());
        EXPECT_EQ(std::to_string(k.code), f->code());
        EXPECT_EQ("0", f->flag());
        EXPECT_EQ("", f->BodyContent());
    }
    // The loop only looks at the first request after each call. The total over the whole session
    // shows that no export sent more than one.
    EXPECT_EQ(GetCases().size(), device.CountFrames(IsHostRequest));
}

TEST_F(ConfigApi, EverySetSendsItsCodeWithTheWritersText) {
    for (const SetCase& k : SetCases()) {
        SCOPED_TRACE(k.name);
        const Section& s = SectionNamed(k.section);
        const Bytes record = Filled(s);
        const size_t from = device.FrameCount();
        ASSERT_EQ(0, k.set(h, record.data()));
        const auto f = NextRequest(from);
        ASSERT_TRUE(f);
        EXPECT_EQ("SYSTEM_CONFIG_SET_MESSAGE", f->type());
        EXPECT_EQ(std::to_string(k.code), f->code());
        EXPECT_EQ("0", f->flag());
        // The expected body is made by the section's XMLGET export from the same record, so this
        // checks that SET sends exactly that text. Whether the text itself is right is the matter
        // of the converter tests.
        EXPECT_EQ(Written(s, record), f->BodyContent());
    }
    EXPECT_EQ(SetCases().size(), device.CountFrames(IsHostRequest));
}

TEST_F(ConfigApi, TheManualClockGoesOutAsSystemControl) {
    TimeManualConfig clock{};
    // The three characters at the end are there to be escaped. The text has 23 characters, so its
    // field needs 24 bytes, or Put would cut it and the body below would not match.
    Put(clock.Time, "2024-05-06 07:08:09 <&>");
    clock.TimeZone = 480;
    const size_t from = device.FrameCount();
    ASSERT_EQ(0, QX_NETSDK_IPC_SET_TimeManualConfig(h, &clock));
    const auto f = NextRequest(from);
    ASSERT_TRUE(f);
    // The clock does not go out as a configuration SET message, and its body is a REQUEST_PARAM
    // element with its attributes on separate lines. The comparison is exact, line breaks
    // included.
    EXPECT_EQ("SYSTEM_CONTROL_MESSAGE", f->type());
    EXPECT_EQ("1005", f->code());
    EXPECT_EQ("0", f->flag());
    EXPECT_EQ("<REQUEST_PARAM \r\nTime=\"2024-05-06 07:08:09 &lt;&amp;&gt;\"\r\nTimeZone=\"480\"\r\n/>\r\n",
              f->BodyContent());
}

TEST_F(ConfigApi, ASetWithoutRecordSendsNothing) {
    // The error comes back from the call itself, with a valid handle, so it is the missing record
    // that is refused here.
    for (const SetCase& k : SetCases()) EXPECT_EQ(ERR_INPUT_PARAM_ERROR, k.set(h, nullptr)) << k.name;
    EXPECT_EQ(ERR_INPUT_PARAM_ERROR, QX_NETSDK_IPC_SET_TimeManualConfig(h, nullptr));
    // A request behind them marks where the link has got to.
    const size_t from = device.FrameCount();
    ASSERT_EQ(0, QX_NETSDK_IPC_GET_MiscConfig(h));
    const auto f = NextRequest(from);
    ASSERT_TRUE(f);
    EXPECT_EQ("205", f->code());
    // Only the marking request is counted. A message from one of the refused calls would have been
    // sent before it and would make the count larger.
    EXPECT_EQ(1u, device.CountFrames(IsHostRequest));
}

TEST_F(ConfigApi, UnknownHandlesAndACleanedUpLibraryAreRefused) {
    const TimeManualConfig clock = {"2024-05-06 07:08:09", 0};
    // The expected error is the same for each export and depends only on the state of the handle
    // or library. A missing record is the exception: it gives the parameter error in all three
    // situations, so that check has to stay ahead of the others.
    const auto expectAll = [&](QX_LONG id, QX_LONG expected) {
        for (const GetCase& k : GetCases()) EXPECT_EQ(expected, k.get(id)) << k.name;
        for (const SetCase& k : SetCases()) {
            // The filled record is a temporary that lives until the end of the whole expression,
            // so its pointer is valid during the call.
            EXPECT_EQ(expected, k.set(id, Filled(SectionNamed(k.section)).data())) << k.name;
            EXPECT_EQ(ERR_INPUT_PARAM_ERROR, k.set(id, nullptr)) << k.name << ": the record is looked at first";
        }
        EXPECT_EQ(expected, QX_NETSDK_IPC_SET_TimeManualConfig(id, &clock));
    };
    // The first number is no handle the library gave out in this test, and 0 is what a failed
    // login returns. Both are refused while the real session is still open.
    expectAll(h + 1000, ERR_INVALID_USERID_ERROR);
    expectAll(0, ERR_INVALID_USERID_ERROR);
    ASSERT_EQ(0, QX_NETSDK_IPC_Cleanup());
    // The handle was valid a moment ago, but after the cleanup the state of the library decides,
    // and the error is a different one.
    expectAll(h, ERR_DLL_NOINITORRELEASE_ERROR);
    // The converters still work.
    const Section& misc = SectionNamed("SysMiscConfig");
    EXPECT_TRUE(ReadBack(misc, Written(misc, Filled(misc))) == Filled(misc));
    // Brings the library back to the state that TearDown expects, which logs out and cleans up
    // once more.
    ASSERT_EQ(0, QX_NETSDK_IPC_Init());
    // The device keeps its frames through the cleanup, so this covers all the calls above, with
    // the open session and without.
    EXPECT_EQ(0u, device.CountFrames(IsHostRequest));
}

// The device answers each GET with the section's text and flag 1: the host's callback gets the
// code with the flag in its top byte, and the section's reader makes the record of the text.
TEST_F(ConfigApi, AnAnswerToEveryGetReachesTheHostAndReadsIntoTheRecord) {
    // Keeps the record behind each answer under its command code, to compare with what the host
    // reads from the body.
    std::map<int, Bytes> sent;
    for (const GetCase& k : GetCases()) {
        const Section& s = SectionNamed(k.section);
        sent[k.code] = Filled(s);
        FakeMessage answer;
        // This flag tells these answers from the fixture's general ones, which carry flag 0. An
        // answer with flag 0 would be stored under the plain code and could not end the wait
        // below.
        answer.flag = "1";
        answer.body = Written(s, sent[k.code]);
        device.OnRequest("SYSTEM_CONFIG_GET_MESSAGE", std::to_string(k.code), answer);
    }
    // All requests are sent before the first answer is looked at. The answers are collected by
    // code in the meantime, so the order in which they arrive does not matter.
    for (const GetCase& k : GetCases()) ASSERT_EQ(0, k.get(h)) << k.name;
    for (const GetCase& k : GetCases()) {
        SCOPED_TRACE(k.name);
        // For code 600 the packed number is 16777216 + 600 = 16777816. The codes used here are far
        // below 1 << 24, so flag and code do not overlap.
        const auto body = WaitForAux((1 << 24) | k.code);
        ASSERT_TRUE(body);
        const Section& s = SectionNamed(k.section);
        const Bytes read = ReadBack(s, *body);
        EXPECT_TRUE(read == sent[k.code]) << FirstDifference(read, sent[k.code]);
    }
}

}  // namespace
}  // namespace qxtest
