// The system's XML document model: editing keeps a document's namespaces,
// untrusted texts are refused without touching the document, the namespace
// manager answers prefixes by scope, and nodes of another document are
// refused.

#include <gtest/gtest.h>

#include <string>

#include "platform/machine.h"
#include "platform/msxml.h"
#include "support/xml_tree.h"

namespace {

constexpr char16_t kPsf[] =
    u"http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework";

// Three features, of which the third declares a default namespace that none of its elements use;
// the namespace manager test looks it up. The psk prefix occurs only inside attribute values, so
// its declaration must survive edits although no element or attribute name needs it.
const char16_t kTicket[] =
    u"<?xml version=\"1.0\"?>\n"
    u"<psf:PrintTicket xmlns:psf=\"http://schemas.microsoft.com/windows/2003/08/printing/"
    u"printschemaframework\" xmlns:psk=\"http://schemas.microsoft.com/windows/2003/08/printing/"
    u"printschemakeywords\" version=\"1\">\n"
    u"  <psf:Feature name=\"psk:PageMediaSize\"><psf:Option name=\"psk:ISOA4\"/></psf:Feature>\n"
    u"  <psf:Feature name=\"psk:JobCopiesAllDocuments\"><psf:Option/></psf:Feature>\n"
    u"  <psf:Feature name=\"psk:PageOrientation\" xmlns=\"urn:inner\">"
    u"<psf:Option name=\"psk:Portrait\"/></psf:Feature>\n"
    u"</psf:PrintTicket>\n";

// Widens byte by byte without decoding, so it fits ASCII text only.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Keeps the low byte of each unit, which is exact for ASCII and loses anything beyond it.
std::string Narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out += static_cast<char>(c);
    return out;
}

// A counted string that frees itself.
struct Bstr {
    // Open to callers so that its address can serve as an output argument. Do that only while it
    // is null, because an overwritten string is never freed. The object is the single owner and
    // must not be copied, or the string would be freed twice.
    BSTR value = nullptr;
    // The length is passed along, so a zero character inside the text does not cut it short.
    explicit Bstr(const std::u16string& text)
        : value(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
    Bstr() = default;
    ~Bstr() { SysFreeString(value); }
    // Uses the stored length for the same reason, and reads a null string as empty.
    std::u16string text() const { return value ? std::u16string(value, SysStringLen(value)) : u""; }
};

// Owns one reference to a COM object and releases it at the end of the scope. Pass out() or vout()
// only while p is null, since the pointer written there replaces the old one without a release.
// Like Bstr, it must not be copied.
template <typename T>
struct Ref {
    T* p = nullptr;
    ~Ref() {
        if (p) p->Release();
    }
    T* operator->() const { return p; }
    T** out() { return &p; }
    // For calls such as CoCreateInstance and QueryInterface, which return any interface through
    // void**.
    void** vout() { return reinterpret_cast<void**>(&p); }
};

class XmlDom : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_DOMDocument60, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IXMLDOMDocument2, doc.vout()),
                  S_OK);
    }
    void TearDown() override {
        // Members are destroyed only after TearDown, which would be too late: the document must go
        // before CoUninitialize. Nulling p keeps the destructor from releasing it a second time.
        // The check covers a SetUp that failed, since TearDown runs even then.
        if (doc.p) doc.p->Release();
        doc.p = nullptr;
        CoUninitialize();
    }
    // A failed assertion leaves this function only, and the calling test continues.
    void Load(const std::u16string& text) {
        Bstr xml(text);
        VARIANT_BOOL ok = VARIANT_FALSE;
        ASSERT_EQ(doc->loadXML(xml.value, &ok), S_OK);
        ASSERT_EQ(ok, VARIANT_TRUE);
    }
    std::string Xml() {
        Bstr text;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and so needs a void
        // function.
        EXPECT_EQ(doc->get_xml(&text.value), S_OK);
        return Narrow(text.text());
    }
    Ref<IXMLDOMDocument2> doc;
};

