// Printing beside the peer: the same page content made by one generator, as
// the host program's documents and as PostScript for Ghostscript's PCL XL
// writer at the same resolution, each printed by a whole process; the CPU
// time (user + system) and the peak resident size of the two are taken in
// pairs, one run of each in turn, and their ratio printed.  Each work's two
// jobs are read back after the first pair and must carry the same content
// (the same pages, glyphs, image rows and compression, fill and outline
// colours); a work whose jobs differ fails the run.
//
//   bench_peer_print [--pairs N] [--only WORK] [--keep DIR]
//
// The works: a 100-page and a 1,000-page text (40 lines of 75 characters a
// page, a mono font at 10 points), a full-page 4960 x 7016 photograph from
// a PNG file (the peer inflates the same compressed rows with their row
// filters), from a JPEG file with the default compression and with JPEG
// bands (the peer with its own JPEG compression), a page of 300 shapes with
// solid fills, a one-line print (its CPU time and the lock calls it makes
// on the machine database, counted by strace where installed), the peak
// memory of a 10,000-page text file (lines of 36 characters, to stay within
// the host's 16 MiB for a text file) beside a 1,000-page one, on a fresh
// printer and on one whose settings were just saved through the document
// sheet,
// and the memory of a description beyond the cache's limits beside the PPD
// reader's (from bench_peer_load --memory-only).  A final table sets each
// figure beside its goal.  The peer runs when "gs" is installed (Debian's
// ghostscript); without it only this project's figures are printed.

#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

// The platform's TRUE and FALSE are not needed here; the JPEG library's
// configuration header defines its own.
#include <jpeglib.h>
#include <png.h>

#include "kelhost_run.h"
#include "pclxl/pclxl_job.h"

namespace fs = std::filesystem;

namespace {

// ---- Running a whole process ---------------------------------------------------------

struct Measured {
    bool ok = false;
    double cpu = 0;  // user + system seconds
    double peakMiB = 0;
    double wall = 0;  // elapsed seconds
};

// The benchmark's own program, started again as a small starter of each
// measured process: a process made by fork() counts the pages its parent
// had resident, and the parent here holds the documents and read-back jobs,
// so the measured process is started by a fresh one of a few MiB whose
// figures are not taken.
std::string g_self;

// In the starter: runs argv with its output in `outFile` and writes
// "exit cpu peakKiB wall" to `resultFile`.
int StartMeasured(const std::string& resultFile, const std::string& outFile, char** argv) {
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (!freopen(outFile.c_str(), "w", stdout) || !freopen(outFile.c_str(), "a", stderr))
            _exit(127);
        execvp(argv[0], argv);
        _exit(127);
    }
    if (pid < 0) return 1;
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid) return 1;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::FILE* out = std::fopen(resultFile.c_str(), "w");
    if (out == nullptr) return 1;
    std::fprintf(out, "%d %.6f %ld %.6f\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128, cpu,
                 static_cast<long>(usage.ru_maxrss), wall);
    return std::fclose(out) == 0 ? 0 : 1;
}

Measured RunProcess(const std::vector<std::string>& argv, const std::string& outFile) {
    Measured m;
    const std::string resultFile = outFile + ".measured";
    std::remove(resultFile.c_str());
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<std::string> all = {g_self, "--start", resultFile, outFile};
        all.insert(all.end(), argv.begin(), argv.end());
        std::vector<char*> args;
        for (std::string& a : all) args.push_back(a.data());
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    if (pid < 0) return m;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return m;
    std::FILE* in = std::fopen(resultFile.c_str(), "r");
    if (in == nullptr) return m;
    int code = -1;
    long peakKiB = 0;
    const bool read = std::fscanf(in, "%d %lf %ld %lf", &code, &m.cpu, &peakKiB, &m.wall) == 4;
    std::fclose(in);
    m.ok = read && code == 0;
    m.peakMiB = static_cast<double>(peakKiB) / 1024.0;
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
constexpr int kShapes = 300;

std::string PsText(const std::string& s) {
    std::string out = "(";
    for (char c : s) {
        if (c == '(' || c == ')' || c == '\\') out += '\\';
        out += c;
    }
    return out + ")";
}

// A text of `pages` pages of 40 lines of `columns` characters: the host's text
// document (a form feed ends each page) and the same lines placed in
// Courier at 10 points, 12 points apart, half an inch from the corner.
// Answers the number of characters that are not blanks, the glyphs both
// jobs must draw.
long MakeText(int pages, const std::string& txt, const std::string& ps, size_t columns = 75) {
    long glyphs = 0;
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
            while (line.size() < columns) {
                if (!line.empty()) line += ' ';
                line += kWords[random() % (sizeof kWords / sizeof kWords[0])];
            }
            line.resize(columns);
            glyphs += static_cast<long>(
                std::count_if(line.begin(), line.end(), [](char c) { return c != ' '; }));
            t << line << "\n";
            p << "36 " << (kPageHeightPt - 36 - 10 - 12.0 * l) << " moveto " << PsText(line)
              << " show\n";
        }
        if (page + 1 < pages) t << "\f";
        p << "showpage\n";
    }
    return glyphs;
}

