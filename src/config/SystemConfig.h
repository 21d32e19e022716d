/*
 * Records of the system section (element SystemConfig).
 * Opaque until their converters are written: only the size (part of the C interface) is fixed here.
 * The converters replace each opaque record by its members, keeping the size.
 */
#ifndef QX_CONFIG_SYSTEMCONFIG_H
#define QX_CONFIG_SYSTEMCONFIG_H

#include "config/ConfigTypes.h"

QX_CFG_OPAQUE_SECTION(SystemConfig, 6216);

#endif /* QX_CONFIG_SYSTEMCONFIG_H */
