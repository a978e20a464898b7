// Printing beside the peer: the same page content made by one generator, as
// the host program's documents and as PostScript for Ghostscript's PCL XL
// writer at the same resolution, each printed by a whole process; the CPU
// time (user + system) and the peak resident size of the two are taken in
// pairs, one run of each in turn, and their ratio printed.
//
//   bench_peer_print [--pairs N] [--only WORK] [--keep DIR]
//
// The works: a 100-page text (40 lines of 75 characters a page, a mono font
// at 10 points), a full-page 4960 x 7016 photograph (its default
// compression, and JPEG bands), a page of shapes, a 1,000-page text.  The
// peer runs when "gs" is installed (Debian's ghostscript); without it only
// this project's figures are printed.

#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

// The platform's TRUE and FALSE are not needed here; the JPEG library's
// configuration header defines its own.
#include <jpeglib.h>

#include "kelhost_run.h"

namespace fs = std::filesystem;

namespace {

// ---- Running a whole process ---------------------------------------------------------

struct Measured {
    bool ok = false;
    double cpu = 0;  // user + system seconds
    double peakMiB = 0;
};

Measured RunProcess(const std::vector<std::string>& argv, const std::string& outFile) {
    Measured m;
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<std::string> all = argv;
        std::vector<char*> args;
        for (std::string& a : all) args.push_back(a.data());
        args.push_back(nullptr);
        if (!freopen(outFile.c_str(), "w", stdout) || !freopen(outFile.c_str(), "a", stderr))
            _exit(127);
        execvp(args[0], args.data());
        _exit(127);
    }
    if (pid < 0) return m;
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid) return m;
    m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    m.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    m.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return m;
}

bool HasPeer() { return std::system("command -v gs >/dev/null 2>&1") == 0; }

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// ---- One generator, two forms ----------------------------------------------------------

// The page: A4 at 600 dots an inch; PostScript in points from the bottom.
constexpr double kDpi = 600;
constexpr double kPageWidthPt = 595.28, kPageHeightPt = 841.89;

std::string PsText(const std::string& s) {
    std::string out = "(";
    for (char c : s) {
        if (c == '(' || c == ')' || c == '\\') out += '\\';
        out += c;
    }
    return out + ")";
}

// A text of `pages` pages of 40 lines of 75 characters: the host's text
// document (a form feed ends each page) and the same lines placed in
// Courier at 10 points, 12 points apart, half an inch from the corner.
void MakeText(int pages, const std::string& txt, const std::string& ps) {
    static const char* kWords[] = {"printer", "driver", "page",  "stream", "font",  "glyph",
                                   "band",    "image",  "queue", "spool",  "paper", "tray",
                                   "duplex",  "colour", "text",  "line",   "job",   "PCL"};
    std::mt19937 random(7);
    std::ofstream t(txt, std::ios::binary), p(ps, std::ios::binary);
    p << "%!PS-Adobe-3.0\n<< /PageSize [" << kPageWidthPt << " " << kPageHeightPt
      << "] >> setpagedevice\n/Courier findfont 10 scalefont setfont\n";
    for (int page = 0; page < pages; ++page) {
        for (int l = 0; l < 40; ++l) {
            std::string line;
            while (line.size() < 75) {
                if (!line.empty()) line += ' ';
                line += kWords[random() % (sizeof kWords / sizeof kWords[0])];
            }
            line.resize(75);
            t << line << "\n";
            p << "36 " << (kPageHeightPt - 36 - 10 - 12.0 * l) << " moveto " << PsText(line)
              << " show\n";
        }
        if (page + 1 < pages) t << "\f";
        p << "showpage\n";
    }
}

