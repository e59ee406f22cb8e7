#include "vextrel/patterns/image_decode.h"

#include "vextrel/patterns/image_header.h"
#include "vextrel/patterns/pixel_memory.h"
#ifdef VEXTREL_PNG_OWN
#include "vextrel/patterns/png_decode.h"
#endif

#include "support/files/regular_file.h"

#include <stb_image.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstdio>  // before jpeglib.h, which uses FILE and size_t
#ifdef VEXTREL_JPEG_LIBJPEG
#include <jpeglib.h>

#include <jerror.h>  // after jpeglib.h: some of its codes depend on jconfig.h

#include <csetjmp>
#endif

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <system_error>

namespace patterns {

namespace {

constexpr const char* kUnsupported = "不支持的图片格式(支持 PNG、GIF、JPEG、BMP、WebP)";

// Under the pixel limit, but above a decoder's own limit on one side.
std::string too_large_for_decoder(long long w, long long h) {
  return fmt::format("图片过大({}x{})", w, h);
}

std::string unreadable(std::error_code err) {
  if (!err) return "无法读取文件";
  return fmt::format("无法读取文件: {}", err.message());
}

// One row of RGB pixels written in `layout`.
void store_rgb_row(const std::uint8_t* rgb, std::uint8_t* out, std::size_t width,
                   PixelLayout layout) {
  if (layout == PixelLayout::kRgb) {
    std::copy(rgb, rgb + width * 3, out);
    return;
  }
  for (std::size_t x = 0; x < width; ++x, rgb += 3, out += 4) {
    out[0] = rgb[2];
    out[1] = rgb[1];
    out[2] = rgb[0];
    out[3] = 0xFF;
  }
}

constexpr const char* kWebpDamaged = "WebP 图片数据损坏";

// Decodes one WebP bitstream (a still file whole, or an animation frame's
// ALPH and VP8 or VP8L chunks) into `img`, its top-left corner at (x, y);
// the reason when it cannot.
std::optional<std::string> decode_webp_into(ImageBytes bits, DecodedImage& img, int x, int y) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return kWebpDamaged;  // a libwebp of another ABI
  const std::size_t bpp = bytes_per_pixel(img.layout);
  const std::size_t stride = static_cast<std::size_t>(img.width) * bpp;
  const std::size_t at = static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * bpp;
  // BGRA for the screen: its alpha byte is the unused one, not blended.
  config.output.colorspace = img.layout == PixelLayout::kRgb ? MODE_RGB : MODE_BGRA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = img.pixels.data() + at;
  config.output.u.RGBA.stride = static_cast<int>(stride);
  config.output.u.RGBA.size = img.pixels.size() - at;  // libwebp refuses a larger picture
  const VP8StatusCode status = WebPDecode(bits.data(), bits.size(), &config);
  WebPFreeDecBuffer(&config.output);  // frees nothing of ours: the memory is external
  if (status == VP8_STATUS_OUT_OF_MEMORY) return kOutOfMemory;
  if (status != VP8_STATUS_OK) return kWebpDamaged;
  return std::nullopt;
}

// An animation shows its first frame, as a GIF does: drawn where it lies on
// the canvas, which is the image's size; the rest of the canvas starts
// transparent black, and with alpha dropped stays black. The background
// colour of the ANIM chunk is only a hint, which libwebp's own animation
// decoder and the browsers ignore; so does this.
std::variant<DecodedImage, std::string> decode_webp_animation(ImageBytes d, PixelLayout layout) {
  const WebPData data{d.data(), d.size()};
  // Checks the whole layout: every frame inside the canvas, no chunk past
  // the end.
  const std::unique_ptr<WebPDemuxer, void (*)(WebPDemuxer*)> demux(WebPDemux(&data),
                                                                   &WebPDemuxDelete);
  if (!demux) return std::string(kWebpDamaged);
  const long long w = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH);
  const long long h = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT);
  // probe_header read the same canvas; held to the limit again all the same.
  if (above_pixel_limit(w, h)) return too_large_text(w, h);
  WebPIterator frame{};
  if (!WebPDemuxGetFrame(demux.get(), 1, &frame)) return std::string(kWebpDamaged);
  const std::unique_ptr<WebPIterator, void (*)(WebPIterator*)> release(&frame,
                                                                       &WebPDemuxReleaseIterator);
  if (frame.x_offset < 0 || frame.y_offset < 0 || frame.x_offset + frame.width > w ||
      frame.y_offset + frame.height > h) {
    return std::string(kWebpDamaged);  // the demuxer refuses these; not relied on
  }
  DecodedImage img;
  img.layout = layout;
  if (!size_pixels(img, static_cast<int>(w), static_cast<int>(h))) {
    return std::string(kOutOfMemory);
  }
  if (auto failed = decode_webp_into({frame.fragment.bytes, frame.fragment.size}, img,
                                     frame.x_offset, frame.y_offset)) {
    return std::move(*failed);
  }
  return img;
}