// A photograph: smooth light and colour with fine grain, written once as a
// JPEG of quality 90 and once as an 8-bit RGB PNG.  The PostScript of the
// JPEG draws the same file through its DCT filter; that of the PNG carries
// the PNG's own compressed rows (its IDAT chunks, one zlib stream with a
// filter type a row) and inflates them through the Flate filter with the
// PNG row predictors, so both sides decode the same bytes.  Both fill the
// printable area as the host does.
constexpr int kPhotoWidth = 4960, kPhotoHeight = 7016;

bool WritePhotoFiles(const std::string& jpg, const std::string& png) {
    const int w = kPhotoWidth, h = kPhotoHeight;
    std::FILE* jfile = std::fopen(jpg.c_str(), "wb");
    std::FILE* pfile = std::fopen(png.c_str(), "wb");
    if (jfile == nullptr || pfile == nullptr) {
        if (jfile != nullptr) std::fclose(jfile);
        if (pfile != nullptr) std::fclose(pfile);
        return false;
    }
    jpeg_compress_struct info{};
    jpeg_error_mgr err{};
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, jfile);
    info.image_width = w;
    info.image_height = h;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    png_structp pw = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop pi = pw != nullptr ? png_create_info_struct(pw) : nullptr;
    if (pi == nullptr || setjmp(png_jmpbuf(pw))) {
        png_destroy_write_struct(&pw, &pi);
        jpeg_destroy_compress(&info);
        std::fclose(jfile);
        std::fclose(pfile);
        return false;
    }
    png_init_io(pw, pfile);
    // A quick level: what is timed is the inflating, not this.
    png_set_compression_level(pw, 3);
    png_set_IHDR(pw, pi, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(pw, pi);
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
        png_write_row(pw, row.data());
    }
    png_write_end(pw, pi);
    png_destroy_write_struct(&pw, &pi);
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    const bool closed = std::fclose(jfile) == 0;
    return std::fclose(pfile) == 0 && closed;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The concatenated data of a PNG file's IDAT chunks; empty when the file is
// not a PNG.
std::string PngRows(const std::string& png) {
    const std::string bytes = ReadAll(png);
    std::string rows;
    if (bytes.size() < 8 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return rows;
    size_t at = 8;
    while (at + 12 <= bytes.size()) {
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + at);
        const size_t length =
            (size_t{b[0]} << 24) | (size_t{b[1]} << 16) | (size_t{b[2]} << 8) | b[3];
        if (length > bytes.size() - at - 12) return {};
        if (bytes.compare(at + 4, 4, "IDAT") == 0) rows.append(bytes, at + 8, length);
        at += 12 + length;
    }
    return rows;
}

// PostScript drawing the image over the printable area, its samples read by
// `source` from the data placed after it.
void WritePhotoPs(const std::string& ps, const std::string& source, const std::string& data) {
    const int w = kPhotoWidth, h = kPhotoHeight;
    std::ofstream p(ps, std::ios::binary);
    // The host fits the image to the printable area: a sixth of an inch in.
    const double margin = 12, areaW = kPageWidthPt - 2 * margin, areaH = kPageHeightPt - 2 * margin;
    const double scale = std::min(areaW / w, areaH / h);
    p << "%!PS-Adobe-3.0\n<< /PageSize [" << kPageWidthPt << " " << kPageHeightPt
      << "] >> setpagedevice\ngsave " << margin + (areaW - w * scale) / 2 << " "
      << margin + (areaH - h * scale) / 2 << " translate " << w * scale << " " << h * scale
      << " scale /DeviceRGB setcolorspace\n<< /ImageType 1 /Width " << w << " /Height " << h
      << " /BitsPerComponent 8 /Decode [0 1 0 1 0 1] /ImageMatrix [" << w << " 0 0 " << -h << " 0 "
      << h << "] /DataSource " << source << " >> image\n";
    p << data;
    p << "\ngrestore showpage\n";
}