// A photograph: smooth light and colour with fine grain, as a JPEG of
// quality 90; the PostScript draws the same JPEG through its DCT filter over
// the printable area.
bool MakePhoto(const std::string& jpg, const std::string& ps) {
    const int w = 4960, h = 7016;
    std::FILE* file = std::fopen(jpg.c_str(), "wb");
    if (file == nullptr) return false;
    jpeg_compress_struct info{};
    jpeg_error_mgr err{};
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = w;
    info.image_height = h;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(static_cast<size_t>(w) * 3);
    std::mt19937 random(11);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double u = static_cast<double>(x) / w, v = static_cast<double>(y) / h;
            const double light = 0.5 + 0.35 * std::sin(6.0 * u + 3.0 * v) * std::cos(4.0 * v);
            const int grain = static_cast<int>(random() % 24) - 12;
            auto channel = [&](double tint) {
                return static_cast<unsigned char>(
                    std::clamp(static_cast<int>(255 * light * tint) + grain, 0, 255));
            };
            row[3 * x] = channel(0.9 + 0.3 * u);
            row[3 * x + 1] = channel(1.0 - 0.2 * v);
            row[3 * x + 2] = channel(0.7 + 0.4 * v);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);

    std::ifstream in(jpg, std::ios::binary);
    std::ofstream p(ps, std::ios::binary);
    // The host fits the image to the printable area: a sixth of an inch in.
    const double margin = 12, areaW = kPageWidthPt - 2 * margin, areaH = kPageHeightPt - 2 * margin;
    const double scale = std::min(areaW / w, areaH / h);
    p << "%!PS-Adobe-3.0\n<< /PageSize [" << kPageWidthPt << " " << kPageHeightPt
      << "] >> setpagedevice\ngsave " << margin + (areaW - w * scale) / 2 << " "
      << margin + (areaH - h * scale) / 2 << " translate " << w * scale << " " << h * scale
      << " scale /DeviceRGB setcolorspace\n<< /ImageType 1 /Width " << w << " /Height " << h
      << " /BitsPerComponent 8 /Decode [0 1 0 1 0 1] /ImageMatrix [" << w << " 0 0 " << -h << " 0 "
      << h << "] /DataSource currentfile /DCTDecode filter >> image\n";
    p << in.rdbuf();
    p << "\ngrestore showpage\n";
    return true;
}

