// kelhost ticket: plays the print machinery's last step over a print ticket
// or print capabilities document that a core driver made: the printer's
// user-interface plug-in is loaded from its shared object, its print-ticket
// provider is made through the module's class factory, bound to the printer
// and given the core driver's helper, and completes the document, which is
// then written out.

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "command.h"
#include "host_printer_context.h"
#include "platform/com.h"
#include "platform/msxml.h"
#include "platform/nls.h"
#include "platform/printoem.h"
#include "spooler_access.h"
#include "ui_plugin_module.h"

namespace kelhost {
namespace {

// Turns a file into UTF-16 text, has the provider change a DOM document built from it in place,
// and prints that document. Run works in stages, and each stage returns at its first failure:
// input faults go through Fail, printer and plug-in faults through Error. The file is read and
// decoded before the printer is opened, so unreadable input costs no plug-in load. The provider
// has to be bound to the printer and given the helper before it completes anything. Cleanup rests
// on the reverse destruction order of Run's locals.
const char kUsage[] =
    "usage: kelhost ticket PRINTER FILE [--caps] [--ps]\n"
    "\n"
    "Completes the print ticket in FILE (UTF-8 XML) as the print machinery\n"
    "does after the core driver converted the printer's DEVMODE into it: the\n"
    "user-interface plug-in's print-ticket provider takes out the features\n"
    "the driver does not offer through print tickets, and the completed\n"
    "ticket is written to stdout.\n"
    "\n"
    "  --caps    FILE is a print capabilities document, completed the same way\n"
    "  --ps      plays the PostScript core driver over the printer's PPD (its\n"
    "            provider leaves the documents as they are)\n"
    "\n"
    "Documents are read under the system's rules for untrusted XML: UTF-8\n"
    "only, no document type declarations, at most 256 levels, 256 attributes\n"
    "and 64 namespace declarations an element (256 in scope), 262144 nodes\n"
    "(elements, attributes, texts, comments), at most 16 MiB.\n"
    "A document whose root is no PrintTicket (with --caps: PrintCapabilities)\n"
    "of the print schema's framework namespace is refused.\n"
    "Exit codes: 0 done, 1 the printer or the plug-in failed, 2 bad input (no\n"
    "such file, or a document the system refuses).\n"
    "\n"
    "The user-interface plug-in is the shared object $KEL_UI_PLUGIN, else the\n"
    "one built with kelhost.\n";

// 16777216 bytes; Run compares with ">", so a file of exactly this size still passes. The limit
// also bounds the buffer Run allocates from the file's size.
constexpr std::uintmax_t kMaxDocumentBytes = 16u * 1024u * 1024u;

// Gives up one reference instead of deleting, so an object that others still hold lives on.
struct ReleaseCom {
    void operator()(IUnknown* p) const {
        if (p) p->Release();
    }
};

// Declared in Run ahead of the ComPtr locals: they are destroyed first, so the interfaces are
// released before CoUninitialize runs.
struct ComApartment {
    ComApartment() { CoInitialize(nullptr); }
    ~ComApartment() { CoUninitialize(); }
};

// Takes over the reference the raw pointer already carries, without AddRef. A wrapped pointer must
// not be released by hand as well.
template <typename T>
using ComPtr = std::unique_ptr<T, ReleaseCom>;

// The document's text: UTF-8 decoded strictly, as the platform's conversion
// refuses what is not UTF-8 (overlong forms, surrogates, bytes past U+10FFFF)
// rather than replace it.  False when it is not.
bool DecodeDocument(const std::string& bytes, std::u16string* text) {
    text->clear();
    // MultiByteToWideChar fails on a length of 0, which would report an empty file as not UTF-8.
    // Empty text passes here and is left for the XML loader to judge.
    if (bytes.empty()) return true;
    // The conversion takes an int length, and a larger size would not survive the cast below.
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) return false;
    const int length = static_cast<int>(bytes.size());
    // With no output buffer the call only counts UTF-16 units: the two bytes C3 A9 give 1, a
    // four-byte sequence gives 2. As the length is explicit, no terminator is expected or counted.
    const int needed =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0);
    if (needed <= 0) return false;
    text->resize(static_cast<size_t>(needed));
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), length, text->data(),
                               needed) == needed;
}

