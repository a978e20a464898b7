// The XML document model's libxml2 calls, through a table filled when the
// first document is made (machine/host_library.h): a program that reads no
// XML does not load libxml2 (nor ICU, which it loads).  Included by msxml.cpp
// after libxml2's own headers; no document is made while the library is
// missing, so every call below has a table.
#pragma once

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include "machine/host_library.h"

namespace pf_libxml2 {
// The library's deallocator is a variable of the library's, not a function.
inline void Free(void* memory);
}  // namespace pf_libxml2

// The one list of functions the table holds. X is applied to each name, so the same list can
// produce the members and the lookups. A new call needs a line here and a forwarding macro below:
// with the macro alone the table lacks the member, and with the line alone callers would still
// refer to the library's own symbol.
#define PF_LIBXML2_CALLS(X)          \
    X(xmlAddChild)                   \
    X(xmlBufferContent)              \
    X(xmlBufferCreate)               \
    X(xmlBufferFree)                 \
    X(xmlCreateMemoryParserCtxt)     \
    X(xmlCtxtUseOptions)             \
    X(xmlDOMWrapFreeCtxt)            \
    X(xmlDOMWrapNewCtxt)             \
    X(xmlDOMWrapReconcileNamespaces) \
    X(xmlDocGetRootElement)          \
    X(xmlFreeDoc)                    \
    X(xmlFreeNode)                   \
    X(xmlFreeParserCtxt)             \
    X(xmlNewDoc)                     \
    X(xmlNewDocNode)                 \
    X(xmlNewDocText)                 \
    X(xmlNewNs)                      \
    X(xmlNewNsProp)                  \
    X(xmlNodeAddContent)             \
    X(xmlNodeGetContent)             \
    X(xmlNodeSetContentLen)          \
    X(xmlParseDocument)              \
    X(xmlRemoveProp)                 \
    X(xmlSaveClose)                  \
    X(xmlSaveDoc)                    \
    X(xmlSaveToBuffer)               \
    X(xmlSaveTree)                   \
    X(xmlSearchNs)                   \
    X(xmlSetNs)                      \
    X(xmlStopParser)                 \
    X(xmlUnlinkNode)

// Its "xmlFree" is looked up like the calls, as a variable.
#define PF_LIBXML2_TABLE(X) PF_LIBXML2_CALLS(X) X(xmlFree)

// Brings Calls() into the namespace; it gives null while the library cannot be used, which
// PfXmlClassObject checks before it offers the document class.
PF_HOST_TABLE(pf_libxml2, KEL_LIBXML2_SONAME, PF_LIBXML2_TABLE)

inline void pf_libxml2::Free(void* memory) {
    // The table entry is the address of the library's variable, so it is dereferenced at each call
    // and the deallocator set at that moment is used. Null is dropped before the table is touched,
    // so callers may pass on a content pointer that was not filled.
    if (memory != nullptr) (*pf_libxml2::Calls()->xmlFree)(memory);
}

// From here on a plain call by the library's name goes through the table. A macro is not expanded
// again inside its own replacement, so the member name after the arrow stays as it is. The
// library's headers must come before these lines, or their prototypes would be rewritten as calls.
#define xmlAddChild(...) pf_libxml2::Calls()->xmlAddChild(__VA_ARGS__)
#define xmlBufferContent(...) pf_libxml2::Calls()->xmlBufferContent(__VA_ARGS__)
#define xmlBufferCreate(...) pf_libxml2::Calls()->xmlBufferCreate(__VA_ARGS__)
#define xmlBufferFree(...) pf_libxml2::Calls()->xmlBufferFree(__VA_ARGS__)
#define xmlCreateMemoryParserCtxt(...) pf_libxml2::Calls()->xmlCreateMemoryParserCtxt(__VA_ARGS__)
#define xmlCtxtUseOptions(...) pf_libxml2::Calls()->xmlCtxtUseOptions(__VA_ARGS__)
#define xmlDOMWrapFreeCtxt(...) pf_libxml2::Calls()->xmlDOMWrapFreeCtxt(__VA_ARGS__)
#define xmlDOMWrapNewCtxt(...) pf_libxml2::Calls()->xmlDOMWrapNewCtxt(__VA_ARGS__)
#define xmlDOMWrapReconcileNamespaces(...) \
    pf_libxml2::Calls()->xmlDOMWrapReconcileNamespaces(__VA_ARGS__)
#define xmlDocGetRootElement(...) pf_libxml2::Calls()->xmlDocGetRootElement(__VA_ARGS__)
#define xmlFreeDoc(...) pf_libxml2::Calls()->xmlFreeDoc(__VA_ARGS__)
#define xmlFreeNode(...) pf_libxml2::Calls()->xmlFreeNode(__VA_ARGS__)
#define xmlFreeParserCtxt(...) pf_libxml2::Calls()->xmlFreeParserCtxt(__VA_ARGS__)
#define xmlNewDoc(...) pf_libxml2::Calls()->xmlNewDoc(__VA_ARGS__)
#define xmlNewDocNode(...) pf_libxml2::Calls()->xmlNewDocNode(__VA_ARGS__)
#define xmlNewDocText(...) pf_libxml2::Calls()->xmlNewDocText(__VA_ARGS__)
#define xmlNewNs(...) pf_libxml2::Calls()->xmlNewNs(__VA_ARGS__)
#define xmlNewNsProp(...) pf_libxml2::Calls()->xmlNewNsProp(__VA_ARGS__)
#define xmlNodeAddContent(...) pf_libxml2::Calls()->xmlNodeAddContent(__VA_ARGS__)
#define xmlNodeGetContent(...) pf_libxml2::Calls()->xmlNodeGetContent(__VA_ARGS__)
#define xmlNodeSetContentLen(...) pf_libxml2::Calls()->xmlNodeSetContentLen(__VA_ARGS__)
#define xmlParseDocument(...) pf_libxml2::Calls()->xmlParseDocument(__VA_ARGS__)
#define xmlRemoveProp(...) pf_libxml2::Calls()->xmlRemoveProp(__VA_ARGS__)
#define xmlSaveClose(...) pf_libxml2::Calls()->xmlSaveClose(__VA_ARGS__)
#define xmlSaveDoc(...) pf_libxml2::Calls()->xmlSaveDoc(__VA_ARGS__)
#define xmlSaveToBuffer(...) pf_libxml2::Calls()->xmlSaveToBuffer(__VA_ARGS__)
#define xmlSaveTree(...) pf_libxml2::Calls()->xmlSaveTree(__VA_ARGS__)
#define xmlSearchNs(...) pf_libxml2::Calls()->xmlSearchNs(__VA_ARGS__)
#define xmlSetNs(...) pf_libxml2::Calls()->xmlSetNs(__VA_ARGS__)
#define xmlStopParser(...) pf_libxml2::Calls()->xmlStopParser(__VA_ARGS__)
#define xmlUnlinkNode(...) pf_libxml2::Calls()->xmlUnlinkNode(__VA_ARGS__)
// Goes to Free rather than straight to the table, because this entry is a variable to be read and
// its argument may be null.
#define xmlFree(memory) pf_libxml2::Free(memory)
