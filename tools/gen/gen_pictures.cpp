// The fifteen video-wall pictures, data/txt/txt0.jpg .. txt14.jpg: baseline JFIF JPEGs, some with
// 4:2:0 and some with 4:4:4 sampling, a few with restart markers. All are 128 x 128: the wall's
// screens carry texture coordinates scaled for one picture size and show any of the fifteen.
// Usage: gen_pictures FONTFILE OUTDIR [PREVIEWDIR]
#include "gen.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Channels run on a 0 to 255 scale but stay double, so Fill can average samples and the patterns
// can scale and add light before anything is rounded to a byte.
struct TColour { double r, g, b; };

// Hue 0..1 to a saturated colour.
TColour Hue(double h)
{
    // Dropping the whole part wraps any hue, negative ones included: Wheel passes -0.5 to 0.5, and
    // -0.25 becomes 0.75.
    h = h - std::floor(h);
    // Each channel is a clipped triangle wave, a third of the circle apart. At h = 0 the raw
    // values are 2, 0 and -2, which clamp to pure red; at h = 1/3 they are 0, 2 and 0, pure green.
    double r = std::fabs(h * 6 - 3) - 1, g = 2 - std::fabs(h * 6 - 2), b = 2 - std::fabs(h * 6 - 4);
    return {std::clamp(r, 0.0, 1.0) * 255, std::clamp(g, 0.0, 1.0) * 255, std::clamp(b, 0.0, 1.0) * 255};
}

// Club palette 0..1: deep blue, purple, magenta, orange, cyan, back to blue.
TColour Club(double t)
{
    // Six stops make five intervals, and the last stop repeats the first so that the wrap shows no
    // seam. Adding a colour means changing the factor 5 on the next line too.
    static const TColour k[] = {{10, 10, 60}, {90, 20, 150}, {230, 40, 180}, {255, 170, 60}, {40, 220, 250}, {10, 10, 60}};
    t = (t - std::floor(t)) * 5;
    // The whole part picks the interval and the rest is the blend. For an input of 0.5, t is 2.5,
    // so i = 2 and f = 0.5: halfway from magenta to orange, (242.5, 105, 120).
    int i = int(t);
    double f = t - i;
    return {k[i].r + (k[i + 1].r - k[i].r) * f, k[i].g + (k[i + 1].g - k[i].g) * f, k[i].b + (k[i + 1].b - k[i].b) * f};
}

using TPixelFn = std::function<TColour(double x, double y)>;   // x, y in 0..1

// Calls f four times for each pixel, so f should depend on its coordinates alone; random values
// have to be drawn beforehand, as Equaliser does.
gen::TRgb Fill(int w, int h, const TPixelFn& f)
{
    gen::TRgb img(w, h);
    // Two by two samples per pixel keep thin lines and edges smooth.
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            double r = 0, g = 0, b = 0;
            for (int s = 0; s < 4; s++) {
                // Bit 0 of s moves the sample sideways and bit 1 moves it down, to 0.25 or 0.75 of
                // the pixel. Coordinates therefore stay strictly between 0 and 1: at 128 pixels
                // they run from about 0.002 to 0.998.
                TColour c = f((x + 0.25 + 0.5 * (s & 1)) / w, (y + 0.25 + 0.5 * (s >> 1)) / h);
                r += c.r; g += c.g; b += c.b;
            }
            img.Put(x, y, r / 4, g / 4, b / 4);
        }
    return img;
}

gen::TRgb Plasma(int n)
{
    return Fill(n, n, [](double x, double y) {
        double v = std::sin(x * 11) + std::sin(y * 9 + 1) + std::sin((x + y) * 7 + 2)
                   + std::sin(std::hypot(x - 0.5, y - 0.5) * 18);
        // The four sines sum to between -4 and 4, which this maps to 0..1, one full pass through
        // the palette.
        return Club(v / 8 + 0.5);
    });
}

