// The print-ticket provider: its binding, the DEVMODE mark, and the two
// features it takes out of the core driver's tickets and capabilities,
// compared by tree.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/msxml.h"
#include "platform/printcore.h"
#include "platform/printoem.h"
#include "support/xml_tree.h"
#include "ui/entry/print_ticket_dom.h"
#include "ui/entry/print_ticket_provider.h"
#include "ui/entry/ui_plugin.h"

namespace {

using Zqpf::CPrintTicketProvider;
using Zqpf::kPrivatePrintTicketNs;

// A core driver's helper that makes the XML classes and records the options
// it is asked to set.
template <typename I>
class FakeHelper : public I {
  public:
    // `iid` is the one driver-specific interface this fake admits to, besides IUnknown and the
    // common helper interface.
    explicit FakeHelper(const IID& iid) : iid_(iid) {}
    // The three accepted ids lie on one inheritance chain, so a single pointer serves them all.
    // The output is cleared before the check, so a refused caller is left with null.
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IPrintCoreHelper && riid != iid_) {
            return E_NOINTERFACE;
        }
        *ppv = static_cast<I*>(this);
        this->AddRef();
        return S_OK;
    }
    // Counts without ever deleting, because the fakes are fixture members or locals. A test can
    // read `refs` to see how many references the provider holds.
    ULONG AddRef() override { return static_cast<ULONG>(++refs); }
    ULONG Release() override { return static_cast<ULONG>(--refs); }
    HRESULT GetOption(const DEVMODEW*, DWORD, LPCSTR, LPCSTR*) override { return E_FAIL; }
    // Keeps each pair as "feature=option" along with the other arguments, so that a test can check
    // both what was set and on which DEVMODE.
    HRESULT SetOptions(DEVMODEW* devmode, DWORD size, BOOL resolve,
                       const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD*, DWORD*) override {
        for (DWORD i = 0; i < count; ++i) {
            set.push_back(std::string(pairs[i].pszFeature) + "=" + pairs[i].pszOption);
        }
        lastDevmode = devmode;
        lastSize = size;
        lastResolve = resolve;
        return E_INVALIDARG;  // the outcome does not matter to the provider
    }
    HRESULT EnumFeatures(LPCSTR**, DWORD*) override { return E_NOTIMPL; }
    HRESULT EnumOptions(LPCSTR, LPCSTR**, DWORD*) override { return E_NOTIMPL; }
    HRESULT GetFontSubstitution(LPCWSTR, LPCWSTR*) override { return E_NOTIMPL; }
    HRESULT SetFontSubstitution(LPCWSTR, LPCWSTR) override { return E_NOTIMPL; }
    // Makes a real object through the same call that Load uses, so the provider works on actual
    // XML documents.
    HRESULT CreateInstanceOfMSXMLObject(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid,
                                        LPVOID* ppv) override {
        return CoCreateInstance(clsid, outer, context, riid, ppv);
    }
    // Starts at 1 for the test's own hold; anything above that belongs to someone else.
    LONG refs = 1;
    std::vector<std::string> set;
    DEVMODEW* lastDevmode = nullptr;
    DWORD lastSize = 0;
    BOOL lastResolve = FALSE;

  private:
    IID iid_;
};

// Differs from FakePs in the interface id it answers to, which is how a caller can tell the two
// core drivers apart.
class FakeUni : public FakeHelper<IPrintCoreHelperUni> {
  public:
    FakeUni() : FakeHelper(IID_IPrintCoreHelperUni) {}
};

// The attribute getters are there only to complete the interface; they report E_NOTIMPL and touch
// no output.
class FakePs : public FakeHelper<IPrintCoreHelperPS> {
  public:
    FakePs() : FakeHelper(IID_IPrintCoreHelperPS) {}
    HRESULT GetGlobalAttribute(LPCSTR, DWORD*, PBYTE*, DWORD*) override { return E_NOTIMPL; }
    HRESULT GetFeatureAttribute(LPCSTR, LPCSTR, DWORD*, PBYTE*, DWORD*) override {
        return E_NOTIMPL;
    }
    HRESULT GetOptionAttribute(LPCSTR, LPCSTR, LPCSTR, DWORD*, PBYTE*, DWORD*) override {
        return E_NOTIMPL;
    }
};

