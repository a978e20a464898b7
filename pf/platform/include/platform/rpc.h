// UUID creation and text form.
#pragma once

#include "platform/types.h"

using RPC_STATUS = LONG;
using RPC_WSTR = WCHAR*;

constexpr RPC_STATUS RPC_S_OK = 0;
constexpr RPC_STATUS RPC_S_OUT_OF_MEMORY = 14;
constexpr RPC_STATUS RPC_S_INVALID_ARG = 87;
constexpr RPC_STATUS RPC_S_UUID_LOCAL_ONLY = 1824;
constexpr RPC_STATUS RPC_S_UUID_NO_ADDRESS = 1739;
constexpr RPC_STATUS RPC_S_INVALID_STRING_UUID = 1705;

// A new random (version 4) UUID; RPC_S_OK.  RPC_S_UUID_NO_ADDRESS when no
// random source could be read (no UUID is made then).
RPC_STATUS UuidCreate(UUID* uuid);
// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", lower case, no braces, in a new
// string that RpcStringFreeW releases.
RPC_STATUS UuidToStringW(const UUID* uuid, RPC_WSTR* stringUuid);
// Reads the text form (either case, no braces); a null string is the nil
// UUID; anything else answers RPC_S_INVALID_STRING_UUID.
RPC_STATUS UuidFromStringW(RPC_WSTR stringUuid, UUID* uuid);
RPC_STATUS RpcStringFreeW(RPC_WSTR* string);