gen::TRgb Tunnel(int n)
{
    return Fill(n, n, [](double x, double y) {
        double dx = x - 0.5, dy = y - 0.5;
        // The small offset keeps the division below finite at the exact centre.
        double d = std::hypot(dx, dy) + 1e-6;
        // Depth is the reciprocal of the distance, so equal steps of u crowd together toward the
        // centre and read as perspective.
        double u = 0.3 / d, v = std::atan2(dy, dx) / kPi * 4;
        // The angle term spans 16 sectors, an even number, so the check still alternates across
        // the seam where atan2 jumps from pi to -pi.
        bool check = (int(std::floor(u * 4)) + int(std::floor(v * 2 + 8))) & 1;
        double shade = std::clamp(d * 2.6, 0.0, 1.0);
        TColour c = check ? TColour{240, 60, 200} : TColour{40, 40, 160};
        return TColour{c.r * shade, c.g * shade, c.b * shade};
    });
}

gen::TRgb Rings(int n)
{
    return Fill(n, n, [](double x, double y) {
        double d = std::hypot(x - 0.5, y - 0.5);
        double ring = 0.5 + 0.5 * std::cos(d * 60);
        TColour c = Hue(d * 1.6);
        // Cubing narrows the bright rings: a half-bright 0.5 drops to 0.125.
        double k = std::pow(ring, 3);
        return TColour{c.r * k + 10, c.g * k + 5, c.b * k + 30};
    });
}

gen::TRgb Checker(int n)
{
    return Fill(n, n, [](double x, double y) {
        if (y < 0.42) {                                  // sky with a sun
            double s = std::hypot(x - 0.5, (y - 0.42) * 1.2);
            double glow = std::exp(-s * 8);
            return TColour{30 + 220 * glow, 10 + 120 * glow, 70 + 40 * glow};
        }
        // The floor's vanishing line is at 0.4, just above the sky's edge at 0.42, so the divisor
        // is at least 0.02. Depth runs from 25 at the horizon to about 0.83 at the bottom edge.
        double z = 0.5 / (y - 0.4);
        double u = (x - 0.5) * z * 4, v = z * 4;
        bool check = (int(std::floor(u)) + int(std::floor(v))) & 1;
        // Here 1 means no fog: the floor keeps its full colour up to depth 1.5 and only 6 percent
        // of it at depth 25, the rest being the haze colour.
        double fog = std::clamp(1.5 / z, 0.0, 1.0);
        TColour c = check ? TColour{250, 250, 255} : TColour{230, 30, 160};
        return TColour{c.r * fog + 40 * (1 - fog), c.g * fog + 10 * (1 - fog), c.b * fog + 80 * (1 - fog)};
    });
}

gen::TRgb Starfield(int n, gen::TRandom& rnd)
{
    gen::TCanvas c(n, n);
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) c.Set(x, y, 2, 2, 14 + 20.0 * y / n);
    // The square root on the random distance spreads the stars evenly over the area; a plain
    // uniform distance would crowd them at the centre.
    for (int i = 0; i < 260; i++) {
        // Stars streak away from the centre, longer and brighter near the edges.
        double a = rnd.Range(0, 2 * kPi), d = std::sqrt(rnd.Unit()) * 0.7;
        double len = d * 0.12;
        double bright = rnd.Range(0.4, 1.0);
        for (int s = 0; s < 12; s++) {
            // The twelve steps run from d to d + len inclusive. With d near 0.7, t reaches about
            // 0.78, so Add also receives points beyond the picture's edge.
            double t = d + len * s / 11;
            double px = n * (0.5 + std::cos(a) * t), py = n * (0.5 + std::sin(a) * t);
            double k = bright * (0.3 + 0.7 * s / 11.0);
            c.Add(int(px), int(py), 200 * k, 210 * k, 255 * k);
        }
    }
    return c.ToRgb();
}

