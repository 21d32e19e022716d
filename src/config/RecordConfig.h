/*
 * Records of the record section (element RecordConfig).
 * Opaque until their converters are written: only the size (part of the C interface) is fixed here.
 * The converters replace each opaque record by its members, keeping the size.
 */
#ifndef QX_CONFIG_RECORDCONFIG_H
#define QX_CONFIG_RECORDCONFIG_H

#include "config/ConfigTypes.h"

QX_CFG_OPAQUE_SECTION(RecordConfig, 5708);

#endif /* QX_CONFIG_RECORDCONFIG_H */
