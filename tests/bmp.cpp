#include "bmp.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// The buffer does not grow here: at() throws when the field does not fit, so the vector must have
// its final size first.
void put16(Bytes &b, std::size_t pos, std::uint16_t v)
{
	b.at(pos) = v & 0xFF;
	b.at(pos + 1) = v >> 8;
}

void put32(Bytes &b, std::size_t pos, std::uint32_t v)
{
	for (int i = 0; i < 4; ++i)
		b.at(pos + i) = (v >> (8 * i)) & 0xFF;
}

// Goes from the highest byte down, so a field cut by the end keeps its low bytes: 05 01 and then
// the end reads as 0x0105.
std::uint32_t get32(const Bytes &b, std::size_t pos)
{
	std::uint32_t v = 0;
	for (int i = 3; i >= 0; --i)
		v = v << 8 | (pos + i < b.size() ? b[pos + i] : 0);
	return v;
}

std::uint16_t get16(const Bytes &b, std::size_t pos)
{
	return get32(b, pos) & 0xFFFF;
}

// Rounds the bits up to whole bytes: 13 pixels of 1 bit take 2 bytes.
std::int64_t row_bytes(std::int64_t bpp, std::int64_t width)
{
	return (bpp * width + 7) / 8;
}

// Rounds the bits up to whole 32-bit words: 13 pixels of 24 bits are 312 bits, so 10 words or 40
// bytes, of which row_bytes counts 39.
std::int64_t row_stride(std::int64_t bpp, std::int64_t width)
{
	return (bpp * width + 31) / 32 * 4;
}

namespace {

bool bitfields(std::uint32_t compression)
{
	return compression == 3 || compression == 6;
}

// The oldest header's palette entries have no fourth byte.
std::uint32_t entry_size(std::int64_t infosize)
{
	return infosize == 12 ? 3 : 4;
}

// Where the headers, the masks that follow a short header, and the palette end.
struct Layout {
	std::uint32_t palette, entries, offset;
};

Layout layout(const Shape &s)
{
	// The file header takes 14 bytes. The masks lie at 54 to 65, and an alpha mask at 66 to 69, so
	// a 40-byte header with compression 3 ends at 66 and with compression 6 at 70. A header of 56
	// bytes or more already covers them, which is why the larger of the two ends counts.
	std::uint32_t end = 14 + s.infosize;
	if (bitfields(s.compression))
		end = std::max<std::uint32_t>(end, s.compression == 6 || s.infosize >= 56 ? 70 : 66);
	// With 4 bits, a 40-byte header and 12 colours, the palette runs from 54 to 102, and the gap
	// comes after it.
	const std::uint32_t entries = s.bpp <= 8 ? (s.colours ? s.colours : 1u << s.bpp) : 0;
	return {end, entries, end + entry_size(s.infosize) * entries + s.gap};
}

// Uncompressed 32-bit pixels use the top byte whatever alphamask says.
std::uint32_t alpha_bits(const Shape &s)
{
	return s.bpp == 32 && s.compression == 0 ? 0xFF000000u : s.alphamask;
}

}  // namespace

std::uint32_t read_pixel(const Bytes &b, std::int64_t row, std::int64_t x, int bpp)
{
	if (bpp < 8) {
		// Pixels of 1, 2 or 4 bits do not straddle bytes. At 2 bits, pixel 5 starts at bit 10:
		// byte 1, shifted right by 8 - 2 - 2 = 4. The indexing is unchecked, so the row must lie
		// in the buffer.
		const int shift = 8 - bpp - static_cast<int>(x * bpp % 8);
		return (b[row + x * bpp / 8] >> shift) & ((1u << bpp) - 1);
	}
	std::uint32_t v = 0;
	for (int k = bpp / 8 - 1; k >= 0; --k)
		v = v << 8 | b[row + x * (bpp / 8) + k];
	return v;
}

namespace {

void write_pixel(Bytes &b, std::int64_t row, std::int64_t x, int bpp, std::uint32_t v)
{
	if (bpp < 8) {
		const int shift = 8 - bpp - static_cast<int>(x * bpp % 8);
		// Only the pixel's own bits are replaced; its neighbours in the byte keep theirs, and bits
		// of v above the depth are dropped.
		const unsigned mask = ((1u << bpp) - 1) << shift;
		std::uint8_t &byte = b.at(row + x * bpp / 8);
		byte = static_cast<std::uint8_t>((byte & ~mask) | ((v << shift) & mask));
		return;
	}
	for (int k = 0; k < bpp / 8; ++k)
		b.at(row + x * (bpp / 8) + k) = (v >> (8 * k)) & 0xFF;
}

}  // namespace

