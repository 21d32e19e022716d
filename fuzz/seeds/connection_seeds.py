#!/usr/bin/env python3
"""Writes the seed inputs of connection_fuzz into fuzz/corpus/connection/ (see the target's header
for the input's form): one seed per path the device's side can take after the login."""
import os
import struct

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "corpus", "connection")
SEP = b"\n#frame\n"
MARKER = 0x51589158

PLAYBACK, DOWNLOAD, UPLOAD, TALK, TIME, FRAMED = 1, 2, 4, 8, 64, 128


def message(mtype, code, flag="0", body=None):
    head = ('<?xml version="1.0" encoding="GB2312" ?>\n<XML_VELMOR>\n<MESSAGE_HEADER Msg_type="%s" Msg_code="%s" '
            'Msg_flag="%s" Sessionid="fuzz-session" />\n' % (mtype, code, flag))
    if body is None:
        return (head + "</XML_VELMOR>\n").encode()
    return (head + "<MESSAGE_BODY>\n" + body + "\n</MESSAGE_BODY>\n</XML_VELMOR>\n").encode()


def media(code, pos_attrs, data):
    """A media data message: the text, its NUL and three bytes, then the data."""
    return message("MEDIA_DATA_MESSAGE", str(code), "0", "<POS %s DataLen=\"%d\" />" % (pos_attrs, len(data))) + \
        b"\0\0\0\0" + data


def frame(payload):
    return struct.pack("<Ii", MARKER, len(payload)) + payload


def packet(kind, frame_index, pack_type, payload):
    """A playback media packet as the replay_media seeds hold them: the header, then the payload."""
    header = struct.pack("<HHIIBBBBI", 0x1A, 0, 1000, frame_index, pack_type, kind, 0x11, 1, len(payload))
    return header[:26].ljust(26, b"\0") + payload


def write(name, flags, pieces, framed=True, transfer=None):
    data = bytes([flags | (FRAMED if framed else 0)])
    data += SEP.join(pieces) if framed else b"".join(frame(p) for p in pieces)
    if transfer is not None:
        data += b"\n#transfer\n" + transfer
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


