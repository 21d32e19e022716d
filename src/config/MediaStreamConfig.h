/*
 * Records of the media-stream, platform and GB28181 sections.
 * Opaque until their converters are written: only the size (part of the C interface) is fixed here.
 * The converters replace each opaque record by its members, keeping the size.
 */
#ifndef QX_CONFIG_MEDIASTREAMCONFIG_H
#define QX_CONFIG_MEDIASTREAMCONFIG_H

#include "config/ConfigTypes.h"

QX_CFG_OPAQUE_SECTION(MediaStreamConfig, 472);
QX_CFG_OPAQUE_SECTION(PlatformConfig, 156);
QX_CFG_OPAQUE_SECTION(GB28181Config, 372);

#endif /* QX_CONFIG_MEDIASTREAMCONFIG_H */
