// The PPD reader's side of the description-loading benchmark: one PPD file
// parsed in a process of its own, then the process ends (exit code 0 when
// the file parsed).
//
//   ppd_once FILE.ppd

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <cups/ppd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ppd_once FILE.ppd\n");
        return 2;
    }
    ppd_file_t* ppd = ppdOpenFile(argv[1]);
    if (ppd == nullptr) return 1;
    const int status = ppd->num_groups > 0 ? 0 : 1;
    ppdClose(ppd);
    return status;
}
#pragma GCC diagnostic pop
