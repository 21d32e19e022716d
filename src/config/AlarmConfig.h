/*
 * Records of the alarm section (element AlarmConfig).
 * Opaque until their converters are written: only the size (part of the C interface) is fixed here.
 * The converters replace each opaque record by its members, keeping the size.
 */
#ifndef QX_CONFIG_ALARMCONFIG_H
#define QX_CONFIG_ALARMCONFIG_H

#include "config/ConfigTypes.h"

QX_CFG_OPAQUE_SECTION(AlarmConfig, 50288);

#endif /* QX_CONFIG_ALARMCONFIG_H */
