// The plug-in object's road into the document-event dispatch.

#include "ui/docevent/doc_event.h"
#include "ui/entry/ui_plugin.h"

namespace Zqpf {

// Forwards document events and the module-reference query unchanged to the docevent functions,
// except that the caller's PostScript flag is turned into the driver kind that the dispatch takes.
int UiDispatchDocumentEvent(HANDLE printer, HDC dc, int event, DWORD inSize, PVOID in,
                            DWORD outSize, PVOID out, IPrintCoreHelper* core, bool isPostScript) {
    return DispatchDocumentEvent(printer, dc, event, inSize, in, outSize, out, core,
                                 isPostScript ? kDriverKindPS : kDriverKindUni);
}

int UiDocEventModuleReferences() { return DocEventModuleReferences(); }

}  // namespace Zqpf
