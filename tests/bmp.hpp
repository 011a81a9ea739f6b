// BMP fixtures of every layout the tool frames, and an independent model of
// what framing must do to a file. Needs only the standard library, so that
// the fuzz seeds come from the same writer.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

struct Shape {
	std::int32_t width;
	std::int32_t height;
	bool topdown = false;
	std::uint32_t infosize = 40;  // 12 for the oldest header, 40 to 124 for the others
	std::uint32_t gap = 0;        // bytes between the headers and the pixels
	std::uint16_t bpp = 24;
	std::uint32_t compression = 0;
	// Palette images: the entries written (0: 2^bpp), the index of the one
	// black entry among them (-1: none) and the colours-used field.
	std::uint32_t colours = 0;
	std::int32_t black = 0;
	std::uint32_t used = 0;
	// 16 and 32 bits: the bits that hold alpha, written as the alpha mask
	// where the layout has one (uncompressed 32 bits: the fourth byte), and
	// which pixels have any of them set.
	std::uint32_t alphamask = 0;
	enum Alpha { NoPixel, LastPixel, EveryPixel } alpha = NoPixel;
};

void put16(Bytes &b, std::size_t pos, std::uint16_t v);
void put32(Bytes &b, std::size_t pos, std::uint32_t v);
// Little-endian; bytes past the end read as zero.
std::uint32_t get32(const Bytes &b, std::size_t pos);
std::uint16_t get16(const Bytes &b, std::size_t pos);

// Bytes of a row: its pixels' own, and with the padding to four bytes.
std::int64_t row_bytes(std::int64_t bpp, std::int64_t width);
std::int64_t row_stride(std::int64_t bpp, std::int64_t width);
std::uint32_t pixel_offset(const Shape &s);
// Pixel x of the row that starts at `row`: below 8 bits a pixel the leftmost
// pixel in the most significant bits of its byte, else little-endian bytes.
std::uint32_t read_pixel(const Bytes &b, std::int64_t row, std::int64_t x, int bpp);

// A BMP of the given shape. Pixel bytes are never zero but where alpha is
// cleared, padding is 0xAA and gap bytes 0xCC, so that any byte the tool
// changes by mistake shows.
Bytes make_bmp(const Shape &s);

// A small image of every layout, framed or refused, with its name: the base
// images of the mutation sweep and the fuzzer's seeds.
struct Sample {
	const char *name;
	Shape shape;
};
const std::vector<Sample> &samples();

// The four header numbers as the format defines them: little-endian,
// unsigned on disk, two's complement (the oldest header's width and height:
// 16 bits, unsigned); bytes past the end read as zero.
struct Decoded {
	std::int32_t size, offset, width, height;
};
Decoded decode(const Bytes &file);
// The compression field, 0 where the header is too short to hold one.
std::uint32_t compression_of(const Bytes &header);

// What the tool must make of a file: nothing to frame (a width or height of
// 0), refused, or framed; `result` is then what it saves: the whole file,
// whatever its size field states, framed or not. The header is the file's
// first 54 bytes, and the palette, the masks and the pixels are what the
// file holds. Worked out pixel by pixel from the format's own definitions.
struct Verdict {
	enum Kind { Silent, Refused, Framed } kind;
	Bytes result;
};
Verdict frame_model(const Bytes &file);

// The alpha bits of pixels of `bpp` bits, by the header's rules, read from
// the loaded bytes `b`; nullopt when the mask that the header calls for lies
// past them.
std::optional<std::uint32_t> alpha_mask(const Bytes &header, const Bytes &b, int bpp);

// Where a file's pixel rows lie, as the model reads its header.
struct Rows {
	std::int64_t offset, bpp, width, count;
	bool topdown;
	bool contains(std::int64_t pos) const;
};
Rows pixel_rows(const Bytes &file);

// Where the palette of an image of 8 bits a pixel or fewer starts, the bytes
// of an entry, and how many entries count, whether or not the file holds them.
struct PaletteLayout {
	std::int64_t start, entry, count;
};
PaletteLayout palette_layout(const Bytes &header);
