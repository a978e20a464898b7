// Where a logical page lands on its sheet side.
#pragma once

namespace Zqpf {

// A point (x, y) goes to (a*x + c*y + tx, b*x + d*y + ty); the translation
// is in device pixels.
struct PageTransform {
    float a = 1.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 1.0f;
    float tx = 0.0f;
    float ty = 0.0f;
};

}  // namespace Zqpf
