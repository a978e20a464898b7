/*
 * Passes each driver escape through CEscapeBase first and, if that answers 0, on to the installed
 * handler or, without one, to DispatchEngineEscape. The handler is shared by all surfaces.
 */
#include "render/frontend/escapes/render_escapes.h"

#include <atomic>

#include "render/frontend/escapes/engine_escapes.h"
#include "render/frontend/escapes/escape_filter.h"
#include "render/frontend/render_trace.h"

namespace Zqpf {

namespace {

std::atomic<RenderEscapeHandler>& Handler() {
    static std::atomic<RenderEscapeHandler> handler{nullptr};
    return handler;
}

}  // namespace

void SetRenderEscapeHandler(RenderEscapeHandler handler) { Handler().store(handler); }

LONG RenderEscape(PDEVOBJ surface, ULONG escape, ULONG inputSize, const void* input,
                  ULONG outputSize, void* output) {
    // Loaded once, so that a handler removed between the test and the call cannot cause a call
    // through null.
    RenderEscapeHandler handler = Handler().load();
    if (handler == nullptr)
        return DispatchEngineEscape(surface, escape, inputSize, input, outputSize, output);
    return handler(surface, escape, inputSize, input, outputSize, output);
}

LONG HandleDrvEscape(PDEVOBJ surface, ULONG escape, ULONG inputSize, const void* input,
                     ULONG outputSize, void* output) {
    CEscapeBase filter;
    const LONG answer = filter.Filter(surface, escape, inputSize, input, outputSize, output);
    // A nonzero answer, negative ones included, is final: the escape goes no further and leaves no
    // trace lines.
    if (answer != 0) return answer;
    TraceEnter(u"DrvEscape");
    const LONG result = RenderEscape(surface, escape, inputSize, input, outputSize, output);
    TraceValue(TraceFormat("DrvEscape RetValue = %ld", static_cast<long>(result)));
    TraceLeave(u"DrvEscape");
    return result;
}

}  // namespace Zqpf