bool MakePhoto(const std::string& jpg, const std::string& jpgPs, const std::string& png,
               const std::string& pngPs) {
    if (!WritePhotoFiles(jpg, png)) return false;
    const std::string rows = PngRows(png);
    if (rows.empty()) return false;
    WritePhotoPs(jpgPs, "currentfile /DCTDecode filter", ReadAll(jpg));
    WritePhotoPs(pngPs,
                 "currentfile << /Predictor 15 /Colors 3 /BitsPerComponent 8 /Columns " +
                     std::to_string(kPhotoWidth) + " >> /FlateDecode filter",
                 rows);
    return true;
}

// A page of 300 shapes as the sample's drawing documents have them:
// rectangles, ellipses, triangles and lines in colours and pens, every
// closed shape filled with a solid colour and outlined.  Solid fills and
// plain outlines are what both writers express the same way (a path filled
// and stroked), so the two jobs carry the same drawing; the same list is
// drawn by both.
void MakeShapes(const std::string& kds, const std::string& ps) {
    std::mt19937 random(5);
    std::ofstream k(kds, std::ios::binary), p(ps, std::ios::binary);
    k << "document Shapes\npage\n";
    p << "%!PS-Adobe-3.0\n<< /PageSize [" << kPageWidthPt << " " << kPageHeightPt
      << "] >> setpagedevice\n";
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
    for (int i = 0; i < kShapes; ++i) {
        const unsigned fill = static_cast<unsigned>(random()) & 0xFFFFFF;
        const unsigned line = static_cast<unsigned>(random()) & 0x7F7F7F;
        const long pen = 2 + static_cast<long>(random() % 20);
        const long l = 300 + static_cast<long>(random() % 4000),
                   t = 300 + static_cast<long>(random() % 6000);
        const long r = l + 50 + static_cast<long>(random() % 600),
                   b = t + 50 + static_cast<long>(random() % 600);
        k << "pen " << pen << " " << hex(line) << "\n";
        k << "brush solid " << hex(fill) << "\n";
        p << pt(pen) << " setlinewidth\n";
        switch (i % 4) {
            case 0:
                k << "rectangle " << l << " " << t << " " << r << " " << b << "\n";
                p << "newpath " << pt(l) << " " << ptY(t) << " moveto " << pt(r) << " " << ptY(t)
                  << " lineto " << pt(r) << " " << ptY(b) << " lineto " << pt(l) << " " << ptY(b)
                  << " lineto closepath gsave " << rgb(fill) << "fill grestore " << rgb(line)
                  << "stroke\n";
                break;
            case 1:
                k << "ellipse " << l << " " << t << " " << r << " " << b << "\n";
                p << "gsave newpath " << (pt(l) + pt(r)) / 2 << " " << (ptY(t) + ptY(b)) / 2
                  << " translate " << (pt(r) - pt(l)) / 2 << " " << (ptY(t) - ptY(b)) / 2
                  << " scale 0 0 1 0 360 arc closepath grestore gsave " << rgb(fill)
                  << "fill grestore " << rgb(line) << "stroke\n";
                break;
            case 2:
                k << "polygon " << l << " " << b << " " << (l + r) / 2 << " " << t << " " << r
                  << " " << b << "\n";
                p << "newpath " << pt(l) << " " << ptY(b) << " moveto " << pt((l + r) / 2) << " "
                  << ptY(t) << " lineto " << pt(r) << " " << ptY(b) << " lineto closepath gsave "
                  << rgb(fill) << "fill grestore " << rgb(line) << "stroke\n";
                break;
            default:
                k << "line " << l << " " << t << " " << r << " " << b << "\n";
                p << "newpath " << pt(l) << " " << ptY(t) << " moveto " << pt(r) << " " << ptY(b)
                  << " lineto " << rgb(line) << "stroke\n";
                break;
        }
    }
    p << "showpage\n";
}

// ---- What a job carries ----------------------------------------------------------------

// What the content check compares: the pages, the characters drawn (this
// project places the blanks too, the peer skips them), the images' rows and
// width and their compressions, and the colours of fills and outlines in
// drawing order.
struct Content {
    bool read = false;
    std::string error;
    long pages = 0, glyphs = 0, images = 0, imageRows = 0, imageWidth = 0;
    std::vector<int> compressions;  // the distinct compressions of the image data
    std::vector<std::string> fills, outlines;
};