// An object that is no core driver's helper.
class NoHelper : public IUnknown {
  public:
    // Refuses even IUnknown, so no helper can be obtained from it.
    HRESULT QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
};

// Keeps only the low byte of each unit, which is lossless for the ASCII text used here and for
// nothing beyond Latin-1.
std::string Narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out += static_cast<char>(c);
    return out;
}

// Widens char by char without decoding, so the input must be ASCII.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Written out here instead of taken from the provider's constants, so the last test also checks
// those constants against a separate spelling.
const std::string kPsfUri =
    "http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework";
const std::string kPskUri =
    "http://schemas.microsoft.com/windows/2003/08/printing/printschemakeywords";

// A ticket (or, with `root`, a capabilities document) with the two
// features, a third one, and the private namespace declared as
// `privatePrefix` (none when empty).
std::string Ticket(const std::string& privatePrefix, const std::string& body,
                   const std::string& root = "PrintTicket") {
    std::string t = "<psf:" + root + " xmlns:psf=\"" + kPsfUri + "\" xmlns:psk=\"" + kPskUri +
                    "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
                    " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"";
    // Leaving the declaration out gives a document in which the private namespace has no prefix at
    // all, a case the removal test needs.
    if (!privatePrefix.empty()) {
        t += " xmlns:" + privatePrefix + "=\"" + Narrow(kPrivatePrintTicketNs) + "\"";
    }
    return t + " version=\"1\">" + body + "</psf:" + root + ">";
}

// The prefixes sit inside attribute values, where the XML parser does not check them. Whoever uses
// the result must see that Ticket or the element itself declares them.
std::string Feature(const std::string& name, const std::string& option) {
    return "<psf:Feature name=\"" + name + "\"><psf:Option name=\"" + option + "\"/></psf:Feature>";
}

// Gives each test a fresh provider with no helper published. Tests that need one publish it
// themselves, which lets them look at the behaviour before and after.
class PrintTicketProvider : public ::testing::Test {
  protected:
    void SetUp() override {
        // Must come before the first CoCreateInstance in Load; TearDown balances it.
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        // The result is first taken as the interface and then cast down to the class, so the
        // compiler applies any offset between the two.
        provider = static_cast<CPrintTicketProvider*>(
            static_cast<IPrintOemPrintTicketProvider*>(Zqpf::MakePrintTicketProvider()));
        ASSERT_NE(provider, nullptr);
    }
    void TearDown() override {
        // A test may release the provider early and set the pointer to null. The release has to
        // come before CoUninitialize, while COM is still available.
        if (provider) provider->Release();
        CoUninitialize();
    }
    // Returns a document whose single reference belongs to the caller, who must release it.
    IXMLDOMDocument2* Load(const std::string& text) {
        IXMLDOMDocument2* doc = nullptr;
        EXPECT_EQ(CoCreateInstance(CLSID_DOMDocument60, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IXMLDOMDocument2, reinterpret_cast<void**>(&doc)),
                  S_OK);
        std::u16string wide = Wide(text);
        BSTR xml = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
        VARIANT_BOOL ok = VARIANT_FALSE;
        // loadXML answers S_FALSE for text that does not parse, so comparing with S_OK also
        // catches a malformed test ticket.
        EXPECT_EQ(doc->loadXML(xml, &ok), S_OK) << text;
        SysFreeString(xml);
        return doc;
    }
    // Turns the document into a tree in which names carry their namespace URIs, so two documents
    // can match even when their prefixes or text layout differ. The BSTR is copied before it is
    // freed.
    static std::string Tree(IXMLDOMDocument2* doc) {
        BSTR text = nullptr;
        doc->get_xml(&text);
        std::string xml = Narrow(std::u16string(text, SysStringLen(text)));
        SysFreeString(text);
        return kel_test::XmlTree(xml);
    }
    // Helpers outlive the provider that keeps them.
    FakeUni uni;
    FakePs ps;
    CPrintTicketProvider* provider = nullptr;
    DEVMODEW devmode{};
    BYTE privatePart[16] = {};
};

