// Lookups of list entries by identifier, the schedule tests and the debugging printouts.
#include <cstring>
#include <string>

#include "config/ConfigDocument.h"

namespace {

// The entries in use of a list whose count the record holds: the count within 0..max.
int InUse(int32_t count, int max) { return count < 0 ? 0 : (count > max ? max : count); }

// Scans from entry 0, so of several entries with the same identifier the lowest one wins. The key
// function picks the field to compare, which lets one scan serve Index, Stream and PortIndex. A
// used of zero or less finds nothing, and N caps the scan whatever the caller passes.
template <class T, size_t N, class Key>
T* FirstWith(T (&entries)[N], int used, Key key, int id) {
    for (int i = 0; i < used && i < static_cast<int>(N); ++i)
        if (key(entries[i]) == id) return &entries[i];
    return nullptr;
}

// A text field as far as it holds a text (a record from outside may fill it to the end).
template <size_t N>
std::string FieldText(const char (&field)[N]) {
    // strnlen stops at N when the field has no terminator, and the string adds its own, so c_str()
    // on the result can go to a %s format.
    return std::string(field, strnlen(field, N));
}

}  // namespace

// No count limits this search: all the slots are compared, filled in or not, so id 0 returns the
// first slot whose Index is zero.
FTPConfig* GetFtpServerByID(ServerConfig* cfg, int id) {
    FTPConfig* found = cfg ? FirstWith(cfg->FTPConfig, QX_FTP_SERVERS, [](const FTPConfig& e) { return e.Index; }, id)
                           : nullptr;
    if (!found) QX_CFG_TRACE();
    return found;
}

SMTPConfig* GetSmtpServerByID(ServerConfig* cfg, int id) {
    SMTPConfig* found =
        cfg ? FirstWith(cfg->SMTPList.SMTPConfig, QX_SMTP_ENTRIES, [](const SMTPConfig& e) { return e.Index; }, id)
            : nullptr;
    if (!found) QX_CFG_TRACE();
    return found;
}

// Compares the stored Stream value, not the array position, so the entry found for id 1 need not
// be entry 1.
EncodeConfig* GetVideoEncodeCfgByID(MediaConfig* cfg, int id) {
    EncodeConfig* found = cfg ? FirstWith(cfg->VideoConfig.VideoEncodeConfig.EncodeConfig, QX_VIDEO_STREAMS,
                                          [](const EncodeConfig& e) { return e.Stream; }, id)
                              : nullptr;
    if (!found) QX_CFG_TRACE();
    return found;
}

// The count is clamped before the scan: with four slots, a count of 6 searches four entries and a
// count of -1 none. The first trace line comes with every call, so only a second one signals a
// miss.
AlarmChannel* GetAlarmChannelByID(InputAlarm* cfg, int id) {
    QX_CFG_TRACE();
    AlarmChannel* found = cfg ? FirstWith(cfg->channel, InUse(cfg->count, QX_ALARM_INPUTS),
                                          [](const AlarmChannel& e) { return e.PortIndex; }, id)
                              : nullptr;
    if (!found) QX_CFG_TRACE();
    return found;
}

OutputChannel* GetOutputChannelByID(OutputAlarm* cfg, int id) {
    QX_CFG_TRACE();
    OutputChannel* found = cfg ? FirstWith(cfg->channel, InUse(cfg->count, QX_ALARM_OUTPUTS),
                                           [](const OutputChannel& e) { return e.PortIndex; }, id)
                               : nullptr;
    if (!found) QX_CFG_TRACE();
    return found;
}

// ---- schedule tests

