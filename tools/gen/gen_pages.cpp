// Text pages: converts the UTF-8 sources in content/pages/ to the Latin-1 files the intro reads and
// refuses text the show cannot draw: characters outside the font, a "#" inside a line (it would start
// a page), titles wider than the screen at 32 pixels a letter, lines wider than 50 letters (the right margin as wide as the left).
// Usage: gen_pages OUTDIR SOURCE...   (each SOURCE is written to OUTDIR under its file name)
#include "gen.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

constexpr int kMaxTitle = 20;     // (640 - 20 x 32) / 2 = 0: the widest title that stays on screen
constexpr int kMaxLine = 50;      // 20 + 50 x 12 = 620: the same margin, 20 pixels, on both sides
constexpr int kPageLines = 21;
constexpr int kMaxPages = 39;

// Characters the fonts draw: ASCII that has a glyph, and the accented letters mapped to a base glyph.
bool Drawable(unsigned c)
{
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ' ')
        return true;
    if (c < 128)
        return std::strchr(".,/\\(){}?:@<>+-!\"'`~;", int(c)) != nullptr;
    static const unsigned accented[] = {0xC0, 0xC1, 0xC8, 0xC9, 0xCC, 0xCD, 0xD1, 0xD2, 0xD3, 0xD9, 0xDA,
                                        0xE0, 0xE1, 0xE8, 0xE9, 0xEC, 0xED, 0xF1, 0xF2, 0xF3, 0xF9, 0xFA, 0xB4,
                                        0xA1, 0xBF};  // the last two: the Spanish opening marks
    for (unsigned a : accented)
        if (c == a) return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        gen::Fail("usage: gen_pages OUTDIR SOURCE...");
    for (int a = 2; a < argc; a++) {
        std::string source = argv[a];
        std::vector<std::uint8_t> in = gen::ReadFile(source);
        std::vector<std::uint8_t> out;
        int line = 1, column = 0, pages = 0, bodyLines = 0;
        bool title = false;
        std::string where;
        auto fail = [&](const std::string& why) { gen::Fail(source + ":" + std::to_string(line) + ": " + why); };
        for (std::size_t i = 0; i < in.size(); i++) {
            unsigned c = in[i];
            if (c >= 0x80) {   // two-byte UTF-8 sequences cover Latin-1; anything longer cannot be drawn
                if ((c & 0xE0) != 0xC0 || i + 1 >= in.size() || (in[i + 1] & 0xC0) != 0x80)
                    fail("character outside Latin-1");
                c = ((c & 0x1F) << 6) | (in[++i] & 0x3F);
            }
            if (c == '\r')
                continue;
            if (c == '\n') {
                if (!title && ++bodyLines > kPageLines)
                    bodyLines = 1;   // the page continues on the next one
                title = false;
                line++;
                column = 0;
                out.push_back('\n');
                continue;
            }
            if (c == '#') {
                if (column != 0)
                    fail("'#' inside a line starts a new page");
                title = true;
                pages++;
                bodyLines = 0;
            } else if (!Drawable(c)) {
                char buf[32];
                std::snprintf(buf, sizeof buf, "U+%04X", c);
                fail(std::string("the fonts cannot draw ") + buf);
            }
            column++;
            if (title && column - 1 > kMaxTitle)
                fail("title longer than " + std::to_string(kMaxTitle) + " characters");
            if (!title && column > kMaxLine)
                fail("line longer than " + std::to_string(kMaxLine) + " characters");
            if (bodyLines == 0 && !title && c != ' ' && pages == 0)
                fail("text before the first '#' title is never shown");
            out.push_back(std::uint8_t(c));
        }
        if (pages == 0)
            fail("no page");
        if (pages > kMaxPages)
            fail("more pages than the intro stores");
        gen::WriteFile(std::string(argv[1]) + "/" + std::filesystem::path(source).filename().string(), out);
    }
    return 0;
}
