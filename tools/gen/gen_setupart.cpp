// Art of the setup and start-menu windows, as uncompressed BMP files beside the libraries:
//   setup_emblem.bmp  257 x 233, 24 bits: the round emblem with the engine's name
//   setup_title.bmp   182 x 18, 16 colours: "Ombrine demo system" in white on black
//   setup_arrow.bmp   25 x 32, 24 bits: the small grey arrow ornament
//   setup_icon.bmp    32 x 32, 24 bits: the icon (black is meant as transparent)
// Everything outside the shapes is the windows' grey (204, 204, 204).
// The same icon for the desktop, with an alpha channel, at the sizes of the hicolor theme:
//   ombrine_32.png, ombrine_48.png, ombrine_128.png, ombrine_256.png
// Usage: gen_setupart FONTFILE OUTDIR [PREVIEWDIR] | gen_setupart --icons OUTDIR
#include "gen.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kGrey = 204;

// Shaded orb: the engine's half-lit sphere, light from the upper left fading into shadow.
void Orb(gen::TCanvas& c, double cx, double cy, double r)
{
    for (int y = int(cy - r - 1); y <= int(cy + r + 1); y++)
        for (int x = int(cx - r - 1); x <= int(cx + r + 1); x++) {
            double dx = (x + 0.5 - cx) / r, dy = (y + 0.5 - cy) / r;
            double d2 = dx * dx + dy * dy;
            double edge = std::clamp((1 - std::sqrt(d2)) * r + 0.5, 0.0, 1.0);
            if (edge <= 0) continue;
            double dz = std::sqrt(std::max(0.0, 1 - d2));
            double lambert = std::max(0.0, -0.55 * dx - 0.5 * dy + 0.67 * dz);
            double shine = std::pow(std::max(0.0, -0.4 * dx - 0.45 * dy + 0.8 * dz), 30) * 200;
            double k = 0.08 + 0.92 * lambert;
            c.Blend(x, y, 120 * k + 60 * k * k + shine, 60 * k + shine, 170 * k + 40 * k * k + shine, edge);
        }
}

gen::TRgb Emblem(gen::TTypeface& face, const std::string& path)
{
    const int w = 257, h = 233;
    gen::TCanvas c(w, h);
    const double cx = 128.5, cy = 116.5, r = 112;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            double inside = std::clamp(r - d + 0.5, 0.0, 1.0);
            double t = double(y) / h;
            c.Set(x, y, kGrey, kGrey, kGrey);
            // Dark disc with a soft vertical gradient, a bright rim and an inner groove.
            c.Blend(x, y, 18 + 20 * t, 14 + 10 * t, 40 + 30 * t, inside);
            double rim = std::exp(-std::pow((d - (r - 3)) / 2.0, 2));
            c.Blend(x, y, 235, 235, 245, rim * inside);
            double groove = std::exp(-std::pow((d - (r - 12)) / 1.2, 2));
            c.Blend(x, y, 120, 100, 170, groove * 0.8);
        }
    Orb(c, cx, cy - 22, 48);
    gen::TMask name(w, h), sub(w, h);
    double nw = face.Width(34, "OMBRINE", 3);
    face.Text(name, (w - nw) / 2, cy + 62, 34, "OMBRINE", 3);
    double sw = face.Width(13, "demo system", 3);
    face.Text(sub, (w - sw) / 2, cy + 82, 13, "demo system", 3);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            c.Blend(x, y, 0, 0, 0, name.Get(x - 2, y - 2) * 0.7);
            c.Blend(x, y, 255, 204, 85, name.Get(x, y));
            c.Blend(x, y, 200, 200, 220, sub.Get(x, y));
        }
    gen::WriteBmp24(path, c.ToRgb());
    return c.ToRgb();
}

gen::TRgb Title(gen::TTypeface& face, const std::string& path)
{
    const int w = 182, h = 18;
    gen::TMask m(w, h);
    const std::string text = "Ombrine demo system";
    double size = 13;
    double tw = face.Width(size, text, 0.5);
    face.Text(m, (w - tw) / 2, 13.5, size, text, 0.5);
    gen::TIndexed img;
    img.width = w;
    img.height = h;
    img.pixels.resize(std::size_t(w) * h);
    for (int i = 0; i < 16; i++)
        img.palette[i * 3] = img.palette[i * 3 + 1] = img.palette[i * 3 + 2] = std::uint8_t(i * 17);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            img.pixels[std::size_t(y) * w + x] = std::uint8_t(std::lround(m.Get(x, y) * 15));
    gen::WriteBmp4(path, img);
    gen::TRgb out(w, h);
    for (int i = 0; i < w * h; i++)
        out.pixels[std::size_t(i) * 3] = out.pixels[std::size_t(i) * 3 + 1] = out.pixels[std::size_t(i) * 3 + 2] =
            std::uint8_t(img.pixels[std::size_t(i)] * 17);
    return out;
}

