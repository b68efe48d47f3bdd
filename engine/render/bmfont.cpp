/*
 * Turns BMFont text files into glyph tables and UTF-8 strings into positioned quads. loadBmFont
 * reads a file and hands its text to parseBmFont, which runs each non-blank line through a
 * LineParser and checks page references once the whole text has been seen. layoutText needs just
 * the parsed font, so text can be measured before a texture exists. FontLibrary holds two caches,
 * one for metrics alone and one for fonts with their page textures; get() moves a font from the
 * first to the second. Malformed font lines end in an AssetError naming source and line.
 */
#include "engine/render/bmfont.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "engine/core/file_paths.hpp"
#include "engine/core/file_read.hpp"

namespace eng {

namespace {

// The order of the pair matters: (65, 86) gives 65 * 2^32 + 86, while (86, 65) gives a different
// key. The cast comes before the shift because shifting a 32-bit value by 32 is undefined.
std::uint64_t kernKey(std::uint32_t first, std::uint32_t second) {
    return (static_cast<std::uint64_t>(first) << 32) | second;
}

// The key is a view into the parsed line, so a Field must not outlive that text; the value is a
// copy.
struct Field {
    std::string_view key;
    std::string value;
};

// One line of the file: its tag and key=value fields (values may be "quoted").
class LineParser {
public:
    // Keeps a reference to the source name, which must outlive the parser.
    LineParser(const std::string& source, int lineNo) : source_(source), line_(lineNo) {}

    [[noreturn]] void fail(const std::string& what) const {
        throw AssetError(source_ + ":" + std::to_string(line_) + ": " + what);
    }

    // Appends to fields without clearing them, so a parser serves one line. For `info face="My
    // Font" size=32` the tag is info and the fields are face -> My Font and size -> 32.
    void parse(std::string_view s) {
        size_t i = 0;
        auto skipSpace = [&] {
            while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        };
        skipSpace();
        const size_t tagStart = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
        tag = s.substr(tagStart, i - tagStart);
        for (;;) {
            skipSpace();
            if (i >= s.size()) break;
            const size_t keyStart = i;
            while (i < s.size() && s[i] != '=' && s[i] != ' ' && s[i] != '\t') ++i;
            // A space also ends a key, so both a bare word and `size =32` are refused here.
            if (i >= s.size() || s[i] != '=')
                fail("expected key=value, found '" + std::string(s.substr(keyStart, i - keyStart)) + "'");
            Field f;
            f.key = s.substr(keyStart, i - keyStart);
            if (f.key.empty()) fail("a value without a key");
            ++i;
            if (i < s.size() && s[i] == '"') {
                // There are no escapes: the next quote ends the value, and spaces and '=' before
                // it belong to the value.
                const size_t close = s.find('"', i + 1);
                if (close == std::string_view::npos) fail("unterminated quote in '" + std::string(f.key) + "'");
                f.value = std::string(s.substr(i + 1, close - i - 1));
                i = close + 1;
            } else {
                // `key=` followed by a space or the end of the line gives an empty value. That
                // passes here; optInt refuses it if the field is read as a number.
                const size_t vStart = i;
                while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
                f.value = std::string(s.substr(vStart, i - vStart));
            }
            fields.push_back(std::move(f));
        }
    }

    // When a key is repeated on a line, the first one wins. The pointer leads into fields and is
    // valid until that vector changes.
    const Field* find(std::string_view key) const {
        for (const Field& f : fields)
            if (f.key == key) return &f;
        return nullptr;
    }

    std::optional<long long> optInt(std::string_view key) const {
        const Field* f = find(key);
        if (!f) return std::nullopt;
        long long v = 0;
        const char* b = f->value.data();
        const char* e = b + f->value.size();
        auto [p, ec] = std::from_chars(b, e, v);
        // The whole value must be consumed: "12.5" stops at the dot and fails. The bounds are
        // those of a 32-bit int, so the narrowing casts in integer() and integerOr() lose nothing.
        if (ec != std::errc() || p != e || f->value.empty() || v < -(1LL << 31) || v > (1LL << 31) - 1)
            fail(std::string(tag) + " " + std::string(key) + ": '" + f->value + "' is not a whole number");
        return v;
    }

    int integer(std::string_view key) const {
        auto v = optInt(key);
        if (!v) fail(std::string(tag) + " line lacks '" + std::string(key) + "'");
        return static_cast<int>(*v);
    }
    // The fallback stands in for an absent field; a field that is present but malformed still
    // fails.
    int integerOr(std::string_view key, int fallback) const { return static_cast<int>(optInt(key).value_or(fallback)); }

