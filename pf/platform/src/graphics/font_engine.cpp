// The engine's font side: the faces of the machine's Fonts folder read with
// FreeType, fonts realised from a LOGFONT for a printer context, their
// metrics record, transform, file bytes, glyph bitmaps and outlines, the
// layout of a text call, glyph sets and kerning pairs.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TAGS_H

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "engine_internal.h"
#include "freetype_calls.h"
#include "platform/files.h"
#include "platform/gdi_print.h"
#include "platform/library.h"
#include "platform/machine.h"
#include "platform/nls.h"
#include "platform/winddi_font.h"

using namespace pfeng;

namespace {

// Guards the state shared here: the FreeType library, the face list, the file cache, the live and
// idle fonts, the device font objects and the string enumeration. The helpers that touch these
// statics take no lock themselves, so the public functions take it first. Being recursive, it may
// be entered again by a thread that holds it.
std::recursive_mutex& FontLock() {
    static std::recursive_mutex lock;
    return lock;
}

// Started on first use and kept. A failed start is remembered as null and not tried again, so
// ScanFaces and PfRealiseFont test for null before opening a face.
FT_Library Library() {
    static FT_Library library = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) l = nullptr;
        return l;
    }();
    return library;
}

std::u16string Fold(std::u16string s) {
    for (auto& c : s)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return s;
}

// Gives an empty text for null. The step through unsigned char keeps bytes above 0x7F positive:
// 0xE9 becomes U+00E9, not U+FFE9.
std::u16string FromAscii(const char* s) {
    std::u16string out;
    if (s != nullptr)
        for (; *s != 0; ++s) out += static_cast<char16_t>(static_cast<unsigned char>(*s));
    return out;
}

// ---- File bytes ----------------------------------------------------------------------

struct FontFile {
    std::string path;
    // A memory face reads glyphs straight from these bytes, so they must neither move nor change
    // while a font holds the file.
    std::vector<BYTE> bytes;
    // The same number for the same path while the process lives, even when the file has left the
    // cache and is read again.
    ULONG_PTR uniq = 0;
};

// Font files are big: the most recently used are kept, a handful at most.
std::shared_ptr<FontFile> LoadFile(const std::string& path) {
    // The most recently used file is first: a hit moves to the front, and a ninth file pushes out
    // the last. That drops only the cache's reference, so a realised font that shares the file
    // keeps its bytes. Null comes back for a file that cannot be opened, is empty, is too big or
    // cannot be read in full.
    static std::vector<std::shared_ptr<FontFile>> cache;
    static ULONG_PTR nextUniq = 1;
    static std::map<std::string, ULONG_PTR> uniqs;
    for (size_t i = 0; i < cache.size(); ++i)
        if (cache[i]->path == path) {
            auto hit = cache[i];
            cache.erase(cache.begin() + static_cast<std::ptrdiff_t>(i));
            cache.insert(cache.begin(), hit);
            return hit;
        }
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // A font file of more than 64 MB is not one this engine reads.
    if (size <= 0 || size > (64 << 20)) return nullptr;
    in.seekg(0);
    auto file = std::make_shared<FontFile>();
    file->path = path;
    file->bytes.resize(static_cast<size_t>(size));
    if (!in.read(reinterpret_cast<char*>(file->bytes.data()), size)) return nullptr;
    auto u = uniqs.find(path);
    file->uniq = u != uniqs.end() ? u->second : (uniqs[path] = nextUniq++);
    cache.insert(cache.begin(), file);
    if (cache.size() > 8) cache.pop_back();
    return file;
}

// ---- The Fonts folder ----------------------------------------------------------------

std::string FontsFolder() { return PfGetMachineRoot() + "/c/Windows/Fonts"; }

bool IsFontFile(const std::string& name) {
    if (name.size() < 5) return false;
    std::string ext = name.substr(name.size() - 4);
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".ttf" || ext == ".ttc" || ext == ".otf";
}

// The order of readdir is not fixed, so the paths are sorted: ChooseFace keeps the first of
// equally good faces, and sorting makes that the same one each time. A folder that cannot be
// opened gives an empty list.
std::vector<std::string> FolderFonts(const std::string& folder) {
    std::vector<std::string> out;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir)) {
            const std::string name = e->d_name;
            if (IsFontFile(name)) out.push_back(folder + "/" + name);
        }
        closedir(dir);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Copies a host font into the folder `dir` where a link cannot be made.
void CopyFontInto(int dir, const std::string& name, const std::string& source) {
    std::ifstream in(source, std::ios::binary);
    if (!in) return;
    // Made relative to the open folder, so the folder's path is not walked again. O_EXCL makes the
    // call fail when the name is taken, which leaves an existing file or link as it is.
    const int out =
        ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (out < 0) return;
    char chunk[65536];
    bool ok = true;
    while (ok && in) {
        in.read(chunk, sizeof chunk);
        const std::streamsize got = in.gcount();
        for (std::streamsize put = 0; ok && put < got;) {
            const ssize_t n = ::write(out, chunk + put, static_cast<size_t>(got - put));
            if (n < 0 && errno == EINTR) continue;
            ok = n > 0;
            if (ok) put += n;
        }
    }
    ::close(out);
    if (!ok) ::unlinkat(dir, name.c_str(), 0);
}

// A machine without fonts gets the host's, made in the machine's Fonts
// folder through no link: one in place of that folder (or a folder above
// it) would have them made outside the machine.
void LinkHostFonts(const std::string& folder) {
    const int dir = PfOpenHostFolderForWrite(folder, true);
    if (dir < 0) return;
    for (const char* source :
         {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype/liberation"}) {
        for (const std::string& path : FolderFonts(source)) {
            const std::string name = path.substr(path.rfind('/') + 1);
            // A name that is already taken counts as done, so a copy is tried only when linking
            // itself is refused.
            if (::symlinkat(path.c_str(), dir, name.c_str()) != 0 && errno != EEXIST)
                CopyFontInto(dir, name, path);
        }
    }
    ::close(dir);
}

// The first Microsoft record with this id wins, in whatever language it is. Its text is big-endian
// UTF-16, so the bytes 0x00 0x41 give A, and an odd last byte is ignored. Without one, the first
// non-empty Macintosh record serves, each byte widened as it stands. On an empty result ScanFaces
// uses another name.
std::u16string SfntName(FT_Face face, FT_UShort id) {
    const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
    std::u16string fallback;
    for (FT_UInt i = 0; i < count; ++i) {
        FT_SfntName name{};
        if (FT_Get_Sfnt_Name(face, i, &name) != 0 || name.name_id != id) continue;
        if (name.platform_id == TT_PLATFORM_MICROSOFT) {
            std::u16string s;
            for (FT_UInt k = 0; k + 1 < name.string_len; k += 2)
                s += static_cast<char16_t>((name.string[k] << 8) | name.string[k + 1]);
            return s;
        }
        if (name.platform_id == TT_PLATFORM_MACINTOSH && fallback.empty())
            for (FT_UInt k = 0; k < name.string_len; ++k)
                fallback += static_cast<char16_t>(name.string[k]);
    }
    return fallback;
}

struct FaceList {
    std::string folder;
    long long stamp = -1;
    std::vector<PfFontFace> faces;
    // Counts the readings of the folder: fonts realised from an older one
    // are not used again.
    unsigned long long generation = 0;
};

FaceList& Faces() {
    static FaceList list;
    return list;
}

// The faces of the Fonts folder, read once and again only when the folder
// changes (its modification time moves when a font is added or removed):
// realising a font costs one stat of the folder, not a listing.
// Tells whether the folder may have changed since it was last read: a
// watch on it (no path to walk, one read that finds nothing), else its
// modification time.
// A process made by fork shares the watch's descriptor with its parent:
// the child's first look makes a watch of its own.  The counter moves in
// the child at every fork, so that a look costs no call to learn the
// process.
std::atomic<unsigned> forks{0};

struct FolderWatch {
    // It is -1 while nothing is watched; Changed then answers true and the caller must look for
    // itself.
    int fd = -1;
    unsigned forksSeen = 0;
    std::string folder;

    FolderWatch() {
        // A static, so the fork handler is registered once however many watches are made. As the
        // third argument of pthread_atfork it runs in the child only.
        static const int registered =
            pthread_atfork(nullptr, nullptr, [] { forks.fetch_add(1, std::memory_order_relaxed); });
        (void)registered;
    }

    // False when nothing happened in the folder since the last call.
    bool Changed(const std::string& path) {
        // Reading takes events away from every process that shares the descriptor, so a child must
        // not read its parent's watch: it would swallow a change the parent has yet to see.
        const bool forked = forksSeen != forks.load(std::memory_order_relaxed);
        if (fd >= 0 && (forked || folder != path)) {
            if (!forked) close(fd);
            fd = -1;
        }
        if (fd < 0) return true;
        char events[4096];
        bool any = false;
        // Empties the queue, so that the next call reports only what happens after this one. The
        // descriptor is non-blocking, so the loop ends when there is nothing more to read.
        for (;;) {
            const ssize_t n = read(fd, events, sizeof events);
            if (n > 0) {
                any = true;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            // EAGAIN: nothing (more) to read.
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                close(fd);
                fd = -1;
                return true;
            }
            return any;
        }
    }
    // Watches `path` from now on.
    void Watch(const std::string& path) {
        if (fd >= 0 && forksSeen == forks.load(std::memory_order_relaxed)) close(fd);
        fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        forksSeen = forks.load(std::memory_order_relaxed);
        folder = path;
        // The mask covers files that come, go or are rewritten, and the folder itself being
        // removed or moved. When the watch cannot be set, fd goes back to -1 and ScanFaces relies
        // on the modification time.
        if (fd >= 0 &&
            inotify_add_watch(fd, path.c_str(),
                              IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                  IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF) < 0) {
            close(fd);
            fd = -1;
        }
    }
};

// Every call looks (a page of text realises its font for every line, and
// with the watch a look is one read that finds nothing): a font put in or
// taken out just before is seen by the very next realisation, however soon
// it comes.
const std::vector<PfFontFace>& ScanFaces() {
    // Three answers in rising cost: the watch saw nothing, so the list stands; the folder's
    // modification time is the recorded one, so it stands too; otherwise the faces are read again.
    // The result refers to the shared list, so it is good only under FontLock and until the next
    // reading.
    FaceList& list = Faces();
    static FolderWatch watch;
    const std::string folder = FontsFolder();
    if (list.folder == folder && !list.faces.empty() && watch.fd >= 0 && !watch.Changed(folder))
        return list.faces;
    struct stat st {};
    bool found = stat(folder.c_str(), &st) == 0;
    long long stamp = static_cast<long long>(st.st_mtime) * 1000000000LL + st.st_mtim.tv_nsec;
    if (found && list.folder == folder && list.stamp == stamp && !list.faces.empty())
        return list.faces;
    // A missing folder or one without fonts is first filled from the host. That changes the
    // folder, so it is looked at again to record the time it has now.
    if (!found || FolderFonts(folder).empty()) {
        LinkHostFonts(folder);
        found = stat(folder.c_str(), &st) == 0;
        stamp = static_cast<long long>(st.st_mtime) * 1000000000LL + st.st_mtim.tv_nsec;
    }
    list.folder = folder;
    list.stamp = stamp;
    list.faces.clear();
    // Tells PfRealiseFont that idle fonts made from the earlier list are out of date.
    ++list.generation;
    // Watched before it is read: a font added while it is read is seen next
    // time.
    watch.Watch(folder);
    FT_Library lib = Library();
    if (lib == nullptr) return list.faces;
    for (const std::string& path : FolderFonts(folder)) {
        // The first face tells how many the file holds, so a file of one
        // face is opened once; a file whose first face cannot be read is
        // only asked for its count.
        FT_Face first = nullptr;
        FT_Long members = 0;
        if (FT_New_Face(lib, path.c_str(), 0, &first) == 0) {
            members = std::min<FT_Long>(first->num_faces, 64);
        } else {
            FT_Face probe = nullptr;
            first = nullptr;
            if (FT_New_Face(lib, path.c_str(), -1, &probe) != 0) continue;
            members = std::min<FT_Long>(probe->num_faces, 64);
            FT_Done_Face(probe);
        }
        if (members < 1 && first != nullptr) FT_Done_Face(first);
        for (FT_Long i = 0; i < members; ++i) {
            FT_Face face = nullptr;
            if (i == 0) {
                if (first == nullptr) continue;
                face = first;
            } else if (FT_New_Face(lib, path.c_str(), i, &face) != 0) {
                continue;
            }
            if (!FT_IS_SFNT(face) || !FT_IS_SCALABLE(face)) {
                FT_Done_Face(face);
                continue;
            }
            PfFontFace f;
            f.file = path;
            f.index = static_cast<int>(i);
            f.family = SfntName(face, TT_NAME_ID_FONT_FAMILY);
            if (f.family.empty()) f.family = FromAscii(face->family_name);
            f.fullName = SfntName(face, TT_NAME_ID_FULL_NAME);
            f.style = FromAscii(face->style_name);
            if (f.fullName.empty()) f.fullName = f.family;
            f.bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
            f.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
            f.fixedPitch = FT_IS_FIXED_WIDTH(face);
            auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
            // A weight outside 100 to 1000 is not believed; the bold flag then decides between
            // FW_BOLD and FW_NORMAL.
            f.weight = os2 != nullptr && os2->usWeightClass >= 100 && os2->usWeightClass <= 1000
                           ? os2->usWeightClass
                           : (f.bold ? FW_BOLD : FW_NORMAL);
            // Faces that are not plain text faces (condensed, light, maths)
            // keep their own family names from FreeType's style.
            list.faces.push_back(std::move(f));
            FT_Done_Face(face);
        }
    }
    return list.faces;
}

// Faces asked for under the names of the platform's usual fonts.
const char16_t* AliasOf(const std::u16string& folded) {
    // Both columns must be in lower case: ChooseFace looks up a folded name and compares the
    // answer with folded family names.
    static const std::pair<const char16_t*, const char16_t*> aliases[] = {
        {u"arial", u"liberation sans"},
        {u"helvetica", u"liberation sans"},
        {u"helv", u"liberation sans"},
        {u"ms shell dlg", u"liberation sans"},
        {u"times new roman", u"liberation serif"},
        {u"times", u"liberation serif"},
        {u"tms rmn", u"liberation serif"},
        {u"courier new", u"liberation mono"},
        {u"courier", u"liberation mono"},
        {u"arial narrow", u"liberation sans narrow"},
    };
    for (const auto& a : aliases)
        if (folded == a.first) return a.second;
    return nullptr;
}

}  // namespace

