// The configuration side of XMLUtil: everything a section's converters include, and the small
// helpers of the module.
#pragma once

#include <cstdint>

#include "config/ConfigSchema.h"
#include "config/ConfigTypes.h"
#include "config/GlobalConfig.h"
#include "config/TimeSchedule.h"
#include "config/XmlDoc.h"
#include "config/XmlText.h"

// Dotted IPv4 text to a host-order number; nullptr gives 0, a text the address parser refuses
// gives the trace line and 0.
uint32_t IPStr2Num(const char* text);
// A network-order number as dotted text, in the socket library's static buffer.
const char* IPNum2Str(uint32_t netOrder);

// Name-to-code lookups; exact comparison, -1 for any other text (nullptr included).
int WirelessModeFromString(const char* text);    // "A" 4, "B" 3, "G" 2, "MIXED" 1
int WirelessRegionFromString(const char* text);  // "USA" 1, "TAIWAN" 2, "FRANCE" 3, "ISRAEL" 5
int WepAuthModeFromString(const char* text);     // "open system" 0, "shared key" 1
