// The records of this section are part of the public interface; the library includes them by
// this path.
#pragma once

#include "qxnetsdk/config/NetworkConfig.h"