std::vector<PfFontFace> PfListFontFaces() {
    std::lock_guard<std::recursive_mutex> guard(FontLock());
    return ScanFaces();
}

// ---- Realised fonts --------------------------------------------------------------------

struct PfRealisedFont {
    // Must stay the first member: FontOf turns the address of fo back into the address of the
    // whole font.
    FONTOBJ fo{};
    PfFontFace face;
    // Shared with the cache of LoadFile; it must outlive ft, which reads from its bytes.
    std::shared_ptr<FontFile> file;
    FT_Face ft = nullptr;
    std::vector<BYTE> ifi;  // IFIMETRICS and its texts
    XformRec* xform = nullptr;
    XFORML m{1, 0, 0, 1, 0, 0};  // notional (y down) to device
    double angle = 0;            // escapement, radians
    double upem = 2048;
    double heightScale = 1;  // device units per font unit along the height
    double widthScale = 1;   // device units per font unit along the baseline
    // Set when the asked name starts with @; BuildMetrics then puts the @ back on the reported
    // family and face names.
    bool vertical = false;
    bool underline = false;
    bool strikeOut = false;
    // The answer of the last FONTOBJ_cGetGlyphs.
    GLYPHDATA glyph{};
    // The answer in glyph points into this buffer or at path, so the next FONTOBJ_cGetGlyphs on
    // the font replaces it.
    std::vector<BYTE> bits;
    PathRec* path = nullptr;
    // What it was realised from, so that a released font can serve the
    // next realisation of the same LOGFONT and transform.
    LOGFONTW lf{};
    XFORM toDevice{};
    unsigned long long faces = 0;
    // Glyph of each character and advance of each glyph (font units), filled
    // as they are first asked for: text lays out the same characters again
    // and again.
    std::vector<std::int32_t> glyphOf;
    // In both tables -1 marks an entry not yet asked for; GlyphOf and AdvanceOf size and fill
    // them.
    std::vector<double> advanceOf;
};