// A page of shapes as the sample's drawing documents have them: rectangles,
// ellipses, polygons and lines in colours and pens, every fifth shape filled
// with a cross hatch, every tenth clipped to a rectangle; the same list
// drawn by both.
void MakeShapes(const std::string& kds, const std::string& ps) {
    std::mt19937 random(5);
    std::ofstream k(kds, std::ios::binary), p(ps, std::ios::binary);
    k << "document Shapes\npage\n";
    // The hatch: an 8-pixel cell with both diagonals, in the fill's colour.
    p << "%!PS-Adobe-3.0\n<< /PageSize [" << kPageWidthPt << " " << kPageHeightPt
      << "] >> setpagedevice\n/Hatch << /PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 "
         "0.96 0.96] /XStep 0.96 /YStep 0.96 /PaintProc { pop 0.12 setlinewidth 0 0 moveto "
         "0.96 0.96 lineto stroke 0 0.96 moveto 0.96 0 lineto stroke } >> matrix makepattern "
         "def\n";
    auto pt = [](long d) { return static_cast<double>(d) * 72.0 / kDpi; };
    auto ptY = [&](long d) { return kPageHeightPt - pt(d); };
    auto hex = [](unsigned c) {
        char s[8];
        std::snprintf(s, sizeof s, "#%06X", c & 0xFFFFFF);
        return std::string(s);
    };
    auto rgb = [](unsigned c) {
        char s[48];
        std::snprintf(s, sizeof s, "%.3f %.3f %.3f setrgbcolor ", ((c >> 16) & 0xFF) / 255.0,
                      ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
        return std::string(s);
    };
    for (int i = 0; i < 300; ++i) {
        const unsigned fill = static_cast<unsigned>(random()) & 0xFFFFFF;
        const unsigned line = static_cast<unsigned>(random()) & 0x7F7F7F;
        const long pen = 2 + static_cast<long>(random() % 20);
        const long l = 300 + static_cast<long>(random() % 4000),
                   t = 300 + static_cast<long>(random() % 6000);
        const long r = l + 50 + static_cast<long>(random() % 600),
                   b = t + 50 + static_cast<long>(random() % 600);
        const bool hatched = i % 5 == 4;
        const bool clipped = i % 10 == 9;
        k << "pen " << pen << " " << hex(line) << "\n";
        if (hatched)
            k << "brush hatch diagcross " << hex(fill) << "\n";
        else
            k << "brush solid " << hex(fill) << "\n";
        if (clipped) {
            k << "save\ncliprect " << l << " " << t << " " << (l + r) / 2 << " " << (t + b) / 2
              << "\n";
            p << "gsave newpath " << pt(l) << " " << ptY((t + b) / 2) << " "
              << pt((l + r) / 2) - pt(l) << " " << ptY(t) - ptY((t + b) / 2) << " rectclip\n";
        }
        p << pt(pen) << " setlinewidth\n";
        auto fillWith = [&]() {
            if (!hatched) return rgb(fill);
            char s[96];
            std::snprintf(
                s, sizeof s, "[/Pattern /DeviceRGB] setcolorspace %.3f %.3f %.3f Hatch setcolor ",
                ((fill >> 16) & 0xFF) / 255.0, ((fill >> 8) & 0xFF) / 255.0, (fill & 0xFF) / 255.0);
            return std::string(s);
        };
        switch (i % 4) {
            case 0:
                k << "rectangle " << l << " " << t << " " << r << " " << b << "\n";
                p << "newpath " << pt(l) << " " << ptY(t) << " moveto " << pt(r) << " " << ptY(t)
                  << " lineto " << pt(r) << " " << ptY(b) << " lineto " << pt(l) << " " << ptY(b)
                  << " lineto closepath gsave " << fillWith() << "fill grestore " << rgb(line)
                  << "stroke\n";
                break;
            case 1:
                k << "ellipse " << l << " " << t << " " << r << " " << b << "\n";
                p << "gsave newpath " << (pt(l) + pt(r)) / 2 << " " << (ptY(t) + ptY(b)) / 2
                  << " translate " << (pt(r) - pt(l)) / 2 << " " << (ptY(t) - ptY(b)) / 2
                  << " scale 0 0 1 0 360 arc closepath grestore gsave " << fillWith()
                  << "fill grestore " << rgb(line) << "stroke\n";
                break;
            case 2:
                k << "polygon " << l << " " << b << " " << (l + r) / 2 << " " << t << " " << r
                  << " " << b << "\n";
                p << "newpath " << pt(l) << " " << ptY(b) << " moveto " << pt((l + r) / 2) << " "
                  << ptY(t) << " lineto " << pt(r) << " " << ptY(b) << " lineto closepath gsave "
                  << fillWith() << "fill grestore " << rgb(line) << "stroke\n";
                break;
            default:
                k << "line " << l << " " << t << " " << r << " " << b << "\n";
                p << "newpath " << pt(l) << " " << ptY(t) << " moveto " << pt(r) << " " << ptY(b)
                  << " lineto " << rgb(line) << "stroke\n";
                break;
        }
        if (clipped) {
            k << "restore\n";
            p << "grestore\n";
        }
    }
    p << "showpage\n";
}

// ---- The works -------------------------------------------------------------------------

struct Work {
    std::string name;
    std::vector<std::string> ours;  // kelhost print arguments after the printer
    std::string ps;
    std::string device;  // the peer's device
};

}  // namespace