std::variant<DecodedImage, std::string> decode_webp(ImageBytes d, PixelLayout layout) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(d.data(), d.size(), &features) != VP8_STATUS_OK) {
    return std::string(kWebpDamaged);
  }
  if (features.has_animation) return decode_webp_animation(d, layout);
  DecodedImage img;
  img.layout = layout;
  if (!size_pixels(img, features.width, features.height)) return std::string(kOutOfMemory);
  if (auto failed = decode_webp_into(d, img, 0, 0)) return std::move(*failed);
  return img;
}

#ifdef VEXTREL_JPEG_LIBJPEG
// libjpeg reports a fatal error through error_exit, which must not return:
// it jumps back to the setjmp in jpeg_step. Only libjpeg's C frames and the
// steps' lambdas, which hold nothing with a destructor, lie in between.
struct JpegErrors {
  jpeg_error_mgr mgr{};  // first: libjpeg knows only this part
  std::jmp_buf back{};
};

[[noreturn]] void jpeg_give_up(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->back, 1);
}

// libjpeg only warns about damaged entropy-coded data, then shows the rest
// grey or garbled; such a file is refused, like a file cut short. Other
// warnings (stray bytes between segments, an unknown JFIF revision) leave
// the picture whole, and nothing is printed.
void jpeg_warning(j_common_ptr info, int level) {
  if (level >= 0) return;  // trace messages
  switch (info->err->msg_code) {
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
#ifdef D_ARITH_CODING_SUPPORTED
    case JWRN_ARITH_BAD_CODE:
#endif
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
      jpeg_give_up(info);
    default:
      break;
  }
}

// Runs `step`; false when libjpeg gave up in it (msg_code says why).
template <typename Step>
bool jpeg_step(JpegErrors& errors, const Step& step) {
  if (setjmp(errors.back) != 0) return false;
  step();
  return true;
}

struct JpegDecoder {
  jpeg_decompress_struct info{};
  JpegErrors errors;
  JpegDecoder() {
    info.err = jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = &jpeg_give_up;
    errors.mgr.emit_message = &jpeg_warning;
  }
  JpegDecoder(const JpegDecoder&) = delete;
  JpegDecoder& operator=(const JpegDecoder&) = delete;
  // Also right after a failed jpeg_create_decompress: mem is then null.
  ~JpegDecoder() { jpeg_destroy_decompress(&info); }
};

std::string jpeg_failure(const jpeg_decompress_struct& info) {
  switch (info.err->msg_code) {
    case JERR_OUT_OF_MEMORY:
      return kOutOfMemory;
    case JERR_BAD_PRECISION:
      return fmt::format("不支持 {} 位精度的 JPEG", info.data_precision);
    case JERR_IMAGE_TOO_BIG:
      return too_large_for_decoder(info.image_width, info.image_height);
    default:
      return "JPEG 图片数据损坏";
  }
}

// a * b / 255, rounded.
std::uint8_t scale(unsigned a, unsigned b) {
  const unsigned t = a * b + 128;
  return static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
}

// Ink to light for a CMYK row, in `layout`. Adobe's applications, which
// write almost every CMYK JPEG, store the inks inverted (255 = no ink) and
// mark the file with their APP14 segment.
void cmyk_to_row(const std::uint8_t* cmyk, std::uint8_t* out, unsigned width, bool inverted,
                 PixelLayout layout) {
  const bool rgb = layout == PixelLayout::kRgb;
  const std::size_t step = bytes_per_pixel(layout);
  for (unsigned x = 0; x < width; ++x, cmyk += 4, out += step) {
    const unsigned flip = inverted ? 0 : 255;
    const unsigned k = cmyk[3] ^ flip;
    for (int c = 0; c < 3; ++c)
      out[rgb ? c : 2 - c] = scale(cmyk[c] ^ flip, k);
    if (!rgb) out[3] = 0xFF;
  }
}