TEST_F(XmlDom, EditsKeepTheDocumentsNamespaces) {
    Load(kTicket);
    Ref<IXMLDOMElement> root;
    ASSERT_EQ(doc->get_documentElement(root.out()), S_OK);
    Ref<IXMLDOMNodeList> features;
    Bstr tag(u"psf:Feature");
    ASSERT_EQ(root->getElementsByTagName(tag.value, features.out()), S_OK);
    LONG count = 0;
    ASSERT_EQ(features->get_length(&count), S_OK);
    EXPECT_EQ(count, 3);

    // Take the second feature out, and add one made by the document.
    Ref<IXMLDOMNode> second;
    // Items count from zero, so 1 is the JobCopiesAllDocuments feature.
    ASSERT_EQ(features->get_item(1, second.out()), S_OK);
    // The null argument declines the removed node as a result. The reference in second keeps the
    // node alive for the end of the test.
    EXPECT_EQ(root->removeChild(second.p, nullptr), S_OK);
    Ref<IXMLDOMNode> added;
    // Braces are needed here: with parentheses the line would declare a function named uri.
    Bstr uri{std::u16string(kPsf)};
    ASSERT_EQ(doc->createNode(NODE_ELEMENT, tag.value, uri.value, added.out()), S_OK);
    Ref<IXMLDOMElement> element;
    // Attributes are set through the element interface. It belongs to the same node as added, so
    // the attribute is there when added is appended.
    ASSERT_EQ(added->QueryInterface(IID_IXMLDOMElement, element.vout()), S_OK);
    Bstr name(u"name");
    Bstr value(u"psk:PageDuplex");
    ASSERT_EQ(element->setAttribute(name.value, value.value), S_OK);
    ASSERT_EQ(root->appendChild(added.p, nullptr), S_OK);
    // The list was taken before the change.
    ASSERT_EQ(features->get_length(&count), S_OK);
    EXPECT_EQ(count, 3);

    const std::string xml = Xml();
    const std::string psf =
        "{http://schemas.microsoft.com/windows/2003/08/printing/"
        "printschemaframework}";
    const std::string psk =
        "{http://schemas.microsoft.com/windows/2003/08/printing/"
        "printschemakeywords}";
    // The tree spells names, and prefixed values such as psk:PageMediaSize, with their namespace
    // in braces. The comparison thus fails if an edit loses a declaration, and does not depend on
    // which prefixes the output uses. Empty braces mean no namespace.
    EXPECT_EQ(kel_test::XmlTree(xml),
              psf + "PrintTicket {}version=1\n" +                               //
                  "  " + psf + "Feature {}name=" + psk + "PageMediaSize\n" +    //
                  "    " + psf + "Option {}name=" + psk + "ISOA4\n" +           //
                  "  " + psf + "Feature {}name=" + psk + "PageOrientation\n" +  //
                  "    " + psf + "Option {}name=" + psk + "Portrait\n" +        //
                  "  " + psf + "Feature {}name=" + psk + "PageDuplex\n")
        << xml;
    // The new element uses the root's declaration instead of repeating it.
    size_t declarations = 0;
    for (size_t at = xml.find("xmlns:psf"); at != std::string::npos;
         at = xml.find("xmlns:psf", at + 1)) {
        ++declarations;
    }
    EXPECT_EQ(declarations, 1u) << xml;

    // The removed node is still usable and can go back.
    Bstr text;
    ASSERT_EQ(second->get_xml(&text.value), S_OK);
    EXPECT_NE(Narrow(text.text()).find("JobCopiesAllDocuments"), std::string::npos);
    EXPECT_EQ(root->appendChild(second.p, nullptr), S_OK);
}

