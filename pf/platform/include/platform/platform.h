// Everything the driver expects of its platform.
#pragma once

#include "platform/com.h"
#include "platform/devmode.h"
#include "platform/files.h"
#include "platform/forms.h"
#include "platform/library.h"
#include "platform/machine.h"
#include "platform/nls.h"
#include "platform/printcore.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/rpc.h"
#include "platform/spooler.h"
#include "platform/sync.h"
#include "platform/system.h"
#include "platform/types.h"