std::uint32_t pixel_offset(const Shape &s)
{
	return layout(s).offset;
}

namespace {

// Compression 1 at 4 bits or 2 at 8 bits does not count, so make_bmp gives such a shape plain rows
// under a mismatched header.
bool run_length(const Shape &s)
{
	return (s.bpp == 8 && s.compression == 1) || (s.bpp == 4 && s.compression == 2);
}

// Everything before the pixels, for pixels of `pixels` bytes.
Bytes headers(const Shape &s, std::size_t pixels)
{
	const std::int64_t stride = row_stride(s.bpp, s.width);
	const Layout l = layout(s);
	const std::size_t size = l.offset + pixels;
	// Starting from zeros matters: the black palette entry is made by leaving its colour bytes
	// alone.
	Bytes b(size, 0);
	b[0] = 'B';
	b[1] = 'M';
	put32(b, 2, size);
	put32(b, 10, l.offset);
	put32(b, 14, s.infosize);
	if (s.infosize == 12) {
		// The oldest header: 16-bit width and height, then planes and bits.
		put16(b, 18, s.width);
		put16(b, 20, s.height);
		put16(b, 22, 1);
		put16(b, 24, s.bpp);
	} else {
		// A header of 16 to 39 bytes has only the fields that end inside
		// it; one of another size is malformed, and gets them all.
		const bool shortened = s.infosize >= 16 && s.infosize < 40;
		// With a 16-byte header the limit is 30, so the bit count at 28 still goes in and the
		// compression at 30 does not; writing it would spoil the palette.
		const auto field = [&](std::size_t pos, int bytes, std::uint32_t v) {
			if (!shortened || pos + bytes <= 14 + s.infosize)
				bytes == 2 ? put16(b, pos, v) : put32(b, pos, v);
		};
		field(18, 4, s.width);
		field(22, 4, s.topdown ? -s.height : s.height);
		field(26, 2, 1);
		field(28, 2, s.bpp);
		field(30, 4, s.compression);
		// A stream's length cannot be worked out from width and height, so run-length pictures
		// state the bytes passed in.
		field(34, 4, run_length(s) ? pixels : stride * s.height);
		field(38, 4, 2835);
		field(42, 4, 2835);
		field(46, 4, s.used);
	}
	if (bitfields(s.compression)) {
		const bool wide = s.bpp == 32;
		// At 16 bits, an alpha mask switches the colours from 5-6-5 to 5-5-5, which leaves the top
		// bit free of colour.
		put32(b, 54, wide ? 0x00FF0000 : s.alphamask ? 0x7C00 : 0xF800);
		put32(b, 58, wide ? 0x0000FF00 : s.alphamask ? 0x03E0 : 0x07E0);
		put32(b, 62, wide ? 0x000000FF : 0x001F);
		// Below 70 there is no room for an alpha mask, and these four bytes belong to the palette,
		// the gap or the pixels.
		if (l.palette >= 70)
			put32(b, 66, s.alphamask);
	}
	const std::uint32_t entry = entry_size(s.infosize);
	for (std::uint32_t i = 0; i < l.entries; ++i) {
		const std::size_t at = l.palette + entry * i;
		// The comparison is signed so that a black of -1 matches no entry.
		if (static_cast<std::int32_t>(i) == s.black) {
			if (entry == 4)
				b[at + 3] = 0x5A;  // the fourth byte does not count
		} else {
			// Green and red are not zero, so these entries cannot pass for black. As 37 is odd,
			// even 256 entries get different blues.
			b[at] = static_cast<std::uint8_t>(i * 37);
			b[at + 1] = 0x40;
			b[at + 2] = 0x80;
		}
	}
	for (std::uint32_t i = l.palette + entry * l.entries; i < l.offset; ++i)
		b[i] = 0xCC;
	return b;
}

// Runs and literals of 3 to 7 pixels in turn, of indices among the entries
// written; the optional move in the fourth row.
Bytes sample_stream(const Shape &s)
{
	const std::int64_t entries = layout(s).entries;
	// The index changes every three pixels, and by 7 from one row to the next, before it wraps at
	// the number of entries.
	const auto index = [&](std::int64_t r, std::int64_t x) {
		return static_cast<std::uint8_t>((r * 7 + x / 3) % entries);
	};
	Bytes out;
	bool skip = s.skip;
	for (std::int64_t r = 0; r < s.height; ++r) {
		bool literal = r % 2 == 1;
		for (std::int64_t x = 0; x < s.width; literal = !literal) {
			std::int64_t n = std::min<std::int64_t>(s.width - x, 3 + (x + r) % 5);
			// The earlier element was at least 3 pixels long and the move stops 3 short of the
			// row's end, so the skipped pixels lie inside the border. In a row of 12 the first
			// literal takes 3 + 3 % 5 = 6 pixels, and pixels 6 and 7 are skipped.
			if (skip && r == 3 && x > 0 && x + 2 <= s.width - 3) {
				out += rle_move(2, 0);
				x += 2;
				skip = false;
				continue;
			}
			// A literal's count must be 3 or more, as 0, 1 and 2 in its place are escapes. Shorter
			// rests of a row become runs.
			if (literal && n >= 3) {
				std::vector<std::uint8_t> pixels;
				for (std::int64_t k = 0; k < n; ++k)
					pixels.push_back(index(r, x + k));
				out += rle_literal(pixels, s.bpp);
			} else {
				const std::uint8_t v = index(r, x);
				// At 4 bits a run alternates between two indices, the high half of the byte first.
				out += rle_run(static_cast<std::uint8_t>(n), s.bpp == 8 ? v : v << 4 | index(r, x + 1));
			}
			x += n;
		}
		out += (r + 1 < s.height ? rle_end_of_line() : rle_end_of_picture());
	}
	return out;
}

}  // namespace