    std::string_view tag;
    std::vector<Field> fields;

private:
    const std::string& source_;
    int line_;
};

/// Whether the glyph's rectangle lies within a page of w x h pixels; summed in 64 bits,
/// so that no field of a hostile file can overflow the check.
bool glyphFits(const Glyph& g, long long w, long long h) {
    return g.x >= 0 && g.y >= 0 && g.width >= 0 && g.height >= 0 &&
           static_cast<long long>(g.x) + g.width <= w && static_cast<long long>(g.y) + g.height <= h;
}

}  // namespace

const Glyph* BitmapFont::glyph(std::uint32_t id) const {
    auto it = glyphs.find(id);
    return it == glyphs.end() ? nullptr : &it->second;
}

int BitmapFont::kerningAmount(std::uint32_t first, std::uint32_t second) const {
    auto it = kerning.find(kernKey(first, second));
    return it == kerning.end() ? 0 : it->second;
}

BitmapFont parseBmFont(std::string_view text, const std::string& sourceName) {
    BitmapFont font;
    bool haveCommon = false, haveInfo = false;
    int pageCount = 0;
    int lineNo = 0;
    int commonLine = 0;
    std::vector<int> charLines;  // for checking pages once they are all known
    std::vector<std::uint32_t> charIds;
    size_t pos = 0;
    // Using <= lets empty text go round once, so lineNo is 1 when the missing info line is
    // reported.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        // Files with CRLF line ends would otherwise carry the '\r' into the last value of each
        // line.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.find_first_not_of(" \t") == std::string_view::npos) {
            if (end == text.size()) break;
            continue;
        }
        LineParser p(sourceName, lineNo);
        p.parse(line);
        if (p.tag == "info") {
            haveInfo = true;
            if (const Field* f = p.find("face")) font.face = f->value;
            font.size = std::abs(p.integer("size"));
        } else if (p.tag == "common") {
            haveCommon = true;
            commonLine = lineNo;
            font.lineHeight = p.integer("lineHeight");
            font.base = p.integer("base");
            font.scaleW = p.integerOr("scaleW", 0);
            font.scaleH = p.integerOr("scaleH", 0);
            pageCount = p.integerOr("pages", 1);
            if (font.lineHeight <= 0) p.fail("lineHeight must be positive");
            // Checked before the resize, so the file cannot ask for an arbitrarily large page
            // table.
            if (pageCount < 1 || pageCount > 256) p.fail("pages must be 1 to 256");
            font.pages.resize(static_cast<size_t>(pageCount));
        } else if (p.tag == "page") {
            // The common line sets pageCount and sizes font.pages, and both are needed to check
            // and store the id below.
            if (!haveCommon) p.fail("page line before the common line");
            const int id = p.integer("id");
            const Field* file = p.find("file");
            if (!file || file->value.empty()) p.fail("page line lacks 'file'");
            if (id < 0 || id >= pageCount) p.fail("page id " + std::to_string(id) + " is out of range");
            if (file->value.find("..") != std::string::npos || file->value.front() == '/')
                p.fail("page file '" + file->value + "' must lie next to the font");
            font.pages[static_cast<size_t>(id)] = file->value;
        } else if (p.tag == "char") {
            Glyph g;
            const int id = p.integer("id");
            if (id < 0) p.fail("char id must not be negative");
            g.id = static_cast<std::uint32_t>(id);
            g.x = p.integer("x");
            g.y = p.integer("y");
            g.width = p.integer("width");
            g.height = p.integer("height");
            g.xoffset = p.integer("xoffset");
            g.yoffset = p.integer("yoffset");
            g.xadvance = p.integer("xadvance");
            g.page = p.integerOr("page", 0);
            if (g.x < 0 || g.y < 0 || g.width < 0 || g.height < 0) p.fail("char rectangle must not be negative");
            // This check is skipped when the page size is absent or the common line has not been
            // read yet; FontLibrary::get checks each glyph against the loaded textures in any
            // case.
            if (font.scaleW > 0 && font.scaleH > 0 && !glyphFits(g, font.scaleW, font.scaleH))
                p.fail("char " + std::to_string(id) + " lies outside the page");
            // A repeated id replaces the earlier glyph.
            font.glyphs[g.id] = g;
            // A char line may come before the common line, so its page number is checked after the
            // loop; the line number is kept for that error.
            charLines.push_back(lineNo);
            charIds.push_back(g.id);
        } else if (p.tag == "kerning") {
            const int first = p.integer("first"), second = p.integer("second");
            if (first < 0 || second < 0) p.fail("kerning ids must not be negative");
            font.kerning[kernKey(static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(second))] =
                p.integer("amount");
        } else if (p.tag == "chars" || p.tag == "kernings") {
            // Counts only; the entries themselves are what counts.
        } else {
            p.fail("unknown line '" + std::string(p.tag) + "'");
        }
        if (end == text.size()) break;
    }
    auto failAt = [&](int line, const std::string& what) -> void {
        throw AssetError(sourceName + ":" + std::to_string(line) + ": " + what);
    };
    if (!haveInfo) failAt(lineNo, "no info line");
    if (!haveCommon) failAt(lineNo, "no common line");
    // Runs after the common line is known to exist, whose lineHeight was checked to be positive. A
    // parsed size of 0 thus becomes a usable divisor for layoutText.
    if (font.size == 0) font.size = font.lineHeight;
    // An empty name marks a page that got no page line, since page lines with an empty file were
    // refused. The error points at the common line, which declared the count.
    for (size_t i = 0; i < font.pages.size(); ++i)
        if (font.pages[i].empty()) failAt(commonLine, "page " + std::to_string(i) + " has no page line");
    for (size_t i = 0; i < charIds.size(); ++i) {
        const Glyph& g = font.glyphs[charIds[i]];
        // Once this loop has passed, each glyph's page is a valid index into font.pages;
        // FontLibrary::get indexes by it without a further check.
        if (g.page < 0 || g.page >= pageCount)
            failAt(charLines[i], "char " + std::to_string(g.id) + " is on page " + std::to_string(g.page) +
                                     ", which does not exist");
    }
    return font;
}