TEST_F(XmlDom, UntrustedTextsAreRefusedAndTheDocumentKept) {
    Load(u"<kept/>");
    std::string deep;
    for (int i = 0; i < 300; ++i) deep += "<a>";
    for (int i = 0; i < 300; ++i) deep += "</a>";
    std::string huge = "<a>" + std::string(17u * 1024u * 1024u, 'x') + "</a>";
    // The entity case is small on purpose: x is 10 characters, y is 80, z is 640, and three of
    // them make 1,920, so its size cannot be the reason for refusal. The last case holds 17 MiB of
    // characters, past the 16 MiB limit, and deep nests 300 elements.
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"entity expansion",
         "<!DOCTYPE a [<!ENTITY x \"xxxxxxxxxx\"><!ENTITY y \"&x;&x;&x;&x;&x;&x;&x;&x;\">"
         "<!ENTITY z \"&y;&y;&y;&y;&y;&y;&y;&y;\">]><a>&z;&z;&z;</a>"},
        {"external entity", "<!DOCTYPE a [<!ENTITY f SYSTEM \"file:///etc/passwd\">]><a>&f;</a>"},
        {"external subset", "<!DOCTYPE a SYSTEM \"http://example.invalid/a.dtd\"><a/>"},
        {"deep nesting", deep},
        {"malformed", "<a><b></a>"},
        {"empty", ""},
        {"over 16 MiB", huge},
    };
    for (const Case& c : cases) {
        Bstr xml(Wide(c.text));
        // Starts with the opposite of what is expected, so a call that leaves it untouched is
        // noticed.
        VARIANT_BOOL ok = VARIANT_TRUE;
        // A refused text is reported as S_FALSE, which is not a failure code: SUCCEEDED would
        // accept it, so callers have to look at ok or compare with S_OK.
        EXPECT_EQ(doc->loadXML(xml.value, &ok), S_FALSE) << c.what;
        EXPECT_EQ(ok, VARIANT_FALSE) << c.what;
        // Fetched anew after each text, to show that the refused one did not replace or empty the
        // document.
        Ref<IXMLDOMElement> root;
        ASSERT_EQ(doc->get_documentElement(root.out()), S_OK) << c.what;
        Bstr name;
        root->get_nodeName(&name.value);
        EXPECT_EQ(name.text(), u"kept") << c.what;
    }
}

// Each element keeps to 256 attributes and 64 namespace declarations, with
// 256 declarations in scope; a text past them is refused as the depth is,
// while markup that only looks like attributes (in comments, character data,
// quoted values) does not count.
TEST_F(XmlDom, ElementsPastTheAttributeAndNamespaceLimitsAreRefused) {
    // Numbered names keep the attributes distinct, as XML requires: n = 2 gives a0="v" a1="v",
    // each with a leading space.
    auto attributes = [](int n, const std::string& name = "a") {
        std::string out;
        for (int i = 0; i < n; ++i) out += " " + name + std::to_string(i) + "=\"v\"";
        return out;
    };
    // The start number lets nested elements declare different prefixes: 32 from 32 gives p32 to
    // p63.
    auto declarations = [](int n, int from = 0) {
        std::string out;
        for (int i = from; i < from + n; ++i)
            out += " xmlns:p" + std::to_string(i) + "=\"urn:" + std::to_string(i) + "\"";
        return out;
    };
    // 8 levels of 32 declarations each, then one more below them.
    auto nested = [&](int extra) {
        // The levels declare p0 to p255, 256 in all, and no element comes near its own limit of
        // 64. The innermost element counts from p1000, so its declarations are new ones: nested(0)
        // stays at 256 in scope and nested(1) reaches 257.
        std::string open, close;
        for (int level = 0; level < 8; ++level) {
            open += "<e" + declarations(32, level * 32) + ">";
            close = "</e>" + close;
        }
        return open + "<f" + declarations(extra, 1000) + "/>" + close;
    };
    // Siblings do not add up: each one's declarations leave scope with it.
    std::string siblings = "<r>";
    // That is 1,280 declarations in the text, but never more than 64 in scope at once.
    for (int i = 0; i < 20; ++i) siblings += "<s" + declarations(64) + "/>";
    siblings += "</r>";
    // The cases sit on both sides of each limit. A default declaration counts like a prefixed one,
    // so 1 + 64 is refused. With spaces around the equals sign, z is still the 257th attribute.
    // The look-alike text has just two real attributes, b and c, and the > inside b's value must
    // not be taken for the end of the tag.
    struct Case {
        const char* what;
        std::string text;
        bool loads;
    } cases[] = {
        {"256 attributes", "<a" + attributes(256) + "/>", true},
        {"257 attributes", "<a" + attributes(257) + "/>", false},
        {"64 declarations", "<a" + declarations(64) + "/>", true},
        {"65 declarations", "<a" + declarations(65) + "/>", false},
        {"a default declaration counts", "<a xmlns=\"urn:d\"" + declarations(64) + "/>", false},
        {"256 in scope", nested(0), true},
        {"257 in scope", nested(1), false},
        {"siblings", siblings, true},
        {"spaces around the equals sign", "<a" + attributes(256) + " z = \"1\"/>", false},
        {"look-alikes in values, comments and character data",
         "<a b=\"" + std::string(300, '=') + " >\" c='xmlns:q=\"\"'><!--" + attributes(300) +
             "--><![CDATA[<x" + attributes(300) + ">]]><?pi" + attributes(300) + "?></a>",
         true},
        {"200,000 attributes", "<a" + attributes(200000) + "/>", false},
        {"100,000 declarations", "<a" + declarations(100000) + "/>", false},
    };
    for (const Case& c : cases) {
        Bstr xml(Wide(c.text));
        VARIANT_BOOL ok = VARIANT_FALSE;
        EXPECT_EQ(doc->loadXML(xml.value, &ok), c.loads ? S_OK : S_FALSE) << c.what;
        EXPECT_EQ(ok, c.loads ? VARIANT_TRUE : VARIANT_FALSE) << c.what;
    }
}

