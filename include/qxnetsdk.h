/*
 * QxNetSDK: client library for the maker's network video devices (IP cameras, video servers
 * and recorders). Include this one header; link with -lqxnetsdk.
 *
 * Every request is asynchronous: a call queues it and returns, and the answer arrives through
 * a callback the host registered. Results are 0 (or a handle, count or percentage) on success
 * and a negative error code (qxnetsdk/qx_errors.h) on failure.
 */
#ifndef QXNETSDK_H
#define QXNETSDK_H

#include "qxnetsdk/qx_types.h"
#include "qxnetsdk/qx_errors.h"
#include "qxnetsdk/qx_events.h"
#include "qxnetsdk/qx_alarm.h"
#include "qxnetsdk/qx_setup.h"
#include "qxnetsdk/qx_callbacks.h"
#include "qxnetsdk/qx_session.h"
#include "qxnetsdk/qx_audio.h"
#include "qxnetsdk/qx_requests.h"
#include "qxnetsdk/qx_config_records.h"
#include "qxnetsdk/qx_search.h"
#include "qxnetsdk/qx_config.h"
#include "qxnetsdk/qx_transfer.h"

#ifdef __cplusplus
#include "qxnetsdk/qx_g7xx.h"
#endif

#endif /* QXNETSDK_H */
