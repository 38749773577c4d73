// The opening logo, data/logo.gif (320 x 240, 256 colours): a group line in the top band (rows
// 20-82), a mirror-ball emblem and the production's name in six letter columns in the middle band
// (rows 82-162), a rippled reflection and a tagline in the bottom band (rows 162-220).
// Usage: gen_logo FONTFILE OUTDIR [PREVIEWDIR]
#include "gen.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int W = 320, H = 240;

struct TColumn { int x0, x1; const char* text; };
// The six letter columns the logo sequence reveals one by one (the fifth is twice as wide).
constexpr TColumn kColumns[6] = {
    {61, 90, "D"}, {90, 117, "O"}, {117, 143, "V"}, {143, 170, "R"}, {170, 224, "A-"}, {224, 248, "3"},
};

gen::TMask Blur(const gen::TMask& m, int radius)
{
    gen::TMask a = m, b = m;
    for (int pass = 0; pass < 2; pass++) {
        for (int y = 0; y < m.height; y++)
            for (int x = 0; x < m.width; x++) {
                float s = 0;
                for (int k = -radius; k <= radius; k++) s += a.Get(x + k, y);
                b.Ref(x, y) = s / float(2 * radius + 1);
            }
        for (int y = 0; y < m.height; y++)
            for (int x = 0; x < m.width; x++) {
                float s = 0;
                for (int k = -radius; k <= radius; k++) s += b.Get(x, y + k);
                a.Ref(x, y) = s / float(2 * radius + 1);
            }
    }
    return a;
}

gen::TMask Dilate(const gen::TMask& m, int r)
{
    gen::TMask out(m.width, m.height);
    for (int y = 0; y < m.height; y++)
        for (int x = 0; x < m.width; x++) {
            float v = 0;
            for (int dy = -r; dy <= r; dy++)
                for (int dx = -r; dx <= r; dx++)
                    if (dx * dx + dy * dy <= r * r + r) v = std::max(v, m.Get(x + dx, y + dy));
            out.Ref(x, y) = v;
        }
    return out;
}

