/*
 * Writes and reads PNG files through libpng's simplified interface and turns a palette picture
 * into RGB bytes. write_png and rgb_of take their colours from the same pc_colours, so a file read
 * back by read_png can be compared with rgb_of of the picture it was written from.
 */
#include "support/png_file.h"

#include <png.h>

#include <stdexcept>

namespace zok::test {

void write_png(const std::string& path, const Picture& picture) {
  // Three bytes an entry, so colour 2 lies at 6 to 8.
  std::uint8_t colormap[3 * 16];
  for (int i = 0; i < 16; ++i) {
    colormap[3 * i] = pc_colours[i].r;
    colormap[3 * i + 1] = pc_colours[i].g;
    colormap[3 * i + 2] = pc_colours[i].b;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 16;  // so libpng stores 4 bits a pixel
  // The stride of 0 tells libpng that the rows follow one another without gaps.
  if (!png_image_write_to_file(&image, path.c_str(), 0, picture.pixels.data(), 0, colormap))
    throw std::runtime_error("cannot write " + path + ": " + image.message);
}

RgbPicture rgb_of(const Picture& picture) {
  RgbPicture out{picture.width, picture.height, {}};
  out.rgb.reserve(picture.pixels.size() * 3);
  for (std::uint8_t p : picture.pixels)
    out.rgb.insert(out.rgb.end(), {pc_colours[p].r, pc_colours[p].g, pc_colours[p].b});
  return out;
}

RgbPicture read_png(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str()))
    throw std::runtime_error("cannot read " + path + ": " + image.message);
  // Set after the header is read and before the size is computed: libpng converts to this format,
  // three bytes a pixel.
  image.format = PNG_FORMAT_RGB;
  RgbPicture out{static_cast<int>(image.width), static_cast<int>(image.height), {}};
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    throw std::runtime_error("cannot read " + path + ": " + image.message);
  }
  return out;
}

}  // namespace zok::test