int Run(Context& ctx, std::vector<std::string>& args) {
    // Both flags are taken out of args first, so whatever still starts with "--" is unknown and
    // the rest is positional: "P t.xml --caps" leaves P and t.xml.
    const bool caps = TakeFlag(args, "--caps");
    const bool ps = TakeFlag(args, "--ps");
    for (const std::string& a : args)
        if (a.rfind("--", 0) == 0) return Fail(ctx, "unknown option " + a);
    if (args.size() < 2)
        return Fail(ctx, "a printer and a file are needed (kelhost ticket --help)");
    if (args.size() > 2) return Fail(ctx, "unexpected argument " + args[2]);
    const std::string printer = args[0];
    const std::string file = args[1];

    std::error_code ec;
    // The error_code form reports a missing file through ec instead of throwing.
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec) return Fail(ctx, "cannot read " + file);
    if (size > kMaxDocumentBytes) return Fail(ctx, file + " is larger than 16 MiB");
    // The document is UTF-8: a byte that is none is refused, not replaced.
    // Each form of the text is let go once the next is made: a document at
    // the size limit is held twice at most.
    std::u16string text;
    {
        std::ifstream in(file, std::ios::binary);
        std::string bytes(static_cast<size_t>(size), '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // The buffer has the size measured earlier, so a file that shrank since then reads short
        // and is refused.
        if (!in || static_cast<std::uintmax_t>(in.gcount()) != size)
            return Fail(ctx, "cannot read " + file);
        if (!DecodeDocument(bytes, &text)) return Fail(ctx, file + " is not UTF-8 text");
    }

    // Declared before the provider and so destroyed after it; the provider is handed this
    // context's helper below.
    HostPrinterContext context;
    if (const int failed = context.Open(ctx, printer, ps, false); failed != 0) return failed;
    // Only the ticket path uses these bytes, but they are fetched with --caps too, so a failure
    // here ends both modes.
    std::vector<BYTE> devmode;
    {
        std::string why;
        if (!context.CurrentDevmode(devmode, why)) return Error(ctx, why);
    }
    PrinterHandle handle;
    if (const DWORD error = handle.Open(Wide(printer), 0); error != ERROR_SUCCESS)
        return Error(ctx, "cannot open printer \"" + printer + "\": " + ErrorText(error));

    ComApartment apartment;
    IClassFactory* rawFactory = nullptr;
    {
        std::string why;
        if (FAILED(LoadUiClassFactory(UiPluginPath(), CLSID_OEMPTPROVIDER, &rawFactory, why)))
            return Error(ctx, why);
    }
    ComPtr<IClassFactory> factory(rawFactory);
    void* made = nullptr;
    if (FAILED(factory->CreateInstance(nullptr, IID_IPrintOemPrintTicketProvider, &made)) ||
        made == nullptr)
        return Error(ctx, "the user-interface plug-in made no print-ticket provider");
    ComPtr<IPrintOemPrintTicketProvider> provider(static_cast<IPrintOemPrintTicketProvider*>(made));

    OEMPTOPTS options = OEMPT_DEFAULT;
    DWORD count = 0;
    BSTR* namespaces = nullptr;
    HRESULT hr = provider->BindPrinter(handle.get(), 1, &options, &count, &namespaces);
    if (FAILED(hr)) return Error(ctx, "the print-ticket provider refused the printer");
    // The caller owns the array and its strings, so the strings go first. With no namespaces the
    // count stays 0 and freeing the null array does nothing.
    for (DWORD i = 0; i < count; ++i) SysFreeString(namespaces[i]);
    CoTaskMemFree(namespaces);
    if (FAILED(provider->PublishPrintTicketHelperInterface(context.CoreHelper())))
        return Error(ctx, "the print-ticket provider refused the core driver's helper");

    IXMLDOMDocument2* rawDoc = nullptr;
    if (FAILED(CoCreateInstance(CLSID_DOMDocument60, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IXMLDOMDocument2, reinterpret_cast<void**>(&rawDoc))))
        return Error(ctx, "no XML document could be made");
    ComPtr<IXMLDOMDocument2> doc(rawDoc);
    // The cast cannot truncate: a UTF-8 byte yields at most one UTF-16 unit, so there are at most
    // 16777216.
    BSTR xml = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    // Swapping with a temporary frees the buffer; clear() would keep its capacity.
    std::u16string().swap(text);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    hr = doc->loadXML(xml, &loaded);
    SysFreeString(xml);
    // loadXML answers a parse failure with S_FALSE, which SUCCEEDED would accept, hence the exact
    // comparison.
    if (hr != S_OK || loaded != VARIANT_TRUE) {
        // The loader says which of its rules the document broke.
        std::string why = "it is not well formed";
        IXMLDOMParseError* error = nullptr;
        if (SUCCEEDED(doc->get_parseError(&error)) && error != nullptr) {
            BSTR reason = nullptr;
            if (SUCCEEDED(error->get_reason(&reason)) && SysStringLen(reason) > 0)
                why = Narrow(std::u16string(reason, SysStringLen(reason)));
            SysFreeString(reason);
            error->Release();
        }
        return Fail(ctx, file + " is no XML document the system accepts: " + why);
    }

    if (caps) {
        hr = provider->CompletePrintCapabilities(nullptr, doc.get());
    } else {
        auto* dm = reinterpret_cast<DEVMODEW*>(devmode.data());
        // The driver's private data starts dmSize bytes into the buffer: with dmSize 220 and
        // dmDriverExtra 1000 it fills bytes 220 to 1219.
        hr = provider->ConvertDevModeToPrintTicket(static_cast<ULONG>(devmode.size()), dm,
                                                   dm->dmDriverExtra, devmode.data() + dm->dmSize,
                                                   doc.get());
    }
    // Both format codes are failures too, so they must be tested before the general FAILED check,
    // which would blame the provider for bad input.
    if (hr == E_PRINTTICKET_FORMAT)
        return Fail(ctx, file +
                             " is no print ticket: its root is no PrintTicket element of the "
                             "print schema's framework namespace");
    if (hr == E_PRINTCAPABILITIES_FORMAT)
        return Fail(ctx, file +
                             " is no print capabilities document: its root is no "
                             "PrintCapabilities element of the print schema's framework "
                             "namespace");
    if (FAILED(hr)) return Error(ctx, "the print-ticket provider failed");

    // get_xml hands over a string the caller must free.
    BSTR written = nullptr;
    if (FAILED(doc->get_xml(&written))) return Error(ctx, "the document could not be written");
    *ctx.out << Narrow(std::u16string(written, SysStringLen(written)));
    SysFreeString(written);
    return 0;
}

// Run has internal linkage, so this object, constructed during static initialization, is the only
// way to reach it.
KelhostCommand registration({"ticket",
                             "completes a print ticket or capabilities document through the "
                             "user-interface plug-in's print-ticket provider",
                             kUsage, Run});

}  // namespace
}  // namespace kelhost
