// The direct-image escape records over arbitrary bytes: the first byte cuts
// the rest into that many records (1 to 4), which go through the record
// check, the transfer sequence and the image's collection in turn, as the
// escape's pieces do.  The engine record has no output, so a completed
// image fails at its first write; every offset and length of the records is
// still read.
#include <cstddef>
#include <cstdint>

#include "render/frontend/escapes/private_escapes.h"
#include "render/frontend/render_pdev.h"
#include "render/pclxl/direct_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t pieces = 1 + data[0] % 4;
    const std::size_t each = (size - 1) / pieces;
    Zqpf::RenderPDEV pdev;
    Zqpf::InitRenderPDEV(&pdev);
    BYTE components = 0;
    Zqpf::ReadJpegComponents(data + 1, size - 1, &components);
    for (std::size_t i = 0; i < pieces; ++i) {
        const auto* record = reinterpret_cast<const BYTE*>(data + 1 + i * each);
        Zqpf::DirectImageRecord r;
        if (!Zqpf::LocateDirectImageRecord(record, static_cast<ULONG>(each), &r)) continue;
        Zqpf::IsDirectImageColor(r);
        if (Zqpf::TrackDirectBltTransfer(&pdev, r.record + 4) == 0) continue;
        const bool completes = pdev.escapes.pesc.currentTransferId == 0;
        if (Zqpf::DirectBltImage(&pdev, r, completes) != 0) {
            pdev.escapes.pesc.currentTransferId = 0;
            Zqpf::DropDirectImage(&pdev);
        }
    }
    return 0;
}