const kelpxl::Value* AttributeOf(const kelpxl::Operator& op, const char* name) {
    for (const kelpxl::Attribute& a : op.attributes)
        if (kelpxl::AttributeName(a.id) == name) return &a.value;
    return nullptr;
}

std::string Colour(const kelpxl::Value& v) {
    std::string s;
    for (double n : v.numbers) s += std::to_string(static_cast<long>(n)) + " ";
    return s;
}

// With `pagesOnly` only the pages are counted (a long job is not held whole).
Content ReadContent(const std::string& path, bool pagesOnly) {
    Content c;
    kelpxl::Job job;
    if (!kelpxl::DecodeJob(ReadAll(path), &job, &c.error, pagesOnly)) return c;
    c.read = true;
    for (const kelpxl::Operator& op : job.stream.operators) {
        const std::string name = op.Name();
        const kelpxl::Value* v = nullptr;
        if (name == "BeginPage") {
            ++c.pages;
        } else if (name == "Text" && (v = AttributeOf(op, "TextData")) != nullptr) {
            c.glyphs += static_cast<long>(v->numbers.size());
        } else if (name == "BeginImage") {
            ++c.images;
            if ((v = AttributeOf(op, "SourceHeight")) != nullptr && !v->numbers.empty())
                c.imageRows += static_cast<long>(v->numbers[0]);
            if ((v = AttributeOf(op, "SourceWidth")) != nullptr && !v->numbers.empty())
                c.imageWidth = std::max(c.imageWidth, static_cast<long>(v->numbers[0]));
        } else if (name == "ReadImage") {
            const int mode = (v = AttributeOf(op, "CompressMode")) != nullptr && !v->numbers.empty()
                                 ? static_cast<int>(v->numbers[0])
                                 : 0;
            if (std::find(c.compressions.begin(), c.compressions.end(), mode) ==
                c.compressions.end())
                c.compressions.push_back(mode);
        } else if (name == "SetBrushSource" && (v = AttributeOf(op, "RGBColor")) != nullptr) {
            c.fills.push_back(Colour(*v));
        } else if (name == "SetPenSource" && (v = AttributeOf(op, "RGBColor")) != nullptr) {
            c.outlines.push_back(Colour(*v));
        }
    }
    std::sort(c.compressions.begin(), c.compressions.end());
    return c;
}

enum class Check { kText, kPages, kImage, kJpegImage, kShapes };

// Empty when both jobs carry what the work drew; else what differs.
std::string Compare(Check check, const Content& ours, const Content& peer, long pages, long glyphs,
                    long blanks) {
    char why[160];
    if (!ours.read) return "our job does not read back: " + ours.error;
    if (!peer.read) return "the peer's job does not read back: " + peer.error;
    if (ours.pages != pages || peer.pages != pages) {
        std::snprintf(why, sizeof why, "pages: ours %ld, the peer's %ld, drawn %ld", ours.pages,
                      peer.pages, pages);
        return why;
    }
    switch (check) {
        case Check::kPages:
            return {};
        case Check::kText:
            if (ours.glyphs == glyphs + blanks && peer.glyphs == glyphs) return {};
            std::snprintf(why, sizeof why,
                          "characters: ours %ld, the peer's %ld, drawn %ld and %ld blanks",
                          ours.glyphs, peer.glyphs, glyphs, blanks);
            return why;
        case Check::kImage:
        case Check::kJpegImage:
            for (const Content* c : {&ours, &peer}) {
                if (c->imageRows != kPhotoHeight || c->imageWidth != kPhotoWidth) {
                    std::snprintf(why, sizeof why, "%s image: %ld rows of %ld, drawn %d of %d",
                                  c == &ours ? "our" : "the peer's", c->imageRows, c->imageWidth,
                                  kPhotoHeight, kPhotoWidth);
                    return why;
                }
                // Every band JPEG (compression 2) on both sides.
                if (check == Check::kJpegImage && c->compressions != std::vector<int>{2})
                    return c == &ours ? "our image is not all JPEG bands"
                                      : "the peer's image is not all JPEG bands";
            }
            return {};
        case Check::kShapes:
            if (ours.images != 0 || peer.images != 0) return "a raster image among the shapes";
            if (ours.fills.size() != static_cast<size_t>(glyphs)) return "fills: not one a shape";
            if (ours.fills != peer.fills) return "the fill colours differ";
            if (ours.outlines != peer.outlines) return "the outline colours differ";
            return {};
    }
    return {};
}

