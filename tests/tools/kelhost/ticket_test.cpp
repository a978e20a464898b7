// kelhost ticket on the sample printer: the user-interface plug-in's
// print-ticket provider, loaded from its shared object, completes a ticket
// and a capabilities document; the PostScript core driver's are left as
// they are; documents the system refuses are bad input.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/devicemodel/device_model_test_support.h"
#include "support/run_process.h"
#include "support/sample_printer_test.h"
#include "support/test_machine.h"
#include "support/xml_tree.h"

namespace {

namespace fs = std::filesystem;

const std::string kPrinter = "Larkfield LC-450";
const std::string kPsf =
    "http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework";
const std::string kPsk =
    "http://schemas.microsoft.com/windows/2003/08/printing/printschemakeywords";
const std::string kPrivate = "http://schemas.zqpf.org/printing/2005/08/printticket";

// The root name goes into both the opening and the closing tag, and the body is pasted in
// unescaped, so callers can pass markup or deliberately bad bytes. The root declares the psf, psk
// and ns0000 prefixes that the fragments below rely on; those three declarations and version are
// the root's 4 attributes that the node-limit case counts.
std::string TicketXml(const std::string& root, const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<psf:" + root + " xmlns:psf=\"" + kPsf +
           "\" xmlns:psk=\"" + kPsk + "\" xmlns:ns0000=\"" + kPrivate + "\" version=\"1\">" + body +
           "</psf:" + root + ">\n";
}

// Expected to be gone from the default ticket and from the capabilities, and to come back only
// under --ps.
const std::string kNup =
    "<psf:Feature name=\"psk:JobNUpAllDocumentsContiguously\"><psf:Option "
    "name=\"psk:TwoUp\"/></psf:Feature>";
const std::string kMark =
    "<psf:Feature name=\"ns0000:JobIsSetByPrintTicket\"><psf:Option "
    "name=\"ns0000:True\"/></psf:Feature>";
// The one feature expected in every completed document, whichever flag is given.
const std::string kSize =
    "<psf:Feature name=\"psk:PageMediaSize\"><psf:Option name=\"psk:ISOA4\"/></psf:Feature>";

class TicketCommandTest : public SamplePrinterTest {
  protected:
    // The sample with its PostScript description beside the PCL one.
    std::string ModelFolder() override {
        return dmtest::SampleModelWithPpd(fs::path(machine_.root()) / "model");
    }
    // Binary mode keeps the bytes exactly as given, malformed UTF-8 included. The temporary stream
    // is closed at the end of its statement, so the file is complete before kelhost is started on
    // it. Writing the same name again replaces the earlier content.
    std::string Write(const std::string& name, const std::string& text) {
        const fs::path file = fs::path(machine_.root()) / name;
        std::ofstream(file, std::ios::binary) << text;
        return file.string();
    }
};

// Each case feeds in the same three features and differs only in root and flag. By default, and
// with --caps, kNup and kMark must be dropped and kSize kept; with --ps the document must come
// back with all three.
TEST_F(TicketCommandTest, TheProviderCompletesTicketsAndCapabilities) {
    struct Case {
        std::vector<std::string> flags;
        std::string root;
        std::string expected;
    } cases[] = {
        {{}, "PrintTicket", TicketXml("PrintTicket", kSize)},
        {{"--caps"}, "PrintCapabilities", TicketXml("PrintCapabilities", kSize)},
        {{"--ps"}, "PrintTicket", TicketXml("PrintTicket", kNup + kMark + kSize)},
    };
    for (const Case& c : cases) {
        const std::string file = Write("in.xml", TicketXml(c.root, kNup + kMark + kSize));
        std::vector<std::string> args{"ticket", kPrinter, file};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        ProcessResult r = Kelhost(args);
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        // Both sides go through XmlTree, so the comparison is not made on the raw text.
        EXPECT_EQ(kel_test::XmlTree(r.out), kel_test::XmlTree(c.expected)) << r.out;
    }
}

TEST_F(TicketCommandTest, RefusedDocumentsAreBadInput) {
    // Here y expands to x twice, so the element's text would be "xxxx" if the entities were
    // resolved.
    const std::string hostile =
        Write("hostile.xml", "<!DOCTYPE a [<!ENTITY x \"xx\"><!ENTITY y \"&x;&x;\">]><a>&y;</a>");
    // The root element is never closed and its psf prefix is never declared.
    const std::string broken = Write("broken.xml", "<psf:PrintTicket>");
    // The last path names no existing file, which must give the same exit code as bad content. It
    // is wrapped in std::string because the braced list needs a single element type.
    for (const std::string& file : {hostile, broken, std::string("/no/such/ticket.xml")}) {
        ProcessResult r = Kelhost({"ticket", kPrinter, file});
        EXPECT_EQ(r.exitCode, 2) << Said(r);
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    // For an unknown printer only failure is required, not a particular exit code.
    ProcessResult r = Kelhost({"ticket", "No Such Printer", broken});
    EXPECT_NE(r.exitCode, 0);
}

// Hostile tickets are refused quickly and say why: elements past the
// loader's limits, text that is not UTF-8, and documents that are no ticket.
TEST_F(TicketCommandTest, HostileTicketsAreRefusedWithTheirReason) {
    std::string attributes, declarations;
    // Names run from a0 to a199999, all distinct, because a repeated attribute would already make
    // the XML ill-formed and the count would not be what is tested.
    for (int i = 0; i < 200000; ++i) attributes += " a" + std::to_string(i) + "=\"v\"";
    for (int i = 0; i < 100000; ++i)
        declarations += " xmlns:n" + std::to_string(i) + "=\"urn:" + std::to_string(i) + "\"";
    // Nodes are counted as the tree is built: one past the limit stops it.
    std::string tiny;
    // These elements alone equal the limit of 262144, so it is the root around them that takes the
    // tree past it.
    for (int i = 0; i < 262144; ++i) tiny += "<a/>";
    const std::string refusedXml = "is no XML document the system accepts";
    const std::string noTicket = "is no print ticket";
    // The text is written as is, and says is a piece the error output must contain. In the UTF-8
    // cases, C3 opens a two-byte sequence but 28 cannot continue it, and C0 AF spells "/" in two
    // bytes where one is required. The last two cases are well-formed but pair a root with the
    // wrong mode.
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> flags;
        std::string says;
    } cases[] = {
        {"200,000 attributes",
         TicketXml("PrintTicket", "<psf:Feature" + attributes + "/>"),
         {},
         refusedXml + ": an element holds more than 256 attributes"},
        {"100,000 namespace declarations",
         TicketXml("PrintTicket", "<psf:Feature" + declarations + "/>"),
         {},
         refusedXml + ": an element holds more than 64 namespace declarations"},
        {"262,144 tiny elements beside the root and its 4 attributes",
         TicketXml("PrintTicket", tiny),
         {},
         refusedXml + ": it holds more than 262144 nodes"},
        {"a document type declaration",
         "<!DOCTYPE a [<!ENTITY x \"xx\">]><a>&x;</a>",
         {},
         refusedXml + ": it holds a document type declaration"},
        {"bad UTF-8 in an attribute",
         TicketXml("PrintTicket", "<psf:Feature name=\"psk:\xC3\x28\"/>"),
         {},
         "is not UTF-8 text"},
        {"an overlong form",
         TicketXml("PrintTicket", "<psf:Feature name=\"\xC0\xAF\"/>"),
         {},
         "is not UTF-8 text"},
        {"a page", "<html><body/></html>", {}, noTicket},
        {"an un-namespaced ticket", "<PrintTicket>" + kSize + "</PrintTicket>", {}, noTicket},
        {"a ticket given as capabilities",
         TicketXml("PrintTicket", kSize),
         {"--caps"},
         "is no print capabilities document"},
        {"capabilities given as a ticket", TicketXml("PrintCapabilities", kSize), {}, noTicket},
    };
    for (const Case& c : cases) {
        const std::string file = Write("hostile.xml", c.text);
        std::vector<std::string> args{"ticket", kPrinter, file};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        ProcessResult r = Kelhost(args);
        // These checks do not stop the loop, so one failing case leaves the others to run; what is
        // printed to tell them apart.
        EXPECT_EQ(r.exitCode, 2) << c.what << "\n" << Said(r);
        EXPECT_TRUE(r.out.empty()) << c.what << "\n" << r.out.substr(0, 200);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << "\n" << Said(r);
        // A short message: the document is not echoed.
        EXPECT_LT(r.err.size(), 400u) << c.what;
    }
}

}  // namespace
