/*
 * Records of the network section (element NetworkConfig).
 * Opaque until their converters are written: only the size (part of the C interface) is fixed here.
 * The converters replace each opaque record by its members, keeping the size.
 */
#ifndef QX_CONFIG_NETWORKCONFIG_H
#define QX_CONFIG_NETWORKCONFIG_H

#include "config/ConfigTypes.h"

QX_CFG_OPAQUE_SECTION(NetworkConfigNew, 5064);

#endif /* QX_CONFIG_NETWORKCONFIG_H */
