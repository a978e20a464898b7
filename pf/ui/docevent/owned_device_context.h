// A device context made for one drawing, deleted when the drawing ends, on
// every way out.
#pragma once

#include "platform/gdi_draw.h"

namespace Zqpf {

class OwnedDeviceContext {
  public:
    explicit OwnedDeviceContext(HDC dc) : dc_(dc) {}
    OwnedDeviceContext(const OwnedDeviceContext&) = delete;
    OwnedDeviceContext& operator=(const OwnedDeviceContext&) = delete;
    ~OwnedDeviceContext() {
        if (dc_ != nullptr) DeleteDC(dc_);
    }
    HDC get() const { return dc_; }

  private:
    HDC dc_;
};

}  // namespace Zqpf