// The mirror ball of the emblem: a shaded sphere of square facets with a highlight.
void MirrorBall(gen::TCanvas& c, double cx, double cy, double r)
{
    for (int y = int(cy - r - 2); y <= int(cy + r + 2); y++)
        for (int x = int(cx - r - 2); x <= int(cx + r + 2); x++) {
            double dx = (x + 0.5 - cx) / r, dy = (y + 0.5 - cy) / r;
            double d2 = dx * dx + dy * dy;
            double edge = std::clamp((1.0 - std::sqrt(d2)) * r + 0.5, 0.0, 1.0);
            if (edge <= 0) continue;
            double dz = std::sqrt(std::max(0.0, 1 - d2));
            double lat = std::asin(std::clamp(dy, -1.0, 1.0)), lon = std::atan2(dx, dz);
            int fi = int(std::floor(lat / 0.26)), fj = int(std::floor(lon / 0.26));
            double fu = lat / 0.26 - fi, fv = lon / 0.26 - fj;
            bool groove = fu < 0.12 || fv < 0.12;
            // Each facet reflects a colour of the room: magenta, cyan, blue, an occasional white spark.
            unsigned h = unsigned(fi * 7919 + fj * 104729 + 77) * 2654435761u;
            double base = 0.35 + 0.65 * dz;
            double r0, g0, b0;
            switch ((h >> 24) % 5) {
                case 0: r0 = 230; g0 = 60; b0 = 200; break;
                case 1: r0 = 60; g0 = 210; b0 = 240; break;
                case 2: r0 = 90; g0 = 80; b0 = 220; break;
                case 3: r0 = 180; g0 = 170; b0 = 230; break;
                default: r0 = 250; g0 = 245; b0 = 255; break;
            }
            double shine = std::pow(std::max(0.0, -0.45 * dx - 0.55 * dy + 0.70 * dz), 24.0) * 255;
            double k = groove ? 0.25 : base;
            c.Blend(x, y, r0 * k + shine, g0 * k + shine, b0 * k + shine, edge);
        }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        gen::Fail("usage: gen_logo FONTFILE OUTDIR [PREVIEWDIR]");
    gen::TTypeface face(argv[1]);
    gen::TRandom rnd(0x10605EEDull);
    gen::TCanvas c(W, H);

    // Sky of the top band, dark room of the middle band, floor of the bottom band.
    for (int y = 20; y < 220; y++)
        for (int x = 0; x < W; x++) {
            double r, g, b;
            if (y < 82) {
                double t = (y - 20) / 62.0;
                r = 8 + 70 * t * t; g = 6 + 14 * t; b = 36 + 70 * t;
            } else if (y < 162) {
                double t = (y - 82) / 80.0;
                double glow = std::exp(-std::pow((x - 160) / 120.0, 2)) * (1 - std::fabs(t - 0.5) * 2);
                r = 16 + 40 * glow; g = 10 + 10 * glow; b = 40 + 50 * glow;
            } else {
                double t = (y - 162) / 58.0;
                r = 40 - 30 * t; g = 14 - 8 * t; b = 70 - 40 * t;
            }
            c.Set(x, y, r, g, b);
        }
    for (int i = 0; i < 90; i++) {
        int x = rnd.Int(W), y = 21 + rnd.Int(58);
        double v = rnd.Range(60, 230);
        c.Blend(x, y, v, v, 255, rnd.Range(0.4, 1.0));
    }
    // Floor grid of the bottom band, in perspective toward the horizon at row 162.
    for (int y = 163; y < 220; y++) {
        double z = 40.0 / (y - 160.0);
        for (int x = 0; x < W; x++) {
            double wx = (x - 160) * z / 8.0;
            double lineX = std::fabs(wx - std::round(wx)), lineZ = std::fabs(z * 2 - std::round(z * 2));
            double a = (lineX < 0.06 * z + 0.02 ? 0.6 : 0) + (lineZ < 0.08 ? 0.5 : 0);
            double fade = std::clamp((y - 162) / 30.0, 0.15, 1.0);
            c.Blend(x, y, 200, 50, 210, std::min(a, 1.0) * fade * 0.6);
        }
    }
    // The horizon line where the bands meet.
    for (int x = 0; x < W; x++) c.Blend(x, 162, 255, 120, 240, 0.8);

    // Group line of the top band.
    {
        gen::TMask m(W, H);
        const std::string group = "ZELVARON";
        double w = face.Width(26, group, 7);
        face.Text(m, (W - w) / 2, 58, 26, group, 7);
        gen::TMask glow = Blur(Dilate(m, 1), 3);
        gen::TMask small(W, H);
        double w2 = face.Width(10, "presents", 3);
        face.Text(small, (W - w2) / 2, 75, 10, "presents", 3);
        for (int y = 20; y < 82; y++)
            for (int x = 0; x < W; x++) {
                c.Blend(x, y, 120, 40, 160, glow.Get(x, y) * 0.9);
                double t = (y - 34) / 26.0;
                c.Blend(x, y, 255, 230 - 60 * t, 120 - 60 * t, m.Get(x, y));
                c.Blend(x, y, 120, 220, 255, small.Get(x, y));
            }
    }

    // The production's name, one letter group per column, tall chrome letters.
    gen::TMask letters(W, H);
    const double size = 84, baseline = 152;
    for (const TColumn& col : kColumns) {
        double width = face.Width(size, col.text, 1);
        double squeeze = std::min(1.0, (col.x1 - col.x0 - 3) / width);
        double w = face.Width(size, col.text, 1, squeeze);
        gen::TMask m(W, H);
        face.Text(m, col.x0 + (col.x1 - col.x0 - w) / 2, baseline, size, col.text, 1, squeeze);
        for (int y = 82; y < 162; y++)
            for (int x = col.x0; x < col.x1; x++) letters.Ref(x, y) = std::max(letters.Ref(x, y), m.Get(x, y));
    }
    gen::TMask outline = Dilate(letters, 2);
    gen::TMask halo = Blur(Dilate(letters, 2), 4);
    for (int y = 82; y < 162; y++)
        for (int x = 0; x < W; x++) {
            c.Blend(x, y, 210, 40, 190, halo.Get(x, y) * 0.8);
            c.Blend(x, y, 10, 6, 30, outline.Get(x, y));
            double t = (y - 92) / 60.0;
            double r, g, b;
            if (t < 0.5) {
                double k = t / 0.5;
                r = 255 - 30 * k; g = 240 - 150 * k; b = 255 - 20 * k;
            } else {
                double k = (t - 0.5) / 0.5;
                r = 40 + 40 * k; g = 40 + 170 * k; b = 140 + 100 * k;
            }
            c.Blend(x, y, r, g, b, letters.Get(x, y));
        }
    // A bright seam across the letters, where the chrome reflects the horizon.
    for (int x = 0; x < W; x++) c.Blend(x, 122, 255, 255, 255, letters.Get(x, 122) * 0.7);

    // Emblem left of the name; an equaliser right of it.
    MirrorBall(c, 31, 120, 25);
    for (int y = 86; y < 98; y++) c.Blend(31, y, 180, 180, 200, 0.8);
    for (int i = 0; i < 6; i++) {
        int x0 = 254 + i * 10;
        double h = 18 + 34 * std::fabs(std::sin(i * 1.7 + 0.4));
        for (int y = int(156 - h); y < 156; y++) {
            if ((156 - y) % 4 == 0) continue;
            double t = (156 - y) / 52.0;
            for (int x = x0; x < x0 + 7; x++) c.Blend(x, y, 60 + 195 * t, 220 - 160 * t, 240, 0.95);
        }
    }

    // Reflection of the middle band in the floor, squeezed and rippled.
    for (int y = 163; y < 206; y++) {
        double k = (y - 162) / 43.0;
        int src = int(161 - (y - 162) * 1.7);
        int shift = int(std::lround(std::sin(y * 0.9) * 2 * k));
        for (int x = 0; x < W; x++) {
            int sx = std::clamp(x + shift, 0, W - 1);
            if (src < 82) continue;
            double a = letters.Get(sx, src) * (1 - k) * 0.55;
            c.Blend(x, y, 120, 190, 250, a);
        }
    }
    {
        gen::TMask m(W, H);
        const std::string tag = "a disco that listens";
        double w = face.Width(11, tag, 2);
        face.Text(m, (W - w) / 2, 214, 11, tag, 2);
        for (int y = 200; y < 220; y++)
            for (int x = 0; x < W; x++) c.Blend(x, y, 255, 204, 85, m.Get(x, y));
    }

    gen::TRgb rgb = c.ToRgb();
    gen::TIndexed gif = gen::Quantise(rgb, true);
    gen::WriteGif(std::string(argv[2]) + "/data/logo.gif", gif);
    if (argc > 3)
        gen::WritePngIndexed(std::string(argv[3]) + "/logo.png", gif);
    return 0;
}
