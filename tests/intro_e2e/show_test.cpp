// The whole show recorded by the built intro at 10 frames a second as PNG frames, with a page shown
// and the credits played to their end; frames at chosen show times are checked for what must be on
// them, not against a golden recording.
//
// Frame i is shown at show time i / 10 s. The show's clock runs 2 s ahead: the processor test at the
// start of the timeline sleeps 2 s on the virtual clock before the first frame and presents nothing,
// so the key times of the script (clock times) are 2 s later than the show times below.
#include "e2e.h"

#include "files/image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

namespace {

using namespace e2e;

constexpr int Fps = 10;
constexpr const char *Keys = "20:pgdn,26:esc";  // a page at 18 s of show, the ending from 24 s

// First frames of the phases (show time x 10). Each key goes down at the frame of its clock time and
// up one frame later; the page key is seen by the frame after it went down, ESC acts on its release.
constexpr int LogoHeld = 20;        // 2 s: the logo out of white ends
constexpr int LogoLetters = 40;     // 4 s
constexpr int LogoFadeOut = 115;    // 11.5 s
constexpr int DiscoFadeIn = 135;    // 13.5 s: the music starts
constexpr int Reading = 155;        // 15.5 s
constexpr int PageShown = 181;      // Page Down down at frame 180
constexpr int FadeOut = 242;        // ESC down at frame 240, up at 241
constexpr int WaterFadeIn = 262;
constexpr int Credits = 282;        // the timeline: 15 s, 150 frames
constexpr int End = Credits + 150;  // the frame at the timeline's end time may be presented too

constexpr std::uint32_t TextColour = 0xFFCC55;
constexpr const char *CreditSlots[11] = {"Zelvaron", "Nirel", "Kasmo", "Vetra", "Oblin", "Sarko",
                                         "Mireth",   "",      "ThX To", "Plinsk", ""};

struct TBox {
    int count = 0, x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;  // bounds inclusive
    void Add(int x, int y)
    {
        count++;
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
};

// Pixels of (nearly) the full text colour in a rectangle [x0, x1) x [y0, y1).
TBox TextPixels(const TPicture &p, int x0, int y0, int x1, int y1, int tolerance = 3)
{
    TBox box;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            if (Near(p.At(x, y), TextColour, tolerance))
                box.Add(x, y);
    return box;
}

double Mean(const TPicture &p, int y0, int y1)
{
    double sum = 0;
    for (int y = y0; y < y1; y++)
        for (int x = 0; x < p.width; x++)
            sum += Red(p.At(x, y)) + Green(p.At(x, y)) + Blue(p.At(x, y));
    return sum / (3.0 * p.width * (y1 - y0));
}

bool AllBlack(const TPicture &p, int y0, int y1)
{
    for (int y = y0; y < y1; y++)
        for (int x = 0; x < p.width; x++)
            if (p.At(x, y) != 0)
                return false;
    return true;
}

// PIXEL_Blend(white, c, 255) per channel: 255 + floor((c - 255) x 255 / 256).
std::uint32_t OutOfWhite(std::uint32_t c)
{
    std::uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int v = int(c >> shift & 0xFF);
        const int step = (v - 255) * 255;
        out |= std::uint32_t(255 + (step - 255) / 256) << shift;  // floor of a negative step
    }
    return out;
}

std::uint32_t Half(std::uint32_t p)
{
    return (p & 0xFEFEFF) >> 1;
}

// Non-zero 16-bit samples of a 44100 Hz stereo WAV between two times in seconds.
std::int64_t Loud(const std::string &wav, double from, double to)
{
    const std::size_t end = std::min(wav.size(), 44 + std::size_t(to * 44100) * 4);
    std::int64_t count = 0;
    for (std::size_t at = 44 + std::size_t(from * 44100) * 4; at + 1 < end; at += 2)
        count += wav[at] != 0 || wav[at + 1] != 0;
    return count;
}

class WholeShow : public ::testing::Test {
protected:
    const TPicture &Frame(int index)
    {
        auto found = cache_.find(index);
        if (found != cache_.end())
            return found->second;
        char name[32];
        std::snprintf(name, sizeof name, "frame%06d.png", index);
        TPicture &picture = cache_[index];
        EXPECT_TRUE(ReadPng(folder_.Path() / "frames" / name, &picture)) << name;
        if (picture.width != 640 || picture.height != 480) {
            ADD_FAILURE() << name << " is " << picture.width << " x " << picture.height;
            picture.width = 640;
            picture.height = 480;
            picture.pixels.assign(640 * 480, 0);
        }
        return picture;
    }
    void Forget() { cache_.clear(); }
    // Records the show into frames/ with the log on; returns the exit status, counts the frames.
    int Record(int fps, const char *keys, std::string *output)
    {
        fs::create_directories(folder_.Path() / "frames");
        const int status = e2e::Run(folder_.Path(), OMBRINE_RUN_DIR "/intro",
                                    "-width 640 -height 480 -logs -render frames/ -fps " + std::to_string(fps) +
                                        " -keys " + keys,
                                    output);
        for (const auto &entry : fs::directory_iterator(folder_.Path() / "frames"))
            frames_ += entry.path().extension() == ".png";
        return status;
    }