// libjpeg-turbo: 2 to 4 times faster than stb on a 3840x2160 JPEG.
std::variant<DecodedImage, std::string> decode_jpeg(ImageBytes d, PixelLayout layout) {
  JpegDecoder jd;
  jpeg_decompress_struct& info = jd.info;
  if (!jpeg_step(jd.errors, [&] {
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, d.data(), static_cast<unsigned long>(d.size()));
        jpeg_read_header(&info, TRUE);
      })) {
    return jpeg_failure(info);
  }
  // libjpeg takes the first frame header, probe_header the last.
  if (above_pixel_limit(info.image_width, info.image_height)) {
    return too_large_text(info.image_width, info.image_height);
  }
  // libjpeg converts YCCK to CMYK, but neither to RGB.
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  // libjpeg-turbo writes the screen's layout itself.
  info.out_color_space = cmyk ? JCS_CMYK : layout == PixelLayout::kRgb ? JCS_RGB : JCS_EXT_BGRX;
  DecodedImage img;
  img.layout = layout;
  if (!size_pixels(img, static_cast<int>(info.image_width), static_cast<int>(info.image_height))) {
    return std::string(kOutOfMemory);
  }
  if (!jpeg_step(jd.errors, [&] { jpeg_start_decompress(&info); })) return jpeg_failure(info);
  // Unscaled, so the rows fit the buffer exactly.
  if (info.output_width != info.image_width || info.output_height != info.image_height) {
    return std::string("JPEG 图片数据损坏");
  }
  const std::size_t stride = static_cast<std::size_t>(img.width) * bytes_per_pixel(layout);
  if (!jpeg_step(jd.errors, [&] {
        const JSAMPARRAY ink =
            cmyk ? (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                             info.output_width * 4, 1)
                 : nullptr;
        while (info.output_scanline < info.output_height) {
          std::uint8_t* out = img.pixels.data() + info.output_scanline * stride;
          if (cmyk) {
            if (jpeg_read_scanlines(&info, ink, 1) == 0) ERREXIT(&info, JERR_INPUT_EOF);
            cmyk_to_row(ink[0], out, info.output_width, info.saw_Adobe_marker, layout);
            continue;
          }
          // Several rows a call, straight into the image.
          std::array<JSAMPROW, 16> rows{};
          const JDIMENSION n =
              std::min<JDIMENSION>(rows.size(), info.output_height - info.output_scanline);
          for (JDIMENSION i = 0; i < n; ++i)
            rows[i] = out + i * stride;
          // The memory source never suspends (a short file ends in the
          // warning that gives up): no rows means a broken stream.
          if (jpeg_read_scanlines(&info, rows.data(), n) == 0) ERREXIT(&info, JERR_INPUT_EOF);
        }
        jpeg_finish_decompress(&info);
      })) {
    return jpeg_failure(info);
  }
  return img;
}
#endif

// stb's short failure words, for the refusals that are not damage.
std::string stb_failure(ImageFormat format, const HeaderFacts& facts) {
  const std::string_view reason = stbi_failure_reason() ? stbi_failure_reason() : "";
  if (reason == "outofmem") return kOutOfMemory;
  // Under the pixel limit (checked before): stb's own limit on one side.
  if (reason == "too large") {
    return facts.has_size ? too_large_for_decoder(facts.width, facts.height) : "图片过大";
  }
  if (reason == "BMP RLE") return "不支持 RLE 压缩的 BMP";
  if (reason == "BMP JPEG/PNG") return "不支持此压缩方式的 BMP";
  if (reason == "only 8-bit") return "不支持 12 位精度的 JPEG";
  return fmt::format("{} 图片数据损坏", format_name(format));
}

