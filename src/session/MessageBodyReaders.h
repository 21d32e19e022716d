// Readers of the message bodies the link thread has to understand. Each takes the whole received
// message text (or the body text alone where noted), parses its own document and returns a small
// result: 0 success, -1 unparsable, -2 the element is missing, -3/-4 reader-specific. Numbers are
// read like atoi (saturating at the limits of the field); attributes are matched by exact name.
// Every reader is reentrant.
#pragma once

#include <tinyxml.h>

#include <cstdint>
#include <string>

#include "qxnetsdk/qx_alarm.h"

// The session id of a login answer (USER_AUTH_RESPONSE Sessionid). -3: the node is no element.
int GetUserAuthSessionId(const char* text, std::string& sessionId);
// The channel count text of a login answer into a 20-byte buffer. -3: no MAXChannels; -4: no element.
int GetUserAuthMaxChannels(const char* text, char out[20]);
// The Ipcs_stat text of a heartbeat answer's header into a 256-byte buffer. -3: empty.
int GetNVRIPCStatus(const char* text, char out[256]);
// A new copy (array new) of everything between <MESSAGE_BODY> and </MESSAGE_BODY>; -1 without both.
int GetMessageBody(const char* text, char** body);

// The ALARM_ITEM records of an alarm report, in document order, in a new zeroed array (array new,
// released by the caller with delete[]). Returns their number; -2 no ALARM_REPORT_PARAM; -3 no
// ALARM_ITEM in it (no array made).
int GetAlarmReportParam(const char* text, AlarmItem** items);

// The answer to a talk start (RA_START_RESPONSE). When the element is there, codec, rate, bits,
// channels and connection type get their defaults (0, 8000, 16, 1, 0) before its attributes are
// read; the port is written only when RTPRecvPort is present. The codec is 1 for a text holding
// "AAC", else 3 for one holding "PCM", else 0.
int GetRaStartResponse(const char* text, int32_t* recvPort, int32_t* codec, int32_t* sampleRate,
                       int32_t* bitsPerSample, int32_t* channels, int32_t* connectionType);

// The first element of a reply body (the text between the body tags): Port, Type and FileLength,
// each 0 when absent. -2: the text holds no element.
int GetFileTransportParam(const char* bodyText, uint16_t* port, int32_t* type, int32_t* fileLength);

// The POS element of a media data message: position = StartPos (-1 when absent) + FileStartPos
// (defaultFileStart when absent), -1 when the sum overflows; dataLength = DataLen (0 when absent).
int GetFilePosParam(const char* text, int64_t* position, int32_t* dataLength, int64_t defaultFileStart);

// The first element of a device-time body: TimeZone, Year, Month, Day, Hour, Minute, Second, each
// left unchanged when absent.
int GetSystemTimeParam(const char* bodyText, int32_t* timeZone, int32_t* year, int32_t* month, int32_t* day,
                       int32_t* hour, int32_t* minute, int32_t* second);

// The description of a live stream (TRANS_PARAM, VIDEO_PARAM, AUDIO_PARAM).
struct LiveStreamParam {
    int32_t StreamID;
    int32_t VideoStream;
    int32_t AudioEnable;
    int32_t Multicast;
    uint32_t MulticastAddress;  // IPv4, network byte order; 0 when none
    int32_t VideoPort;
    int32_t AudioPort;
    int32_t UseTcp;
    char VideoEncoder[256];
    int32_t Width;
    int32_t Height;
    int32_t Framerate;
    int32_t VideoBitrate;
    uint8_t Config[256];        // decoder configuration, from hexadecimal text (cut to fit)
    int32_t ConfigLength;
    char AudioEncoder[256];
    int32_t SampleRate;
    int32_t SampleWidth;
    int32_t Channels;
    int32_t AudioBitrate;
};
// Fills a zeroed record. Without UseTcp, a multicast stream without address and audio without
// port are refused (-1, logged); -2 without VIDEO_PARAM, or without AUDIO_PARAM when audio is on.
int GetLiveStreamParam(const char* text, LiveStreamParam* record);

// Two hexadecimal characters (either case, high digit first) to one byte; any other character
// counts as 0.
uint8_t HexPairToByte(const char* text);

// Operations on TinyXML nodes and documents.
// The first child named name gets text: appended to an element without children, replacing the
// first child's value of one with children, or replacing a text node's value. 0; -1 the child is
// of another kind; -2 there is none.
int SetChildText(TiXmlNode* node, const char* name, const char* text);
// The text below the named direct child (or the node at that slash-separated path; with no name,
// node itself): the first text node along the chain of first children. Null when there is none.
const char* GetChildText(const TiXmlNode* node, const char* nameOrPath);
// Appends an element name holding one text node. 0.
int AddChildText(TiXmlNode* node, const char* name, const char* text);
int AddChildInt(TiXmlNode* node, const char* name, int value);
// Parses a private copy of text into doc (within the limits on texts from outside); true without
// a parse error.
bool ParseString(TiXmlDocument& doc, const char* text, TiXmlEncoding encoding = TIXML_ENCODING_LEGACY);
// The node as XML text: at most length - 1 bytes and a NUL. Returns the bytes copied.
int PrintToBuffer(const TiXmlNode* node, char* buffer, int length);