    void CheckLogo();
    void CheckDisco();
    void CheckPage();
    void CheckCredits();
    void CheckSound(const std::string &wav);

    TRunFolder folder_;
    int frames_ = 0;
    std::map<int, TPicture> cache_;
};

// Out of white over 2 s, held 2 s with the white middle band, the letters and bands revealing the
// picture, then faded to black.
void WholeShow::CheckLogo()
{
    SCOPED_TRACE("logo");
    const TPicture &first = Frame(0);
    int notWhite = 0;
    for (std::uint32_t p : first.pixels)
        notWhite += Red(p) < 254 || Green(p) < 254 || Blue(p) < 254;
    EXPECT_EQ(notWhite, 0) << "the first frame is white";
    // The top left corner stays black under the fade: 255 x w / 256 with w = round((1 - t / 2 s) x 255).
    for (int i = 0; i <= LogoHeld; i++) {
        const double w = std::max(0.0, 1.0 - double(i) / LogoHeld) * 255.0;
        const double expected = std::floor(255.0 * std::round(w) / 256.0);
        EXPECT_NEAR(Red(Frame(i).At(0, 0)), expected, 1.01) << "frame " << i;
    }
    EXPECT_TRUE(Frame(LogoHeld + 1).pixels == Frame(LogoLetters - 1).pixels) << "the logo is held";
    // Held: the middle band (work rows 82..161 from column 61) white, the object under it (in the
    // bottom band's rows), black around.
    const TPicture &held = Frame(30);
    int white = 0, band = 0, outside = 0, object = 0;
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++) {
            const bool inBand = y >= 164 && y < 324 && x >= 122;
            if (y >= 324)
                object += held.At(x, y) != 0;
            else if (!inBand)
                outside += held.At(x, y) != 0;
            else if (y % 2 == 0 && x % 2 == 0)
                band++, white += held.At(x, y) == 0xFFFFFF;
        }
    EXPECT_EQ(outside, 0) << "held logo: pixels outside the middle band";
    EXPECT_GT(white, band / 2) << "held logo: the middle band is white";
    EXPECT_GT(object, 1000) << "held logo: the object under the band";

    // At 11.4 s every letter and band is at full strength: the picture itself, scaled up with scan
    // lines, under the small object; black above row 20 and below row 219 of the work view.
    TImage *logo = IMAGE_Load(OMBRINE_RUN_DIR "/data/logo.gif", 32, 0);
    ASSERT_NE(logo, nullptr);
    ASSERT_EQ(logo->width, 320u);
    ASSERT_EQ(logo->height, 240u);
    const auto *picture = reinterpret_cast<const std::uint32_t *>(logo->bits);
    const TPicture &full = Frame(LogoFadeOut - 1);
    int same = 0, compared = 0;
    for (int y = 22; y < 217; y++)
        for (int x = 0; x < 320; x++) {
            const std::uint32_t w = OutOfWhite(picture[y * 320 + x] & 0xFFFFFF);
            compared++;
            same += full.At(2 * x, 2 * y) == w && full.At(2 * x, 2 * y + 1) == Half(w) &&
                    full.At(2 * x + 1, 2 * y + 1) == Half(w);
        }
    IMAGE_Free(logo);
    EXPECT_GT(same, compared * 95 / 100) << same << " of " << compared << " logo pixels as in logo.gif";
    EXPECT_TRUE(AllBlack(full, 0, 40)) << "above the top band";
    EXPECT_TRUE(AllBlack(full, 438, 480)) << "below the bottom band";
    for (int i = LogoFadeOut + 1; i < DiscoFadeIn; i++)
        EXPECT_LT(Mean(Frame(i), 40, 438), Mean(Frame(i - 1), 40, 438)) << "fading to black at frame " << i;
    Forget();
}