namespace {

// The calendar time of the date of t at the given time of day (daylight saving time as it holds
// at that hour).
time_t AtTimeOfDay(const struct tm& t, int hour, int minute, int second) {
    // mktime normalises the structure it is given, so it works on a copy. The date fields stay as
    // they are, which puts the start and end of a span on the same date. An hour of 24 rolls over
    // to the next midnight, so a span from 18:00:00 to 24:00:00 still contains 23:59:59.
    struct tm copy = t;
    copy.tm_hour = hour;
    copy.tm_min = minute;
    copy.tm_sec = second;
    copy.tm_isdst = -1;
    return mktime(&copy);
}

// The weekday is compared with tm_wday as the caller filled it in (0 is Sunday); it is not
// recomputed from the date, so the caller must keep the two consistent.
int InDay(const Workday& day, const struct tm& t, time_t now) {
    if (day.Day != 7 && day.Day != t.tm_wday) return 0;
    const int spans = InUse(day.count, QX_MAX_TIMESPANS);
    for (int i = 0; i < spans; ++i) {
        const TimeSpan& s = day.timeSpan[i];
        const time_t start = AtTimeOfDay(t, s.StartHour, s.StartMinute, s.StartSecond);
        const time_t end = AtTimeOfDay(t, s.EndHour, s.EndMinute, s.EndSecond);
        // Both ends are excluded: for 08:00:00 to 10:00:00, 08:00:01 matches but 08:00:00 and
        // 10:00:00 do not. A start later than the end matches nothing, so a night from 22:00 to
        // 06:00 needs one span before midnight and another on the following day.
        if (start < now && now < end) return 1;
    }
    return 0;
}

// Unlike AtTimeOfDay, this keeps the caller's tm_isdst, which tells apart the two passes of an
// hour repeated when clocks go back.
time_t CalendarTime(const struct tm& t) {
    struct tm copy = t;
    return mktime(&copy);
}

}  // namespace

int IsTimeInSchedule(const TimeSpanList* list, const struct tm* time) {
    if (!list || !time || list->count < 0) return 0;
    // Computed once, since the moment tested is the same for every schedule day.
    const time_t now = CalendarTime(*time);
    const int days = InUse(list->count, QX_MAX_WORKDAYS);
    for (int i = 0; i < days; ++i)
        if (InDay(list->workday[i], *time, now)) return 1;
    return 0;
}

// Tests the given day without regard to any list count, so the caller decides whether that day is
// in use.
int IsTimeInSchedule2(const Workday* day, const struct tm* time) {
    if (!day || !time) return 0;
    return InDay(*day, *time, CalendarTime(*time));
}

// ---- printouts