// A document's text is refused when it holds a lone surrogate, which no
// character can be, rather than loaded with a replacement character.
TEST_F(XmlDom, ALoneSurrogateIsRefusedNotReplaced) {
    Load(u"<kept/>");
    // One text has a high half alone in an attribute value, the other a low half alone in element
    // content.
    for (const std::u16string& text :
         {std::u16string(u"<a b=\"\xD800\"/>"), std::u16string(u"<a>x\xDC00</a>")}) {
        Bstr xml(text);
        VARIANT_BOOL ok = VARIANT_TRUE;
        EXPECT_EQ(doc->loadXML(xml.value, &ok), S_FALSE);
        EXPECT_EQ(ok, VARIANT_FALSE);
    }
    EXPECT_NE(Xml().find("kept"), std::string::npos);
}

TEST_F(XmlDom, TheNamespaceManagerAnswersByScope) {
    Load(kTicket);
    Ref<IMXNamespaceManager> ns;
    ASSERT_EQ(CoCreateInstance(CLSID_MXNamespaceManager60, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IMXNamespaceManager, ns.vout()),
              S_OK);
    EXPECT_EQ(ns->popContext(), E_FAIL);  // only the base context
    Ref<IXMLDOMElement> root;
    ASSERT_EQ(doc->get_documentElement(root.out()), S_OK);
    ASSERT_EQ(ns->pushNodeContext(root.p, VARIANT_TRUE), S_OK);

    WCHAR prefix[8] = {};
    // On input the length is the buffer's size in characters, on output the prefix's length
    // without terminator. It therefore has to be set again before a call that needs the full
    // buffer.
    INT length = 8;
    ASSERT_EQ(ns->getPrefix(kPsf, 0, prefix, &length), S_OK);
    EXPECT_EQ(std::u16string(prefix), u"psf");
    EXPECT_EQ(length, 3);
    // The index picks among several prefixes bound to one namespace. Only psf is bound to this
    // one, so there is no second.
    EXPECT_EQ(ns->getPrefix(kPsf, 1, prefix, &length), E_INVALIDARG);
    length = 8;
    EXPECT_EQ(ns->getPrefix(u"urn:undeclared", 0, prefix, &length), E_INVALIDARG);
    // Measuring, and a buffer one character short.
    length = 0;
    ASSERT_EQ(ns->getPrefix(kPsf, 0, nullptr, &length), S_OK);
    EXPECT_EQ(length, 3);
    // Three characters hold "psf" but not its terminator. The call fails and still reports the
    // length of 3.
    length = 3;
    EXPECT_EQ(ns->getPrefix(kPsf, 0, prefix, &length),
              HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(length, 3);

    // An inner element's default namespace is its own scope's.
    Ref<IXMLDOMNodeList> features;
    Bstr tag(u"psf:Feature");
    ASSERT_EQ(root->getElementsByTagName(tag.value, features.out()), S_OK);
    Ref<IXMLDOMNode> third;
    ASSERT_EQ(features->get_item(2, third.out()), S_OK);
    WCHAR uri[32] = {};
    length = 32;
    // Given a node, the lookup uses the declarations in scope there. With null, as below, it uses
    // the manager's current context, where the root declares no default namespace, and the answer
    // is S_FALSE.
    ASSERT_EQ(ns->getURI(u"", third.p, uri, &length), S_OK);
    EXPECT_EQ(std::u16string(uri), u"urn:inner");
    length = 32;
    EXPECT_EQ(ns->getURI(u"", nullptr, uri, &length), S_FALSE);
    ASSERT_EQ(ns->pushNodeContext(third.p, VARIANT_FALSE), S_OK);
    length = 8;
    // Once the third feature is pushed, its default declaration answers for urn:inner, and the
    // prefix of a default declaration is the empty string.
    ASSERT_EQ(ns->getPrefix(u"urn:inner", 0, prefix, &length), S_OK);
    EXPECT_EQ(std::u16string(prefix), u"");
    // Two contexts were pushed, so two pops succeed and leave the base context.
    EXPECT_EQ(ns->popContext(), S_OK);
    EXPECT_EQ(ns->popContext(), S_OK);
}

TEST_F(XmlDom, NodesOfAnotherDocumentAndImpossibleMovesAreRefused) {
    Load(u"<a><b><c/></b></a>");
    Ref<IXMLDOMDocument2> other;
    ASSERT_EQ(CoCreateInstance(CLSID_DOMDocument60, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IXMLDOMDocument2, other.vout()),
              S_OK);
    Bstr xml(u"<x/>");
    VARIANT_BOOL ok = VARIANT_FALSE;
    ASSERT_EQ(other->loadXML(xml.value, &ok), S_OK);
    Ref<IXMLDOMElement> foreign;
    ASSERT_EQ(other->get_documentElement(foreign.out()), S_OK);

    Ref<IXMLDOMElement> a;
    ASSERT_EQ(doc->get_documentElement(a.out()), S_OK);
    Ref<IXMLDOMNode> b;
    ASSERT_EQ(a->get_firstChild(b.out()), S_OK);
    Ref<IXMLDOMNode> c;
    ASSERT_EQ(b->get_firstChild(c.out()), S_OK);
    EXPECT_EQ(a->appendChild(foreign.p, nullptr), E_INVALIDARG);
    // Putting a below its own grandchild c would close the tree into a loop.
    EXPECT_EQ(c->appendChild(a.p, nullptr), E_INVALIDARG);  // below itself
    EXPECT_EQ(a->removeChild(c.p, nullptr), E_INVALIDARG);  // not a direct child
    EXPECT_EQ(doc->createNode(NODE_ATTRIBUTE, xml.value, nullptr, nullptr), E_INVALIDARG);
    Ref<IXMLDOMNode> none;
    // A missing child is S_FALSE with a null pointer, not an error, so test the pointer before
    // using it.
    EXPECT_EQ(c->get_firstChild(none.out()), S_FALSE);
    EXPECT_EQ(none.p, nullptr);
    // A text set on an element is text, never markup.
    Ref<IXMLDOMElement> ce;
    ASSERT_EQ(c->QueryInterface(IID_IXMLDOMElement, ce.vout()), S_OK);
    // Holds a tag and an entity reference, so parsing it as markup would show in two ways: as a
    // child element d, or as a single & in place of the five characters.
    Bstr markup(u"<d/>&amp;");
    ASSERT_EQ(ce->put_text(markup.value), S_OK);
    Bstr back;
    ASSERT_EQ(ce->get_text(&back.value), S_OK);
    EXPECT_EQ(back.text(), u"<d/>&amp;");
    // XmlTree works on the serialized text, so this also checks that the characters were escaped
    // on output.
    EXPECT_EQ(kel_test::XmlTree(Xml()), "{}a\n  {}b\n    {}c\n      \"<d/>&amp;\"\n");
}

TEST(CountedStrings, LengthsAndAllocationFailure) {
    // The zero in the middle counts as one of the 5 characters; a length found by searching for
    // the terminator would be 2.
    BSTR text = SysAllocStringLen(u"ab\0cd", 5);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(SysStringLen(text), 5u);
    // A terminator is added after the counted characters and is not part of the length.
    EXPECT_EQ(text[5], 0);
    SysFreeString(text);
    // A null text gives a null string, whose length then reads as 0.
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    // The allocation has no error code to return, so the fault shows only as a null result. It is
    // used up by one call, and the next allocation succeeds.
    PfInjectFault("SysAllocString", 0);
    EXPECT_EQ(SysAllocString(u"x"), nullptr);
    text = SysAllocString(u"x");
    EXPECT_EQ(SysStringLen(text), 1u);
    SysFreeString(text);
}

}  // namespace