gen::TRgb Bars(int n)
{
    return Fill(n, n, [](double x, double y) {
        TColour out{5, 5, 20};
        // Bars are blended in index order, so where two cross the later one lies on top.
        for (int i = 0; i < 6; i++) {
            double centre = 0.5 + 0.38 * std::sin(i * 1.05 + x * 3);
            double d = std::fabs(y - centre) / 0.05;
            if (d < 1) {
                TColour c = Club(i / 6.0 + 0.1);
                // Opacity falls from 1 on the centre line to 0 at the bar's edge, 0.05 away, so
                // the bar blends out without a hard border.
                double k = std::cos(d * kPi / 2);
                out = {out.r * (1 - k) + c.r * k * (0.6 + 0.4 * k), out.g * (1 - k) + c.g * k * (0.6 + 0.4 * k),
                       out.b * (1 - k) + c.b * k * (0.6 + 0.4 * k)};
            }
        }
        return out;
    });
}

gen::TRgb Equaliser(int n, gen::TRandom& rnd)
{
    // One level for each of the 16 bands; the size must match the factor 16 in the lambda, which
    // indexes this array.
    double level[16];
    for (double& l : level) l = rnd.Range(0.2, 0.95);
    // Sorts only the first four bands, tallest first; the other twelve keep their random order.
    std::sort(level, level + 4, std::greater<>());
    return Fill(n, n, [&](double x, double y) {
        // Fill keeps x below 1, so the band is at most 15 and stays inside level.
        int band = int(x * 16);
        double fx = x * 16 - band, fy = y * 24 - std::floor(y * 24);
        double h = 1 - y;
        if (fx < 0.15 || fx > 0.85 || fy < 0.2 || h > level[band])
            return TColour{8, 6, 24};
        if (h > 0.8) return TColour{255, 40, 60};
        if (h > 0.55) return TColour{255, 210, 50};
        return TColour{50, 230, 120};
    });
}

// Words on a striped background: a large first line and a smaller second line, each fitted to the width.
gen::TRgb Text(int w, int h, gen::TTypeface& face, const std::string& big, const std::string& small, TColour top,
               TColour bottom, double hue)
{
    // Both lines are drawn into one mask first, so the loop below can use it twice, for the shadow
    // and for the letters.
    gen::TMask m(w, h);
    auto line = [&](const std::string& text, double size, double baseline) {
        double width = face.Width(size, text, 1);
        // Squeezes only text that is too wide: at w = 128 there are 118 pixels, so a width of 236
        // gives 0.5, while a short word keeps 1 and is not stretched.
        double squeeze = std::min(1.0, (w - 10) / width);
        // Centring needs the squeezed width, so the text is measured again.
        width = face.Width(size, text, 1, squeeze);
        face.Text(m, (w - width) / 2, baseline, size, text, 1, squeeze);
    };
    line(big, h * 0.34, h * 0.56);
    line(small, h * 0.15, h * 0.82);
    gen::TCanvas c(w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            TColour bg = Hue(hue + 0.15 * x / w);
            // Integer division makes diagonal stripes six pixels wide.
            double stripe = ((x + y) / 6) & 1 ? 0.22 : 0.16;
            c.Set(x, y, bg.r * stripe, bg.g * stripe, bg.b * stripe);
            // Reading the mask two pixels up and left puts the shadow down and right of the
            // letters. It has to be blended before them, or it would darken their faces.
            double shadow = m.Get(x - 2, y - 2);
            c.Blend(x, y, 0, 0, 0, shadow * 0.8);
            double t = double(y) / h;
            c.Blend(x, y, top.r + (bottom.r - top.r) * t, top.g + (bottom.g - top.g) * t,
                    top.b + (bottom.b - top.b) * t, m.Get(x, y));
        }
    return c.ToRgb();
}

gen::TRgb Wheel(int n)
{
    return Fill(n, n, [](double x, double y) {
        double a = std::atan2(y - 0.5, x - 0.5) / (2 * kPi);
        double d = std::hypot(x - 0.5, y - 0.5) * 2;
        TColour c = Hue(a);
        // Full colour up to d = 0.2, fading to the dark rim tint at d = 1.2; the corners, at about
        // 1.41, are all tint.
        double k = std::clamp(1.2 - d, 0.0, 1.0);
        return TColour{c.r * k + 255 * (1 - k) * 0.1, c.g * k, c.b * k + 60 * (1 - k)};
    });
}

