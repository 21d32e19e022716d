/*
 * Records of the server section (element ServerConfig: FTP and mail servers).
 * Opaque until their converters are written: only the size (part of the C interface) is fixed here.
 * The converters replace each opaque record by its members, keeping the size.
 */
#ifndef QX_CONFIG_SERVERCONFIG_H
#define QX_CONFIG_SERVERCONFIG_H

#include "config/ConfigTypes.h"

QX_CFG_OPAQUE_SECTION(ServerConfig, 5252);

#endif /* QX_CONFIG_SERVERCONFIG_H */
