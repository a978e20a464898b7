// Windows, as far as code without a screen asks about them: whether a handle
// still names a window, its parent, and the module instance it belongs to.
// The layer draws nothing and sends no messages here; the control framework
// builds its windows on these records when it comes.  Windows live in the
// process, not in the machine: a handle is never valid in another process,
// and handles are not reused within one.
#pragma once

#include <cstdint>

#include "platform/types.h"

struct HWND__;
using HWND = HWND__*;
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using LONG_PTR = std::intptr_t;

constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;

// Index of GetWindowLongPtrW: the instance of the module that made the window.
constexpr int GWLP_HINSTANCE = -6;

// The layer's own: makes a window record with that parent (null for a
// top-level window) and module instance.  Null with
// ERROR_INVALID_WINDOW_HANDLE when the parent is not a window.  Thread-safe.
HWND PfCreateWindow(HWND parent, HINSTANCE instance);
// Destroys the window and every window below it.  FALSE with
// ERROR_INVALID_WINDOW_HANDLE for a handle that is not a window.
BOOL DestroyWindow(HWND window);
// TRUE while the handle names a window.
BOOL IsWindow(HWND window);
// The parent, or null for a top-level window (and for a handle that is not a
// window, with ERROR_INVALID_WINDOW_HANDLE).
HWND GetParent(HWND window);
// GWLP_HINSTANCE: the window's module instance.  0 for other indexes
// (ERROR_INVALID_PARAMETER) and for a handle that is not a window.
LONG_PTR GetWindowLongPtrW(HWND window, int index);
