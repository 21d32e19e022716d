// The shared records (schedule, time of day, manual-time body) are part of the public interface;
// the library includes them by this path.
#pragma once

#include "qxnetsdk/config/ConfigTypes.h"

// A section record whose members are not declared yet: int32 words of its size (4-byte aligned,
// like every record of int32 members).
#define QX_CFG_OPAQUE_SECTION(name, bytes) \
    typedef struct name {                  \
        int32_t opaque[(bytes) / 4];       \
    } name;                                \
    QX_CFG_ASSERT(sizeof(name) == (bytes), #name " size")