namespace {

// The fonts handed out and not yet released. A font is in this set or in IdleFonts, not in both.
std::set<const FONTOBJ*>& LiveFonts() {
    static std::set<const FONTOBJ*> live;
    return live;
}

// Looks the pointer up before using it, so a released font, a device font or a foreign pointer
// gives null and is never cast.
PfRealisedFont* FontOf(FONTOBJ* fo) {
    if (fo == nullptr || LiveFonts().count(fo) == 0) return nullptr;
    return reinterpret_cast<PfRealisedFont*>(fo);
}

// Realised and device fonts draw their iUniq from this one series, so a number tells the two kinds
// apart as well.
ULONG NextUniq() {
    static ULONG next = 1;
    return next++;
}

// Looks for the asked family, then its alias, then a fallback by pitch and family, and at last
// takes the first face; null means that the list is empty. The result points into faces. simBold
// and simItalic are written only when a face is found, and tell which wanted styles it lacks.
const PfFontFace* ChooseFace(const std::vector<PfFontFace>& faces, const LOGFONTW& lf,
                             bool* simBold, bool* simItalic) {
    std::u16string asked;
    for (int i = 0; i < LF_FACESIZE && lf.lfFaceName[i] != 0; ++i) asked += lf.lfFaceName[i];
    // The @ only marks vertical use; the family is looked up without it.
    if (!asked.empty() && asked[0] == u'@') asked.erase(0, 1);
    std::u16string folded = Fold(asked);
    const bool wantBold = lf.lfWeight >= 600;
    const bool wantItalic = lf.lfItalic != 0;
    auto pick = [&](const std::u16string& family) -> const PfFontFace* {
        const PfFontFace* best = nullptr;
        int bestScore = -1;
        for (const PfFontFace& f : faces) {
            if (Fold(f.family) != family && Fold(f.fullName) != family) continue;
            // Weight counts more than slant. For a bold upright request, a bold upright face of
            // weight FW_BOLD scores 4 + 2 + 1 = 7, and the upright regular whose full name is the
            // family's scores 2 + 1 = 3.
            int score = 0;
            if (f.bold == wantBold) score += 4;
            if (f.italic == wantItalic) score += 2;
            // The plain member of a family before its light or condensed kin.
            if (Fold(f.fullName) == family || f.weight == (wantBold ? FW_BOLD : FW_NORMAL))
                score += 1;
            if (score > bestScore) {
                bestScore = score;
                best = &f;
            }
        }
        return best;
    };
    const PfFontFace* face = folded.empty() ? nullptr : pick(folded);
    if (face == nullptr && !folded.empty())
        if (const char16_t* alias = AliasOf(folded)) face = pick(alias);
    if (face == nullptr) {
        // The low two bits are the pitch and the high four the family. The null at the end of the
        // array stops the search.
        const BYTE pitch = lf.lfPitchAndFamily & 3;
        const BYTE family = lf.lfPitchAndFamily & 0xF0;
        const char16_t* fallback[3] = {u"dejavu sans", u"liberation sans", nullptr};
        if (pitch == FIXED_PITCH || family == FF_MODERN) {
            fallback[0] = u"dejavu sans mono";
            fallback[1] = u"liberation mono";
        } else if (family == FF_ROMAN) {
            fallback[0] = u"dejavu serif";
            fallback[1] = u"liberation serif";
        }
        for (int i = 0; face == nullptr && fallback[i] != nullptr; ++i) face = pick(fallback[i]);
    }
    if (face == nullptr && !faces.empty()) face = &faces.front();
    if (face != nullptr) {
        *simBold = wantBold && !face->bold;
        *simItalic = wantItalic && !face->italic;
    }
    return face;
}

// Appends the text with its terminator and sets offset to where it starts, counted from the start
// of the buffer. The buffer may move as it grows, so earlier pointers into it are void afterwards,
// while offsets stay good.
void PutText(std::vector<BYTE>& buffer, PTRDIFF& offset, const std::u16string& text) {
    offset = static_cast<PTRDIFF>(buffer.size());
    const size_t bytes = (text.size() + 1) * sizeof(char16_t);
    buffer.resize(buffer.size() + bytes, 0);
    std::memcpy(buffer.data() + offset, text.data(), text.size() * sizeof(char16_t));
}

// Fills one IFIMETRICS from the OS/2 and post tables, or from FreeType's own figures where these
// are missing, then appends the four texts behind it in f.ifi. It reads face, file, ft and
// vertical of the font, so these must be set first.
void BuildMetrics(PfRealisedFont& f, bool simBold, bool simItalic) {
    FT_Face face = f.ft;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
    IFIMETRICS ifi{};
    ifi.cjThis = sizeof(IFIMETRICS);
    ifi.jWinCharSet = ANSI_CHARSET;
    ifi.jWinPitchAndFamily = f.face.fixedPitch ? FIXED_PITCH : VARIABLE_PITCH;
    // FreeType marks an absent OS/2 table with version 0xFFFF.
    if (os2 != nullptr && os2->version != 0xFFFF) {
        const BYTE familyClass = static_cast<BYTE>(os2->sFamilyClass >> 8);
        if (f.face.fixedPitch)
            ifi.jWinPitchAndFamily |= FF_MODERN;
        else if (familyClass >= 1 && familyClass <= 7)
            ifi.jWinPitchAndFamily |= FF_ROMAN;
        else if (familyClass == 8)
            ifi.jWinPitchAndFamily |= FF_SWISS;
        std::memcpy(ifi.achVendId, os2->achVendID, 4);
        std::memcpy(&ifi.panose, os2->panose, sizeof(PANOSE));
        ifi.fwdWinAscender = static_cast<FWORD>(os2->usWinAscent);
        ifi.fwdWinDescender = static_cast<FWORD>(os2->usWinDescent);
        ifi.fwdTypoAscender = os2->sTypoAscender;
        ifi.fwdTypoDescender = os2->sTypoDescender;
        ifi.fwdTypoLineGap = os2->sTypoLineGap;
        ifi.fwdAveCharWidth = os2->xAvgCharWidth;
        ifi.fwdStrikeoutSize = os2->yStrikeoutSize;
        ifi.fwdStrikeoutPosition = os2->yStrikeoutPosition;
        ifi.fwdSubscriptXSize = os2->ySubscriptXSize;
        ifi.fwdSubscriptYSize = os2->ySubscriptYSize;
        ifi.fwdSuperscriptXSize = os2->ySuperscriptXSize;
        ifi.fwdSuperscriptYSize = os2->ySuperscriptYSize;
        ifi.fwdCapHeight = os2->version >= 2 ? os2->sCapHeight : 0;
        ifi.fwdXHeight = os2->version >= 2 ? os2->sxHeight : 0;
        ifi.fsType = os2->fsType;
    } else {
        ifi.fwdWinAscender = face->ascender;
        ifi.fwdWinDescender = static_cast<FWORD>(-face->descender);
        ifi.fwdStrikeoutSize = face->underline_thickness;
        ifi.fwdStrikeoutPosition = static_cast<FWORD>(face->ascender / 3);
    }
    // Empty window metrics would give a cell of no height, and PfRealiseFont scales a positive
    // lfHeight by that cell.
    if (ifi.fwdWinAscender == 0 && ifi.fwdWinDescender == 0) {
        ifi.fwdWinAscender = face->ascender;
        ifi.fwdWinDescender = static_cast<FWORD>(-face->descender);
    }
    ifi.usWinWeight = static_cast<USHORT>(simBold ? FW_BOLD : f.face.weight);
    ifi.flInfo = FM_INFO_TECH_TRUETYPE | FM_INFO_ARB_XFORMS | FM_INFO_1BPP |
                 FM_INFO_RETURNS_OUTLINES | FM_INFO_RETURNS_BITMAPS | FM_INFO_UNICODE_COMPLIANT;
    if (f.face.fixedPitch) ifi.flInfo |= FM_INFO_CONSTANT_WIDTH;
    if (f.face.italic || simItalic) ifi.fsSelection |= FM_SEL_ITALIC;
    if (f.face.bold || simBold) ifi.fsSelection |= FM_SEL_BOLD;
    if ((ifi.fsSelection & (FM_SEL_ITALIC | FM_SEL_BOLD)) == 0) ifi.fsSelection |= FM_SEL_REGULAR;
    ifi.fwdUnitsPerEm = static_cast<FWORD>(std::min<int>(face->units_per_EM, 0x7FFF));
    ifi.fwdLowestPPEm = 9;
    ifi.fwdMacAscender = face->ascender;
    ifi.fwdMacDescender = face->descender;
    // The line height less the extent above and below the baseline, descender being negative: 2500
    // - 1900 - 500 = 100 units. A negative gap is taken as 0.
    ifi.fwdMacLineGap =
        static_cast<FWORD>(std::max(0, face->height - face->ascender + face->descender));
    ifi.fwdMaxCharInc = face->max_advance_width;
    if (ifi.fwdAveCharWidth == 0)
        ifi.fwdAveCharWidth = static_cast<FWORD>(face->max_advance_width / 2);
    ifi.fwdUnderscoreSize = post != nullptr ? post->underlineThickness : face->underline_thickness;
    ifi.fwdUnderscorePosition =
        post != nullptr ? post->underlinePosition : face->underline_position;
    ifi.chFirstChar = 0x20;
    ifi.chLastChar = 0xFF;
    ifi.chDefaultChar = '?';
    ifi.chBreakChar = ' ';
    ifi.wcFirstChar = 0x20;
    ifi.wcLastChar = 0xFFFD;
    ifi.wcDefaultChar = u'?';
    ifi.wcBreakChar = u' ';
    ifi.ptlBaseline = POINTL{1, 0};
    ifi.ptlAspect = POINTL{1, 1};
    ifi.ptlCaret = POINTL{0, 1};
    ifi.rclFontBox = RECTL{static_cast<LONG>(face->bbox.xMin), static_cast<LONG>(face->bbox.yMax),
                           static_cast<LONG>(face->bbox.xMax), static_cast<LONG>(face->bbox.yMin)};
    // From degrees in 16.16 to tenths of a degree: -12 degrees gives -120. The shift drops the
    // fraction.
    ifi.lItalicAngle = post != nullptr ? static_cast<LONG>(post->italicAngle >> 16) * 10 : 0;
    // The fixed part goes in first, so that the offsets from PutText count from the start of the
    // record.
    f.ifi.assign(reinterpret_cast<BYTE*>(&ifi), reinterpret_cast<BYTE*>(&ifi) + sizeof(ifi));
    const std::u16string prefix = f.vertical ? u"@" : u"";
    PTRDIFF family = 0, style = 0, faceName = 0, unique = 0;
    PutText(f.ifi, family, prefix + f.face.family);
    PutText(f.ifi, style, f.face.style);
    PutText(f.ifi, faceName, prefix + f.face.fullName);
    PutText(f.ifi, unique,
            f.face.fullName + u";" + FromAscii(std::to_string(f.file->uniq).c_str()));
    // Taken only now, because each PutText may have moved the buffer.
    auto* out = reinterpret_cast<IFIMETRICS*>(f.ifi.data());
    out->cjThis = static_cast<ULONG>(f.ifi.size());
    out->dpwszFamilyName = family;
    out->dpwszStyleName = style;
    out->dpwszFaceName = faceName;
    out->dpwszUniqueName = unique;
}

// The nominal advance of a glyph in font units (unhinted).
double AdvanceUnits(FT_Face face, FT_UInt glyph) {
    FT_Fixed advance = 0;
    if (FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE, &advance) != 0) return 0;
    return static_cast<double>(advance);
}

}  // namespace

namespace {

// The name is compared only up to its terminator, so leftover characters behind it do not make two
// equal requests differ.
bool SameLogFont(const LOGFONTW& a, const LOGFONTW& b) {
    if (a.lfHeight != b.lfHeight || a.lfWidth != b.lfWidth || a.lfEscapement != b.lfEscapement ||
        a.lfOrientation != b.lfOrientation || a.lfWeight != b.lfWeight ||
        a.lfItalic != b.lfItalic || a.lfUnderline != b.lfUnderline ||
        a.lfStrikeOut != b.lfStrikeOut || a.lfCharSet != b.lfCharSet ||
        a.lfOutPrecision != b.lfOutPrecision || a.lfClipPrecision != b.lfClipPrecision ||
        a.lfQuality != b.lfQuality || a.lfPitchAndFamily != b.lfPitchAndFamily)
        return false;
    for (int i = 0; i < LF_FACESIZE; ++i) {
        if (a.lfFaceName[i] != b.lfFaceName[i]) return false;
        if (a.lfFaceName[i] == 0) return true;
    }
    return true;
}

bool SameXform(const XFORM& a, const XFORM& b) {
    return a.eM11 == b.eM11 && a.eM12 == b.eM12 && a.eM21 == b.eM21 && a.eM22 == b.eM22 &&
           a.eDx == b.eDx && a.eDy == b.eDy;
}

// Fonts released and kept for the next realisation of the same font (a
// page of text realises its font for every line): the most recent last.
std::vector<PfRealisedFont*>& IdleFonts() {
    static auto* idle = new std::vector<PfRealisedFont*>;
    return *idle;
}
constexpr size_t kIdleFonts = 16;

// The FreeType face is closed before the font is deleted, since deleting may free the file bytes
// that the face reads. The caller must take the font out of IdleFonts itself.
void FreeFont(PfRealisedFont* font) {
    if (font->path != nullptr) EngDeletePath(&font->path->po);
    if (font->xform != nullptr) DeleteXform(font->xform);
    if (font->ft != nullptr) FT_Done_Face(font->ft);
    delete font;
}

}  // namespace