def main():
    os.makedirs(OUT, exist_ok=True)
    dispatch = [
        message("AUXPTZ_HEARTBEAT_MESSAGE", "CMD_HEARTBEAT", "0", '<HEARTBEAT Ipcs_stat="1010" />'),
        message("PTZ_CONTROL_MESSAGE", "PTZ_CMD", "0", "<PTZ_RESPONSE Result=\"ok\" />"),
        message("PTZ_CONTROL_MESSAGE", "1201", "-3"),
        message("ALARM_REPORT_MESSAGE", "CMD_REPORT_ALARM", "0",
                '<ALARM_REPORT_PARAM>\n<ALARM_ITEM Alarm_code="1" Alarm_flag="1" Alarm_data="in 1" />\n'
                '<ALARM_ITEM Alarm_code="2" Alarm_flag="0" Alarm_data="motion" />\n</ALARM_REPORT_PARAM>'),
        message("SYSTEM_CONTROL_MESSAGE", "1034", "0", '<USER_DATA UserDevData="48656c6c6f2" />'),
        message("SYSTEM_CONTROL_MESSAGE", "1035", "0"),
        message("SYSTEM_CONTROL_MESSAGE", "1048", "0",
                '<TIME TimeZone="8" Year="2026" Month="12" Day="27" Hour="15" Minute="4" Second="5" />'),
        message("SYSTEM_CONFIG_GET_MESSAGE", "2001", "0", "<NetworkConfig><LANConfig IPAddress=\"1.2.3.4\" /></NetworkConfig>"),
        message("SYSTEM_CONFIG_SET_MESSAGE", "2001", "0", ""),
        message("DECODER_CONFIG_GET_MESSAGE", "3001", "-1"),
        message("NVR_REPLAY_MESSAGE", "3001", "0", "<FILE_LIST Count=\"0\" />"),
        message("SYSTEM_CONTROL_MESSAGE", "1024", "0"),
        media(3, 'StartPos="0"', b"\xff" * 160),
        message("USER_AUTH_MESSAGE", "CMD_USER_AUTH", "-1"),
    ]
    write("dispatch", TIME, dispatch)
    write("dispatch_raw", 0, dispatch[:6], framed=False)
    write("garbage_and_bad_lengths", 0, [], framed=False)
    with open(os.path.join(OUT, "garbage_and_bad_lengths"), "ab") as f:
        f.write(b"noise" + struct.pack("<Ii", MARKER, 0) + struct.pack("<Ii", MARKER, -7) +
                struct.pack("<Ii", MARKER, 0xF00001) + frame(b"<not xml") + frame(dispatch[0]) +
                struct.pack("<Ii", MARKER, 4000) + b"cut")

    params = ('<RESPONSE_PARAM VideoParam="' + "dnZ2" * 20 + '" AudioParam="' + "A" * 48 +
              'QB8AABAAAAACAAAAAQAAAAcAAAA=" VideoSeconds="10" />')
    whole = packet(1, 1, 0, b"abcdef")
    write("playback", PLAYBACK, [
        message("NVR_REPLAY_MESSAGE", "3012", "0", params),
        message("REPLAY_CONTROL_MESSAGE", "0", "0", params),
        media(4, 'StartPos="0"', whole),
        media(4, 'StartPos="0"', packet(2, 2, 1, b"first") ),
        media(4, 'StartPos="0"', packet(2, 2, 2, b"middle")),
        media(4, 'StartPos="0"', packet(2, 2, 3, b"last")),
        message("TIMELINE_REPLAY_CONTROL_MESSAGE", "5", "0", "<PLAY Speed=\"2\" />"),
        media(4, 'StartPos="0"', b""),
    ])
    chunk = bytes(range(256)) * 4
    write("download_in_band", DOWNLOAD, [
        message("SYSTEM_CONTROL_MESSAGE", "1023", "0", '<RESPONSE_PARAM Port="0" Type="1" FileLength="3072" />'),
        media(2, 'StartPos="0"', chunk),
        media(2, 'StartPos="2048"', chunk),
        media(2, 'StartPos="1024"', chunk),
        media(2, 'StartPos="3072"', b""),
    ])
    write("download_refused", DOWNLOAD, [message("SYSTEM_CONTROL_MESSAGE", "1023", "-2")])
    write("download_transfer_connection", DOWNLOAD, [
        message("SYSTEM_CONTROL_MESSAGE", "1023", "0", '<RESPONSE_PARAM Port="7001" Type="0" FileLength="10" />')],
        transfer=struct.pack("<II", 0x31589518, 10) + b"0123456789")
    write("download_transfer_short", DOWNLOAD, [
        message("SYSTEM_CONTROL_MESSAGE", "1023", "0", '<RESPONSE_PARAM Port="7001" Type="0" FileLength="10" />')],
        transfer=struct.pack("<II", 0x31589518, 4000) + b"cut")
    write("upload_transfer_connection", UPLOAD, [
        message("SYSTEM_CONTROL_MESSAGE", "1022", "0", '<RESPONSE_PARAM Port="7002" Type="0" />')],
        transfer=b"FILE TRANSPORT OK!")
    write("upload_in_band", UPLOAD, [
        message("SYSTEM_CONTROL_MESSAGE", "1022", "0", '<RESPONSE_PARAM Port="0" Type="1" />'),
        message("SYSTEM_CONTROL_MESSAGE", "1022", "0", '<RESPONSE_PARAM Result="ok" />'),
    ])
    write("talk", TALK, [
        message("REVERSE_AUDIO_MESSAGE", "CMD_RA_START", "0",
                '<RA_START_RESPONSE RTPRecvPort="5004" AudioCodec="G711" Samplerate="8000" BitsPerSample="16" '
                'Channels="1" ConnectionType="1" />'),
        media(3, 'StartPos="0"', b"\x55" * 320),
        message("REVERSE_AUDIO_MESSAGE", "CMD_RA_STOP", "0"),
    ])
    write("talk_aac_refused", TALK | 16, [
        message("REVERSE_AUDIO_MESSAGE", "CMD_RA_START", "-2"),
        message("REVERSE_AUDIO_MESSAGE", "CMD_RA_START", "0",
                '<RA_START_RESPONSE AudioCodec="AAC" Samplerate="16000" Channels="2" />'),
    ])


if __name__ == "__main__":
    main()
