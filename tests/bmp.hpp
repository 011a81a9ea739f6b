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
	// Run-length pictures (compression 1 at 8 bits, 2 at 4): a move across
	// two pixels after the first run or literal of the fourth row leaves
	// them skipped.
	bool skip = false;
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
// changes by mistake shows. A run-length picture gets a stream of runs and
// literals, its rows ended by ends of line and the last by the end of the
// picture.
Bytes make_bmp(const Shape &s);
// The same headers and palette, with `stream` as the pixels.
Bytes make_rle(const Shape &s, const Bytes &stream);

// Pieces of a run-length stream.
Bytes rle_run(std::uint8_t n, std::uint8_t v);
Bytes rle_literal(const std::vector<std::uint8_t> &pixels, int bpp);
Bytes rle_move(std::uint8_t dx, std::uint8_t dy);
Bytes rle_end_of_line();
Bytes rle_end_of_picture();
Bytes operator+(Bytes a, const Bytes &b);
Bytes &operator+=(Bytes &a, const Bytes &b);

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
//
// A palette without black gets one: an entry where it has room, else the
// pixels one depth up (8 bits to 24). A run-length picture is read pixel by
// pixel into drawn, skipped and unreached pixels, framed, and written as a
// stream of the model's own: `result` is then that file, and the tool's
// equals it once both are canonical().
struct Verdict {
	enum Kind { Silent, Refused, Framed } kind;
	Bytes result;
	bool in_place = true;  // framed: only pixels of the source's rows changed
};
Verdict frame_model(const Bytes &file);

// A run-length file with its stream written as the model writes it, and the
// fields that depend on its length to match; any other file as it is.
Bytes canonical(const Bytes &file);

// A run-length stream read as the format defines it: each pixel, in stored
// row order, an index, or kSkipped or kUnreached; nullopt when malformed.
constexpr int kSkipped = -1, kUnreached = -2;
struct Stream {
	std::vector<int> pixels;
	std::int64_t end;  // just after the end-of-picture escape
};
std::optional<Stream> read_rle(const Bytes &file, std::int64_t offset, std::int64_t width,
			       std::int64_t height, int bpp);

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
// of an entry, and how many entries count: those that the colours-used count
// allows, and of them only those that lie wholly before the pixels.
struct PaletteLayout {
	std::int64_t start, entry, count;
};
PaletteLayout palette_layout(const Bytes &header);