namespace {

struct SizeLine {
    const char* text;
    size_t size;
};

// The label and the size come from the same type name, so a line cannot show one record's name
// with another's size.
#define QX_SIZE_LINE(type) \
    { "sizeof(" #type ")", sizeof(type) }

constexpr SizeLine kSectionSizes[] = {
    QX_SIZE_LINE(AlarmConfig),      QX_SIZE_LINE(SystemConfig),     QX_SIZE_LINE(MediaConfig),
    QX_SIZE_LINE(ServerConfig),     QX_SIZE_LINE(MediaStreamConfig), QX_SIZE_LINE(PlatformConfig),
    QX_SIZE_LINE(RecordConfig),     QX_SIZE_LINE(NetworkConfigNew), QX_SIZE_LINE(GB28181Config),
    QX_SIZE_LINE(GlobalConfig),
};
constexpr SizeLine kAlarmSizes[] = {
    QX_SIZE_LINE(TimeSpanList),    QX_SIZE_LINE(InputAlarm),       QX_SIZE_LINE(MotionDetectAlarm),
    QX_SIZE_LINE(VideoLostAlarm),  QX_SIZE_LINE(VideoCoverAlarm),  QX_SIZE_LINE(StorageFullAlarm),
    QX_SIZE_LINE(AudioAlarm),      QX_SIZE_LINE(VideoGateAlarm),   QX_SIZE_LINE(PdAlarm),
};

#undef QX_SIZE_LINE

// Taking the table by reference lets N follow its number of rows. The sizes are cast to int
// because %d expects one, and size_t is wider on 64-bit platforms.
template <size_t N>
void PrintSizes(const char* name, const SizeLine (&lines)[N]) {
    for (const SizeLine& l : lines) ConfigPrint("[%s] |%30s:|%10d|\n", name, l.text, static_cast<int>(l.size));
}

}  // namespace

// Each function passes its own __func__, so the first table's lines start with [ShowSize] and the
// second's with [ShowAlarmSize].
void ShowSize() {
    PrintSizes(__func__, kSectionSizes);
    ShowAlarmSize();
}

void ShowAlarmSize() { PrintSizes(__func__, kAlarmSizes); }

void ShowMediaConfig(const MediaConfig* cfg) {
    static const char kName[] = "ShowMediaConfig";
    if (!cfg) {
        QX_CFG_TRACE();
        return;
    }
    // The headings and the row format below must keep the same fourteen columns in the same order,
    // as nothing but position links them.
    ConfigPrint("[%s] |%10s|%10s|%10s|%10s|%10s|%10s|%10s|%10s|%10s|%10s|%10s|%10s|%10s|%10s|\n", kName, "stream",
                "enable", "format", "resolution", "bitrate", "framerate", "bitratectl", "initquant", "lbr_enable",
                "lbr_style", "lbr_bitmod", "lbr_bitrat", "lbr_motlvl", "lbr_noice");
    const EncodeConfig* enc = cfg->VideoConfig.VideoEncodeConfig.EncodeConfig;
    for (int i = 0; i < QX_VIDEO_STREAMS; ++i) {
        const EncodeConfig& e = enc[i];
        // The stream column shows the array position, not the Stream field that
        // GetVideoEncodeCfgByID searches. The FieldText temporaries live until the end of this
        // statement, so their c_str() pointers stay valid during the call.
        ConfigPrint("[%s] |%10d|%10d|%10s|%10s|%10d|%10d|%10s|%10d|%10d|%10d|%10d|%10d|%10d|%10d|\n", kName, i,
                    e.Enable, FieldText(e.EncodeFormat).c_str(), FieldText(e.Resolution).c_str(), e.BitRate,
                    e.FrameRate, FieldText(e.BitRateControl).c_str(), e.Initquant, e.lbr_enable, e.lbr_style,
                    e.lbr_bitratemode, e.lbr_bitrate, e.lbr_motionlevel, e.lbr_noicelevel);
    }

    const AudioCaptureConfig& ac = cfg->AudioConfig.AudioCaptureConfig;
    const AudioEncodeConfig& ae = cfg->AudioConfig.AudioEncodeConfig;
    ConfigPrint("[%s] |%10s|%10s|%10s|%10s|%10s|%10s|%10s|%10s|\n", kName, "volume", "volumeplay", "amplify",
                "ra_answer", "enable", "samplerate", "encodetype", "bitrate");
    // One row joins two records: the first four values come from the capture settings, the last
    // four from the encoder settings.
    ConfigPrint("[%s] |%10d|%10d|%10d|%10d|%10d|%10d|%10s|%10d|\n", kName, ac.Volume, ac.VolumePlay, ac.amplify,
                ac.ra_answer, ae.Enable, ae.SampleRate, FieldText(ae.EncodeType).c_str(), ae.BitRate);

    const VideoCaptureConfig& vc = cfg->VideoConfig.VideoCaptureConfig;
    ConfigPrint("[%s] |%10s|%10s|%10s|%10s|%10s|%10s|%10s|\n", kName, "brightness", "contrast", "saturation",
                "sharpness", "hflip", "vflip", "rotate");
    ConfigPrint("[%s] |%10d|%10d|%10d|%10d|%10d|%10d|%10d|\n", kName, vc.Brightness, vc.Contrast, vc.Saturation,
                vc.Sharpness, vc.HFlip, vc.VFlip, vc.rotate);

    const VideoOverlayConfig& ov = cfg->VideoConfig.VideoOverlayConfig;
    // The position values are printed as stored, whatever PosType says.
    ConfigPrint("[%s] system time type %d, value[%d %d]\n", kName, ov.TimeOverlay.PosType, ov.TimeOverlay.PosX,
                ov.TimeOverlay.PosY);
    ConfigPrint("[%s] system title type %d, value[%d %d]\n", kName, ov.TitleOverlay.PosType, ov.TitleOverlay.PosX,
                ov.TitleOverlay.PosY);
}

// A nullptr is passed straight back; any other pointer must have room for two int32 values.
int32_t* ClearPair(int32_t* pair) {
    if (pair) pair[0] = pair[1] = 0;
    return pair;
}
