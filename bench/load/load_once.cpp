// One description load in a process of its own, as a plug-in's process makes
// it: the printer named on the command line is opened in the machine that
// KEL_MACHINE_ROOT names, its description asked for once and one value read
// from it, then the process ends.  With --map-touch, the same program opens
// the printer as before and then maps the file named instead and reads one
// byte of every page: the reference of a warm load, in a process that pays
// the same start, the same open printer (which a plug-in's process is handed)
// and the same exit.  Exit code 0 when the description served the value (or
// the file was mapped), 1 otherwise, 2 for a wrong command line.
//
//   kel_load_once PRINTER
//   kel_load_once --map-touch PRINTER FILE

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "framework/base/description/device_description.h"
#include "framework/base/description/dxd_singleton.h"
#include "framework/base/text_helpers.h"
#include "platform/spooler.h"

namespace {

int MapAndTouch(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size <= 0) return 1;
    const size_t size = static_cast<size_t>(st.st_size);
    void* view = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (view == MAP_FAILED) return 1;
    const volatile unsigned char* bytes = static_cast<const unsigned char*>(view);
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    unsigned sum = 0;
    for (size_t at = 0; at < size; at += page) sum += bytes[at];
    sum += bytes[size - 1];
    ::munmap(view, size);
    return sum == 0xFFFFFFFFu ? 1 : 0;
}

// Opens the printer, runs `work` and closes the printer again.
template <typename Work>
int WithPrinter(const char* printerName, Work&& work) {
    std::u16string name = Zqpf::Utf8ToWide(printerName);
    HANDLE printer = nullptr;
    if (!OpenPrinterW(name.data(), &printer, nullptr)) {
        std::fprintf(stderr, "kel_load_once: no printer %s\n", printerName);
        return 1;
    }
    const int status = work(printer);
    ClosePrinter(printer);
    return status;
}

int LoadOnce(HANDLE printer) {
    try {
        Zqpf::CDeviceDescription_PlugIn* description =
            Zqpf::CDXDSingleton::GetInstance().GetDescription(printer);
        const char* value = nullptr;
        if (description != nullptr &&
            description->GetNthValue(nullptr, &value, nullptr, "*DXDSpecVersion:", 0) == S_OK &&
            value != nullptr)
            return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kel_load_once: %s\n", e.what());
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--map-touch") == 0)
        return WithPrinter(argv[2], [&](HANDLE) { return MapAndTouch(argv[3]); });
    if (argc == 2) return WithPrinter(argv[1], LoadOnce);
    std::fprintf(stderr, "usage: kel_load_once PRINTER | kel_load_once --map-touch PRINTER FILE\n");
    return 2;
}
