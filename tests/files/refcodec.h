// The reference codecs of the files tests and the decoding benchmark: libjpeg(-turbo) and giflib,
// writing and reading through memory. Test and benchmark builds only.
#pragma once
#include <gif_lib.h>
#include <jpeglib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using TBytes = std::vector<std::uint8_t>;

struct TJpegOptions {
    int h = 2, v = 2;  // luma sampling factors (chroma 1 x 1)
    int quality = 90;
    int restart = 0;   // MCUs per restart interval
    bool progressive = false;
    bool grey = false;
    bool app1 = false;  // an APP1 segment in place of the JFIF header
    bool arithmetic = false;
    std::vector<jpeg_scan_info> scans = {};  // a scan script of one's own (progressive or sequential)
};

// A JPEG written by libjpeg from `rgb` (w x h red, green, blue; a grey picture takes the green).
inline TBytes LibjpegEncode(int w, int h, const TBytes &rgb, const TJpegOptions &o)
{
    jpeg_compress_struct c;
    jpeg_error_mgr error;
    c.err = jpeg_std_error(&error);
    jpeg_create_compress(&c);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = w;
    c.image_height = h;
    c.input_components = o.grey ? 1 : 3;
    c.in_color_space = o.grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, o.quality, TRUE);
    if (!o.grey) {
        c.comp_info[0].h_samp_factor = o.h;
        c.comp_info[0].v_samp_factor = o.v;
    }
    c.restart_interval = o.restart;
    if (o.progressive)
        jpeg_simple_progression(&c);
    if (!o.scans.empty()) {
        c.scan_info = o.scans.data();
        c.num_scans = static_cast<int>(o.scans.size());
    }
    c.arith_code = o.arithmetic ? TRUE : FALSE;
    if (o.app1)
        c.write_JFIF_header = FALSE;
    jpeg_start_compress(&c, TRUE);
    if (o.app1)
        jpeg_write_marker(&c, JPEG_APP0 + 1, reinterpret_cast<const JOCTET *>("Exif\0\0"), 6);
    TBytes grey;
    if (o.grey)
        for (std::size_t i = 0; i < rgb.size(); i += 3)
            grey.push_back(rgb[i + 1]);
    const TBytes &in = o.grey ? grey : rgb;
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&in[static_cast<std::size_t>(c.next_scanline) * w * c.input_components]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    TBytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// libjpeg's reading into `out` as red, green, blue, with the float transform and replicated chroma.
inline void LibjpegDecodeInto(const TBytes &file, TBytes &out)
{
    jpeg_decompress_struct d;
    jpeg_error_mgr error;
    d.err = jpeg_std_error(&error);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), file.size());
    jpeg_read_header(&d, TRUE);
    d.dct_method = JDCT_FLOAT;
    d.do_fancy_upsampling = FALSE;
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    out.resize(static_cast<std::size_t>(d.output_width) * d.output_height * 3);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = &out[static_cast<std::size_t>(d.output_scanline) * d.output_width * 3];
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
}

inline TBytes LibjpegDecode(const TBytes &file)
{
    TBytes out;
    LibjpegDecodeInto(file, out);
    return out;
}

// giflib's output function for EGifOpen with a TBytes as its user data.
inline int GifWrite(GifFileType *gif, const GifByteType *bytes, int n)
{
    TBytes *out = static_cast<TBytes *>(gif->UserData);
    out->insert(out->end(), bytes, bytes + n);
    return n;
}

// giflib's input function for DGifOpen with a TGifReader as its user data.
struct TGifReader {
    const TBytes *data;
    std::size_t at;
};

inline int GifRead(GifFileType *gif, GifByteType *bytes, int n)
{
    TGifReader *r = static_cast<TGifReader *>(gif->UserData);
    int k = static_cast<int>(std::min<std::size_t>(n, r->data->size() - r->at));
    std::memcpy(bytes, r->data->data() + r->at, k);
    r->at += k;
    return k;
}
