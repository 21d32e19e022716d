/*
 * Records of the media section (element MediaConfig: video and audio).
 * Opaque until their converters are written: only the size (part of the C interface) is fixed here.
 * The converters replace each opaque record by its members, keeping the size.
 */
#ifndef QX_CONFIG_MEDIACONFIG_H
#define QX_CONFIG_MEDIACONFIG_H

#include "config/ConfigTypes.h"

QX_CFG_OPAQUE_SECTION(MediaConfig, 2356);

#endif /* QX_CONFIG_MEDIACONFIG_H */