// The disco out of black, then in the reading mode: coloured, moving, black bands, the spectrum's
// dots on row 438 and the web-address line at row 450.
void WholeShow::CheckDisco()
{
    SCOPED_TRACE("disco");
    EXPECT_TRUE(AllBlack(Frame(DiscoFadeIn), 0, 480)) << "the disco starts from black";
    EXPECT_FALSE(AllBlack(Frame(DiscoFadeIn - 1), 0, 480)) << "the logo fades out until 13.5 s";
    for (int i = DiscoFadeIn + 1; i < Reading; i++)
        EXPECT_GT(Mean(Frame(i), 40, 438), Mean(Frame(i - 1), 40, 438)) << "fading in at frame " << i;
    Forget();
    for (int i : {Reading + 5, Reading + 15}) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const TPicture &a = Frame(i), &b = Frame(i + 1);
        EXPECT_TRUE(AllBlack(a, 0, 40)) << "the black band at the top";
        std::set<std::uint32_t> colours;
        int dark = 0, light = 0, moved = 0, total = 0;
        for (int y = 40; y < 438; y++)
            for (int x = 0; x < 580; x++) {  // left of the waveform
                const std::uint32_t p = a.At(x, y);
                colours.insert(p);
                dark += Red(p) + Green(p) + Blue(p) < 30;
                light += Red(p) > 240 && Green(p) > 240 && Blue(p) > 240;
                moved += p != b.At(x, y);
                total++;
            }
        EXPECT_GT(colours.size(), 2000u) << "colours of the disco";
        EXPECT_LT(dark, total / 2) << "not black";
        EXPECT_LT(light, total / 20) << "not white";
        EXPECT_GT(moved, total / 5) << "the next frame moves";
        for (int j = 0; j < 106; j++) {
            EXPECT_EQ(a.At(320 + 3 * j, 438), 0xFFFFFFu) << "spectrum dot at column " << 320 + 3 * j;
            EXPECT_EQ(a.At(320 - 3 * j, 438), 0xFFFFFFu) << "spectrum dot at column " << 320 - 3 * j;
        }
        // The small font's 21 characters centred at row 450: x from 194 to 446.
        const TBox web = TextPixels(a, 0, 440, 640, 480, 12);
        EXPECT_GT(web.count, 100) << "the web-address line";
        EXPECT_GE(web.x0, 194);
        EXPECT_LT(web.x1, 446);
        EXPECT_GE(web.y0, 450);
    }
    Forget();
}