std::variant<DecodedImage, std::string> decode_stb(ImageFormat format, ImageBytes d,
                                                   const HeaderFacts& facts, PixelLayout layout) {
  const int size = static_cast<int>(d.size());  // the file limit keeps this in range
  int w = 0;
  int h = 0;
  int channels = 0;
  // stb may read the size from another place than probe_header did
  // (several frame headers): its own size is held to the limit as well.
  if (stbi_info_from_memory(d.data(), size, &w, &h, &channels) && above_pixel_limit(w, h)) {
    return too_large_text(w, h);
  }
  // Asking for three channels drops alpha and expands palettes and grey.
  const std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
      stbi_load_from_memory(d.data(), size, &w, &h, &channels, 3), &stbi_image_free);
  if (!pixels) return stb_failure(format, facts);
  // stb accepts a BMP that declares no rows (height 0): an image with no
  // pixels is damaged, not something to show.
  if (w <= 0 || h <= 0) return fmt::format("{} 图片数据损坏", format_name(format));
  DecodedImage img;
  img.layout = layout;
  if (!size_pixels(img, w, h)) return std::string(kOutOfMemory);
  const std::size_t width = static_cast<std::size_t>(w);
  for (std::size_t y = 0; y < static_cast<std::size_t>(h); ++y) {
    store_rgb_row(pixels.get() + y * width * 3,
                  img.pixels.data() + y * width * bytes_per_pixel(layout), width, layout);
  }
  return img;
}

// The whole file, or why it cannot be read. Only a plain file is opened
// for reading: a FIFO would block here until someone writes to it, and a
// device such as /dev/zero would be read up to the limit first.
std::variant<std::vector<std::uint8_t>, std::string> read_file(const std::filesystem::path& path) {
  auto opened = support::RegularFile::open(path);
  if (const auto* refusal = std::get_if<support::FileRefusal>(&opened)) {
    if (refusal->why == support::FileRefusal::Why::kCannotOpen) return unreadable(refusal->error);
    return support::refusal_text_zh(*refusal);
  }
  support::RegularFile& file = std::get<support::RegularFile>(opened);
  const auto size = file.size();
  if (size > kMaxImageFileBytes) return std::string("文件过大(超过 512 MB)");
  std::vector<std::uint8_t> data;
  if (!reserve_untouched(data, static_cast<std::size_t>(size))) {
    return std::string(kOutOfMemory);
  }
  std::array<std::uint8_t, 64 * 1024> chunk{};
  for (;;) {
    auto got = file.read(chunk.data(), chunk.size());
    if (const auto* error = std::get_if<std::error_code>(&got)) return unreadable(*error);
    const std::size_t n = std::get<std::size_t>(got);
    if (n == 0) break;
    if (data.size() + n > kMaxImageFileBytes) return std::string("文件过大(超过 512 MB)");
    data.insert(data.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
  }
  return data;
}

}  // namespace

std::variant<DecodedImage, std::string> decode_image_file(const std::filesystem::path& path,
                                                          PixelLayout layout) {
  auto read = read_file(path);
  if (auto* error = std::get_if<std::string>(&read)) return std::move(*error);
  const auto& data = std::get<std::vector<std::uint8_t>>(read);
  if (data.empty()) return std::string("文件为空(0 字节)");
  const auto format = sniff_format(data);
  if (!format) return std::string(kUnsupported);
  const HeaderFacts facts = probe_header(*format, data);
  // Too large first: a hostile header usually comes without the data it claims.
  if (facts.has_size && above_pixel_limit(facts.width, facts.height)) {
    return too_large_text(facts.width, facts.height);
  }
  if (facts.truncated) return std::string(kTruncated);
  switch (*format) {
    case ImageFormat::kWebp:
      return decode_webp(data, layout);
#ifdef VEXTREL_PNG_OWN
    case ImageFormat::kPng:
      return decode_png_memory(data, layout);
#endif
#ifdef VEXTREL_JPEG_LIBJPEG
    case ImageFormat::kJpeg:
      return decode_jpeg(data, layout);
#endif
    default:
      return decode_stb(*format, data, facts, layout);
  }
}

std::optional<std::variant<DecodedImage, std::string>> decode_own_format(
    const std::filesystem::path& path, PixelLayout layout) {
  return decode_image_file(path, layout);
}

}  // namespace patterns