// The stream's length goes to headers first, so that the file size and image size fields match
// what is copied in.
Bytes make_rle(const Shape &s, const Bytes &stream)
{
	Bytes b = headers(s, stream.size());
	std::copy(stream.begin(), stream.end(), b.begin() + layout(s).offset);
	return b;
}

Bytes make_bmp(const Shape &s)
{
	if (run_length(s))
		return make_rle(s, sample_stream(s));
	const std::int64_t stride = row_stride(s.bpp, s.width), own = row_bytes(s.bpp, s.width);
	const Layout l = layout(s);
	Bytes b = headers(s, stride * s.height);
	// The remainder is below 251, so a pixel byte lies between 1 and 251: the first row starts 1,
	// 8, 15.
	for (std::int64_t r = 0; r < s.height; ++r)
		for (std::int64_t j = 0; j < stride; ++j)
			b[l.offset + r * stride + j] = j < own ? 1 + (r * 31 + j * 7) % 251 : 0xAA;
	if (const std::uint32_t alpha = alpha_bits(s); alpha != 0 && s.bpp >= 16)
		for (std::int64_t r = 0; r < s.height; ++r)
			for (std::int64_t x = 0; x < s.width; ++x) {
				const std::int64_t row = l.offset + r * stride;
				const bool set = s.alpha == Shape::EveryPixel ||
						 (s.alpha == Shape::LastPixel && r == s.height - 1 && x == s.width - 1);
				// The pattern sets alpha bits at random places, so they are cleared in every pixel
				// before the chosen ones get the whole mask.
				const std::uint32_t v = read_pixel(b, row, x, s.bpp) & ~alpha;
				write_pixel(b, row, x, s.bpp, set ? v | alpha : v);
			}
	return b;
}

// n must be at least 1: a first byte of 0 starts an escape or a literal.
Bytes rle_run(std::uint8_t n, std::uint8_t v)
{
	return {n, v};
}

// Takes 3 to 255 pixels, since the count is one byte and 0 to 2 are escapes. Five 4-bit pixels 1
// to 5 give 00 05 12 34 50 00: the odd last one fills a high half, and a zero byte makes the
// length even.
Bytes rle_literal(const std::vector<std::uint8_t> &pixels, int bpp)
{
	Bytes out{0, static_cast<std::uint8_t>(pixels.size())};
	for (std::size_t k = 0; k < pixels.size(); k += bpp == 8 ? 1 : 2)
		out.push_back(bpp == 8 ? pixels[k]
				       : pixels[k] << 4 | (k + 1 < pixels.size() ? pixels[k + 1] : 0));
	if (out.size() % 2 != 0)
		out.push_back(0);
	return out;
}