gen::TRgb Ball(int n)
{
    return Fill(n, n, [](double x, double y) {
        // The ball has radius 1 in these units, which is 1 / 2.4 or about 0.42 of the picture's
        // width.
        double dx = (x - 0.5) * 2.4, dy = (y - 0.5) * 2.4;
        double d2 = dx * dx + dy * dy;
        if (d2 > 1) {
            // Light rays from the ball.
            double a = std::atan2(dy, dx);
            // The cosine peaks twelve times round the circle, and the power of 30 thins each peak
            // to a narrow ray that fades with distance from the ball.
            double ray = std::pow(std::fabs(std::cos(a * 6)), 30) * std::exp(-(std::sqrt(d2) - 1) * 1.5);
            return TColour{20 + 200 * ray, 10 + 80 * ray, 50 + 200 * ray};
        }
        // Points outside the ball have already returned, so the root's argument is not negative;
        // dz is the height of the surface toward the viewer.
        double dz = std::sqrt(1 - d2);
        double lat = std::asin(dy), lon = std::atan2(dx, dz);
        // Facets are 0.2 radian squares. Rounding down rather than toward zero keeps the facets on
        // either side of the middle from sharing index 0.
        int fi = int(std::floor(lat / 0.2)), fj = int(std::floor(lon / 0.2));
        double fu = lat / 0.2 - fi, fv = lon / 0.2 - fj;
        if (fu < 0.1 || fv < 0.1) return TColour{20, 20, 30};
        // Hashes the facet's indices, so every sample within one facet agrees. The top four bits
        // are zero for about one facet in sixteen, and those glint.
        unsigned h = unsigned(fi * 7919 + fj * 104729 + 13) * 2654435761u;
        double k = 0.3 + 0.7 * dz + ((h >> 28) == 0 ? 0.8 : 0);
        return TColour{std::min(255.0, 170 * k), std::min(255.0, 170 * k), std::min(255.0, 200 * k)};
    });
}

gen::TRgb Spiral(int n)
{
    return Fill(n, n, [](double x, double y) {
        double dx = x - 0.5, dy = y - 0.5;
        double d = std::hypot(dx, dy), a = std::atan2(dy, dx);
        // The factor on the angle gives five arms and must stay a whole number, or a seam appears
        // where atan2 wraps. The 0.01 keeps the logarithm finite at the centre.
        double v = std::sin(a * 5 + std::log(d + 0.01) * 9);
        TColour c = Club(d * 1.5 + 0.2);
        double k = 0.25 + 0.75 * (v * 0.5 + 0.5);
        return TColour{c.r * k, c.g * k, c.b * k};
    });
}

gen::TRgb Moire(int n)
{
    return Fill(n, n, [](double x, double y) {
        double a = std::sin(std::hypot(x - 0.3, y - 0.4) * 90);
        double b = std::sin(std::hypot(x - 0.7, y - 0.6) * 90);
        // The product is positive where both ripples have the same sign, which gives the
        // two-colour interference pattern.
        double v = a * b;
        return v > 0 ? TColour{40, 230, 250} : TColour{120, 20, 140};
    });
}

gen::TRgb Waves(int n)
{
    return Fill(n, n, [](double x, double y) {
        TColour out{10, 4, 30};
        for (int i = 0; i < 8; i++) {
            double cy = 0.12 + i * 0.11 + 0.05 * std::sin(x * 12 + i);
            double d = std::fabs(y - cy);
            // A soft line around each wave: 0.01 away the light is down to about 45 percent, 0.02
            // away to about 4.
            double k = std::exp(-d * d * 8000);
            TColour c = Hue(i / 8.0 + x * 0.2);
            // Lines add up like light, so crossings can pass 255; the return below clamps them.
            out = {out.r + c.r * k, out.g + c.g * k, out.b + c.b * k};
        }
        return TColour{std::min(out.r, 255.0), std::min(out.g, 255.0), std::min(out.b, 255.0)};
    });
}

