// Shared between the context records of gdi.cpp and the drawing state of
// gdi_draw.cpp.
#pragma once

#include "platform/gdi.h"

// True for the screen and for every live information or memory context.
bool PfGdiIsContext(HDC dc);
// Drops the drawing state of a context that is being deleted.
void PfGdiForgetContext(HDC dc);