// Page Down: the first page appears over the tinted disco and stays; its title in the text colour,
// centred at row 30, its number at (550, 75), the sound overlay drawn exactly, no web-address line.
void WholeShow::CheckPage()
{
    SCOPED_TRACE("page");
    const std::string pages = ReadFile(OMBRINE_RUN_DIR "/english.txt");
    ASSERT_EQ(pages.compare(0, 1, "#"), 0);
    const std::string title = pages.substr(1, pages.find_first_of("\r\n") - 1);
    ASSERT_FALSE(title.empty());
    const int titleX = (640 - int(title.size()) * 32) / 2;
    // The key is seen by the frame after it went down; that frame is not presented, the next one
    // already shows the title over the tinted disco.
    EXPECT_EQ(TextPixels(Frame(PageShown - 1), 0, 28, 640, 72, 12).count, 0) << "the disco before the key";
    EXPECT_GT(TextPixels(Frame(PageShown - 1), 0, 440, 640, 480, 12).count, 100) << "with its web line";
    EXPECT_GT(TextPixels(Frame(PageShown), 0, 28, 640, 72, 12).count, 40 * int(title.size())) << "the title at once";
    EXPECT_EQ(TextPixels(Frame(PageShown), 0, 440, 640, 480, 12).count, 0) << "without the web line";
    for (int i : {PageShown + 20, FadeOut - 2}) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const TPicture &p = Frame(i);
        const TBox top = TextPixels(p, 0, 0, 640, 96, 12);
        const TBox heading = TextPixels(p, 0, 28, 540, 72, 12);
        EXPECT_GT(heading.count, 40 * int(title.size())) << "the title \"" << title << "\"";
        EXPECT_GE(heading.x0, titleX);
        EXPECT_LE(heading.x1, titleX + 32 * int(title.size()) + 1);
        EXPECT_GE(heading.y0, 30);
        const TBox number = TextPixels(p, 540, 72, 640, 96, 12);
        EXPECT_GT(number.count, 8) << "the page number";
        EXPECT_GE(number.x0, 550);
        EXPECT_EQ(top.count, heading.count + number.count) << "text colour elsewhere above the lines";
        int red = 0;  // the tinted frame has no red above 83; text would
        for (int y = 440; y < 480; y++)
            for (int x = 0; x < 640; x++)
                red += Red(p.At(x, y)) > 100;
        EXPECT_EQ(red, 0) << "no web-address line under a page";

        // Over the tinted frame (never black, never white) every black pixel is a waveform dot and
        // every white one a spectrum or level-meter dot.
        int strayBlack = 0, strayWhite = 0;
        for (int y = 0; y < 480; y++)
            for (int x = 0; x < 640; x++) {
                const std::uint32_t c = p.At(x, y);
                if (c == 0 && !(y >= 40 && y <= 438 && y % 2 == 0 && x >= 590 && x <= 629))
                    strayBlack++;
                const bool spectrum = y <= 438 && y % 2 == 0 && x >= 5 && x <= 635 && (x - 320) % 3 == 0;
                const bool meter = (y == 40 || y == 41 || y == 43 || y == 44 || y == 46 || y == 47 || y == 49) &&
                                   x % 2 == 1;
                if (c == 0xFFFFFF && !spectrum && !meter)
                    strayWhite++;
            }
        EXPECT_EQ(strayBlack, 0) << "black pixels that are no waveform dot";
        EXPECT_EQ(strayWhite, 0) << "white pixels that are no spectrum or meter dot";
        // A waveform dot is black unless a spectrum dot, drawn after it, took its place.
        auto dot = [&](int x, int y) {
            return p.At(x, y) == 0 || (p.At(x, y) == 0xFFFFFF && (x - 320) % 3 == 0);
        };
        for (int k = 0; k < 200; k++) {
            bool left = false, right = false;
            for (int x = 590; x <= 610; x++)
                left = left || dot(x, 40 + 2 * k);
            for (int x = 611; x <= 629; x++)
                right = right || dot(x, 40 + 2 * k);
            EXPECT_TRUE(left && right) << "waveform dots on row " << 40 + 2 * k;
        }
        // Mirrored bars of the same height, a dot every second row from row 438 up, no gaps.
        for (int j = 0; j < 106; j++) {
            auto height = [&](int x) {
                int m = 0;
                while (438 - 2 * m >= 0 && p.At(x, 438 - 2 * m) == 0xFFFFFF)
                    m++;
                for (int y = 438 - 2 * m; y >= 0; y -= 2)
                    if (y > 49 && p.At(x, y) == 0xFFFFFF)
                        return -1;  // a dot above a gap
                return m;
            };
            const int h = height(320 + 3 * j);
            EXPECT_GE(h, 1) << "spectrum bar " << j;
            EXPECT_EQ(height(320 - 3 * j), h) << "spectrum bar " << j << " mirrored";
        }
        // Level meters: dots from column 639 leftwards on every second column, without gaps.
        int meterDots = 0;
        for (int y : {40, 41, 43, 44, 46, 47, 49}) {
            int d = 0;
            while (d < 320 && p.At(639 - 2 * d, y) == 0xFFFFFF)
                d++;
            for (int x = 639 - 2 * d; x >= 0; x -= 2)
                EXPECT_NE(p.At(x, y), 0xFFFFFFu) << "meter row " << y << " has a gap before column " << x;
            meterDots += d;
        }
        EXPECT_GT(meterDots, 0) << "the music moves the level meters";
    }
    Forget();
}