// The distances are relative to the current position, and dy counts rows in stored order.
Bytes rle_move(std::uint8_t dx, std::uint8_t dy)
{
	return {0, 2, dx, dy};
}

Bytes rle_end_of_line()
{
	return {0, 0};
}

Bytes rle_end_of_picture()
{
	return {0, 1};
}

Bytes operator+(Bytes a, const Bytes &b)
{
	return a += b;
}

// The two must be different vectors, as a range insert may not read from the vector it changes.
Bytes &operator+=(Bytes &a, const Bytes &b)
{
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

const std::vector<Sample> &samples()
{
	// Built once, at the first call, so the reference stays valid. The values are positional and
	// follow the order of Shape's fields; a field added in the middle of Shape shifts them.
	static const std::vector<Sample> all{
		{"tiny", {4, 4}},
		{"padded", {5, 7}},
		{"topdown", {7, 6, true}},
		{"gap124", {9, 8, false, 124, 10}},
		{"pal1", {13, 9, false, 40, 0, 1, 0, 2, 1}},
		{"pal2", {11, 8, false, 40, 0, 2, 0, 4, 3, 4}},
		{"pal4", {7, 6, true, 40, 0, 4, 0, 16, 5, 16}},
		{"pal8", {5, 7, false, 40, 4, 8, 0, 8, 7, 8}},
		{"pal8NoBlack", {5, 7, false, 40, 0, 8, 0, 8, -1, 8}},
		{"rgb16", {5, 7, false, 40, 0, 16}},
		{"rgb32", {4, 5, false, 40, 0, 32, 0, 0, 0, 0, 0, Shape::LastPixel}},
		{"bf16", {5, 7, false, 56, 0, 16, 3, 0, 0, 0, 0x8000, Shape::EveryPixel}},
		{"bf32", {6, 5, false, 40, 0, 32, 3, 0, 0, 0, 0xFF000000, Shape::EveryPixel}},
		{"alphaBf32", {4, 5, false, 40, 0, 32, 6, 0, 0, 0, 0xFF000000, Shape::LastPixel}},
		{"bf32v5", {6, 5, true, 124, 0, 32, 3, 0, 0, 0, 0xFF000000, Shape::EveryPixel}},
		{"rle8", {8, 8, false, 40, 0, 8, 1}},
		{"rle4Skip", {9, 8, false, 40, 0, 4, 2, 16, 5, 16, 0, Shape::NoPixel, true}},
		{"rle8NoBlack", {8, 8, false, 40, 0, 8, 1, 256, -1}},
		{"rle4NoBlack", {7, 7, false, 40, 0, 4, 2, 16, -1, 16}},
		{"pal4NoBlack", {7, 6, false, 40, 0, 4, 0, 16, -1, 16}},
		{"pal1NoBlackRoom", {13, 9, false, 40, 0, 1, 0, 1, -1, 1}},
		{"core12pal4NoBlack", {7, 6, false, 12, 0, 4, 0, 16, -1}},
		{"core12", {8, 8, false, 12}},
		{"core12pal8", {6, 7, false, 12, 0, 8, 0, 16, 9}},
		{"core12pal1", {13, 6, false, 12, 0, 1, 0, 2, 0}},
		{"os2v2h16pal4", {7, 6, false, 16, 0, 4, 0, 16, 3}},
		{"os2v2h36pal8", {6, 7, false, 36, 0, 8, 0, 16, 5, 16}},
		{"os2v2h20rgb24", {5, 6, false, 20}},
	};
	return all;
}

namespace {

std::int32_t info_size(const Bytes &header)
{
	return static_cast<std::int32_t>(get32(header, 14));
}

}  // namespace

// A header that ends before the field has none.
std::uint32_t compression_of(const Bytes &header)
{
	// The field ends at 34, so a header needs 20 bytes to hold it. The sum is 64-bit because the
	// stated header size can be near the 32-bit limit.
	return 30 + 4 <= 14 + std::int64_t{info_size(header)} ? get32(header, 30) : 0;
}

Decoded decode(const Bytes &file)
{
	auto field = [&](std::size_t pos) { return static_cast<std::int32_t>(get32(file, pos)); };
	// The oldest header's height is unsigned, so its pictures cannot come out as top-down.
	if (info_size(file) == 12)
		return {field(2), field(10), get16(file, 18), get16(file, 20)};
	return {field(2), field(10), field(18), field(22)};
}

Rows pixel_rows(const Bytes &file)
{
	const Decoded d = decode(file);
	const std::int64_t bpp = get16(file, info_size(file) == 12 ? 24 : 28);
	// The height is widened before abs, because -2^31 has no positive 32-bit counterpart.
	return {d.offset, bpp, d.width, std::abs(std::int64_t{d.height}), d.height < 0};
}

PaletteLayout palette_layout(const Bytes &header)
{
	const std::int64_t infosize = info_size(header), start = 14 + infosize;
	const std::int64_t entry = entry_size(infosize), bpp = pixel_rows(header).bpp;
	std::int64_t count = bpp <= 8 ? std::int64_t{1} << bpp : 0;
	if (const std::uint32_t used = get32(header, 46); infosize >= 36 && used >= 1 && used <= count)
		count = used;
	// Only the entries stored wholly before the pixels count.
	const std::int64_t room = decode(header).offset - start;
	count = std::min(count, room < 0 ? 0 : room / entry);
	return {start, entry, count};
}

bool Rows::contains(std::int64_t pos) const
{
	// These checks also keep the stride from being zero in the divisions below.
	if (width <= 0 || bpp <= 0 || offset < 0 || pos < offset)
		return false;
	const std::int64_t stride = row_stride(bpp, width), rel = pos - offset;
	// Padding bytes are not contained, only the pixels' own.
	return rel / stride < count && rel % stride < row_bytes(bpp, width);
}

namespace {

// The oldest header (12 bytes): palettes and 24 bits, never compressed. The
// short ones of 16 to 39 bytes: uncompressed, or run-length from 20 bytes,
// which hold the compression field. From 40 bytes: bit fields too.
bool framable_format(const Bytes &b)
{
	const std::int32_t infosize = info_size(b);
	const std::uint32_t compression = compression_of(b);
	const bool core = infosize == 12;
	if (!core && infosize < 16)
		return false;
	switch (pixel_rows(b).bpp) {
	case 1: case 2: case 24:
		return compression == 0;
	case 4:
		return compression == 0 || compression == 2;
	case 8:
		return compression == 0 || compression == 1;
	case 16: case 32:
		// The masks lie at fixed places from 54 on, just behind a 40-byte header, so shorter
		// headers cannot use them.
		return !core && (compression == 0 || (infosize >= 40 && bitfields(compression)));
	default:
		return false;
	}
}

bool is_rle(const Bytes &b)
{
	const std::uint32_t c = compression_of(b);
	// The format check has already tied 1 to 8 bits and 2 to 4 bits, so the compression alone
	// decides here.
	return framable_format(b) && (c == 1 || c == 2);
}

// Exact for every product a loaded file can reach.
bool rows_fit(const Rows &rows, std::size_t loaded)
{
	if (rows.width < 0 || rows.offset < 0)
		return false;
	// The last row needs only its own bytes, not its padding. 6 x 5 pixels of 24 bits behind 54
	// bytes need 54 + 4 * 20 + 18 = 152 bytes, though the full file has 154.
	const long double end = rows.offset +
				static_cast<long double>(row_stride(rows.bpp, rows.width)) * (rows.count - 1) +
				row_bytes(rows.bpp, rows.width);
	return end <= loaded;
}

// The palette's first black entry among those that count and the file holds.
std::optional<std::uint32_t> palette_black(const Bytes &header, const Bytes &b)
{
	const PaletteLayout p = palette_layout(header);
	for (std::int64_t i = 0; i < p.count; ++i) {
		const std::int64_t at = p.start + p.entry * i;
		if (at + p.entry > static_cast<std::int64_t>(b.size()))
			break;
		if (b[at] == 0 && b[at + 1] == 0 && b[at + 2] == 0)
			return static_cast<std::uint32_t>(i);
	}
	return std::nullopt;
}

// Up to a width or height of 6 the two sides meet, and the whole picture is border.
bool on_frame(std::int64_t x, std::int64_t r, std::int64_t width, std::int64_t height)
{
	return x < 3 || x >= width - 3 || r < 3 || r >= height - 3;
}

// A field of the information header where it lies inside it.
void put_field(Bytes &b, std::size_t pos, int bytes, std::uint32_t v)
{
	// The colours-used field ends at 50, so a 36-byte header takes it and a 20-byte one is left
	// without it.
	if (pos + bytes <= 14 + static_cast<std::size_t>(info_size(b)))
		bytes == 2 ? put16(b, pos, static_cast<std::uint16_t>(v)) : put32(b, pos, v);
}

// The model's own stream: every drawn pixel a run of one, moves across the
// skipped ones, an end of line between rows and the end of the picture last.
Bytes encode_rle(const std::vector<int> &pixels, std::int64_t width, std::int64_t height, int bpp)
{
	Bytes out;
	for (std::int64_t r = 0; r < height; ++r) {
		for (std::int64_t x = 0; x < width; ++x) {
			const int p = pixels[r * width + x];
			if (p == kSkipped)
				out += rle_move(1, 0);
			else
				out += rle_run(1, static_cast<std::uint8_t>(bpp == 8 ? p : p << 4));
		}
		out += (r + 1 < height ? rle_end_of_line() : rle_end_of_picture());
	}
	return out;
}

// A V5 header's profile, embedded or linked, by its position from the file's
// start; nullopt when there is none.
std::optional<std::int64_t> profile_position(const Bytes &b)
{
	if (info_size(b) < 124)
		return std::nullopt;
	const std::uint32_t space = get32(b, 70);
	if (space != 0x4D424544 && space != 0x4C494E4B)
		return std::nullopt;
	// The field counts from the information header, which starts at 14.
	return 14 + std::int64_t{get32(b, 126)};
}

// The file with the bytes from `from` to `to` replaced by `pixels`, and
// `added` zero bytes put in at `at` (at most `from`); the file size, where it
// was the file's length, and the profile's position follow.
Bytes rebuilt(const Bytes &b, std::int64_t at, std::int64_t added, std::int64_t from, std::int64_t to,
	      const Bytes &pixels)
{
	// Needs at <= from <= to. The old bytes between at and from, such as a gap, are kept between
	// the new entries and the new pixels.
	Bytes out(b.begin(), b.begin() + at);
	out.resize(out.size() + added, 0);
	out.insert(out.end(), b.begin() + at, b.begin() + from);
	out.insert(out.end(), pixels.begin(), pixels.end());
	out.insert(out.end(), b.begin() + to, b.end());
	// A size field that was already different from the length is left as it was.
	if (get32(b, 2) == b.size())
		put32(out, 2, static_cast<std::uint32_t>(out.size()));
	if (const auto p = profile_position(b)) {
		// A profile behind the pixels shifts twice: at 200, with 4 bytes added before it and 72
		// bytes of pixels replaced by 100, it goes to 232. One between the palette and the pixels
		// shifts only by the 4.
		std::int64_t moved = *p;
		if (*p >= at)
			moved += added;
		if (*p >= to)
			moved += static_cast<std::int64_t>(pixels.size()) - (to - from);
		put32(out, 126, static_cast<std::uint32_t>(moved - 14));
	}
	return out;
}

}  // namespace

// Scans the stream pair by pair, pixel by pixel; the position (x, y) may
// lie past the row's end or above the top, where nothing is kept.
std::optional<Stream> read_rle(const Bytes &b, std::int64_t offset, std::int64_t width,
			       std::int64_t height, int bpp)
{
	// This takes one int for each pixel, so callers limit width times height before they call.
	Stream s{std::vector<int>(width * height, kUnreached), 0};
	std::int64_t x = 0, y = 0, pos = offset;
	const std::int64_t size = b.size();
	const auto set = [&](std::int64_t px, int v) {
		if (y < height && px < width)
			s.pixels[y * width + px] = v;
	};
	// Passes over the pixels up to (tx, ty) in scan order.
	const auto skip_to = [&](std::int64_t tx, std::int64_t ty) {
		// A move of (3, 2) from (4, 2) skips the rest of row 2, the whole of row 3 and pixels 0 to
		// 6 of row 4.
		while (y < ty) {
			for (; x < width; ++x)
				set(x, kSkipped);
			x = 0;
			++y;
		}
		for (; x < tx; ++x)
			set(x, kSkipped);
	};
	for (;;) {
		if (pos + 2 > size)
			return std::nullopt;
		const int n = b[pos], v = b[pos + 1];
		pos += 2;
		if (n > 0) {
			// A run does not wrap: what passes the row's end is dropped, and x stays past it until
			// the next line. At 4 bits the halves alternate from the run's start, not from the
			// row's.
			for (int k = 0; k < n; ++k)
				set(x + k, bpp == 8 ? v : (k % 2 == 0 ? v >> 4 : v & 15));
			x += n;
		} else if (v == 0) {
			// The pixels left in the row count as skipped, not as unreached.
			skip_to(0, y + 1);
		} else if (v == 1) {
			// Whatever the stream has not passed by now stays kUnreached.
			s.end = pos;
			return s;
		} else if (v == 2) {
			if (pos + 2 > size)
				return std::nullopt;
			const int dx = b[pos], dy = b[pos + 1];
			pos += 2;
			skip_to(x + dx, y + dy);
		} else {
			const std::int64_t bytes = bpp == 8 ? v : (v + 1) / 2;
			// Unlike a run, a literal must fit in its row, even above the top. Five pixels at 4
			// bits take 3 bytes and one of padding, and the padding must be in the file too.
			if (x + v > width || pos + bytes + bytes % 2 > size)
				return std::nullopt;
			for (int k = 0; k < v; ++k) {
				const int byte = b[pos + (bpp == 8 ? k : k / 2)];
				set(x + k, bpp == 8 ? byte : (k % 2 == 0 ? byte >> 4 : byte & 15));
			}
			x += v;
			pos += bytes + bytes % 2;
		}
	}
}

std::optional<std::uint32_t> alpha_mask(const Bytes &header, const Bytes &b, int bpp)
{
	const std::uint32_t compression = compression_of(header);
	if (compression == 0)
		return bpp == 32 ? 0xFF000000u : 0u;
	// With compression 3, a header shorter than 56 bytes has no alpha mask: the bytes at 66 are
	// something else.
	if (info_size(header) < 56 && compression != 6)
		return 0u;
	if (b.size() < 70)
		return std::nullopt;
	// A 16-bit pixel has only the low half, so a mask of 0xFFFF8000 counts as 0x8000.
	return bpp == 16 ? get32(b, 66) & 0xFFFF : get32(b, 66);
}

Verdict frame_model(const Bytes &file)
{
	const Bytes header(file.begin(), file.begin() + std::min<std::size_t>(file.size(), 54));
	const Bytes &b = file;
	const Decoded d = decode(header);
	if (d.width == 0 || d.height == 0)
		return {Verdict::Silent, b};
	const Rows rows = pixel_rows(header);
	const int bpp = static_cast<int>(rows.bpp);
	const bool rle = is_rle(header);
	if (!framable_format(header))
		return {Verdict::Refused, b};
	std::optional<Stream> stream;
	if (rle) {
		if (d.width < 0 || d.height < 0 || d.offset < 14 + std::int64_t{info_size(header)} ||
		    std::int64_t{d.width} * d.height > (std::int64_t{1} << 28))
			return {Verdict::Refused, b};
		stream = read_rle(b, d.offset, d.width, d.height, bpp);
		if (!stream)
			return {Verdict::Refused, b};
	} else if (!rows_fit(rows, b.size())) {
		return {Verdict::Refused, b};
	}
	const std::int64_t stride = row_stride(bpp, rows.width);
	std::uint32_t colour = 0;
	int newbpp = bpp;
	std::int64_t insert_at = 0, added = 0;
	if (bpp <= 8) {
		if (const auto index = palette_black(header, b)) {
			colour = *index;
		} else {
			const PaletteLayout p = palette_layout(header);
			const std::int64_t end = p.start + p.entry * p.count;
			if (p.count == 0)
				return {Verdict::Refused, b};
			colour = static_cast<std::uint32_t>(p.count);
			std::int64_t entries = 1;
			if (p.count == std::int64_t{1} << bpp) {
				newbpp = bpp == 8 ? 24 : bpp == 4 ? 8 : 4;
				// Readers take the whole palette of a depth without a count.
				entries = newbpp == 24 ? 0 : info_size(header) < 36 ? (1 << newbpp) - p.count : 1;
			}
			insert_at = end;
			added = p.entry * entries;
		}
	} else {
		const auto alpha = alpha_mask(header, b, bpp);
		if (!alpha)
			return {Verdict::Refused, b};
		for (std::int64_t r = 0; r < rows.count && colour == 0; ++r)
			for (std::int64_t x = 0; x < rows.width; ++x)
				if (read_pixel(b, rows.offset + r * stride, x, bpp) & *alpha) {
					colour = *alpha;
					break;
				}
	}
	const PaletteLayout palette = palette_layout(header);
	const auto rgb = [&](Bytes &out, std::size_t at, std::int64_t index) {
		for (int k = 0; k < 3; ++k)
			out[at + k] = newbpp == 24 && index == colour ? 0 : b[palette.start + palette.entry * index + k];
	};
	Bytes pixels;
	std::int64_t from = 0, to = 0;
	if (rle) {
		std::vector<int> &px = stream->pixels;
		for (std::int64_t r = 0; r < rows.count; ++r)
			for (std::int64_t x = 0; x < rows.width; ++x)
				if (on_frame(x, r, rows.width, rows.count) || px[r * rows.width + x] == kUnreached)
					px[r * rows.width + x] = static_cast<int>(colour);
		if (newbpp == 24) {
			const std::int64_t out_stride = row_stride(24, rows.width);
			pixels.assign(out_stride * rows.count, 0);
			for (std::int64_t r = 0; r < rows.count; ++r)
				for (std::int64_t x = 0; x < rows.width; ++x) {
					const int p = px[r * rows.width + x];
					if (p == kSkipped)
						return {Verdict::Refused, b};
					rgb(pixels, r * out_stride + 3 * x, p);
				}
		} else {
			pixels = encode_rle(px, rows.width, rows.count, newbpp);
		}
		from = d.offset;
		to = stream->end;
	} else if (newbpp != bpp) {
		const std::int64_t out_stride = row_stride(newbpp, rows.width);
		pixels.assign(out_stride * rows.count, 0);
		for (std::int64_t r = 0; r < rows.count; ++r)
			for (std::int64_t x = 0; x < rows.width; ++x) {
				const std::uint32_t index = on_frame(x, r, rows.width, rows.count)
								    ? colour
								    : read_pixel(b, rows.offset + r * stride, x, bpp);
				if (newbpp == 24)
					rgb(pixels, r * out_stride + 3 * x, index);
				else
					write_pixel(pixels, r * out_stride, x, newbpp, index);
			}
		from = d.offset;
		to = std::min<std::int64_t>(d.offset + stride * rows.count, b.size());
	} else {
		Bytes out = b;
		for (std::int64_t r = 0; r < rows.count; ++r)
			for (std::int64_t x = 0; x < rows.width; ++x)
				if (on_frame(x, r, rows.width, rows.count))
					write_pixel(out, rows.offset + r * stride, x, bpp, colour);
		if (added == 0)
			return {Verdict::Framed, out};
		Verdict v{Verdict::Framed, rebuilt(out, insert_at, added, insert_at, insert_at, {}), false};
		put32(v.result, 10, static_cast<std::uint32_t>(d.offset + added));
		put_field(v.result, 46, 4, colour + 1);
		return v;
	}
	if (insert_at == 0)
		insert_at = from;
	Verdict v{Verdict::Framed, rebuilt(b, insert_at, added, from, to, pixels), false};
	put32(v.result, 10, static_cast<std::uint32_t>(d.offset + added));
	if (added > 0)
		put_field(v.result, 46, 4, colour + 1);
	put_field(v.result, info_size(header) == 12 ? 24 : 28, 2, newbpp);
	if (rle)
		put_field(v.result, 30, 4, newbpp == 24 ? 0 : newbpp == 8 ? 1 : 2);
	put_field(v.result, 34, 4, static_cast<std::uint32_t>(pixels.size()));
	return v;
}

Bytes canonical(const Bytes &file)
{
	if (file.size() < 54 || !is_rle(file))
		return file;
	const Decoded d = decode(file);
	// Files with these sizes or offsets are refused by frame_model as well, and come back
	// unchanged.
	if (d.width <= 0 || d.height <= 0 || std::int64_t{d.width} * d.height > (std::int64_t{1} << 28) ||
	    d.offset < 14 + std::int64_t{info_size(file)})
		return file;
	const int bpp = static_cast<int>(pixel_rows(file).bpp);
	const auto stream = read_rle(file, d.offset, d.width, d.height, bpp);
	if (!stream)
		return file;
	Bytes out = rebuilt(file, d.offset, 0, d.offset, stream->end,
			    encode_rle(stream->pixels, d.width, d.height, bpp));
	// What lies between the pixel offset and the bytes kept after the old stream is the new
	// stream's length.
	put_field(out, 34, 4, static_cast<std::uint32_t>(out.size() - d.offset - (file.size() - stream->end)));
	return out;
}