gen::TRgb Arrow(const std::string& path)
{
    const int w = 25, h = 32;
    gen::TCanvas c(w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            c.Set(x, y, kGrey, kGrey, kGrey);
            // An arrow pointing right: a shaft and a head, grey with a light upper edge (4 x 4 samples).
            double cover = 0, light = 0;
            for (int s = 0; s < 16; s++) {
                double px = x + (s % 4 + 0.5) / 4, py = y + (s / 4 + 0.5) / 4;
                bool shaft = px >= 3 && px < 13 && std::fabs(py - 16) < 4;
                bool head = px >= 12 && px < 23 && std::fabs(py - 16) < (23 - px) * 1.1;
                if (shaft || head) { cover += 1; light += py < 16 ? 1 : 0; }
            }
            cover /= 16; light /= 16;
            double v = 110 + 50 * (light / std::max(cover, 1e-6));
            c.Blend(x + 1, y + 1, 90, 90, 90, cover * 0.6);
            c.Blend(x, y, v, v, v, cover);
        }
    gen::WriteBmp24(path, c.ToRgb());
    return c.ToRgb();
}

gen::TRgb Icon(const std::string& path)
{
    gen::TCanvas c(32, 32);
    Orb(c, 16, 16, 14.5);
    gen::WriteBmp24(path, c.ToRgb());
    return c.ToRgb();
}

// The icon's orb at `size` pixels with its coverage as alpha: drawn once over black and once over
// white, the two results give each pixel's alpha and colour exactly (one blend per pixel).
void IconPng(int size, const std::string& path)
{
    gen::TCanvas black(size, size), white(size, size);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++)
            white.Set(x, y, 255, 255, 255);
    const double k = size / 32.0;
    Orb(black, 16 * k, 16 * k, 14.5 * k);
    Orb(white, 16 * k, 16 * k, 14.5 * k);
    std::vector<std::uint8_t> rgba(std::size_t(size) * size * 4);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            const float* b = black.At(x, y);
            const float* w = white.At(x, y);
            const double alpha = std::clamp(1 - (w[1] - b[1]) / 255.0, 0.0, 1.0);
            std::uint8_t* d = &rgba[(std::size_t(y) * size + x) * 4];
            for (int c = 0; c < 3; c++)
                d[c] = std::uint8_t(alpha > 0 ? std::clamp(std::lround(b[c] / alpha), 0l, 255l) : 0);
            d[3] = std::uint8_t(std::lround(alpha * 255));
        }
    gen::WritePngRgba(path, size, size, rgba);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--icons") {
        for (int size : {32, 48, 128, 256})
            IconPng(size, std::string(argv[2]) + "/ombrine_" + std::to_string(size) + ".png");
        return 0;
    }
    if (argc < 3)
        gen::Fail("usage: gen_setupart FONTFILE OUTDIR [PREVIEWDIR] | gen_setupart --icons OUTDIR");
    gen::TTypeface face(argv[1]);
    std::string out = argv[2];
    gen::TRgb parts[4] = {Emblem(face, out + "/setup_emblem.bmp"), Title(face, out + "/setup_title.bmp"),
                          Arrow(out + "/setup_arrow.bmp"), Icon(out + "/setup_icon.bmp")};
    if (argc > 3) {
        // All four side by side on the windows' grey, for a person to look at.
        gen::TRgb sheet(257 + 182 + 25 + 32 + 40, 233);
        std::fill(sheet.pixels.begin(), sheet.pixels.end(), std::uint8_t(kGrey));
        int ox = 0;
        for (const gen::TRgb& p : parts) {
            for (int y = 0; y < p.height; y++)
                for (int x = 0; x < p.width; x++) {
                    const std::uint8_t* src = &p.pixels[(std::size_t(y) * p.width + x) * 3];
                    std::uint8_t* d = sheet.At(ox + x, y);
                    d[0] = src[0]; d[1] = src[1]; d[2] = src[2];
                }
            ox += p.width + 10;
        }
        gen::WritePng(std::string(argv[3]) + "/setup_art.png", sheet);
    }
    return 0;
}