int main(int argc, char** argv) {
    int pairs = 5;
    std::string only, keep;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--pairs" && i + 1 < argc) {
            pairs = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--only" && i + 1 < argc) {
            only = argv[++i];
        } else if (a == "--keep" && i + 1 < argc) {
            keep = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: bench_peer_print [--pairs N] [--only WORK] [--keep DIR]\n");
            return 2;
        }
    }
    benchhost::SampleRoot machine("peer");
    const std::string dir = keep.empty() ? machine.root + "/docs" : keep;
    fs::create_directories(dir);
    const bool peer = HasPeer();
    std::vector<Work> works = {
        {"text, 100 pages",
         {dir + "/text100.txt", "--font", "Liberation Mono,10"},
         dir + "/text100.ps",
         "pxlmono"},
        {"photograph, default compression", {dir + "/photo.jpg"}, dir + "/photo.ps", "pxlcolor"},
        {"photograph, JPEG bands",
         {dir + "/photo.jpg", "--set", "RasterCompression=JPEG"},
         dir + "/photo.ps",
         "pxlcolor"},
        {"shapes, one page", {dir + "/shapes.kds"}, dir + "/shapes.ps", "pxlcolor"},
        {"text, 1,000 pages",
         {dir + "/text1000.txt", "--font", "Liberation Mono,10"},
         dir + "/text1000.ps",
         "pxlmono"},
    };
    auto wanted = [&](const Work& w) {
        return only.empty() || w.name.find(only) != std::string::npos;
    };
    bool photo = false;
    for (const Work& w : works)
        photo = photo || (wanted(w) && w.ps.find("photo") != std::string::npos);
    MakeText(100, dir + "/text100.txt", dir + "/text100.ps");
    MakeText(1000, dir + "/text1000.txt", dir + "/text1000.ps");
    MakeShapes(dir + "/shapes.kds", dir + "/shapes.ps");
    if (photo && !MakePhoto(dir + "/photo.jpg", dir + "/photo.ps")) {
        std::fprintf(stderr, "cannot write the photograph\n");
        return 1;
    }
    std::printf("CPU time (user + system) of whole processes, medians of %d pairs%s\n", pairs,
                peer ? "; the peer is gs (pxlmono/pxlcolor) at 600 dpi" : "; gs is not installed");
    std::printf("%-34s %10s %10s %7s %10s %10s\n", "work", "ours s", "peer s", "ratio", "ours MiB",
                "peer MiB");
    const std::string log = dir + "/run.log";
    const std::string spool = machine.root + "/c/Windows/System32/spool/PRINTERS";
    for (const Work& w : works) {
        if (!wanted(w)) continue;
        std::vector<double> ours, theirs, ratios, oursPeak, theirsPeak;
        for (int i = 0; i < pairs; ++i) {
            std::vector<std::string> ourArgs = {KEL_KELHOST_PATH, "--root", machine.root, "print",
                                                "Larkfield LC-450"};
            ourArgs.insert(ourArgs.end(), w.ours.begin(), w.ours.end());
            const Measured a = RunProcess(ourArgs, log);
            // Each job's spool file goes before the next run.
            std::error_code ec;
            for (const auto& entry : fs::directory_iterator(spool, ec))
                fs::remove(entry.path(), ec);
            if (!a.ok) {
                std::fprintf(stderr, "%s: kelhost print failed (see %s)\n", w.name.c_str(),
                             log.c_str());
                return 1;
            }
            ours.push_back(a.cpu);
            oursPeak.push_back(a.peakMiB);
            if (!peer) continue;
            const Measured b =
                RunProcess({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=" + w.device,
                            "-r600", "-sOutputFile=" + dir + "/peer.pxl", w.ps},
                           log);
            if (!b.ok) {
                std::fprintf(stderr, "%s: gs failed (see %s)\n", w.name.c_str(), log.c_str());
                return 1;
            }
            theirs.push_back(b.cpu);
            theirsPeak.push_back(b.peakMiB);
            ratios.push_back(b.cpu > 0 ? a.cpu / b.cpu : 0);
        }
        if (peer)
            std::printf("%-34s %10.3f %10.3f %6.2fx %10.1f %10.1f\n", w.name.c_str(), Median(ours),
                        Median(theirs), Median(ratios), Median(oursPeak), Median(theirsPeak));
        else
            std::printf("%-34s %10.3f %10s %7s %10.1f %10s\n", w.name.c_str(), Median(ours), "-",
                        "-", Median(oursPeak), "-");
        std::fflush(stdout);
    }
    return 0;
}