// The lock calls (fcntl locks and tests, flock) a command makes on the
// machine database's files, counted from strace's record of them; -1 when
// strace is not installed or the command failed.
long DatabaseLockCalls(const std::vector<std::string>& argv, const std::string& dir) {
    if (std::system("command -v strace >/dev/null 2>&1") != 0) return -1;
    const std::string record = dir + "/locks.strace";
    std::vector<std::string> traced = {"strace", "-f",          "-y", "-e", "trace=fcntl,flock",
                                       "-o",     record.c_str()};
    traced.insert(traced.end(), argv.begin(), argv.end());
    if (!RunProcess(traced, dir + "/locks.log").ok) return -1;
    std::ifstream in(record);
    long calls = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.find("machine.db") == std::string::npos) continue;
        const bool fcntlLock =
            line.find("fcntl(") != std::string::npos &&
            (line.find("F_SETLK") != std::string::npos ||
             line.find("F_GETLK") != std::string::npos || line.find("F_OFD_") != std::string::npos);
        if (fcntlLock || line.find("flock(") != std::string::npos) ++calls;
    }
    return calls;
}

// The pages `kelhost print` says its job has ("..., job N, P pages, ...");
// -1 when it says none.
long JobPages(const std::string& said) {
    const size_t at = said.find(" pages, ");
    if (at == std::string::npos) return -1;
    size_t from = at;
    while (from > 0 && std::isdigit(static_cast<unsigned char>(said[from - 1]))) --from;
    return from == at ? -1 : std::atol(said.c_str() + from);
}

// ---- The works -------------------------------------------------------------------------

struct Work {
    std::string name;
    std::vector<std::string> ours;  // kelhost print arguments after the printer
    std::string ps;
    std::vector<std::string> peer;  // the peer's device and modes
    Check check = Check::kPages;
    long pages = 1, glyphs = 0, blanks = 0;  // what the content check expects
    double goal = 0.5;                       // the ratio aimed at
};

// One line of the final table.
struct Row {
    std::string work, ours, peer, ratio, goal;
    bool met = false;
};

std::string Format(const char* format, double value) {
    char s[64];
    std::snprintf(s, sizeof s, format, value);
    return s;
}