BitmapFont loadBmFont(const std::string& path) {
    std::string text;
    try {
        text = readRegularFile(path, kMaxFontFileBytes);
    } catch (const FileReadError& e) {
        // Converted so that callers have one exception type to catch for unreadable and malformed
        // fonts alike.
        throw AssetError(std::string("cannot read font: ") + e.what());
    }
    return parseBmFont(text, path);
}

std::u32string decodeUtf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        int len = 0;
        // min is the smallest code point that needs this sequence length; a smaller result is an
        // overlong encoding and is refused. The bytes E2 82 AC give 0x2, then 0x82, then 0x20AC,
        // which is above the minimum of 0x800.
        char32_t cp = 0, min = 0;
        if (b0 < 0x80) {
            len = 1;
            cp = b0;
        } else if ((b0 & 0xE0) == 0xC0) {
            len = 2;
            cp = b0 & 0x1F;
            min = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            len = 3;
            cp = b0 & 0x0F;
            min = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            len = 4;
            cp = b0 & 0x07;
            min = 0x10000;
        }
        // len stays 0 for a stray continuation byte or an impossible lead byte. The second test
        // catches a sequence cut off by the end of the text.
        bool ok = len > 0 && i + static_cast<size_t>(len) <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            const auto b = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((b & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (b & 0x3F);
        }
        if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (!ok) {
            out.push_back(0xFFFD);
            // Moves on by a single byte, so valid text after a broken sequence survives: E2 82 41
            // gives U+FFFD twice and then 'A'.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<size_t>(len);
    }
    return out;
}

