/* The device configuration as C records, one header per section of the device's configuration
 * document: network, media (video and audio), media streams with the platform and GB28181
 * sections, system, alarms, servers and recording, and the weekly schedule they share.
 *
 * Plain C records of fixed-width members with natural alignment: their sizes and offsets are
 * part of the interface and checked at compile time. Texts are NUL-terminated in fixed arrays and
 * hold GB2312/GBK bytes, except the wireless network name (WIFIConfig ESSID) and the on-screen
 * titles, which are UTF-8.
 *
 * The records keep the names of the device's document, and a few of them are generic enough to
 * meet a host's own: TimeOfDay, TimeSpan, Workday, Common, Account, AlarmClock, SummerTime,
 * EncodeConfig, VideoArea, UserOSD, DetectPoint. A host that has such names of its own includes
 * this header in a source file of its own.
 */
#ifndef QXNETSDK_QX_CONFIG_RECORDS_H
#define QXNETSDK_QX_CONFIG_RECORDS_H

#include "config/ConfigTypes.h"
#include "config/AlarmConfig.h"
#include "config/MediaConfig.h"
#include "config/MediaStreamConfig.h"
#include "config/NetworkConfig.h"
#include "config/RecordConfig.h"
#include "config/ServerConfig.h"
#include "config/SystemConfig.h"

#endif /* QXNETSDK_QX_CONFIG_RECORDS_H */