// Gives a font to be returned with PfReleaseFont, or null when no face, file or FreeType is
// available. The face list is refreshed first, because that sets the generation by which idle
// fonts are judged. Then a matching idle font is reused or a new one built: face, file, metrics,
// scales, matrix, in that order, as the later steps need the earlier.
PfRealisedFont* PfRealiseFont(const LOGFONTW& lf, const XFORM& toDevice) {
    std::lock_guard<std::recursive_mutex> guard(FontLock());
    const std::vector<PfFontFace>& faces = ScanFaces();
    std::vector<PfRealisedFont*>& idle = IdleFonts();
    // Newest first, and backwards so that erasing does not skip an entry.
    for (size_t i = idle.size(); i-- > 0;) {
        PfRealisedFont* kept = idle[i];
        if (kept->faces != Faces().generation) {
            idle.erase(idle.begin() + static_cast<std::ptrdiff_t>(i));
            FreeFont(kept);
            continue;
        }
        if (SameLogFont(kept->lf, lf) && SameXform(kept->toDevice, toDevice)) {
            idle.erase(idle.begin() + static_cast<std::ptrdiff_t>(i));
            // Reuse only moves the font from one list to the other: its iUniq and its glyph and
            // advance tables stay as they were.
            LiveFonts().insert(&kept->fo);
            return kept;
        }
    }
    bool simBold = false, simItalic = false;
    const PfFontFace* chosen = ChooseFace(faces, lf, &simBold, &simItalic);
    if (chosen == nullptr || Library() == nullptr) return nullptr;
    auto font = std::make_unique<PfRealisedFont>();
    font->face = *chosen;
    font->file = LoadFile(chosen->file);
    if (font->file == nullptr) return nullptr;
    // FreeType does not copy the bytes, which is why the font holds the file.
    if (FT_New_Memory_Face(Library(), font->file->bytes.data(),
                           static_cast<FT_Long>(font->file->bytes.size()), chosen->index,
                           &font->ft) != 0)
        return nullptr;
    FT_Face face = font->ft;
    font->upem = face->units_per_EM > 0 ? face->units_per_EM : 2048;
    // Set before BuildMetrics, which reads it.
    font->vertical = lf.lfFaceName[0] == u'@';
    font->underline = lf.lfUnderline != 0;
    font->strikeOut = lf.lfStrikeOut != 0;
    BuildMetrics(*font, simBold, simItalic);
    const auto* ifi = reinterpret_cast<const IFIMETRICS*>(font->ifi.data());

    // The em height in logical units: a negative height is the em, a
    // positive one the cell (ascent and descent).
    const double cellUnits = std::max(1, ifi->fwdWinAscender + ifi->fwdWinDescender);
    // With ascent 2000, descent 560 and 2048 units to the em, a height of 20 gives 20 * 2048 /
    // 2560 = 16, while -20 gives 20. Height 0 is treated as a cell of 16.
    double em = 0;
    if (lf.lfHeight < 0)
        em = -static_cast<double>(lf.lfHeight);
    else if (lf.lfHeight > 0)
        em = lf.lfHeight * font->upem / cellUnits;
    else
        em = 16 * font->upem / cellUnits;
    // The lengths of the transformed unit vectors, so a rotation or mirroring in toDevice does not
    // alter the size.
    const double yScale = std::hypot(toDevice.eM21, toDevice.eM22);
    const double xScale = std::hypot(toDevice.eM11, toDevice.eM12);
    const double emDevice = em * (yScale > 0 ? yScale : 1);
    // Nothing of a font bigger than a page edge of 16 bits is drawable.
    const double clampedEm = std::clamp(emDevice, 1.0, 32000.0);
    font->heightScale = clampedEm / font->upem;
    // The asked average width over the natural one: with em 100, an average of 1024 units out of
    // 2048 is 50 wide, so lfWidth 25 gives 0.5. The clamp comes before the device's own ratio is
    // applied, so that ratio is not limited by it.
    double widthRatio = 1;
    if (lf.lfWidth != 0 && ifi->fwdAveCharWidth > 0)
        widthRatio = std::abs(lf.lfWidth) / (em * ifi->fwdAveCharWidth / font->upem);
    widthRatio = std::clamp(widthRatio, 0.05, 20.0);
    if (yScale > 0 && xScale > 0) widthRatio *= xScale / yScale;
    font->widthScale = font->heightScale * widthRatio;
    // lfEscapement is in tenths of a degree, so 900 gives a quarter turn.
    font->angle = (lf.lfEscapement % 3600) * 3.14159265358979323846 / 1800.0;
    const double c = std::cos(font->angle), s = std::sin(font->angle);
    const double k = font->heightScale, kx = font->widthScale;
    // The cosine of a quarter turn comes out near 6e-17; such remains are made a true 0 before
    // they reach the matrix.
    auto snap = [](double v) { return std::fabs(v) < 1e-9 ? 0.0 : v; };
    // Device y grows downwards, hence the minus: at a quarter turn the baseline runs along (0,
    // -kx), up the page.
    font->m = XFORML{static_cast<FLOATL>(snap(kx * c)),
                     static_cast<FLOATL>(snap(-kx * s)),
                     static_cast<FLOATL>(snap(k * s)),
                     static_cast<FLOATL>(snap(k * c)),
                     0,
                     0};
    font->xform = NewXform(font->m);

    FONTOBJ& fo = font->fo;
    fo.iUniq = NextUniq();
    fo.iFace = 1;
    fo.cxMax = static_cast<ULONG>(std::ceil(face->max_advance_width * kx));
    fo.flFontType =
        FO_TYPE_TRUETYPE | (simBold ? FO_SIM_BOLD : 0) | (simItalic ? FO_SIM_ITALIC : 0);
    fo.iTTUniq = font->file->uniq;
    fo.iFile = font->file->uniq;
    fo.sizLogResPpi = SIZE{96, 96};
    fo.ulStyleSize = static_cast<ULONG>(std::lround(em));
    fo.pvProducer = font.get();
    font->lf = lf;
    font->toDevice = toDevice;
    font->faces = Faces().generation;
    // From here the caller holds the font through the raw pointer, and LiveFonts makes FontOf
    // accept it.
    PfRealisedFont* out = font.release();
    LiveFonts().insert(&out->fo);
    return out;
}

// The font is not destroyed but kept among the idle ones; the oldest goes when there are more than
// 16. A pointer that is not in LiveFonts is ignored, so releasing twice in a row cannot put a font
// on the idle list twice.
void PfReleaseFont(PfRealisedFont* font) {
    if (font == nullptr) return;
    std::lock_guard<std::recursive_mutex> guard(FontLock());
    if (LiveFonts().erase(&font->fo) == 0) return;
    std::vector<PfRealisedFont*>& idle = IdleFonts();
    idle.push_back(font);
    if (idle.size() > kIdleFonts) {
        FreeFont(idle.front());
        idle.erase(idle.begin());
    }
}

FONTOBJ* PfFontObject(PfRealisedFont* font) { return font != nullptr ? &font->fo : nullptr; }
const PfFontFace* PfFontFaceOf(PfRealisedFont* font) {
    return font != nullptr ? &font->face : nullptr;
}

namespace {

// The font objects of device faces: a face, a type and a transform; for
// an enumerated face also its metrics and the scales of the transform.
struct DeviceFontObject {
    FONTOBJ fo{};
    // Owned, but not freed by the destructor; PfReleaseDeviceFont deletes it.
    XformRec* xform = nullptr;
    // Empty for an object made by PfRealiseDeviceFont, and FONTOBJ_pifi then fails.
    std::vector<BYTE> ifi;
    double heightScale = 0;  // device units per font unit, across the baseline
    double widthScale = 0;   // and along it
    double angle = 0;        // radians, counter-clockwise
};
std::map<const FONTOBJ*, std::unique_ptr<DeviceFontObject>>& DeviceFontObjects() {
    static std::map<const FONTOBJ*, std::unique_ptr<DeviceFontObject>> objects;
    return objects;
}

}  // namespace

// Device objects are asked first, since FontOf knows only realised fonts. The result belongs to
// the font and ends with it.
XFORMOBJ* FONTOBJ_pxoGetXform(FONTOBJ* fo) {
    std::lock_guard<std::recursive_mutex> guard(FontLock());
    if (fo != nullptr) {
        auto it = DeviceFontObjects().find(fo);
        if (it != DeviceFontObjects().end()) return &it->second->xform->xo;
    }
    PfRealisedFont* f = FontOf(fo);
    if (f == nullptr || f->xform == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return &f->xform->xo;
}

IFIMETRICS* FONTOBJ_pifi(FONTOBJ* fo) {
    std::lock_guard<std::recursive_mutex> guard(FontLock());
    if (fo != nullptr) {
        auto it = DeviceFontObjects().find(fo);
        if (it != DeviceFontObjects().end()) {
            if (it->second->ifi.empty()) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return nullptr;
            }
            return reinterpret_cast<IFIMETRICS*>(it->second->ifi.data());
        }
    }
    PfRealisedFont* f = FontOf(fo);
    if (f == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return reinterpret_cast<IFIMETRICS*>(f->ifi.data());
}

// Gives the whole file, for a collection with all its faces, without copying; the bytes live as
// long as the font. A device font has no file and fails. On failure *size is 0.
PVOID FONTOBJ_pvTrueTypeFontFile(FONTOBJ* fo, ULONG* size) {
    std::lock_guard<std::recursive_mutex> guard(FontLock());
    PfRealisedFont* f = FontOf(fo);
    if (size != nullptr) *size = 0;
    if (f == nullptr || f->file == nullptr || f->file->bytes.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (size != nullptr) *size = static_cast<ULONG>(f->file->bytes.size());
    return f->file->bytes.data();
}

namespace {

// FreeType's view of the font's transform: y up on both sides.
void SetTransform(PfRealisedFont& f) {
    // FreeType gets the nominal size, and the matrix takes up the rest: width ratio, turn and
    // slant. At 72 dots per inch a point is a pixel, and the least size is one pixel, 64 in 26.6.
    const double em = f.heightScale * f.upem;
    const FT_F26Dot6 size = static_cast<FT_F26Dot6>(std::lround(em * 64));
    FT_Set_Char_Size(f.ft, 0, std::max<FT_F26Dot6>(size, 64), 72, 72);
    // Divides out what the character size already scales. With 2048 units and a scale of 50 /
    // 2048, size is 3200 and norm 40.96, so an upright yy is 1.0, or 65536.
    const double norm = f.upem / (std::max<FT_F26Dot6>(size, 64) / 64.0);
    FT_Matrix matrix;
    matrix.xx = static_cast<FT_Fixed>(std::lround(f.m.eM11 * norm * 65536));
    // The font's matrix has y down, so the two mixed terms change sign; in yy both flips cancel.
    matrix.xy = static_cast<FT_Fixed>(std::lround(-f.m.eM21 * norm * 65536));
    matrix.yx = static_cast<FT_Fixed>(std::lround(-f.m.eM12 * norm * 65536));
    matrix.yy = static_cast<FT_Fixed>(std::lround(f.m.eM22 * norm * 65536));
    // Leans upright text by a fifth of its height: a point 10 pixels up moves 2 to the right.
    if ((f.fo.flFontType & FO_SIM_ITALIC) != 0) matrix.xy += static_cast<FT_Fixed>(0.2 * 65536);
    FT_Set_Transform(f.ft, &matrix, nullptr);
}

// Collects FreeType's callbacks into subpaths made of runs, where a run holds only lines or only
// Bezier curves. current is the last point reached, from which the next segment starts.
struct OutlineBuilder {
    PathRec* path;
    POINTFIX current{0, 0};
    static POINTFIX Fix(const FT_Vector* v) {
        // 26.6 y up to 28.4 y down.
        return POINTFIX{static_cast<FIX>(v->x / 4), static_cast<FIX>(-v->y / 4)};
    }
    // Returns the run to extend, and starts a new one when the kind changes. Only the first run of
    // a subpath records its starting point; a later one goes on from the last point of the run
    // before.
    Run& Current(bool bezier) {
        Subpath& s = path->subpaths.back();
        if (s.runs.empty() || s.runs.back().bezier != bezier) {
            Run r;
            r.bezier = bezier;
            if (s.runs.empty()) r.points.push_back(current);
            s.runs.push_back(std::move(r));
        }
        return s.runs.back();
    }
};

// FreeType's contours are closed, and a new move ends the one before. No point is stored yet:
// current keeps it until the first segment asks for a run.
int MoveTo(const FT_Vector* to, void* user) {
    auto* b = static_cast<OutlineBuilder*>(user);
    Subpath s;
    s.closed = true;
    b->path->subpaths.push_back(std::move(s));
    b->current = OutlineBuilder::Fix(to);
    return 0;
}

int LineTo(const FT_Vector* to, void* user) {
    auto* b = static_cast<OutlineBuilder*>(user);
    // A non-zero answer makes FT_Outline_Decompose stop with an error.
    if (b->path->subpaths.empty()) return 1;
    // Must come before current is moved, because a first run begins with the old point.
    b->Current(false).points.push_back(OutlineBuilder::Fix(to));
    b->current = OutlineBuilder::Fix(to);
    return 0;
}

int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* b = static_cast<OutlineBuilder*>(user);
    if (b->path->subpaths.empty()) return 1;
    Run& r = b->Current(true);
    r.points.push_back(OutlineBuilder::Fix(c1));
    r.points.push_back(OutlineBuilder::Fix(c2));
    r.points.push_back(OutlineBuilder::Fix(to));
    b->current = OutlineBuilder::Fix(to);
    return 0;
}

int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* b = static_cast<OutlineBuilder*>(user);
    const POINTFIX p0 = b->current, q = OutlineBuilder::Fix(control), p = OutlineBuilder::Fix(to);
    // The quadratic as a cubic: control points two thirds of the way.
    FT_Vector c1{(p0.x + 2 * q.x) / 3 * 4, -(p0.y + 2 * q.y) / 3 * 4};
    // Times 4 and negated, back to 26.6 with y up, because CubicTo converts again. With start x 0
    // and control x 48, the first point is 96 / 3 = 32, handed on as 128 and turned back into 32.
    FT_Vector c2{(p.x + 2 * q.x) / 3 * 4, -(p.y + 2 * q.y) / 3 * 4};
    return CubicTo(&c1, &c2, to, user);
}

}  // namespace