// The water scene out of black, then the timeline: one credit slot a second from 2 s, rising from
// the bottom to row 240 and leaving through the top, at column 360; slots 7 and 10 are empty.
void WholeShow::CheckCredits()
{
    SCOPED_TRACE("credits");
    EXPECT_TRUE(AllBlack(Frame(WaterFadeIn), 0, 480)) << "the water starts from black";
    EXPECT_FALSE(AllBlack(Frame(WaterFadeIn - 1), 0, 480)) << "the page fades out until then";
    for (int i = FadeOut + 1; i < WaterFadeIn; i++)
        EXPECT_LT(Mean(Frame(i), 0, 480), Mean(Frame(i - 1), 0, 480)) << "fading out at frame " << i;
    Forget();
    for (int i = WaterFadeIn + 1; i < Credits; i++)
        EXPECT_GT(Mean(Frame(i), 40, 440), Mean(Frame(i - 1), 40, 440)) << "water fading in at frame " << i;
    Forget();
    TImage *font = IMAGE_Load(OMBRINE_RUN_DIR "/font/avant.gif", 8, 0);
    ASSERT_NE(font, nullptr);
    const int glyphHeight = int(font->height / 4);
    IMAGE_Free(font);
    for (int i = Credits; i < Credits + 20; i += 5)
        EXPECT_EQ(TextPixels(Frame(i), 0, 0, 640, 480).count, 0) << "no credit before 2 s, frame " << i;
    for (int k = 0; k < 11; k++) {
        const int len = int(std::strlen(CreditSlots[k]));
        // Progress 0.2, 0.5 and 0.8 of the slot's second: rows 360, 240 and 120.
        const struct {
            int frame, y;
        } samples[] = {{Credits + 22 + 10 * k, 360}, {Credits + 25 + 10 * k, 240}, {Credits + 28 + 10 * k, 120}};
        for (const auto &s : samples) {
            SCOPED_TRACE("slot " + std::to_string(k) + " \"" + CreditSlots[k] + "\" at frame " +
                         std::to_string(s.frame));
            const TBox text = TextPixels(Frame(s.frame), 0, 0, 640, 480);
            if (len == 0) {
                EXPECT_EQ(text.count, 0);
                continue;
            }
            EXPECT_GT(text.count, 15 * len);
            EXPECT_GE(text.x0, 360);
            EXPECT_LT(text.x0, 370);
            EXPECT_LE(text.x1, 360 + 30 * len);
            EXPECT_GT(text.x1, 360 + 30 * (len - 1));
            EXPECT_GE(text.y0, s.y);
            EXPECT_LT(text.y1, s.y + glyphHeight);
        }
        Forget();
    }
    // The water moves under the credits and is neither black nor one colour.
    const TPicture &early = Frame(Credits + 5), &late = Frame(Credits + 140);
    int moved = 0;
    std::set<std::uint32_t> colours;
    for (int y = 40; y < 440; y++)
        for (int x = 0; x < 640; x++) {
            moved += early.At(x, y) != late.At(x, y);
            colours.insert(late.At(x, y));
        }
    EXPECT_GT(moved, 640 * 400 / 10) << "the water scene plays";
    EXPECT_GT(colours.size(), 100u);
    Forget();
}

// The music as played: silence through the logo, then the module from the disco's start to the end.
void WholeShow::CheckSound(const std::string &wav)
{
    SCOPED_TRACE("sound");
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(wav.compare(0, 4, "RIFF"), 0);
    ASSERT_EQ(Le32(wav, 24), 44100u);
    ASSERT_EQ(Le32(wav, 20) >> 16, 2u);
    EXPECT_EQ(std::uint64_t(Le32(wav, 40)), std::uint64_t(frames_) * 44100 / Fps * 4) << "as long as the video";
    ASSERT_EQ(wav.size(), 44u + Le32(wav, 40));
    EXPECT_EQ(Loud(wav, 0, DiscoFadeIn / double(Fps)), 0) << "the music waits for the disco";
    EXPECT_GT(Loud(wav, Reading / double(Fps), FadeOut / double(Fps)), 44100) << "the music plays in the disco";
    EXPECT_GT(Loud(wav, Credits / double(Fps) + 1, End / double(Fps)), 44100) << "and under the credits";
}

