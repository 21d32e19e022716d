/* Basic types and the export and callback conventions of the QxNetSDK interface. */
#ifndef QXNETSDK_QX_TYPES_H
#define QXNETSDK_QX_TYPES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define QX_EXTERN_C extern "C"
#else
#define QX_EXTERN_C
#endif

/* Exported functions: C linkage, the platform's default calling convention. */
#define QX_NETSDK_API QX_EXTERN_C __attribute__((visibility("default")))
/* Host callbacks use the default calling convention on this platform. */
#define QX_CALLBACK

/* The session handle: a nonzero signed 32-bit id handed out by the library; 0 means failure. */
typedef int32_t QX_LONG;
typedef uint32_t QX_DWORD;
typedef int32_t QX_BOOL;
typedef uint8_t QX_BYTE;
typedef uint16_t QX_WORD;

#endif /* QXNETSDK_QX_TYPES_H */