TEST_F(PrintTicketProvider, BindsOnlyVersionOneAndDeclaresItsNamespace) {
    HANDLE printer = reinterpret_cast<HANDLE>(0x10);
    OEMPTOPTS options = OEMPT_NOSNAPSHOT;
    // The count and the array pointer start with junk values, so the checks after the refused call
    // prove that the provider cleared them.
    DWORD count = 7;
    BSTR* namespaces = reinterpret_cast<BSTR*>(0x1);
    EXPECT_EQ(provider->BindPrinter(printer, 2, &options, &count, &namespaces),
              E_VERSION_NOT_SUPPORTED);
    EXPECT_EQ(namespaces, nullptr);
    EXPECT_EQ(count, 0u);
    // Version 1 is used from here on, so these two refusals can only come from the missing printer
    // and the missing options.
    EXPECT_EQ(provider->BindPrinter(nullptr, 1, &options, &count, &namespaces), E_INVALIDARG);
    EXPECT_EQ(provider->BindPrinter(printer, 1, nullptr, &count, &namespaces), E_INVALIDARG);

    ASSERT_EQ(provider->BindPrinter(printer, 1, &options, &count, &namespaces), S_OK);
    // The options went in as OEMPT_NOSNAPSHOT, so the provider must have overwritten them.
    EXPECT_EQ(options, OEMPT_DEFAULT);
    ASSERT_EQ(count, 1u);
    const std::u16string uri(namespaces[0], SysStringLen(namespaces[0]));
    EXPECT_EQ(uri, kPrivatePrintTicketNs);
    EXPECT_NE(uri.find(u"/printing/2005/08/printticket"), std::u16string::npos);
    // The caller owns both levels: first the string, then the array that holds it, since the array
    // is the only way to reach the string.
    SysFreeString(namespaces[0]);
    CoTaskMemFree(namespaces);

    // A string that cannot be made leaves nothing allocated.
    PfInjectFault("SysAllocString", 0);
    EXPECT_EQ(provider->BindPrinter(printer, 1, &options, &count, &namespaces), E_OUTOFMEMORY);
    EXPECT_EQ(namespaces, nullptr);

    DWORD* versions = nullptr;
    ASSERT_EQ(provider->GetSupportedVersions(printer, &versions, &count), S_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(versions[0], 1u);
    // The version array comes from the task allocator and is the caller's to free.
    CoTaskMemFree(versions);
    EXPECT_EQ(provider->GetSupportedVersions(printer, nullptr, &count), E_INVALIDARG);

    BSTR defaultNs = nullptr;
    ASSERT_EQ(provider->QueryDeviceDefaultNamespace(&defaultNs), S_OK);
    EXPECT_EQ(std::u16string(defaultNs), kPrivatePrintTicketNs);
    SysFreeString(defaultNs);
}

TEST_F(PrintTicketProvider, TakesTheHelperOfEitherCoreDriverOnce) {
    NoHelper none;
    EXPECT_EQ(provider->PublishPrintTicketHelperInterface(nullptr), E_INVALIDARG);
    EXPECT_EQ(provider->PublishPrintTicketHelperInterface(&none), E_FAIL);
    EXPECT_EQ(provider->PublishPrintTicketHelperInterface(&uni), S_OK);
    // One reference is the fake's own and one is the provider's.
    EXPECT_EQ(uni.refs, 2);
    // Kept from the first publication on.
    EXPECT_EQ(provider->PublishPrintTicketHelperInterface(&ps), S_OK);
    // The second publication reports success but takes no reference, so the provider still works
    // with the first helper.
    EXPECT_EQ(ps.refs, 1);
    // Dropping the provider must give back its reference to the helper. The pointer is then
    // cleared so that TearDown does not release it a second time.
    provider->Release();
    provider = nullptr;
    EXPECT_EQ(uni.refs, 1);
}

TEST_F(PrintTicketProvider, MarksTheDevmodeMadeFromATicket) {
    IXMLDOMDocument2* ticket = Load(Ticket("ns0000", ""));
    // Without a helper nothing is set, and the call still succeeds.
    EXPECT_EQ(provider->ConvertPrintTicketToDevMode(ticket, sizeof devmode, &devmode,
                                                    sizeof privatePart, privatePart),
              S_OK);
    ASSERT_EQ(provider->PublishPrintTicketHelperInterface(&uni), S_OK);
    // The helper is already published, so the refusals here come from the arguments: first a
    // DEVMODE size of 0, then a missing ticket.
    EXPECT_EQ(
        provider->ConvertPrintTicketToDevMode(ticket, 0, &devmode, sizeof privatePart, privatePart),
        E_INVALIDARG);
    EXPECT_EQ(provider->ConvertPrintTicketToDevMode(nullptr, sizeof devmode, &devmode,
                                                    sizeof privatePart, privatePart),
              E_INVALIDARG);
    // Shows that neither the call without a helper nor the two refused calls got as far as
    // SetOptions.
    EXPECT_TRUE(uni.set.empty());
    // The helper's refusal is not the provider's failure.
    EXPECT_EQ(provider->ConvertPrintTicketToDevMode(ticket, sizeof devmode, &devmode,
                                                    sizeof privatePart, privatePart),
              S_OK);
    // Exactly one entry, from the one accepted call made after publication. The fake answered that
    // call with E_INVALIDARG, yet the conversion above returned S_OK.
    EXPECT_EQ(uni.set, std::vector<std::string>{"IsSetByPrintTicket=True"});
    EXPECT_EQ(uni.lastDevmode, &devmode);
    EXPECT_EQ(uni.lastResolve, TRUE);
    EXPECT_EQ(provider->ValidatePrintTicket(ticket), S_PT_NO_CONFLICT);
    EXPECT_EQ(provider->ValidatePrintTicket(nullptr), E_INVALIDARG);
    EXPECT_EQ(provider->ExpandIntentOptions(ticket), S_OK);
    ticket->Release();
}

// Each case runs twice, as a ticket and as a capabilities document, and the result is compared
// with a second document built from the expected text.
TEST_F(PrintTicketProvider, TakesTheTwoFeaturesOutOfTicketsAndCapabilities) {
    const std::string nup = Feature("psk:JobNUpAllDocumentsContiguously", "psk:TwoUp");
    const std::string mark = Feature("ns0000:JobIsSetByPrintTicket", "ns0000:True");
    const std::string size = Feature("psk:PageMediaSize", "psk:ISOA4");
    // Holds a removable feature inside another one. It must stay, because only features directly
    // under the root are taken out.
    const std::string nested = "<psf:Feature name=\"psk:PageMediaSize\">" + nup + "</psf:Feature>";
    // Has the same local name as the private mark but another namespace, so a comparison by local
    // name alone would wrongly remove it.
    const std::string other =
        "<psf:Feature name=\"other:JobIsSetByPrintTicket\" "
        "xmlns:other=\"urn:other\"><psf:Option/></psf:Feature>";
    struct Case {
        const char* what;
        bool postScript;
        std::string ticket;
        // With the private namespace undeclared, the N-up feature must still go, so one missing
        // namespace does not stop the other removal. Under the prefix "p" the mark must be found
        // too, so the match cannot depend on the spelling "ns0000". With the PostScript helper
        // nothing is removed.
        std::string expected;  // the ticket the provider should leave
    } cases[] = {
        {"both features at the top", false, Ticket("ns0000", nup + mark + size),
         Ticket("ns0000", size)},
        {"neither feature", false, Ticket("ns0000", size), Ticket("ns0000", size)},
        {"private namespace not declared", false, Ticket("", nup + other), Ticket("", other)},
        {"the feature below another feature", false, Ticket("ns0000", nested),
         Ticket("ns0000", nested)},
        {"the private namespace under another prefix", false,
         Ticket("p", nup + Feature("p:JobIsSetByPrintTicket", "p:True") + size), Ticket("p", size)},
        {"PostScript core driver", true, Ticket("ns0000", nup + mark + size),
         Ticket("ns0000", nup + mark + size)},
    };
    for (const Case& c : cases) {
        for (bool capabilities : {false, true}) {
            // A provider keeps the first helper it is given, so each run needs a new one to switch
            // between the two drivers.
            CPrintTicketProvider* p = static_cast<CPrintTicketProvider*>(
                static_cast<IPrintOemPrintTicketProvider*>(Zqpf::MakePrintTicketProvider()));
            FakeUni uni;
            FakePs ps;
            ASSERT_EQ(p->PublishPrintTicketHelperInterface(
                          c.postScript ? static_cast<IUnknown*>(&ps) : &uni),
                      S_OK);
            // The same content as a capabilities document.
            auto asDocument = [capabilities](std::string text) {
                if (!capabilities) return text;
                // Rewrites the opening and the closing tag alike; 15 is the length of
                // "psf:PrintTicket". The search resumes at the replaced spot, and the loop still
                // ends because the new name does not contain the old one.
                for (size_t at = 0; (at = text.find("psf:PrintTicket", at)) != std::string::npos;)
                    text.replace(at, 15, "psf:PrintCapabilities");
                return text;
            };
            IXMLDOMDocument2* doc = Load(asDocument(c.ticket));
            IXMLDOMDocument2* expected = Load(asDocument(c.expected));
            // The two kinds of document reach the provider through different calls but must lose
            // the same features.
            if (capabilities) {
                EXPECT_EQ(p->CompletePrintCapabilities(nullptr, doc), S_OK);
            } else {
                EXPECT_EQ(p->ConvertDevModeToPrintTicket(sizeof devmode, &devmode,
                                                         sizeof privatePart, privatePart, doc),
                          S_OK);
            }
            EXPECT_EQ(Tree(doc), Tree(expected)) << c.what << (capabilities ? " (caps)" : "");
            doc->Release();
            expected->Release();
            // Released inside the loop body, while the fakes the provider may still refer to
            // exist.
            p->Release();
        }
    }
}

TEST_F(PrintTicketProvider, ArgumentFaultsAndUnusableDocumentsChangeNothing) {
    EXPECT_EQ(provider->CompletePrintCapabilities(nullptr, nullptr), E_INVALIDARG);
    // The ticket carries a feature the provider would normally remove, so an unchanged tree really
    // means that nothing was done.
    IXMLDOMDocument2* ticket =
        Load(Ticket("ns0000", Feature("psk:JobNUpAllDocumentsContiguously", "psk:TwoUp")));
    const std::string before = Tree(ticket);
    // No helper published: nothing can be looked up, nothing changes.
    EXPECT_EQ(provider->ConvertDevModeToPrintTicket(sizeof devmode, &devmode, sizeof privatePart,
                                                    privatePart, ticket),
              S_OK);
    EXPECT_EQ(Tree(ticket), before);
    ASSERT_EQ(provider->PublishPrintTicketHelperInterface(&uni), S_OK);
    // With the helper in place the removal could now happen; the private size of 0 has to be
    // refused before the document is touched.
    EXPECT_EQ(
        provider->ConvertDevModeToPrintTicket(sizeof devmode, &devmode, 0, privatePart, ticket),
        E_INVALIDARG);
    EXPECT_EQ(Tree(ticket), before);
    ticket->Release();
    // A document that is no ticket or no capabilities document (none at all,
    // another kind, the right name without its namespace) is refused and left
    // as it was.
    IXMLDOMDocument2* empty = nullptr;
    // A newly created document into which nothing was loaded has no root element.
    ASSERT_EQ(CoCreateInstance(CLSID_DOMDocument60, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IXMLDOMDocument2, reinterpret_cast<void**>(&empty)),
              S_OK);
    EXPECT_EQ(provider->CompletePrintCapabilities(nullptr, empty), E_PRINTCAPABILITIES_FORMAT);
    EXPECT_EQ(provider->ConvertDevModeToPrintTicket(sizeof devmode, &devmode, sizeof privatePart,
                                                    privatePart, empty),
              E_PRINTTICKET_FORMAT);
    empty->Release();
    const std::string nup = Feature("psk:JobNUpAllDocumentsContiguously", "psk:TwoUp");
    // The last text is a well-formed capabilities document with a removable feature. It is refused
    // because of its root, and the tree comparison would reveal a removal made before that check.
    for (const std::string& text :
         {std::string("<html><body/></html>"), "<PrintTicket>" + nup + "</PrintTicket>",
          Ticket("ns0000", nup, "PrintCapabilities")}) {
        IXMLDOMDocument2* doc = Load(text);
        const std::string was = Tree(doc);
        EXPECT_EQ(provider->ConvertDevModeToPrintTicket(sizeof devmode, &devmode,
                                                        sizeof privatePart, privatePart, doc),
                  E_PRINTTICKET_FORMAT)
            << text;
        EXPECT_EQ(provider->ValidatePrintTicket(doc), E_PRINTTICKET_FORMAT) << text;
        EXPECT_EQ(Tree(doc), was) << text;
        doc->Release();
    }
    // The reverse mix-up: a valid ticket handed to the capabilities call.
    IXMLDOMDocument2* ticket2 = Load(Ticket("ns0000", nup));
    EXPECT_EQ(provider->CompletePrintCapabilities(nullptr, ticket2), E_PRINTCAPABILITIES_FORMAT);
    ticket2->Release();
}

// Builds a feature, an option, a property and a value from the top down, reads some of them back
// through the same classes, and finally compares the whole document.
TEST_F(PrintTicketProvider, TheHelpersBuildAndReadTicketParts) {
    IXMLDOMDocument2* doc = Load(Ticket("ns0000", ""));
    {
        // The inner scope ends the wrapper and the parts made from it before the document is read
        // back and released.
        Zqpf::CPTDocument ticket(doc, &uni);
        ASSERT_TRUE(ticket.IsValid());
        // Callers pass the namespace URI, not a prefix. The prefix comes from the declarations in
        // the document, so this URI ends up as "psk".
        auto feature = ticket.AddFeature(Zqpf::kPrintSchemaKeywordsNs, u"PageMediaSize");
        ASSERT_NE(feature, nullptr);
        auto option = feature->AddOption(Zqpf::kPrintSchemaKeywordsNs, u"ISOA4");
        ASSERT_NE(option, nullptr);
        auto width = option->AddScoredProperty(Zqpf::kPrintSchemaKeywordsNs, u"MediaSizeWidth");
        ASSERT_NE(width, nullptr);
        ASSERT_NE(width->AddIntegerValue(210000), nullptr);
        WCHAR name[4];
        size_t size = 4;
        // A buffer of 4 characters is too small, so the call fails and `size` changes from the
        // room available to the room needed.
        EXPECT_FALSE(option->GetName(name, &size));
        EXPECT_EQ(size, 10u);  // "psk:ISOA4" and its zero
        std::u16string ns, local;
        // Splits "psk:ISOA4" and resolves its prefix, giving the namespace URI and the bare name.
        ASSERT_TRUE(option->GetNameParts(ns, local));
        EXPECT_EQ(ns, Zqpf::kPrintSchemaKeywordsNs);
        EXPECT_EQ(local, u"ISOA4");
        // Nothing of an undeclared namespace is made or found.
        EXPECT_EQ(ticket.AddFeature(u"urn:undeclared", u"X"), nullptr);
        EXPECT_EQ(ticket.FindFeature(u"urn:undeclared", u"X"), nullptr);
        ASSERT_NE(ticket.FindFeature(Zqpf::kPrintSchemaKeywordsNs, u"PageMediaSize"), nullptr);
        // A text past the helpers' limit is refused.
        std::u16string longName(Zqpf::kPtMaxTextChars + 1, u'a');
        // One character over the limit, so this checks the first length that must be refused.
        EXPECT_EQ(ticket.AddFeature(Zqpf::kPrintSchemaKeywordsNs, longName.c_str()), nullptr);
    }
    const std::string psf = "{" + kPsfUri + "}";
    const std::string psk = "{" + kPskUri + "}";
    const std::string xsi = "{http://www.w3.org/2001/XMLSchema-instance}";
    // Lists the complete tree, so it also proves that the refused features left no partial
    // elements behind. The value's type appears with its full namespace because Ticket declares
    // both the xsi and the xsd prefix.
    EXPECT_EQ(Tree(doc),
              psf + "PrintTicket {}version=1\n" +                                         //
                  "  " + psf + "Feature {}name=" + psk + "PageMediaSize\n" +              //
                  "    " + psf + "Option {}name=" + psk + "ISOA4\n" +                     //
                  "      " + psf + "ScoredProperty {}name=" + psk + "MediaSizeWidth\n" +  //
                  "        " + psf + "Value " + xsi +
                  "type={http://www.w3.org/2001/XMLSchema}integer\n" + "          \"210000\"\n");
    doc->Release();
}

}  // namespace