// The pen runs in unscaled font pixels, and positions are multiplied by k when stored. Quads are
// first placed flush left; alignment has to wait until the widest line is known.
TextLayout layoutText(const BitmapFont& font, std::string_view text, double size, TextAlign align) {
    TextLayout out;
    // Size 16 with a font made at 32 gives k = 0.5. The test on font.size avoids dividing by zero
    // for a font that was not filled in by the parser.
    const double k = (size > 0 && font.size > 0) ? size / font.size : 1.0;
    const std::u32string cps = decodeUtf8(text);
    const Glyph* fallback = font.glyph('?');

    // A line owns the quads from firstQuad up to the firstQuad of the next line, or to the end for
    // the last one.
    struct Line {
        size_t firstQuad;
        double width;
    };
    std::vector<Line> lines{{0, 0}};
    double pen = 0;
    std::uint32_t prev = 0;
    bool havePrev = false;
    for (char32_t cp : cps) {
        if (cp == '\n') {
            lines.back().width = pen * k;
            lines.push_back({out.quads.size(), 0});
            pen = 0;
            // Stops the last glyph of one line from kerning with the first of the next.
            havePrev = false;
            continue;
        }
        if (cp == '\r') continue;
        const Glyph* g = font.glyph(cp);
        if (!g) g = fallback;
        if (!g) continue;
        // Uses the id of the glyph actually drawn, so a replaced character kerns as '?'.
        if (havePrev) pen += font.kerningAmount(prev, g->id);
        // Glyphs without area, as a space commonly is, give no quad but still advance the pen and
        // take part in kerning.
        if (g->width > 0 && g->height > 0) {
            GlyphQuad q;
            q.codepoint = g->id;
            q.page = g->page;
            q.src = {static_cast<float>(g->x), static_cast<float>(g->y), static_cast<float>(g->width),
                     static_cast<float>(g->height)};
            q.x = (pen + g->xoffset) * k;
            // The line count includes the current line, hence the minus one. On the second line,
            // with lineHeight 40, yoffset 5 and k 0.5, y is (40 + 5) * 0.5 = 22.5.
            q.y = ((static_cast<double>(lines.size()) - 1) * font.lineHeight + g->yoffset) * k;
            q.w = g->width * k;
            q.h = g->height * k;
            out.quads.push_back(q);
        }
        pen += g->xadvance;
        prev = g->id;
        havePrev = true;
    }
    // The last line has no newline to close it. Empty text also ends here, as one line of width 0.
    lines.back().width = pen * k;

    for (const Line& l : lines) out.width = std::max(out.width, l.width);
    out.lines = static_cast<int>(lines.size());
    out.height = out.lines * font.lineHeight * k;
    if (align != TextAlign::Left) {
        for (size_t li = 0; li < lines.size(); ++li) {
            const double slack = out.width - lines[li].width;
            const double shift = align == TextAlign::Center ? slack / 2 : slack;
            const size_t endQuad = li + 1 < lines.size() ? lines[li + 1].firstQuad : out.quads.size();
            for (size_t q = lines[li].firstQuad; q < endQuad; ++q) out.quads[q].x += shift;
        }
    }
    return out;
}

// ---------------------------------------------------------------- FontLibrary

std::string FontLibrary::fontPath(const std::string& name) const {
    if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
        name.find("..") != std::string::npos)
        throw AssetError("bad font name '" + name + "'");
    const std::string& root = textures_.assetRoot();
    // With the root "assets", the name "menu" gives "assets/fonts/menu.fnt"; with an empty root it
    // gives "fonts/menu.fnt".
    std::string path = (root.empty() ? std::string() : root + "/") + "fonts/" + name + ".fnt";
    if (!root.empty() && !liesWithin(root, path))
        throw AssetError("font '" + path + "' leads outside the asset folder");
    return path;
}

// Looks in fonts_ first, because get() removes the metrics_ entry of a font it has loaded. A
// reference into metrics_ therefore ends with get() for the same name, or with clear(). A failed
// load stores nothing, so the next call reads the file again.
const BitmapFont& FontLibrary::metrics(const std::string& name) {
    if (auto it = fonts_.find(name); it != fonts_.end()) return it->second.font;
    if (auto it = metrics_.find(name); it != metrics_.end()) return it->second;
    return metrics_.emplace(name, loadBmFont(fontPath(name))).first->second;
}

const FontLibrary::Loaded& FontLibrary::get(const std::string& name) {
    if (auto it = fonts_.find(name); it != fonts_.end()) return it->second;
    Loaded loaded;
    // Copies the metrics, so if a page fails to load or a glyph does not fit, the metrics_ entry
    // stays usable for measuring.
    loaded.font = metrics(name);
    // Keeps the order of font.pages, so one page number indexes both vectors.
    for (const std::string& page : loaded.font.pages) loaded.pages.push_back(textures_.get("fonts/" + page));
    // The pages' real sizes: a font that gives none, or a wrong one, is checked here.
    for (const auto& [id, g] : loaded.font.glyphs) {
        const Texture& page = *loaded.pages[static_cast<size_t>(g.page)];
        if (!glyphFits(g, page.pixelWidth, page.pixelHeight))
            throw AssetError("font '" + name + "': char " + std::to_string(id) + " lies outside its page " +
                             loaded.font.pages[static_cast<size_t>(g.page)]);
    }
    // From here on metrics() answers from fonts_, and a second copy would be waste.
    metrics_.erase(name);
    return fonts_.emplace(name, std::move(loaded)).first->second;
}

}  // namespace eng