TEST_F(WholeShow, FramesHoldEveryPartAtItsTime)
{
    std::string output;
    ASSERT_EQ(Record(Fps, Keys, &output), 0) << output;
    EXPECT_GE(frames_, End);
    EXPECT_LE(frames_, End + 1) << "the credits end the show 15 s after they start";
    EXPECT_NE(output.find("render: " + std::to_string(frames_) + " frames"), std::string::npos) << output;
    const std::string log = ReadFile(folder_.Path() / "log.txt");
    // The memory report closes the log (only the closing lines follow it): nothing left allocated.
    const std::string clean = "Mem Not Freed       [   0 pointers]=        0 bytes";
    const std::size_t report = log.rfind("Mem Not Freed");
    ASSERT_NE(report, std::string::npos) << log;
    EXPECT_EQ(log.substr(report, clean.size()), clean);
    EXPECT_LE(std::count(log.begin() + std::ptrdiff_t(report), log.end(), '\n'), 3) << log.substr(report);
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << "a clean run logs no error";
    ASSERT_GE(frames_, End) << output;

    CheckLogo();
    CheckDisco();
    CheckPage();
    CheckCredits();
    CheckSound(ReadFile(folder_.Path() / "frames.wav"));
}

// ESC during the logo skips the rest of the logo and the disco: the last logo picture fades out,
// the water fades in and the credits play their 15 s; the music never starts before them. At 5 fps
// ESC (clock 5 s) is down at frame 15 and up at frame 16, the last logo frame.
TEST_F(WholeShow, EscapeDuringTheLogoGoesToTheEnding)
{
    constexpr int fps = 5, lastLogo = 16, fadeOut = 17, water = 27, credits = 37, end = credits + 75;
    std::string output;
    ASSERT_EQ(Record(fps, "5:esc", &output), 0) << output;
    EXPECT_GE(frames_, end);
    EXPECT_LE(frames_, end + 1);
    ASSERT_GE(frames_, end) << output;
    EXPECT_TRUE(Frame(lastLogo - 1).pixels == Frame(lastLogo).pixels) << "the held logo";
    // The fade-out starts from the last logo picture at 255/256.
    const TPicture &logo = Frame(lastLogo), &faded = Frame(fadeOut);
    int same = 0;
    for (std::size_t i = 0; i < logo.pixels.size(); i++) {
        const std::uint32_t p = logo.pixels[i];
        const std::uint32_t q = std::uint32_t(Red(p) * 255 / 256) << 16 | std::uint32_t(Green(p) * 255 / 256) << 8 |
                                std::uint32_t(Blue(p) * 255 / 256);
        same += faded.pixels[i] == q;
    }
    EXPECT_EQ(same, int(logo.pixels.size())) << "the fade-out starts from the logo";
    EXPECT_TRUE(AllBlack(Frame(water), 0, 480)) << "the water starts from black";
    EXPECT_FALSE(AllBlack(Frame(water + 5), 40, 440)) << "and fades in";
    // Slot 0 at its place in the third second of the timeline.
    const TBox text = TextPixels(Frame(credits + 12), 0, 0, 640, 480);
    EXPECT_GT(text.count, 100) << "the first credit";
    EXPECT_GE(text.x0, 360);
    EXPECT_GE(text.y0, 230);
    EXPECT_LT(text.y1, 300);
    const std::string wav = ReadFile(folder_.Path() / "frames.wav");
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(std::uint64_t(Le32(wav, 40)), std::uint64_t(frames_) * 44100 / fps * 4);
    EXPECT_EQ(Loud(wav, 0, credits / double(fps)), 0) << "no music before the credits";
    EXPECT_GT(Loud(wav, credits / double(fps) + 1, end / double(fps)), 44100) << "the credits start it";
}

}  // namespace