gen::TRgb Vinyl(int n)
{
    return Fill(n, n, [](double x, double y) {
        double dx = x - 0.5, dy = y - 0.5;
        double d = std::hypot(dx, dy) * 2;
        if (d > 0.96) return TColour{200, 60, 40};
        // Must come before the label test, which also matches these small distances.
        if (d < 0.04) return TColour{0, 0, 0};
        if (d < 0.34) {
            double a = std::atan2(dy, dx);
            return (std::sin(a * 3) > 0) ? TColour{255, 200, 60} : TColour{240, 80, 40};
        }
        double groove = 0.5 + 0.5 * std::sin(d * 260);
        double a = std::atan2(dy, dx);
        // The cosine's absolute value gives two opposite highlights, as light on grooves does.
        double sheen = std::pow(std::fabs(std::cos(a - 0.8)), 12);
        double v = 14 + 18 * groove + 140 * sheen;
        return TColour{v, v, v + 8};
    });
}

// A finished picture with the sampling and restart settings that main hands to WriteJpeg.
struct TPicture {
    gen::TRgb image;
    bool subsample420;
    int restart;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        gen::Fail("usage: gen_pictures FONTFILE OUTDIR [PREVIEWDIR]");
    gen::TTypeface face(argv[1]);
    // Starfield and Equaliser draw from this one generator in turn, so a change in how many
    // numbers Starfield takes also changes Equaliser's levels.
    gen::TRandom rnd(0x7E57C0DEull);
    // A picture's position here becomes its file number, so inserting or reordering entries
    // renames the files after it.
    std::vector<TPicture> pictures;
    pictures.push_back({Plasma(128), true, 0});
    pictures.push_back({Tunnel(128), false, 0});
    pictures.push_back({Rings(128), true, 4});
    pictures.push_back({Checker(128), false, 0});
    pictures.push_back({Starfield(128, rnd), true, 0});
    pictures.push_back({Bars(128), false, 0});
    pictures.push_back({Equaliser(128, rnd), true, 0});
    pictures.push_back({Text(128, 128, face, "ZELVARON", "presents", {255, 230, 120}, {255, 120, 40}, 0.75), false, 0});
    pictures.push_back({Text(128, 128, face, "DOVRA-3", "117 BPM", {140, 255, 255}, {250, 60, 220}, 0.6), true, 8});
    pictures.push_back({Wheel(128), false, 0});
    pictures.push_back({Ball(128), true, 0});
    pictures.push_back({Spiral(128), true, 16});
    pictures.push_back({Moire(128), false, 0});
    pictures.push_back({Waves(128), true, 0});
    pictures.push_back({Vinyl(128), false, 2});
    std::string out = argv[2];
    for (std::size_t i = 0; i < pictures.size(); i++) {
        const TPicture& p = pictures[i];
        gen::WriteJpeg(out + "/data/txt/txt" + std::to_string(i) + ".jpg", p.image, 88, p.subsample420, p.restart);
    }
    if (argc > 3) {
        // Contact sheet: five across, each picture in a 256 x 256 box.
        gen::TRgb sheet(5 * 260, 3 * 260);
        for (std::size_t i = 0; i < pictures.size(); i++) {
            const gen::TRgb& im = pictures[i].image;
            // Picture 14 lands in column 4, row 2, at (1040, 520). Fifteen pictures fill the 5 x 3
            // sheet; a sixteenth would need a taller one.
            int ox = int(i % 5) * 260, oy = int(i / 5) * 260;
            for (int y = 0; y < im.height; y++)
                for (int x = 0; x < im.width; x++) {
                    const std::uint8_t* s = &im.pixels[(std::size_t(y) * im.width + x) * 3];
                    std::uint8_t* d = sheet.At(ox + x, oy + y);
                    d[0] = s[0]; d[1] = s[1]; d[2] = s[2];
                }
        }
        gen::WritePng(std::string(argv[3]) + "/pictures.png", sheet);
    }
    return 0;
}