// The job of the last print: the spool file left in the printer's spool
// folder; every file there goes after it is read.
std::string TakeSpoolFile(const std::string& spool, const std::string& keepAs) {
    std::error_code ec;
    std::string kept;
    for (const auto& entry : fs::directory_iterator(spool, ec)) {
        std::string ext = entry.path().extension().string();
        for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (!keepAs.empty() && ext == ".SPL" && kept.empty()) {
            // A kept folder elsewhere (--keep) may be on another file system.
            fs::rename(entry.path(), keepAs, ec);
            if (ec) fs::copy_file(entry.path(), keepAs, fs::copy_options::overwrite_existing, ec);
            if (!ec) kept = keepAs;
        }
        fs::remove(entry.path(), ec);
    }
    return kept;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 5 && std::strcmp(argv[1], "--start") == 0)
        return StartMeasured(argv[2], argv[3], argv + 4);
    std::error_code selfError;
    g_self = fs::canonical("/proc/self/exe", selfError).string();
    if (selfError) {
        std::fprintf(stderr, "bench_peer_print: cannot find its own program\n");
        return 1;
    }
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
    const std::string printer = "Larkfield LC-450";
    const std::string font = "Liberation Mono,10";
    auto wanted = [&](const std::string& name) {
        return only.empty() || name.find(only) != std::string::npos;
    };

    const long glyphs100 = MakeText(100, dir + "/text100.txt", dir + "/text100.ps");
    MakeText(1000, dir + "/text1000.txt", dir + "/text1000.ps");
    MakeShapes(dir + "/shapes.kds", dir + "/shapes.ps");
    const std::string oneLine = "The one line of a small print, sent to the printer.";
    {
        std::ofstream t(dir + "/line.txt", std::ios::binary), p(dir + "/line.ps", std::ios::binary);
        t << oneLine << "\n";
        p << "%!PS-Adobe-3.0\n<< /PageSize [" << kPageWidthPt << " " << kPageHeightPt
          << "] >> setpagedevice\n/Courier findfont 10 scalefont setfont\n36 "
          << (kPageHeightPt - 46) << " moveto " << PsText(oneLine) << " show showpage\n";
    }
    const long lineGlyphs = static_cast<long>(
        std::count_if(oneLine.begin(), oneLine.end(), [](char c) { return c != ' '; }));
    long closedShapes = 0;
    for (int i = 0; i < kShapes; ++i) closedShapes += i % 4 != 3 ? 1 : 0;

    std::vector<Work> works = {
        {"text, 100 pages",
         {dir + "/text100.txt", "--font", font},
         dir + "/text100.ps",
         {"-sDEVICE=pxlmono"},
         Check::kText,
         100,
         glyphs100,
         100L * 40 * 75 - glyphs100,
         0.5},
        {"text, 1,000 pages",
         {dir + "/text1000.txt", "--font", font},
         dir + "/text1000.ps",
         {"-sDEVICE=pxlmono"},
         Check::kPages,
         1000,
         0,
         0,
         0.5},
        {"photograph from a PNG",
         {dir + "/photo.png"},
         dir + "/photo-png.ps",
         {"-sDEVICE=pxlcolor"},
         Check::kImage,
         1,
         0,
         0,
         0.7},
        {"photograph, JPEG bands",
         {dir + "/photo.jpg", "--set", "RasterCompression=JPEG"},
         dir + "/photo.ps",
         {"-sDEVICE=pxlcolor", "-dCompressMode=2"},
         Check::kJpegImage,
         1,
         0,
         0,
         0.8},
        {"photograph, default compression",
         {dir + "/photo.jpg"},
         dir + "/photo.ps",
         {"-sDEVICE=pxlcolor"},
         Check::kImage,
         1,
         0,
         0,
         0.5},
        {"shapes, 300 with solid fills",
         {dir + "/shapes.kds"},
         dir + "/shapes.ps",
         {"-sDEVICE=pxlcolor"},
         Check::kShapes,
         1,
         closedShapes,
         0,
         0.5},
        {"one-line print",
         {dir + "/line.txt", "--font", font},
         dir + "/line.ps",
         {"-sDEVICE=pxlmono"},
         Check::kText,
         1,
         lineGlyphs,
         static_cast<long>(oneLine.size()) - lineGlyphs,
         0},
    };
    bool photo = false;
    for (const Work& w : works) photo = photo || (wanted(w.name) && w.name.find("photo") == 0);
    if (photo && !MakePhoto(dir + "/photo.jpg", dir + "/photo.ps", dir + "/photo.png",
                            dir + "/photo-png.ps")) {
        std::fprintf(stderr, "cannot write the photograph\n");
        return 1;
    }
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) < 1) load[0] = -1;
    std::printf("CPU time (user + system) of whole processes, medians of %d pairs, load %.1f%s\n",
                pairs, load[0],
                peer ? "; the peer is gs (pxlmono/pxlcolor) at 600 dpi" : "; gs is not installed");
    std::printf("%-34s %10s %10s %7s %10s %10s  %s\n", "work", "ours s", "peer s", "ratio",
                "ours MiB", "peer MiB", "content");
    const std::string log = dir + "/run.log";
    const std::string spool = machine.root + "/c/Windows/System32/spool/PRINTERS";
    std::vector<Row> table;
    bool contentDiffers = false;
    auto ourPrint = [&](const std::string& root, const std::vector<std::string>& args) {
        std::vector<std::string> all = {KEL_KELHOST_PATH, "--root", root, "print", printer};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    };
    auto peerPrint = [&](const Work& w) {
        std::vector<std::string> all = {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER"};
        all.insert(all.end(), w.peer.begin(), w.peer.end());
        all.insert(all.end(), {"-r600", "-sOutputFile=" + dir + "/peer.pxl", w.ps});
        return all;
    };
    for (const Work& w : works) {
        if (!wanted(w.name)) continue;
        std::vector<double> ours, theirs, ratios, oursPeak, theirsPeak, oursWall;
        std::string content = peer ? "" : "not compared";
        for (int i = 0; i < pairs; ++i) {
            const Measured a = RunProcess(ourPrint(machine.root, w.ours), log);
            // Each job's spool file goes before the next run; the first is
            // kept for the content check.
            const std::string ourJob =
                TakeSpoolFile(spool, i == 0 && peer ? dir + "/ours.pxl" : "");
            if (!a.ok) {
                std::fprintf(stderr, "%s: kelhost print failed (see %s)\n", w.name.c_str(),
                             log.c_str());
                return 1;
            }
            ours.push_back(a.cpu);
            oursPeak.push_back(a.peakMiB);
            oursWall.push_back(a.wall);
            if (!peer) continue;
            const Measured b = RunProcess(peerPrint(w), log);
            if (!b.ok) {
                std::fprintf(stderr, "%s: gs failed (see %s)\n", w.name.c_str(), log.c_str());
                return 1;
            }
            theirs.push_back(b.cpu);
            theirsPeak.push_back(b.peakMiB);
            ratios.push_back(b.cpu > 0 ? a.cpu / b.cpu : 0);
            if (i == 0) {
                const bool pagesOnly = w.check == Check::kPages;
                const std::string why = ourJob.empty()
                                            ? "no spool file of our job"
                                            : Compare(w.check, ReadContent(ourJob, pagesOnly),
                                                      ReadContent(dir + "/peer.pxl", pagesOnly),
                                                      w.pages, w.glyphs, w.blanks);
                content = why.empty() ? "same" : "DIFFERS: " + why;
                contentDiffers = contentDiffers || !why.empty();
                std::error_code ec;
                fs::remove(ourJob, ec);
            }
        }
        if (peer)
            std::printf("%-34s %10.3f %10.3f %6.2fx %10.1f %10.1f  %s\n", w.name.c_str(),
                        Median(ours), Median(theirs), Median(ratios), Median(oursPeak),
                        Median(theirsPeak), content.c_str());
        else
            std::printf("%-34s %10.3f %10s %7s %10.1f %10s  %s\n", w.name.c_str(), Median(ours),
                        "-", "-", Median(oursPeak), "-", content.c_str());
        if (w.goal > 0) {
            table.push_back({w.name, Format("%.3f s", Median(ours)),
                             peer ? Format("%.3f s", Median(theirs)) : "-",
                             peer ? Format("%.2fx", Median(ratios)) : "-",
                             Format("<= %.1fx", w.goal), peer && Median(ratios) <= w.goal});
        } else {
            // The small print is held to a time of its own, and to the lock
            // calls it makes on the machine database.
            const double ms = 1000 * Median(ours);
            std::printf("%-34s wall %.0f ms (ours, median)\n", "", 1000 * Median(oursWall));
            table.push_back({w.name + ", CPU", Format("%.0f ms", ms),
                             peer ? Format("%.0f ms", 1000 * Median(theirs)) : "-",
                             peer ? Format("%.2fx", Median(ratios)) : "-", "<= 20 ms", ms <= 20});
            const long locks = DatabaseLockCalls(ourPrint(machine.root, w.ours), dir);
            TakeSpoolFile(spool, "");
            table.push_back({w.name + ", database lock calls",
                             locks < 0 ? "-" : std::to_string(locks), "-", "-", "<= 100",
                             locks >= 0 && locks <= 100});
        }
        std::fflush(stdout);
    }

    // Peak memory of a long text: 10,000 pages beside 1,000 (flat in pages:
    // the longer job may not need more), on a fresh printer and on one whose
    // settings were just saved through the document sheet (OK pressed).
    const std::string memoryWork = "peak memory, 10,000 text pages";
    if (wanted(memoryWork) || wanted("saved printer")) {
        // One text file of 10,000 pages, as a user would print it: the host
        // takes a text file of at most 16 MiB, so its lines are of 36
        // characters (14 MiB in all); the 1,000 pages are of the same lines.
        MakeText(1000, dir + "/long1000.txt", dir + "/long1000.ps", 36);
        MakeText(10000, dir + "/long10000.txt", dir + "/long10000.ps", 36);
        {
            std::ofstream script(dir + "/ok.script");
            script << "ok\n";
        }
        double peerPeak = 0;
        if (peer) {
            std::vector<std::string> gs = {"gs",        "-q",
                                           "-dNOPAUSE", "-dBATCH",
                                           "-dSAFER",   "-sDEVICE=pxlmono",
                                           "-r600",     "-sOutputFile=" + dir + "/peer.pxl"};
            gs.push_back(dir + "/long10000.ps");
            const Measured b = RunProcess(gs, log);
            if (!b.ok) {
                std::fprintf(stderr, "%s: gs failed (see %s)\n", memoryWork.c_str(), log.c_str());
                return 1;
            }
            peerPeak = b.peakMiB;
            // Its 10,000 pages are some 400 MB.
            std::error_code ec;
            fs::remove(dir + "/peer.pxl", ec);
        }
        for (const bool savedPrinter : {false, true}) {
            double peaks[2] = {0, 0};
            for (int k = 0; k < 2; ++k) {
                // The saved printer: a new one whose settings are saved
                // through the document sheet (OK pressed) just before the
                // print, the first print after the save being the one that
                // costs more.
                std::unique_ptr<benchhost::SampleRoot> saved;
                if (savedPrinter) {
                    saved = std::make_unique<benchhost::SampleRoot>("peer-saved");
                    if (!RunProcess({KEL_KELHOST_PATH, "--root", saved->root, "ui", printer,
                                     "document", "--script", dir + "/ok.script"},
                                    dir + "/sheet.log")
                             .ok) {
                        std::fprintf(stderr,
                                     "saving the settings through the sheet failed (see %s)\n",
                                     (dir + "/sheet.log").c_str());
                        return 1;
                    }
                }
                const std::string& root = saved ? saved->root : machine.root;
                const std::string rootSpool = root + "/c/Windows/System32/spool/PRINTERS";
                const Measured a = RunProcess(
                    ourPrint(root,
                             {dir + (k == 0 ? "/long1000.txt" : "/long10000.txt"), "--font", font}),
                    log);
                TakeSpoolFile(rootSpool, "");
                if (!a.ok) {
                    std::fprintf(stderr, "%s: kelhost print failed (see %s)\n", memoryWork.c_str(),
                                 log.c_str());
                    return 1;
                }
                peaks[k] = a.peakMiB;
                // The host counts the job's pages (its BeginPage operators).
                const long expected = k == 0 ? 1000 : 10000;
                if (JobPages(ReadAll(log)) != expected) {
                    std::fprintf(stderr, "%s: the job does not have %ld pages (see %s)\n",
                                 memoryWork.c_str(), expected, log.c_str());
                    return 1;
                }
            }
            const std::string name = memoryWork + (savedPrinter ? ", saved printer" : "");
            // Flat: the 10,000-page job within a tenth of the 1,000-page one.
            const bool flat = peaks[1] <= peaks[0] * 1.1;
            std::printf("%-34s 1,000 pages %.1f MiB, 10,000 pages %.1f MiB%s, peer %s\n",
                        name.c_str(), peaks[0], peaks[1], flat ? " (flat)" : " (grows)",
                        peer ? Format("%.1f MiB", peerPeak).c_str() : "-");
            table.push_back({name, Format("%.1f MiB", peaks[1]) + (flat ? " flat" : " grows"),
                             peer ? Format("%.1f MiB", peerPeak) : "-",
                             peer ? Format("%.2fx", peaks[1] / peerPeak) : "-", "<= 30 MiB, flat",
                             peaks[1] <= 30 && flat});
        }
        std::fflush(stdout);
    }

    // The memory of a description beyond the cache's limits beside the PPD
    // reader's, as bench_peer_load measures it.
    if (wanted("description memory")) {
        const std::string command =
            std::string(KEL_PEER_LOAD_PATH) + " --memory-only --pairs 3 2>&1";
        std::FILE* pipe = popen(command.c_str(), "r");
        double oursMiB = 0, peerMiB = 0, ratio = 0;
        bool found = false;
        char line[512];
        std::string said;
        while (pipe != nullptr && std::fgets(line, sizeof line, pipe) != nullptr) {
            found = found ||
                    std::sscanf(line, "description memory: ours %lf MiB, peer %lf MiB, ratio %lf",
                                &oursMiB, &peerMiB, &ratio) == 3;
            said += line;
        }
        if (pipe != nullptr) pclose(pipe);
        if (found)
            std::fputs(said.c_str(), stdout);
        else
            std::printf(
                "description memory: not measured (bench_peer_load --memory-only did not "
                "answer)\n");
        table.push_back({"description memory, 4,000+ features",
                         found ? Format("%.1f MiB", oursMiB) : "-",
                         found ? Format("%.1f MiB", peerMiB) : "-",
                         found ? Format("%.2fx", ratio) : "-", "<= 1.5x", found && ratio <= 1.5});
    }

    std::printf("\n%-46s %16s %12s %8s %16s %4s\n", "work", "ours", "peer", "ratio", "goal", "met");
    for (const Row& r : table)
        std::printf("%-46s %16s %12s %8s %16s %4s\n", r.work.c_str(), r.ours.c_str(),
                    r.peer.c_str(), r.ratio.c_str(), r.goal.c_str(), r.met ? "yes" : "no");
    if (contentDiffers) {
        std::fprintf(stderr, "the two jobs of a work carry different content (above)\n");
        return 1;
    }
    return 0;
}