// Gives one glyph per call, as a monochrome bitmap or a path, and returns 1 on success. The
// GLYPHDATA, its bits and its path are kept in the font, so they hold only until the next call for
// that font. Device fonts are refused by FontOf.
ULONG FONTOBJ_cGetGlyphs(FONTOBJ* fo, ULONG mode, ULONG count, HGLYPH* handles, PVOID* glyph) {
    std::lock_guard<std::recursive_mutex> guard(FontLock());
    PfRealisedFont* f = FontOf(fo);
    if (f == nullptr || count != 1 || handles == nullptr || glyph == nullptr ||
        (mode != FO_GLYPHBITS && mode != FO_PATHOBJ) ||
        handles[0] >= static_cast<HGLYPH>(f->ft->num_glyphs)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    SetTransform(*f);
    // The bitmap is hinted for one-bit output, the outline is not hinted at all. Bitmaps embedded
    // in the font are skipped in both cases, since they would not follow the transform.
    const FT_Int32 load = mode == FO_GLYPHBITS ? FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO
                                               : FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING;
    if (FT_Load_Glyph(f->ft, handles[0], load) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    FT_GlyphSlot slot = f->ft->glyph;
    // Thickens by a thirty-second of the em, but at least a pixel: at 64 pixels to the em the
    // strength is 128, or 2 pixels. It must happen before rendering or decomposing.
    if ((f->fo.flFontType & FO_SIM_BOLD) != 0 && slot->format == FT_GLYPH_FORMAT_OUTLINE)
        FT_Outline_Embolden(&slot->outline, std::max<FT_Pos>(64, f->ft->size->metrics.y_ppem * 2));
    GLYPHDATA& gd = f->glyph;
    gd = GLYPHDATA{};
    gd.hg = handles[0];
    // In 28.4 along the baseline, from the unhinted advance: 1024 units at 0.05 are 51.2 pixels,
    // stored as 819.
    gd.fxD = static_cast<FIX>(std::lround(AdvanceUnits(f->ft, handles[0]) * f->widthScale * 16));
    gd.fxA = 0;
    gd.fxAB = gd.fxD;
    // From 4 fraction bits to the 32 of a 32.32 number: one pixel, 16, becomes 2 to the power 32.
    gd.ptqD.x = static_cast<LONGLONG>(gd.fxD) << 28;
    if (mode == FO_GLYPHBITS) {
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        const FT_Bitmap& bm = slot->bitmap;
        LONG width = static_cast<LONG>(bm.width), height = static_cast<LONG>(bm.rows);
        // An empty glyph (a space) is one blank pixel, as the engine hands them.
        const bool empty = width == 0 || height == 0;
        if (empty) width = height = 1;
        const size_t stride = static_cast<size_t>((width + 7) / 8);
        // A glyph bitmap of more than 16 MB is not one a page can take.
        if (stride * static_cast<size_t>(height) > (16u << 20)) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        f->bits.assign(offsetof(GLYPHBITS, aj) + stride * static_cast<size_t>(height) + 4, 0);
        auto* gb = reinterpret_cast<GLYPHBITS*>(f->bits.data());
        gb->ptlOrigin = empty ? POINTL{0, 0} : POINTL{slot->bitmap_left, -slot->bitmap_top};
        gb->sizlBitmap = SIZEL{width, height};
        if (!empty)
            for (LONG y = 0; y < height; ++y) {
                // FreeType's pitch can be longer than stride, so each row is copied on its own.
                const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
                std::memcpy(gb->aj + static_cast<size_t>(y) * stride, row, stride);
            }
        gd.gdf.pgb = gb;
        gd.rclInk = RECTL{gb->ptlOrigin.x, gb->ptlOrigin.y, gb->ptlOrigin.x + width,
                          gb->ptlOrigin.y + height};
        // Ink is measured upwards in sixteenths: a bitmap 12 high with its top 10 above the
        // baseline gives 160 and -32.
        gd.fxInkTop = -gb->ptlOrigin.y * 16;
        gd.fxInkBottom = (-gb->ptlOrigin.y - height) * 16;
    } else {
        // The path of the previous answer is freed here. If decomposing fails below, the new one
        // stays in the font and goes at the next path request or in FreeFont.
        if (f->path != nullptr) EngDeletePath(&f->path->po);
        f->path = NewPath();
        OutlineBuilder builder{f->path};
        FT_Outline_Funcs funcs{};
        funcs.move_to = MoveTo;
        funcs.line_to = LineTo;
        funcs.conic_to = ConicTo;
        funcs.cubic_to = CubicTo;
        if (slot->format != FT_GLYPH_FORMAT_OUTLINE ||
            FT_Outline_Decompose(&slot->outline, &funcs, &builder) != 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // Contours that never drew (a lone move) are dropped.
        auto& subs = f->path->subpaths;
        subs.erase(std::remove_if(subs.begin(), subs.end(),
                                  [](const Subpath& s) { return s.runs.empty(); }),
                   subs.end());
        f->path->Recount();
        gd.gdf.ppo = &f->path->po;
    }
    *glyph = &gd;
    return 1;
}

// ---- Layout ----------------------------------------------------------------------------

namespace {

// A run of text once its glyphs are placed: its baseline start (bx, by), the
// cosine and sine of its turn, how far it advanced, the scale from the
// font's units to device units, and the fixed increment (0 for none).
struct PlacedRun {
    // The turn is counter-clockwise on a page whose y grows downwards: a step d along the baseline
    // moves by (d * c, -d * s).
    double c, s, bx, by, pen, scale;
    LONG charInc;
};

// What every layout ends with: the accelerator flags, the increment, the
// background (the cell from the start to the end of the advance, turned
// with the run) and, along a horizontal run, the underline and strike-out
// bars that are asked for.  Boxes stay inside the engine's coordinate range.
void FinishLayout(const IFIMETRICS* ifi, const PlacedRun& run, bool defaultPlacement,
                  bool glyphIndex, bool underline, bool strikeOut, PfTextLayout* layout) {
    const double c = run.c, s = run.s, bx = run.bx, by = run.by, pen = run.pen;
    const double ascent = ifi->fwdWinAscender * run.scale;
    const double descent = ifi->fwdWinDescender * run.scale;
    // Text turned by half a turn has c < 0, so it gets neither the horizontal flag nor the bars.
    const bool horizontal = std::fabs(s) < 1e-9 && c > 0;
    const bool vertical = std::fabs(c) < 1e-9;
    layout->flAccel = (defaultPlacement ? SO_FLAG_DEFAULT_PLACEMENT : 0) |
                      (glyphIndex ? SO_GLYPHINDEX_TEXTOUT : 0);
    if (horizontal) layout->flAccel |= SO_HORIZONTAL;
    if (vertical) layout->flAccel |= SO_VERTICAL;
    layout->charInc = static_cast<ULONG>(run.charInc);
    const double corners[4][2] = {{0, -ascent}, {pen, -ascent}, {0, descent}, {pen, descent}};
    double minX = 1e18, minY = 1e18, maxX = -1e18, maxY = -1e18;
    for (const auto& corner : corners) {
        // At a quarter turn, with pen 100, ascent 20 and descent 5, the box spans x from bx - 20
        // to bx + 5 and y from by - 100 to by.
        const double x = bx + corner[0] * c + corner[1] * s;
        const double y = by - corner[0] * s + corner[1] * c;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    auto clampL = [](double v) {
        return static_cast<LONG>(std::clamp(v, -1073741824.0, 1073741824.0));
    };
    layout->background = RECTL{clampL(std::floor(minX)), clampL(std::floor(minY)),
                               clampL(std::ceil(maxX)), clampL(std::ceil(maxY))};
    if (!horizontal) return;
    auto bar = [&](double position, double size) {
        // At least one pixel, so that a small font keeps its line. A position of -100 at a scale
        // of 0.05 puts the top 5 below the baseline.
        const double thick = std::max(1.0, size * run.scale);
        // Both positions name the top of the stroke, above the baseline.
        const double top = by - position * run.scale;
        layout->extra.push_back(RECTL{clampL(std::floor(bx)), clampL(std::lround(top)),
                                      clampL(std::ceil(bx + pen)),
                                      clampL(std::lround(top + thick))});
    };
    if (underline) bar(ifi->fwdUnderscorePosition, ifi->fwdUnderscoreSize);
    if (strikeOut) bar(ifi->fwdStrikeoutPosition, ifi->fwdStrikeoutSize);
}

}  // namespace

namespace {

// The table has an entry for each 16-bit unit, so any WCHAR can index it. A character the font
// lacks is remembered as glyph 0 and not asked for again.
FT_UInt GlyphOf(PfRealisedFont* f, WCHAR c) {
    if (f->glyphOf.empty()) f->glyphOf.assign(0x10000, -1);
    std::int32_t& g = f->glyphOf[c];
    if (g < 0) g = static_cast<std::int32_t>(FT_Get_Char_Index(f->ft, c));
    return static_cast<FT_UInt>(g);
}

// A glyph number past the font's count goes straight to FreeType, because it would index beyond
// the table; text given as glyph indices can hold one.
double AdvanceOf(PfRealisedFont* f, FT_UInt g) {
    if (g >= static_cast<FT_UInt>(f->ft->num_glyphs)) return AdvanceUnits(f->ft, g);
    if (f->advanceOf.empty()) f->advanceOf.assign(static_cast<size_t>(f->ft->num_glyphs), -1);
    double& a = f->advanceOf[g];
    if (a < 0) a = AdvanceUnits(f->ft, g);
    return a;
}

}  // namespace

namespace {

// std::lround without the library call (the nearest whole number, halves
// away from zero) for the glyph positions of a layout; values far out of a
// position's range go to std::lround itself.
long RoundPosition(double v) {
    // Written as a negation so that NaN takes this way too: converting it to long below would be
    // undefined.
    if (!(std::fabs(v) < 4503599627370496.0)) return std::lround(v);  // 2^52, or NaN
    // Cuts towards zero, so rest has the sign of v: 2.5 leaves 0.5 and gives 3, -2.5 leaves -0.5
    // and gives -3.
    long t = static_cast<long>(v);
    const double rest = v - static_cast<double>(t);  // exact below 2^52
    if (rest >= 0.5)
        ++t;
    else if (rest <= -0.5)
        --t;
    return t;
}

}  // namespace

// Places the glyphs of one text, with origin at the top of the cell, not on the baseline. A glyph
// advances by the caller's dx, else by a whole increment for fixed pitch, else by the font's
// scaled advance. FinishLayout adds the flags, the background and the bars. False means bad
// arguments, and layout is then left untouched.
bool PfLayoutText(PfRealisedFont* f, POINTL origin, const WCHAR* text, UINT count, const LONG* dx,
                  UINT options, PfTextLayout* layout) {
    std::lock_guard<std::recursive_mutex> guard(FontLock());
    if (f == nullptr || layout == nullptr || (text == nullptr && count > 0) || count > 0xFFFF)
        return false;
    *layout = PfTextLayout{};
    FT_Face face = f->ft;
    const auto* ifi = reinterpret_cast<const IFIMETRICS*>(f->ifi.data());
    const double c = std::cos(f->angle), s = std::sin(f->angle);
    const double ascent = ifi->fwdWinAscender * f->heightScale;
    // Baseline start: down from the cell's top by the ascent.
    const double bx = origin.x + ascent * s, by = origin.y + ascent * c;
    const bool glyphIndex = (options & ETO_GLYPH_INDEX) != 0;
    const bool horizontal = std::fabs(s) < 1e-9 && c > 0;
    const bool vertical = std::fabs(c) < 1e-9;
    // A fixed-pitch font laid out by its own advances steps by a whole increment.
    LONG charInc = 0;
    // The first glyph stands for all of them. 1229 units at 0.05 are 61.45, so the increment is
    // 61. One that rounds to 0 is not used, and the glyphs then advance by their own widths.
    if (dx == nullptr && f->face.fixedPitch && (horizontal || vertical) && count > 0) {
        const FT_UInt g = glyphIndex ? text[0] : GlyphOf(f, text[0]);
        charInc = static_cast<LONG>(std::lround(AdvanceOf(f, g) * f->widthScale));
        if (charInc <= 0) charInc = 0;
    }
    double pen = 0;
    layout->glyphs.resize(count);
    layout->positions.resize(count);
    HGLYPH* glyphs = layout->glyphs.data();
    POINTL* positions = layout->positions.data();
    const FT_UInt glyphCount = static_cast<FT_UInt>(face->num_glyphs);
    for (UINT i = 0; i < count; ++i) {
        const FT_UInt g = glyphIndex ? text[i] : GlyphOf(f, text[i]);
        glyphs[i] = g < glyphCount ? g : 0;
    }
    // The glyphs are placed in a loop of their own: with given advances or
    // a fixed increment it makes no call, and the pen stays in a register.
    for (UINT i = 0; i < count; ++i) {
        const FT_UInt g = static_cast<FT_UInt>(glyphs[i]);
        // The pen keeps its fraction and only the position is rounded, so errors do not add up:
        // from 0, an advance of 10.4 gives 0, 10, 21, 31.
        const LONG px = static_cast<LONG>(RoundPosition(bx + pen * c));
        const LONG py = static_cast<LONG>(RoundPosition(by - pen * s));
        positions[i] = POINTL{px, py};
        if (dx != nullptr)
            pen += dx[i];
        else if (charInc != 0)
            pen += charInc;
        else
            pen += AdvanceOf(f, g) * f->widthScale;
    }
    FinishLayout(ifi, {c, s, bx, by, pen, f->heightScale, charInc}, dx == nullptr, glyphIndex,
                 count > 0 && f->underline, count > 0 && f->strikeOut, layout);
    return true;
}

double PfCharAdvance(PfRealisedFont* f, WCHAR c) {
    std::lock_guard<std::recursive_mutex> guard(FontLock());
    if (f == nullptr) return 0;
    const FT_UInt g = GlyphOf(f, c);
    if (g == 0) return 0;
    return AdvanceOf(f, g) * f->widthScale;
}

void PfFontExtents(PfRealisedFont* f, double* ascent, double* descent) {
    std::lock_guard<std::recursive_mutex> guard(FontLock());
    if (f == nullptr) return;
    const auto* ifi = reinterpret_cast<const IFIMETRICS*>(f->ifi.data());
    if (ascent != nullptr) *ascent = ifi->fwdWinAscender * f->heightScale;
    if (descent != nullptr) *descent = ifi->fwdWinDescender * f->heightScale;
}

// ---- Strings of glyphs -----------------------------------------------------------------

namespace {
// The enumeration state of each string in use: enumerated or not.
std::map<const STROBJ*, bool>& Enumerated() {
    // Keyed by address, so PfForgetStrObj must remove the entry when its string ends, or a new
    // string at that address would look enumerated.
    static std::map<const STROBJ*, bool> state;
    return state;
}
}  // namespace

void STROBJ_vEnumStart(STROBJ* text) {
    if (text == nullptr) return;
    std::lock_guard<std::recursive_mutex> guard(FontLock());
    Enumerated()[text] = false;
}

BOOL STROBJ_bEnum(STROBJ* text, ULONG* count, GLYPHPOS** positions) {
    if (text == nullptr || count == nullptr || positions == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::recursive_mutex> guard(FontLock());
    // A string seen for the first time gets a false entry here, so enumerating without
    // STROBJ_vEnumStart works.
    bool& done = Enumerated()[text];
    if (done) {
        *count = 0;
        *positions = nullptr;
        return FALSE;
    }
    done = true;
    *count = text->cGlyphs;
    *positions = text->pgp;
    return FALSE;  // this was the last (and only) batch
}

void PfForgetStrObj(STROBJ* text) {
    std::lock_guard<std::recursive_mutex> guard(FontLock());
    Enumerated().erase(text);
}

// ---- Glyph sets ------------------------------------------------------------------------

FD_GLYPHSET* EngComputeGlyphSet(INT codePage, INT first, INT count) {
    // Handles are the byte values themselves, so the range must lie within 0 to 255.
    if (count <= 0 || count > 256 || first < 0 || first + count > 256) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<std::pair<WCHAR, HGLYPH>> map;
    for (INT i = 0; i < count; ++i) {
        const char byte = static_cast<char>(first + i);
        WCHAR wc = 0;
        // A byte that is no character by itself in this code page, such as a lead byte, is left
        // out.
        if (MultiByteToWideChar(static_cast<UINT>(codePage), 0, &byte, 1, &wc, 1) != 1) continue;
        map.emplace_back(wc, static_cast<HGLYPH>(first + i));
    }
    if (map.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Pairs sort by character, then handle, so where two bytes give one character the lower byte
    // stays.
    std::sort(map.begin(), map.end());
    map.erase(std::unique(map.begin(), map.end(),
                          [](const auto& a, const auto& b) { return a.first == b.first; }),
              map.end());
    std::vector<std::pair<size_t, size_t>> runs;  // start, length
    // A run is a stretch of consecutive characters: the characters 0x41, 0x42, 0x43 and 0x61 give
    // one run of 3 and one of 1.
    for (size_t i = 0; i < map.size(); ++i) {
        if (!runs.empty() && map[i].first == map[i - 1].first + 1)
            ++runs.back().second;
        else
            runs.emplace_back(i, 1);
    }
    // One block holds the header, the runs and then the handles. The phg pointers lead into the
    // same block, so it must stay in one piece and is freed as one.
    const size_t head = offsetof(FD_GLYPHSET, awcrun) + runs.size() * sizeof(WCRUN);
    const size_t total = head + map.size() * sizeof(HGLYPH);
    auto* set =
        static_cast<FD_GLYPHSET*>(EngAllocMem(FL_ZERO_MEMORY, static_cast<ULONG>(total), 0));
    if (set == nullptr) return nullptr;
    set->cjThis = static_cast<ULONG>(total);
    set->flAccel = GS_8BIT_HANDLES;
    set->cGlyphsSupported = static_cast<ULONG>(map.size());
    set->cRuns = static_cast<ULONG>(runs.size());
    auto* handles = reinterpret_cast<HGLYPH*>(reinterpret_cast<BYTE*>(set) + head);
    for (size_t i = 0; i < map.size(); ++i) handles[i] = map[i].second;
    for (size_t r = 0; r < runs.size(); ++r) {
        set->awcrun[r].wcLow = map[runs[r].first].first;
        set->awcrun[r].cGlyphs = static_cast<USHORT>(runs[r].second);
        set->awcrun[r].phg = handles + runs[r].first;
    }
    return set;
}

// Finds a resource by integer name and type, each from 1 to 65535 because MAKEINTRESOURCEW carries
// 16 bits. The bytes belong to the module and are not to be freed. *size stays 0 unless bytes are
// returned.
PVOID EngFindResource(HANDLE module, int name, int type, ULONG* size) {
    if (size != nullptr) *size = 0;
    if (module == nullptr || name <= 0 || name > 0xFFFF || type <= 0 || type > 0xFFFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* library = static_cast<HMODULE>(module);
    HRSRC found = FindResourceW(library, MAKEINTRESOURCEW(name), MAKEINTRESOURCEW(type));
    if (found == nullptr) return nullptr;
    HGLOBAL loaded = LoadResource(library, found);
    PVOID bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes != nullptr && size != nullptr) *size = SizeofResource(library, found);
    return bytes;
}

// ---- Kerning ---------------------------------------------------------------------------

namespace {

DWORD BigWord(const BYTE* p) { return static_cast<DWORD>((p[0] << 8) | p[1]); }
DWORD BigLong(const BYTE* p) {
    return (static_cast<DWORD>(p[0]) << 24) | (static_cast<DWORD>(p[1]) << 16) |
           (static_cast<DWORD>(p[2]) << 8) | p[3];
}

}  // namespace

// Reads the format 0 subtables of the kern table and turns pairs of glyphs into pairs of
// characters, with the amount in font units. Without a usable table the list is empty; a subtable
// with a bad length ends the reading, and the pairs found so far are returned.
std::vector<FD_KERNINGPAIR> PfKerningPairs(PfRealisedFont* f) {
    std::lock_guard<std::recursive_mutex> guard(FontLock());
    std::vector<FD_KERNINGPAIR> out;
    if (f == nullptr) return out;
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(f->ft, TTAG_kern, 0, nullptr, &length) != 0 || length < 4 ||
        length > (16u << 20))
        return out;
    std::vector<BYTE> kern(length);
    if (FT_Load_Sfnt_Table(f->ft, TTAG_kern, 0, kern.data(), &length) != 0) return out;
    // Glyph to character, for the pairs' characters.
    std::map<FT_UInt, WCHAR> chars;
    FT_UInt g = 0;
    // FreeType goes through the characters in rising order, so a glyph with several keeps the
    // lowest. Those above 0xFFFF do not fit a WCHAR.
    for (FT_ULong c = FT_Get_First_Char(f->ft, &g); g != 0; c = FT_Get_Next_Char(f->ft, c, &g))
        if (c <= 0xFFFF && chars.count(g) == 0) chars[g] = static_cast<WCHAR>(c);
    const BYTE* p = kern.data();
    const size_t size = kern.size();
    if (BigWord(p) != 0) return out;  // only the classic table
    const DWORD tables = BigWord(p + 2);
    size_t at = 4;
    for (DWORD t = 0; t < tables && at + 6 <= size; ++t) {
        const DWORD subLength = BigWord(p + at + 2);
        const DWORD coverage = BigWord(p + at + 4);
        if (subLength < 6 || at + subLength > size) break;
        // Format 0, horizontal, not cross-stream nor minimum values.
        if ((coverage >> 8) == 0 && (coverage & 0x07) == 0x01 && at + 14 <= size) {
            // The pair count and three search words follow the header, so pairs start at byte 14,
            // 6 bytes each: left, right, amount.
            const DWORD pairs = BigWord(p + at + 6);
            for (DWORD i = 0; i < pairs; ++i) {
                const size_t e = at + 14 + static_cast<size_t>(i) * 6;
                // The subtable's length wins over its count: a length of 26 holds two pairs,
                // whatever the count says.
                if (e + 6 > at + subLength) break;
                auto l = chars.find(BigWord(p + e)), r = chars.find(BigWord(p + e + 2));
                if (l == chars.end() || r == chars.end()) continue;
                // The amount is signed: 0xFFCE means -50, which brings the two closer together.
                out.push_back(
                    FD_KERNINGPAIR{l->second, r->second,
                                   static_cast<FWORD>(static_cast<SHORT>(BigWord(p + e + 4)))});
            }
        }
        at += subLength;
    }
    (void)BigLong;
    return out;
}

double PfFontWidthScale(PfRealisedFont* f) { return f != nullptr ? f->widthScale : 0; }

// The input is measured in bytes, not characters, and no terminator is added. A buffer that is too
// small makes the conversion fail, and *bytesOut stays 0.
void EngUnicodeToMultiByteN(LPSTR out, ULONG maxBytes, ULONG* bytesOut, PWSTR in, ULONG inBytes) {
    if (bytesOut != nullptr) *bytesOut = 0;
    if (out == nullptr || in == nullptr || maxBytes == 0) return;
    const int n = WideCharToMultiByte(CP_ACP, 0, in, static_cast<int>(inBytes / sizeof(WCHAR)), out,
                                      static_cast<int>(std::min<ULONG>(maxBytes, 0x7FFFFFFF)),
                                      nullptr, nullptr);
    if (bytesOut != nullptr && n > 0) *bytesOut = static_cast<ULONG>(n);
}

// ---- Device fonts: the engine asks the driver ---------------------------------------------

namespace {

constexpr ULONG kMaxDeviceFaces = 1000;
constexpr ULONG kMaxDeviceKerningPairs = 65535;

// A zero-terminated wide text at `offset` inside the `size` bytes of `block`;
// false when it does not end inside them.
bool TextInside(const std::vector<BYTE>& block, PTRDIFF offset, std::u16string* text) {
    // Offset 0 is the start of the record itself, so it cannot name a text.
    if (offset <= 0 || static_cast<size_t>(offset) >= block.size()) return false;
    std::u16string out;
    for (size_t at = static_cast<size_t>(offset); at + 1 < block.size(); at += 2) {
        char16_t c = 0;
        std::memcpy(&c, block.data() + at, 2);
        if (c == 0) {
            *text = out;
            return true;
        }
        out.push_back(c);
    }
    return false;
}

}  // namespace

// Asks the driver for the faces by number, from 1, and copies what it gives. A face with unusable
// metrics or without its two names is left out, so out.face, not the place in the list, identifies
// it.
std::vector<PfDeviceFontFace> PfQueryDeviceFonts(const PfDeviceFontHooks& hooks, DHPDEV pdev,
                                                 ULONG count) {
    std::vector<PfDeviceFontFace> faces;
    if (hooks.queryFont == nullptr) return faces;
    count = std::min(count, kMaxDeviceFaces);
    for (ULONG face = 1; face <= count; ++face) {
        ULONG_PTR id = 0;
        const IFIMETRICS* ifi = hooks.queryFont(pdev, 0, face, &id);
        if (ifi == nullptr || ifi->cjThis < sizeof(IFIMETRICS) || ifi->cjThis > (1u << 20))
            continue;
        PfDeviceFontFace out;
        out.face = face;
        const auto* bytes = reinterpret_cast<const BYTE*>(ifi);
        out.ifi.assign(bytes, bytes + ifi->cjThis);
        if (!TextInside(out.ifi, ifi->dpwszFaceName, &out.faceName) ||
            !TextInside(out.ifi, ifi->dpwszFamilyName, &out.familyName))
            continue;
        // Without the hook glyphs stays empty, and PfLayoutDeviceText then uses the character
        // codes as handles.
        if (hooks.queryFontTree != nullptr)
            out.glyphs = PfGlyphSetPairs(static_cast<const FD_GLYPHSET*>(
                hooks.queryFontTree(pdev, 0, face, QFT_GLYPHSET, &id)));
        if (hooks.queryFontTree != nullptr && ifi->cKerningPairs > 0) {
            const auto* pairs = static_cast<const FD_KERNINGPAIR*>(
                hooks.queryFontTree(pdev, 0, face, QFT_KERNPAIRS, &id));
            const ULONG most = std::min<ULONG>(ifi->cKerningPairs, kMaxDeviceKerningPairs);
            for (ULONG i = 0; pairs != nullptr && i < most; ++i) {
                // A pair of all zeros ends the list, even before the announced count.
                if (pairs[i].wcFirst == 0 && pairs[i].wcSecond == 0 && pairs[i].fwdKern == 0) break;
                out.kerningPairs.push_back(pairs[i]);
            }
        }
        faces.push_back(std::move(out));
    }
    return faces;
}

namespace {

// Called with the font lock held.
FONTOBJ* MakeDeviceFontObject(ULONG face, double k, double kx, LONG escapement, double emDevice,
                              FLONG simulations, std::vector<BYTE> ifi) {
    auto object = std::make_unique<DeviceFontObject>();
    const double angle = (escapement % 3600) * 3.14159265358979323846 / 1800.0;
    const double c = std::cos(angle), s = std::sin(angle);
    auto snap = [](double v) { return std::fabs(v) < 1e-9 ? 0.0 : v; };
    object->xform =
        NewXform(XFORML{static_cast<FLOATL>(snap(kx * c)), static_cast<FLOATL>(snap(-kx * s)),
                        static_cast<FLOATL>(snap(k * s)), static_cast<FLOATL>(snap(k * c)), 0, 0});
    object->heightScale = k;
    object->widthScale = kx;
    object->angle = angle;
    object->ifi = std::move(ifi);
    object->fo.iUniq = NextUniq();
    object->fo.iFace = face;
    object->fo.flFontType = FO_TYPE_DEVICE | simulations;
    object->fo.sizLogResPpi = SIZE{96, 96};
    object->fo.ulStyleSize = static_cast<ULONG>(std::lround(emDevice));
    if (!object->ifi.empty()) {
        const auto* metrics = reinterpret_cast<const IFIMETRICS*>(object->ifi.data());
        object->fo.cxMax =
            static_cast<ULONG>(std::ceil(std::max<FWORD>(metrics->fwdMaxCharInc, 0) * kx));
    }
    // Taken before the move; the object stays where it is and only its owner changes.
    FONTOBJ* fo = &object->fo;
    DeviceFontObjects()[fo] = std::move(object);
    return fo;
}

}  // namespace

// For a face known only by number and em: no metrics, and the same scale both ways. The isfinite
// test is needed because clamp would let NaN through.
FONTOBJ* PfRealiseDeviceFont(ULONG face, ULONG unitsPerEm, double emDevice, LONG escapement) {
    if (face == 0 || unitsPerEm == 0 || !std::isfinite(emDevice) || emDevice <= 0) return nullptr;
    std::lock_guard<std::recursive_mutex> guard(FontLock());
    const double k = std::clamp(emDevice, 1.0, 32000.0) / unitsPerEm;
    return MakeDeviceFontObject(face, k, k, escapement, emDevice, 0, {});
}

// Does for a driver's face what PfRealiseFont does for a file, with the same height and width
// rules, taking the metrics from face.ifi. The object keeps its own copy of them. The caller gives
// it back with PfReleaseDeviceFont.
FONTOBJ* PfRealiseDeviceFontOf(const PfDeviceFontFace& face, const LOGFONTW& lf,
                               const XFORM& toDevice) {
    if (face.face == 0 || face.ifi.size() < sizeof(IFIMETRICS)) return nullptr;
    const IFIMETRICS* ifi = face.Ifi();
    const double upem = ifi->fwdUnitsPerEm > 0 ? ifi->fwdUnitsPerEm : 1000;
    // The em in logical units: a negative height is the em, a positive one
    // the cell (ascent and descent).
    const double cellUnits = std::max(1, ifi->fwdWinAscender + ifi->fwdWinDescender);
    double em = 16 * upem / cellUnits;
    if (lf.lfHeight < 0)
        em = -static_cast<double>(lf.lfHeight);
    else if (lf.lfHeight > 0)
        em = lf.lfHeight * upem / cellUnits;
    const double yScale = std::hypot(toDevice.eM21, toDevice.eM22);
    const double xScale = std::hypot(toDevice.eM11, toDevice.eM12);
    // A height of -12 with a y scale of 5 is 60 device units; at 1000 units to the em k is 0.06.
    const double emDevice = std::clamp(em * (yScale > 0 ? yScale : 1), 1.0, 32000.0);
    const double k = emDevice / upem;
    double widthRatio = 1;
    if (lf.lfWidth != 0 && ifi->fwdAveCharWidth > 0)
        widthRatio = std::abs(lf.lfWidth) / (em * ifi->fwdAveCharWidth / upem);
    widthRatio = std::clamp(widthRatio, 0.05, 20.0);
    if (yScale > 0 && xScale > 0) widthRatio *= xScale / yScale;
    FLONG simulations = 0;
    // A style is simulated only when it is asked for and the face lacks it; 600 is the same border
    // as in ChooseFace.
    if (lf.lfWeight >= 600 && ifi->usWinWeight < 600) simulations |= FO_SIM_BOLD;
    if (lf.lfItalic != 0 && (ifi->fsSelection & FM_SEL_ITALIC) == 0) simulations |= FO_SIM_ITALIC;
    std::lock_guard<std::recursive_mutex> guard(FontLock());
    return MakeDeviceFontObject(face.face, k, k * widthRatio, lf.lfEscapement, emDevice,
                                simulations, face.ifi);
}

// Frees at once; device fonts are not kept idle. The transform is deleted by hand, since erasing
// the entry does not free it. An unknown pointer is ignored.
void PfReleaseDeviceFont(FONTOBJ* font) {
    std::lock_guard<std::recursive_mutex> guard(FontLock());
    auto it = DeviceFontObjects().find(font);
    if (it == DeviceFontObjects().end()) return;
    DeleteXform(it->second->xform);
    DeviceFontObjects().erase(it);
}

// Widths are in sixteenths of a device unit, as PfLayoutDeviceText reads them. False covers bad
// arguments and the driver's refusal; asking for no glyphs succeeds without a call.
bool PfQueryDeviceAdvances(const PfDeviceFontHooks& hooks, DHPDEV pdev, FONTOBJ* font,
                           const HGLYPH* glyphs, ULONG count, std::vector<USHORT>* widths) {
    if (hooks.queryAdvanceWidths == nullptr || widths == nullptr || font == nullptr ||
        (count > 0 && glyphs == nullptr) || count > 0x10000)
        return false;
    std::vector<HGLYPH> handles(glyphs, glyphs + count);
    widths->assign(count, 0);
    if (count == 0) return true;
    return hooks.queryAdvanceWidths(pdev, font, QAW_GETWIDTHS, handles.data(), widths->data(),
                                    count) != FALSE;
}

// Flattens a driver's glyph set into pairs sorted by character, each character once, as FindGlyph
// needs. The set is checked before it is followed: a single run out of bounds gives an empty list,
// not the runs before it.
std::vector<std::pair<WCHAR, HGLYPH>> PfGlyphSetPairs(const FD_GLYPHSET* set) {
    std::vector<std::pair<WCHAR, HGLYPH>> pairs;
    if (set == nullptr) return pairs;
    const size_t head = offsetof(FD_GLYPHSET, awcrun);
    const size_t size = set->cjThis;
    // The product is made in 64 bits, so it cannot wrap and pass the test.
    if (set->cRuns == 0 || set->cRuns > 0x10000 || size > (64u << 20) ||
        size < head + uint64_t{set->cRuns} * sizeof(WCRUN))
        return pairs;
    const auto* start = reinterpret_cast<const BYTE*>(set);
    const BYTE* end = start + size;
    size_t total = 0;
    for (ULONG r = 0; r < set->cRuns; ++r) {
        const WCRUN& run = set->awcrun[r];
        // The total bounds the result at 65536 pairs, and wcLow plus the count is bounded so that
        // run.wcLow + i stays within a WCHAR. handles > end is tested before end - handles, which
        // would otherwise be negative and turn into a huge size.
        total += run.cGlyphs;
        const auto* handles = reinterpret_cast<const BYTE*>(run.phg);
        // The handles of every run lie inside the set's own block.
        if (total > 0x10000 || uint32_t{run.wcLow} + run.cGlyphs > 0x10000 ||
            (run.cGlyphs > 0 &&
             (handles == nullptr || handles < start + head || handles > end ||
              static_cast<size_t>(end - handles) < size_t{run.cGlyphs} * sizeof(HGLYPH))))
            return {};
        for (USHORT i = 0; i < run.cGlyphs; ++i) {
            HGLYPH h = 0;
            std::memcpy(&h, handles + i * sizeof(HGLYPH), sizeof h);
            pairs.emplace_back(static_cast<WCHAR>(run.wcLow + i), h);
        }
    }
    // Stable, so that pairs for one character stay in the order of their runs.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // The first run that names a character holds it.
    pairs.erase(std::unique(pairs.begin(), pairs.end(),
                            [](const auto& a, const auto& b) { return a.first == b.first; }),
                pairs.end());
    return pairs;
}

namespace {

// A binary search, so pairs must be sorted, as PfGlyphSetPairs leaves them. The result points into
// pairs.
const std::pair<WCHAR, HGLYPH>* FindGlyph(const std::vector<std::pair<WCHAR, HGLYPH>>& pairs,
                                          WCHAR c) {
    auto it = std::lower_bound(pairs.begin(), pairs.end(), c,
                               [](const auto& p, WCHAR v) { return p.first < v; });
    return it != pairs.end() && it->first == c ? &*it : nullptr;
}

}  // namespace

// The device counterpart of PfLayoutText: turns characters into the driver's handles, asks the
// driver for widths unless dx is given, and places the glyphs. font must be a device font object
// that is not yet released. When the widths cannot be had it returns false, with glyphs filled and
// no positions.
bool PfLayoutDeviceText(const PfDeviceFontFace& face, const PfDeviceFontHooks& hooks, DHPDEV pdev,
                        FONTOBJ* font, POINTL origin, const WCHAR* text, UINT count, const LONG* dx,
                        UINT options, bool underline, bool strikeOut, PfTextLayout* layout) {
    if (layout == nullptr || (text == nullptr && count > 0) || count > 0xFFFF ||
        face.ifi.size() < sizeof(IFIMETRICS))
        return false;
    double k = 0, angle = 0;
    {
        // Held only to copy the two values, so this function does not hold it while the driver is
        // asked for widths.
        std::lock_guard<std::recursive_mutex> guard(FontLock());
        auto it = DeviceFontObjects().find(font);
        if (it == DeviceFontObjects().end()) return false;
        k = it->second->heightScale;
        angle = it->second->angle;
    }
    *layout = PfTextLayout{};
    const IFIMETRICS* ifi = face.Ifi();
    const bool glyphIndex = (options & ETO_GLYPH_INDEX) != 0;
    // For characters the face lacks: its default character, else its break character, else the
    // character's own code as the handle.
    const std::pair<WCHAR, HGLYPH>* fallback = FindGlyph(face.glyphs, ifi->wcDefaultChar);
    if (fallback == nullptr) fallback = FindGlyph(face.glyphs, ifi->wcBreakChar);
    layout->glyphs.reserve(count);
    for (UINT i = 0; i < count; ++i) {
        if (glyphIndex) {
            layout->glyphs.push_back(text[i]);
            continue;
        }
        const auto* found = FindGlyph(face.glyphs, text[i]);
        if (found == nullptr) found = fallback;
        layout->glyphs.push_back(found != nullptr ? found->second : HGLYPH{text[i]});
    }
    std::vector<USHORT> widths;
    // Asked for the handles actually placed, fallbacks included. The driver's widths are already
    // in device units and need no scale.
    if (dx == nullptr && count > 0 &&
        !PfQueryDeviceAdvances(hooks, pdev, font, layout->glyphs.data(), count, &widths))
        return false;
    const double c = std::cos(angle), s = std::sin(angle);
    const double ascent = ifi->fwdWinAscender * k;
    const double bx = origin.x + ascent * s, by = origin.y + ascent * c;
    const bool horizontal = std::fabs(s) < 1e-9 && c > 0;
    const bool vertical = std::fabs(c) < 1e-9;
    // The first width stands for all, without its fraction: 100 sixteenths give 6, where the
    // proportional way below steps by 6.25. A width under 16 gives 0 and falls back to that way.
    LONG charInc = 0;
    if (dx == nullptr && (ifi->jWinPitchAndFamily & 3) == FIXED_PITCH && (horizontal || vertical) &&
        count > 0)
        charInc = static_cast<LONG>(widths[0] >> 4);
    double pen = 0;
    for (UINT i = 0; i < count; ++i) {
        layout->positions.push_back(POINTL{static_cast<LONG>(std::lround(bx + pen * c)),
                                           static_cast<LONG>(std::lround(by - pen * s))});
        if (dx != nullptr)
            pen += dx[i];
        else if (charInc != 0)
            pen += charInc;
        else
            pen += widths[i] / 16.0;
    }
    FinishLayout(ifi, {c, s, bx, by, pen, k, charInc}, dx == nullptr, glyphIndex,
                 count > 0 && underline, count > 0 && strikeOut, layout);
    return true;
}
