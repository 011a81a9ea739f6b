// End to end: fixture in, console bytes and result bytes out.
#include "support.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>
#include <tuple>

namespace {

// A run that reached the end: status 0 and nothing on the error stream (a
// sanitizer report lands there).
void expect_clean(const Outcome &r)
{
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
}

#define EXPECT_CONSOLE(run, expected) \
	EXPECT_EQ(printable((run).out), printable(expected))

// A CADRE_BIN that names no file, a cross build not yet built say, would
// otherwise look like thousands of failures of the tool.
TEST(Binary, Exists)
{
	EXPECT_TRUE(fs::exists(cadre_binary()))
		<< cadre_binary() << " does not exist: build it, or set CADRE_BIN to a binary that does";
}

TEST_F(CadreTest, TypicalFourByFourTurnsAllBlack)
{
	Bytes src = make_bmp({4, 4});
	ASSERT_EQ(src.size(), 102u);
	write_source(src);
	Outcome r = run();
	expect_clean(r);
	EXPECT_CONSOLE(r, "fichier ouvert :cadre.bmp\n"
			  "Taille du fichier = 102\n"
			  "Debut de l'image = 54\n"
			  "Largeur de l'image = 4\n"
			  "Hauteur de l'image = 4\n" +
				  kPrompt);
	auto out = result();
	ASSERT_TRUE(out);
	ASSERT_EQ(out->size(), 102u);
	EXPECT_TRUE(std::equal(src.begin(), src.begin() + 54, out->begin()));
	EXPECT_TRUE(std::all_of(out->begin() + 54, out->end(), [](auto c) { return c == 0; }));
}

struct FrameCase {
	const char *name;
	Shape shape;
};
void PrintTo(const FrameCase &c, std::ostream *os) { *os << c.name; }

class Frame : public CadreTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(Frame, BlackensExactlyTheBorder)
{
	const Shape &s = GetParam().shape;
	Bytes src = make_bmp(s);
	write_source(src);
	Outcome r = run();
	expect_clean(r);
	EXPECT_CONSOLE(r, loaded_lines(src) + kPrompt);
	auto out = result();
	ASSERT_TRUE(out);
	EXPECT_EQ(*out, framed(src));
}

// Widths and heights from 1 to 8 cross the point (6) where the two sides of
// the frame stop overlapping; widths 1, 2, 3, 5, 6, 7 also have padding.
INSTANTIATE_TEST_SUITE_P(
	Shapes, Frame,
	::testing::Values(
		FrameCase{"w1", {1, 8}}, FrameCase{"w2", {2, 8}}, FrameCase{"w3", {3, 8}},
		FrameCase{"w4", {4, 8}}, FrameCase{"w5", {5, 8}}, FrameCase{"w6", {6, 8}},
		FrameCase{"w7", {7, 8}}, FrameCase{"h1", {8, 1}}, FrameCase{"h2", {8, 2}},
		FrameCase{"h3", {8, 3}}, FrameCase{"h4", {8, 4}}, FrameCase{"h5", {8, 5}},
		FrameCase{"h6", {8, 6}}, FrameCase{"h7", {8, 7}}, FrameCase{"w8h8", {8, 8}},
		FrameCase{"w1h1", {1, 1}}, FrameCase{"w5h9padding", {5, 9}},
		FrameCase{"w13h10", {13, 10}}, FrameCase{"topdown", {7, 9, true}},
		FrameCase{"gap", {9, 8, false, 40, 10}},
		FrameCase{"info64", {10, 7, false, 64}}, FrameCase{"info108", {10, 7, false, 108}},
		FrameCase{"info124", {10, 7, false, 124, 6}}),
	[](const auto &info) { return std::string(info.param.name); });

// Every layout that can be framed in place is, with the black its own pixels
// can hold: a palette's first black entry, or black that is opaque exactly
// where the image uses alpha. Widths of 13 end rows mid-byte below 8 bits a
// pixel and leave padding above.
struct LayoutCase {
	const char *name;
	Shape shape;
	bool framed;
	std::uint32_t colour;  // of the frame, as its pixels store it
	void (*tweak)(Bytes &) = nullptr;
	int bpp = 0;  // of the result: 0 for the source's
};
void PrintTo(const LayoutCase &c, std::ostream *os) { *os << c.name; }

// Runs cadre on `src` and holds it to the model: the verdict the row
// expects, the console, the result and the result's bits a pixel.
class AgainstModel : public CadreTest {
      protected:
	std::optional<Bytes> expect_model(const Bytes &src, bool framed, int bpp) const
	{
		write_source(src);
		const Verdict v = frame_model(src);
		EXPECT_EQ(v.kind, framed ? Verdict::Framed : Verdict::Refused) << "the row expects otherwise";
		Outcome r = run();
		expect_clean(r);
		EXPECT_CONSOLE(r, loaded_lines(src) + (framed ? "" : kUnsupported) + kPrompt);
		auto out = result();
		expect_result(out, v);
		if (framed && out) {
			EXPECT_EQ(pixel_rows(*out).bpp, bpp);
		}
		return out;
	}
};

class Layout : public AgainstModel, public ::testing::WithParamInterface<LayoutCase> {};

// The first pixel of the first row stored, in the result's own layout.
std::uint32_t first_pixel(const Bytes &file)
{
	const Rows rows = pixel_rows(file);
	if (compression_of(file) == 1 || compression_of(file) == 2) {
		const auto s = read_rle(file, rows.offset, rows.width, rows.count, static_cast<int>(rows.bpp));
		return s ? static_cast<std::uint32_t>(s->pixels[0]) : 0xDEAD;
	}
	return read_pixel(file, rows.offset, 0, static_cast<int>(rows.bpp));
}

TEST_P(Layout, FramesWithItsOwnBlack)
{
	const LayoutCase &c = GetParam();
	Bytes src = make_bmp(c.shape);
	if (c.tweak)
		c.tweak(src);
	const auto out = expect_model(src, c.framed, c.bpp != 0 ? c.bpp : c.shape.bpp);
	if (c.framed && out) {
		EXPECT_EQ(first_pixel(*out), c.colour);
	}
}

constexpr auto kNone = Shape::NoPixel, kLast = Shape::LastPixel, kEvery = Shape::EveryPixel;

// The first three bytes of the pixels made 0, as a black entry's would be.
void zero_first_pixels(Bytes &b)
{
	const std::uint32_t at = get32(b, 10);
	b.at(at) = b.at(at + 1) = b.at(at + 2) = 0;
}

// A 13 x 9 image of 16 or 32 bits: which header, which compression, the
// alpha mask and the pixels that have alpha.
Shape direct(std::uint32_t infosize, std::uint16_t bpp, std::uint32_t compression,
	     std::uint32_t alphamask, Shape::Alpha alpha, bool topdown = false, std::uint32_t gap = 0)
{
	return {13, 9, topdown, infosize, gap, bpp, compression, 0, 0, 0, alphamask, alpha};
}

INSTANTIATE_TEST_SUITE_P(
	Layouts, Layout,
	::testing::Values(
		// Palettes: {width, height, topdown, infosize, gap, bpp, compression, colours, black, used}
		LayoutCase{"pal1Black0", {13, 9, false, 40, 0, 1, 0, 2, 0}, true, 0},
		LayoutCase{"pal1BlackLast", {13, 9, false, 40, 0, 1, 0, 2, 1}, true, 1},
		LayoutCase{"pal1Narrow", {5, 5, false, 40, 0, 1, 0, 2, 1}, true, 1},
		LayoutCase{"pal1Wide", {70, 8, false, 40, 0, 1, 0, 2, 1}, true, 1},
		LayoutCase{"pal2BlackLast", {13, 9, false, 40, 0, 2, 0, 4, 3}, true, 3},
		LayoutCase{"pal2Narrow", {3, 8, false, 40, 0, 2, 0, 4, 2}, true, 2},
		LayoutCase{"pal4Black0", {13, 9, false, 40, 0, 4, 0, 16, 0}, true, 0},
		LayoutCase{"pal4BlackLast", {13, 9, false, 40, 0, 4, 0, 16, 15}, true, 15},
		LayoutCase{"pal4TopDown", {13, 9, true, 40, 0, 4, 0, 16, 6}, true, 6},
		LayoutCase{"pal8Black0", {13, 9, false, 40, 0, 8, 0, 256, 0}, true, 0},
		LayoutCase{"pal8BlackLast", {13, 9, false, 40, 0, 8, 0, 256, 255}, true, 255},
		LayoutCase{"pal8ShortPalette", {13, 9, false, 40, 6, 8, 0, 16, 5, 16}, true, 5},
		LayoutCase{"pal8Header124", {13, 9, false, 124, 0, 8, 0, 16, 9, 16}, true, 9},
		// Without black: 8 bits go to 24; a palette with room gets it.
		LayoutCase{"pal8NoBlackGoesTo24", {13, 9, false, 40, 0, 8, 0, 256, -1}, true, 0, nullptr, 24},
		LayoutCase{"pal4UsedExcludesBlackGetsOne", {13, 9, false, 40, 0, 4, 0, 16, 9, 9}, true, 9},
		LayoutCase{"pal1OneEntryGetsBlack", {13, 9, false, 40, 0, 1, 0, 1, -1, 1}, true, 1},
		LayoutCase{"pal4RoomGetsBlack", {13, 9, false, 40, 0, 4, 0, 12, -1, 12}, true, 12},
		LayoutCase{"pal4RoomGapMoves", {13, 9, false, 40, 7, 4, 0, 12, -1, 12}, true, 12},
		LayoutCase{"pal1FullGoesTo4", {13, 9, false, 40, 0, 1, 0, 2, -1, 2}, true, 2, nullptr, 4},
		LayoutCase{"pal1FullGapGoesTo4", {13, 9, false, 40, 5, 1, 0, 2, -1, 2}, true, 2, nullptr, 4},
		LayoutCase{"pal2FullGoesTo4", {13, 9, false, 40, 0, 2, 0, 4, -1, 4}, true, 4, nullptr, 4},
		LayoutCase{"pal4FullGoesTo8", {13, 9, false, 40, 0, 4, 0, 16, -1, 16}, true, 16, nullptr, 8},
		LayoutCase{"pal4FullUsedZeroGoesTo8", {13, 9, true, 40, 0, 4, 0, 16, -1, 0}, true, 16, nullptr, 8},
		LayoutCase{"pal4FullBytesAfterRowsKept", {13, 9, false, 40, 0, 4, 0, 16, -1, 16}, true, 16,
			   [](Bytes &b) {
				   b += Bytes{0xAB, 0xCD, 0xEF};
				   put32(b, 2, static_cast<std::uint32_t>(b.size()));
			   },
			   8},
		// The new rows are padded whole, the last one too.
		LayoutCase{"pal4FullLastPaddingMissing", {13, 9, false, 40, 0, 4, 0, 16, -1, 16}, true, 16,
			   [](Bytes &b) { b.pop_back(); }, 8},
		LayoutCase{"pal8NoBlackGapGoesTo24", {13, 9, false, 40, 6, 8, 0, 256, -1}, true, 0, nullptr, 24},
		LayoutCase{"pal8NoBlackTopDownGoesTo24", {13, 9, true, 40, 0, 8, 0, 256, -1}, true, 0, nullptr, 24},
		// A profile after the rows moves with them; one in the gap before
		// them, only with the entry put in.
		LayoutCase{"pal8NoBlackProfileMoves", {13, 9, false, 124, 0, 8, 0, 256, -1}, true, 0,
			   [](Bytes &b) {
				   put32(b, 70, 0x4C494E4B);
				   put32(b, 126, static_cast<std::uint32_t>(b.size() - 14));
				   b += Bytes{'c', ':', '\\', 'p', '.', 'i', 'c', 'c', 0, 0, 0, 0};
			   },
			   24},
		LayoutCase{"pal4RoomProfileInGap", {13, 9, false, 124, 16, 4, 0, 12, -1, 12}, true, 12,
			   [](Bytes &b) {
				   put32(b, 70, 0x4D424544);
				   put32(b, 126, 124 + 48);
			   }},
		LayoutCase{"pal4RoomNoProfileNamed", {13, 9, false, 124, 16, 4, 0, 12, -1, 12}, true, 12,
			   [](Bytes &b) { put32(b, 126, 124 + 48); }},
		// Headers without a colours-used count take the new depth's whole
		// palette.
		LayoutCase{"core12pal4FullGoesTo8", {13, 9, false, 12, 0, 4, 0, 16, -1}, true, 16, nullptr, 8},
		LayoutCase{"core12pal1FullGoesTo4", {13, 9, false, 12, 0, 1, 0, 2, -1}, true, 2, nullptr, 4},
		LayoutCase{"core12pal8RoomGetsBlack", {13, 9, false, 12, 0, 8, 0, 30, -1}, true, 30},
		LayoutCase{"os2v2Header20FullGoesTo8", {13, 9, false, 20, 0, 4, 0, 16, -1}, true, 16, nullptr, 8},
		LayoutCase{"os2v2Header36FullGoesTo8", {13, 9, false, 36, 0, 4, 0, 16, -1, 16}, true, 16, nullptr, 8},
		LayoutCase{"pal4UsedAbove2PowB", {13, 9, false, 40, 0, 4, 0, 16, 12, 17}, true, 12},
		// Only the entries before the pixels count: of the 256 that a
		// colours-used count of 0 means, the one or two stored, at every
		// depth. Black in the pixels' bytes, where the next entries would
		// lie, is no entry; one goes in after those stored.
		LayoutCase{"pal1BlackInThePixelsIsNoEntry", {13, 9, false, 40, 0, 1, 0, 1, -1}, true, 1, zero_first_pixels},
		LayoutCase{"pal2BlackInThePixelsIsNoEntry", {13, 9, false, 40, 0, 2, 0, 2, -1}, true, 2, zero_first_pixels},
		LayoutCase{"pal4BlackInThePixelsIsNoEntry", {13, 9, false, 40, 0, 4, 0, 2, -1}, true, 2, zero_first_pixels},
		LayoutCase{"pal8BlackInThePixelsIsNoEntry", {13, 9, false, 40, 0, 8, 0, 2, -1}, true, 2, zero_first_pixels},
		LayoutCase{"pal8BlackInTheLastRowIsNoEntry", {5, 8, false, 40, 0, 8, 0, 2, -1}, true, 2,
			   [](Bytes &b) {
				   b.at(122) = b.at(123) = b.at(124) = 0;
				   b.resize(125);
			   }},
		// A header without a colours-used count, whose entries end at the
		// pixels, and the oldest one, whose entries are three bytes.
		LayoutCase{"os2v2Header20BlackInThePixelsIsNoEntry", {13, 9, false, 20, 0, 4, 0, 6, -1}, true, 6,
			   zero_first_pixels},
		LayoutCase{"core12BlackInThePixelsIsNoEntry", {13, 9, false, 12, 0, 8, 0, 2, -1}, true, 2, zero_first_pixels},
		// The oldest header: {width, height, topdown, 12, gap, bpp, 0, colours, black}.
		// Its entries have three bytes, and the palette ends where the pixels
		// start.
		LayoutCase{"core12pal1", {13, 9, false, 12, 0, 1, 0, 2, 1}, true, 1},
		LayoutCase{"core12pal4", {13, 9, false, 12, 0, 4, 0, 16, 11}, true, 11},
		LayoutCase{"core12pal8", {13, 9, false, 12, 0, 8, 0, 256, 200}, true, 200},
		LayoutCase{"core12rgb24", {13, 9, false, 12}, true, 0},
		LayoutCase{"core12SparsePalette", {13, 9, false, 12, 0, 8, 0, 20, 19}, true, 19},
		// Its first three pixel bytes are 0, but lie past the palette's end.
		LayoutCase{"core12BlackPastPixelStartGetsOne", {13, 9, false, 12, 0, 8, 0, 20, -1}, true, 20,
			   [](Bytes &b) { b.at(86) = b.at(87) = b.at(88) = 0; }},
		// Short headers of 16 to 39 bytes: fields past their end count as 0,
		// and without a colours-used count the palette ends at the pixels.
		LayoutCase{"os2v2Header16", {13, 9, false, 16, 0, 8, 0, 16, 9}, true, 9},
		LayoutCase{"os2v2Header20", {13, 9, false, 20, 0, 4, 0, 16, 15}, true, 15},
		LayoutCase{"os2v2Header36", {13, 9, false, 36, 0, 8, 0, 16, 7, 16}, true, 7},
		LayoutCase{"os2v2Header39", {13, 9, false, 39}, true, 0},
		LayoutCase{"os2v2Header16rgb32", {13, 9, false, 16, 0, 32, 0, 0, 0, 0, 0, kLast}, true,
			   0xFF000000},
		LayoutCase{"os2v2Header36RunLength", {13, 9, false, 36, 0, 8, 1, 16, 7, 16}, true, 7},
		// Direct colour: direct(infosize, bpp, compression, alphamask, alpha)
		LayoutCase{"rgb16", direct(40, 16, 0, 0, kNone), true, 0},
		LayoutCase{"rgb24", direct(40, 24, 0, 0, kNone), true, 0},
		LayoutCase{"rgb32AlphaNone", direct(40, 32, 0, 0, kNone), true, 0},
		LayoutCase{"rgb32AlphaOnePixel", direct(40, 32, 0, 0, kLast), true, 0xFF000000},
		LayoutCase{"rgb32AlphaEveryPixel", direct(40, 32, 0, 0, kEvery, true), true, 0xFF000000},
		// Bit fields: the alpha mask counts behind a header of 56 bytes or
		// more, or with compression 6.
		LayoutCase{"bf32Header40AlphaIgnored", direct(40, 32, 3, 0xFF000000, kEvery), true, 0},
		LayoutCase{"bf16Header52AlphaIgnored", direct(52, 16, 3, 0x8000, kEvery), true, 0},
		LayoutCase{"bf16Header56AlphaUsed", direct(56, 16, 3, 0x8000, kLast), true, 0x8000},
		LayoutCase{"bf16Header56AlphaUnused", direct(56, 16, 3, 0x8000, kNone), true, 0},
		LayoutCase{"bf16MaskHighHalfIgnored", direct(56, 16, 3, 0xFFFF8000, kEvery), true, 0x8000},
		LayoutCase{"bf32Header108AlphaUsed", direct(108, 32, 3, 0xFF000000, kEvery), true, 0xFF000000},
		LayoutCase{"bf32Header108AlphaUnused", direct(108, 32, 3, 0xFF000000, kNone), true, 0},
		LayoutCase{"bf32Header124TopDown", direct(124, 32, 3, 0xFF000000, kLast, true, 4), true, 0xFF000000},
		LayoutCase{"bf32Header124AlphaUnused", direct(124, 32, 3, 0xC0000000, kNone), true, 0},
		LayoutCase{"alphaBf32", direct(40, 32, 6, 0xFF000000, kEvery), true, 0xFF000000},
		LayoutCase{"alphaBf16", direct(40, 16, 6, 0xF000, kLast), true, 0xF000},
		LayoutCase{"alphaBf16Unused", direct(40, 16, 6, 0xF000, kNone), true, 0},
		// Rows laid over the headers fit a file that ends before the mask.
		LayoutCase{"alphaMaskNotInFile", {4, 4, false, 56, 0, 16, 3, 0, 0, 0, 0x8000, kEvery}, false, 0,
			   [](Bytes &b) {
				   put32(b, 10, 14);
				   b.resize(46);
			   }}),
	[](const auto &info) { return std::string(info.param.name); });

// Any other format would be blackened in the wrong places: such images are
// left exactly as loaded. Their rows fit, so only the format can refuse them.
class Format : public CadreTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(Format, IsLeftAlone)
{
	Bytes src = make_bmp(GetParam().shape);
	write_source(src);
	Outcome r = run();
	expect_clean(r);
	EXPECT_CONSOLE(r, loaded_lines(src) + kUnsupported + kPrompt);
	EXPECT_EQ(result(), src);
}

INSTANTIATE_TEST_SUITE_P(
	Refused, Format,
	::testing::Values(FrameCase{"rle4On8", {8, 8, false, 40, 0, 8, 2}},
			  FrameCase{"rle8On4", {8, 8, false, 40, 0, 4, 1}},
			  FrameCase{"rle24", {8, 8, false, 40, 0, 24, 4}},
			  FrameCase{"rle8On24", {8, 8, false, 40, 0, 24, 1}},
			  FrameCase{"bitfields24", {8, 8, false, 40, 0, 24, 3}},
			  FrameCase{"alphaBitfields24", {8, 8, false, 40, 0, 24, 6}},
			  FrameCase{"bitfields8", {8, 8, false, 40, 0, 8, 3}},
			  FrameCase{"jpeg32", {8, 8, false, 40, 0, 32, 4}},
			  FrameCase{"png32", {8, 8, false, 40, 0, 32, 5}},
			  FrameCase{"rle16", {8, 8, false, 40, 0, 16, 1}},
			  FrameCase{"bpp64", {8, 8, false, 40, 0, 64}},
			  FrameCase{"bpp0", {8, 8, false, 40, 0, 0}},
			  FrameCase{"bpp3", {8, 8, false, 40, 0, 3}},
			  FrameCase{"bpp48", {8, 8, false, 40, 0, 48}},
			  FrameCase{"header11", {8, 8, false, 11}},
			  FrameCase{"header13", {8, 8, false, 13}},
			  FrameCase{"header15", {8, 8, false, 15}},
			  FrameCase{"core12rgb16", {8, 8, false, 12, 0, 16}},
			  FrameCase{"core12rgb32", {8, 8, false, 12, 0, 32}},
			  FrameCase{"os2v2Bitfields32", {8, 8, false, 39, 0, 32, 3}}),
	[](const auto &info) { return std::string(info.param.name); });

// Run-length pictures are read as readers read them, framed, and written as a
// new stream that draws exactly the framed picture; the bytes after the end
// of the picture follow it. 12 x 9 pixels, 16 colours with black at 5, unless
// the row says otherwise; `stream` gives the pixels, or the writer's own
// runs and literals.
struct RleCase {
	const char *name;
	Shape shape;
	Bytes (*stream)();
	bool framed;
	int bpp = 0;  // of the result: 0 for the source's
	void (*tweak)(Bytes &) = nullptr;
};
void PrintTo(const RleCase &c, std::ostream *os) { *os << c.name; }

class RunLength : public AgainstModel, public ::testing::WithParamInterface<RleCase> {};

TEST_P(RunLength, ReadsFramesAndWritesAgain)
{
	const RleCase &c = GetParam();
	Bytes src = c.stream ? make_rle(c.shape, c.stream()) : make_bmp(c.shape);
	if (c.tweak)
		c.tweak(src);
	expect_model(src, c.framed, c.bpp != 0 ? c.bpp : c.shape.bpp);
}

const Shape kRle8{12, 9, false, 40, 0, 8, 1, 16, 5, 16};
const Shape kRle4{12, 9, false, 40, 0, 4, 2, 16, 5, 16};
Shape with(Shape s, void (*change)(Shape &))
{
	change(s);
	return s;
}

// n rows of 12 pixels, each one run and an end of line.
Bytes rows(int n)
{
	Bytes b;
	for (int r = 0; r < n; ++r)
		b += rle_run(12, static_cast<std::uint8_t>(0x11 * (1 + r % 3))) + rle_end_of_line();
	return b;
}

Bytes repeat(const Bytes &piece, int n)
{
	Bytes b;
	for (int i = 0; i < n; ++i)
		b += piece;
	return b;
}

// The same pieces in each of the 9 rows, each ended by an end of line but the
// last, which the end of the picture ends.
Bytes each_row(const Bytes &row)
{
	Bytes b;
	for (int r = 0; r < 9; ++r)
		b += row + (r < 8 ? rle_end_of_line() : rle_end_of_picture());
	return b;
}

// A row of short runs and literals of a few colours, none black, as a
// dithered picture has: many elements between the frame's columns.
Bytes dithered_row(int width, int bpp)
{
	Bytes b;
	std::uint32_t state = 12345;
	for (int x = 0; x < width;) {
		state = state * 1103515245u + 12345u;
		const int n = std::min(1 + static_cast<int>(state >> 16 & 3), width - x);
		const auto colour = [&](int shift) { return static_cast<std::uint8_t>(1 + (state >> shift) % 4); };
		if ((state >> 28) == 0 && n >= 3)
			b += rle_literal({colour(18), colour(20), colour(22)}, bpp), x += 3;
		else
			b += rle_run(static_cast<std::uint8_t>(n),
				     static_cast<std::uint8_t>(bpp == 8 ? colour(18) : colour(18) << 4 | colour(22))),
				x += n;
	}
	return b;
}

// The pixels as literals of 255 at most.
Bytes as_literals(const std::vector<std::uint8_t> &pixels, int bpp)
{
	Bytes b;
	for (std::size_t x = 0; x < pixels.size(); x += 255) {
		const std::size_t end = std::min(pixels.size(), x + 255);
		b += rle_literal(std::vector<std::uint8_t>(pixels.begin() + static_cast<std::ptrdiff_t>(x),
							   pixels.begin() + static_cast<std::ptrdiff_t>(end)),
				 bpp);
	}
	return b;
}

// n pixels as literals, cycling through colours 1, 2 and 3 from `first`.
Bytes literals(int n, int bpp, int first = 0)
{
	std::vector<std::uint8_t> pixels;
	for (int x = 0; x < n; ++x)
		pixels.push_back(static_cast<std::uint8_t>(1 + (first + x) % 3));
	return as_literals(pixels, bpp);
}

// n pixels of the first `colours` colours from 1, drawn by a fixed
// generator, as literals.
Bytes few_colours(int n, int colours, std::uint32_t seed)
{
	std::vector<std::uint8_t> pixels;
	for (int x = 0; x < n; ++x) {
		seed = seed * 1103515245u + 12345u;
		pixels.push_back(static_cast<std::uint8_t>(1 + (seed >> 16) % static_cast<std::uint32_t>(colours)));
	}
	return as_literals(pixels, 4);
}

INSTANTIATE_TEST_SUITE_P(
	Streams, RunLength,
	::testing::Values(
		RleCase{"runsAndLiterals8", kRle8, nullptr, true},
		RleCase{"runsAndLiterals4", kRle4, nullptr, true},
		RleCase{"movesSkipPixels", with(kRle8, [](Shape &s) { s.skip = true; }), nullptr, true},
		RleCase{"movesSkipPixels4", with(kRle4, [](Shape &s) { s.skip = true; }), nullptr, true},
		// Runs over the padding, as ImageMagick writes them: dropped.
		RleCase{"runPastRowEnd", kRle8, [] { return each_row(rle_run(16, 7)); }, true},
		RleCase{"moveLeavesThePicture", kRle8, [] { return rows(3) + rle_move(5, 200) + rle_end_of_picture(); },
			true},
		RleCase{"moveAcrossRows", kRle4,
			[] { return rows(2) + rle_run(4, 0x12) + rle_move(3, 2) + rle_run(5, 0x34) + rle_end_of_picture(); },
			true},
		RleCase{"endOfLineEarlySkips", kRle8, [] { return each_row(rle_run(6, 3)); }, true},
		// Whole rows passed over between the frame's, by ends of line one
		// after another (more than four, in eight zero bytes at a time) and
		// by moves: coded once and copied, then rows of pixels again, and
		// ends of line past the top.
		RleCase{"emptyRowsInARow", with(kRle8, [](Shape &s) { s.height = 40; }),
			[] { return rows(2) + rle_run(5, 0x22) + repeat(rle_end_of_line(), 13) + rows(4) +
				    repeat(rle_end_of_line(), 9) + rows(3) + repeat(rle_end_of_line(), 30) + rle_end_of_picture(); },
			true},
		RleCase{"emptyRowsInARow4", with(kRle4, [](Shape &s) { s.height = 40; }),
			[] { return rows(1) + repeat(rle_end_of_line(), 36) + rows(2) + rle_end_of_picture(); }, true},
		RleCase{"moveCrossesManyRows", with(kRle8, [](Shape &s) { s.height = 600; }),
			[] { return rows(2) + rle_run(4, 0x12) + rle_move(3, 255) + rle_run(2, 0x34) + rle_move(0, 255) +
				    rows(5) + rle_end_of_picture(); },
			true},
		RleCase{"moveCrossesManyRows4", with(kRle4, [](Shape &s) { s.height = 300; }),
			[] { return rle_move(0, 250) + rows(3) + rle_move(7, 40) + rle_end_of_picture(); }, true},
		RleCase{"endOfPictureEarlyLeavesUnreached", kRle8,
			[] { return rows(2) + rle_run(4, 0x22) + rle_end_of_picture(); }, true},
		RleCase{"endOfPictureAtOnce", kRle4, [] { return rle_end_of_picture(); }, true},
		RleCase{"literalDoesNotFit", kRle8,
			[] { return rle_run(10, 1) + rle_literal({1, 2, 3}, 8) + rle_end_of_picture(); }, false},
		RleCase{"literalAboveTopDoesNotFit", kRle8,
			[] { return rows(9) + rle_run(10, 1) + rle_literal({1, 2, 3}, 8) + rle_end_of_picture(); },
			false},
		RleCase{"literalAboveTopFits", kRle8,
			[] { return rows(9) + rle_literal({1, 2, 3}, 8) + rle_end_of_picture(); }, true},
		RleCase{"literal4Padded", kRle4,
			[] { return rle_literal({1, 2, 3, 4, 5}, 4) + rle_end_of_line() + rows(8) + rle_end_of_picture(); },
			true},
		RleCase{"noEndOfPicture", kRle8, [] { return rows(9); }, false},
		RleCase{"endInsideAMove", kRle8, [] { return rows(9) + Bytes{0, 2, 1}; }, false},
		RleCase{"endInsideALiteral", kRle8, [] { return rows(4) + Bytes{0, 5, 1, 2, 3, 4, 5}; }, false},
		RleCase{"endInsideALiteralsPadding", kRle8,
			[] { return rows(4) + Bytes{0, 5, 1, 2, 3, 4, 5} + rle_end_of_picture(); }, false},
		RleCase{"topDown", kRle8, nullptr, false, 0, [](Bytes &b) { put32(b, 22, static_cast<std::uint32_t>(-9)); }},
		RleCase{"negativeWidth", kRle8, nullptr, false, 0,
			[](Bytes &b) { put32(b, 18, static_cast<std::uint32_t>(-12)); }},
		RleCase{"pixelsInsideTheHeaders", kRle8, nullptr, false, 0, [](Bytes &b) { put32(b, 10, 53); }},
		RleCase{"gapKept", with(kRle8, [](Shape &s) { s.gap = 6; }), nullptr, true},
		RleCase{"bytesAfterTheEndKept", kRle4, nullptr, true, 0,
			[](Bytes &b) {
				b += Bytes{0xDE, 0xAD, 0xBE};
				put32(b, 2, static_cast<std::uint32_t>(b.size()));
			}},
		RleCase{"sizeFieldNotTheLengthKept", kRle8, nullptr, true, 0, [](Bytes &b) { put32(b, 2, 12345); }},
		// No black: room for one entry, else one depth up.
		RleCase{"noBlackRoom", with(kRle8, [](Shape &s) { s.black = -1; }), nullptr, true},
		RleCase{"noBlackRoom4", with(kRle4, [](Shape &s) { s.colours = 12, s.black = -1, s.used = 12; }),
			nullptr, true},
		RleCase{"noBlackFull4To8", with(kRle4, [](Shape &s) { s.black = -1; }), nullptr, true, 8},
		// Wide rows of runs of two pixels that differ, short and long,
		// which gather into literals of 255 at most.
		RleCase{"noBlackFull4To8Wide", with(kRle4, [](Shape &s) { s.width = 600, s.black = -1; }),
			[] { return each_row(dithered_row(600, 4)); }, true, 8},
		RleCase{"noBlackFull4To8LongLiterals", with(kRle4, [](Shape &s) { s.width = 600, s.black = -1; }),
			[] { return each_row(rle_run(3, 0x77) + rle_run(200, 0x12) + rle_run(200, 0x34) + rle_run(194, 0x56) + rle_run(3, 0x77)); },
			true, 8},
		RleCase{"noBlackFull4To8Header20", with(kRle4, [](Shape &s) { s.infosize = 20, s.black = -1; }), nullptr,
			true, 8},
		RleCase{"noBlackFull8To24", with(kRle8, [](Shape &s) { s.colours = 256, s.black = -1, s.used = 0; }),
			nullptr, true, 24},
		RleCase{"to24SkipOutsideFrameRefused",
			with(kRle8, [](Shape &s) { s.colours = 256, s.black = -1, s.used = 0, s.skip = true; }), nullptr,
			false},
		RleCase{"to24SkipInFrame", with(kRle8, [](Shape &s) { s.colours = 256, s.black = -1, s.used = 0; }),
			[] { return rle_move(2, 0) + rle_run(10, 4) + rle_end_of_line() + rows(8) + rle_end_of_picture(); },
			true, 24},
		// Sixteen entries counted, four stored: the rest would lie in the
		// stream, and black goes in after the four.
		RleCase{"noBlackPaletteOverPixelsGetsOne",
			with(kRle4, [](Shape &s) { s.colours = 4, s.black = -1, s.used = 16; }),
			[] { return rows(9) + rle_end_of_picture(); }, true},
		// The stream's first bytes, two ends of line, where entry 2 of the
		// sixteen counted would lie, are no black entry, at either depth.
		RleCase{"blackInTheStreamIsNoEntry4", with(kRle4, [](Shape &s) { s.colours = 2, s.black = -1, s.used = 0; }),
			[] { return rle_end_of_line() + rle_end_of_line() + rows(7) + rle_end_of_picture(); }, true},
		RleCase{"blackInTheStreamIsNoEntry8", with(kRle8, [](Shape &s) { s.colours = 2, s.black = -1, s.used = 0; }),
			[] { return rle_end_of_line() + rle_end_of_line() + rows(7) + rle_end_of_picture(); }, true},
		// A V5 header naming an embedded profile after the pixels: it moves
		// with them.
		RleCase{"profileMoves", with(kRle8, [](Shape &s) { s.infosize = 124, s.black = -1; }), nullptr, true, 0,
			[](Bytes &b) {
				put32(b, 70, 0x4D424544);
				put32(b, 126, static_cast<std::uint32_t>(b.size() - 14));
				b += Bytes(16, 0x77);
				put32(b, 2, static_cast<std::uint32_t>(b.size()));
			}},
		RleCase{"tiny", {1, 1, false, 40, 0, 8, 1, 4, 2, 4}, nullptr, true},
		// Streams that write all but a few bytes of the room their rows
		// allow: rows between the frame's passed over by moves down, as one
		// move across a row or two, and rows that a move down lands in and
		// leaves, their skipped pixels in two moves each.
		RleCase{"roomFilledByMovesDown8", with(kRle8, [](Shape &s) { s.height = 300; }),
			[] { return rle_move(0, 255) + rle_move(0, 45) + rle_end_of_picture(); }, true},
		RleCase{"roomFilledByMovesDownWide4", with(kRle4, [](Shape &s) { s.width = 300, s.height = 300; }),
			[] { return rle_move(0, 255) + rle_move(0, 45) + rle_end_of_picture(); }, true},
		RleCase{"roomFilledByLandings8", with(kRle8, [](Shape &s) { s.height = 300; }),
			[] { return rows(3) + rle_move(5, 1) + repeat(rle_move(0, 1), 292) + rle_end_of_line() + rows(2) +
				    rle_end_of_picture(); },
			true},
		// Widths of one and two runs of 255 and one or two pixels more: the
		// frame's rows as runs of 255 and what is left.
		RleCase{"width256", with(kRle8, [](Shape &s) { s.width = 256; }), nullptr, true},
		RleCase{"width512At4", with(kRle4, [](Shape &s) { s.width = 512; }), nullptr, true},
		// Wide rows of short runs and literals, as a dithered picture has,
		// the elements between the frame's columns copied at once.
		RleCase{"dithered8", with(kRle8, [](Shape &s) { s.width = 600; }), [] { return each_row(dithered_row(600, 8)); },
			true},
		RleCase{"dithered4", with(kRle4, [](Shape &s) { s.width = 600; }), [] { return each_row(dithered_row(600, 4)); },
			true},
		// Runs of 255 pixels in turn, the frame's columns cutting the first
		// at pixel 3 and the last at 597, both odd from their starts.
		RleCase{"longRunsCutAtOddPixels4", with(kRle4, [](Shape &s) { s.width = 600; }),
			[] { return each_row(rle_run(255, 0x21) + rle_run(255, 0x12) + rle_run(4, 0x21) + rle_run(86, 0x34)); },
			true},
		// Runs of 255 and runs of one, two and three pixels of one colour
		// after them.
		RleCase{"runsOf255AndShortOnes", with(kRle8, [](Shape &s) { s.width = 600; }),
			[] { return each_row(rle_run(255, 1) + rle_run(2, 1) + rle_run(1, 2) + rle_run(1, 3) +
					     rle_run(255, 4) + rle_run(1, 4) + rle_run(1, 6) + rle_run(1, 7) +
					     rle_run(255, 8) + rle_run(3, 8) + rle_run(30, 9)); },
			true},
		// Literals of 255 and what is left, odd at 4 bits, where the last
		// byte holds one pixel; and literals of 17 and 33 pixels between
		// runs.
		RleCase{"longLiterals8", with(kRle8, [](Shape &s) { s.width = 601; }),
			[] { return each_row(literals(601, 8)); }, true},
		RleCase{"longLiterals4", with(kRle4, [](Shape &s) { s.width = 601; }),
			[] { return each_row(literals(601, 4)); }, true},
		RleCase{"literalsBetweenRuns4", with(kRle4, [](Shape &s) { s.width = 80; }),
			[] { return each_row(rle_run(6, 0x44) + literals(17, 4) + rle_run(6, 0x66) + literals(33, 4, 1) +
					     rle_run(18, 0x77)); },
			true},
		// Ends of line early in wide rows: more than 255 pixels skipped,
		// moves of 255 and what is left.
		RleCase{"wideRowsEndEarly", with(kRle8, [](Shape &s) { s.width = 700; }),
			[] { return each_row(rle_run(20, 7)); }, true},
		RleCase{"wideRowsEndEarly4", with(kRle4, [](Shape &s) { s.width = 700; }),
			[] { return each_row(rle_run(20, 0x67) + rle_move(200, 0) + rle_run(9, 0x11)); }, true},
		// Literals of two or three colours, and runs of 255 and more among
		// them.
		RleCase{"fewColours4", with(kRle4, [](Shape &s) { s.width = 640; }),
			[] { return each_row(few_colours(640, 2, 7)); }, true},
		RleCase{"threeColours4", with(kRle4, [](Shape &s) { s.width = 601; }),
			[] { return each_row(few_colours(601, 3, 11)); }, true},
		RleCase{"fewColoursAndLongStretches4", with(kRle4, [](Shape &s) { s.width = 900; }),
			[] { return each_row(few_colours(70, 2, 3) + rle_run(255, 0x12) + rle_run(45, 0x12) +
					     few_colours(100, 2, 5) + rle_run(255, 0x33) + rle_run(2, 0x33) +
					     few_colours(173, 3, 9)); },
			true}),
	[](const auto &info) { return std::string(info.param.name); });

// A row of the new stream is the source's: the frame's three pixels at each
// end, the elements that lie wholly between them as they came, byte for
// byte, and those that the frame's columns cut, coded anew. Pinned here
// stream for stream: 12 x 9 pixels unless the row says otherwise, black at
// 5, and `source` the pixels of the source and `framed` of the result.
struct CutCase {
	const char *name;
	Shape shape;
	Bytes (*source)();
	Bytes (*framed)();
};
void PrintTo(const CutCase &c, std::ostream *os) { *os << c.name; }

class Cut : public AgainstModel, public ::testing::WithParamInterface<CutCase> {};

TEST_P(Cut, KeepsTheSourcesElements)
{
	const CutCase &c = GetParam();
	const auto out = expect_model(make_rle(c.shape, c.source()), true, c.shape.bpp);
	ASSERT_TRUE(out);
	EXPECT_EQ(Bytes(out->begin() + get32(*out, 10), out->end()), c.framed());
}

// The frame's black, at 8 bits or 4.
std::uint8_t black(int bpp)
{
	return bpp == 8 ? 0x05 : 0x55;
}

// A row of the frame's black, and its end of line.
Bytes black_row(int width, int bpp)
{
	Bytes b;
	for (int x = 0; x < width; x += 255)
		b += rle_run(static_cast<std::uint8_t>(std::min(255, width - x)), black(bpp));
	return b + rle_end_of_line();
}

// The frame's three pixels at both ends of `middle`.
Bytes framed_row(const Bytes &middle, int bpp)
{
	return rle_run(3, black(bpp)) + middle + rle_run(3, black(bpp)) + rle_end_of_line();
}

// The rows of the result, the last one's end of line made the end of the
// picture.
Bytes ended(Bytes rows)
{
	rows.back() = 1;
	return rows;
}

// Nine rows whose three middle ones are `middle`, framed.
Bytes nine(const Bytes &middle, int width, int bpp)
{
	return ended(repeat(black_row(width, bpp), 3) + repeat(framed_row(middle, bpp), 3) +
		     repeat(black_row(width, bpp), 3));
}

Shape wide(Shape s, int width)
{
	s.width = width;
	return s;
}

// A literal of five pixels at 8 bits and of nine at 4, whose padding, and
// at 4 bits whose last half byte, hold what no writer puts there: kept as
// it is.
const Bytes kOddLiteral8{0, 5, 4, 5, 6, 7, 8, 0xEE};
const Bytes kOddLiteral4{0, 9, 0x12, 0x34, 0x56, 0x78, 0x9F, 0xEE};

INSTANTIATE_TEST_SUITE_P(
	Rows, Cut,
	::testing::Values(
		CutCase{"innerElementsKept8", wide(kRle8, 20),
			[] { return each_row(rle_run(2, 1) + rle_literal({1, 2, 3}, 8) + rle_run(4, 2) + kOddLiteral8 +
					     rle_move(2, 0) + rle_run(1, 9) + rle_run(3, 3)); },
			[] { return nine(rle_run(1, 2) + rle_run(1, 3) + rle_run(4, 2) + kOddLiteral8 + rle_move(2, 0) +
						 rle_run(1, 9),
					 20, 8); }},
		CutCase{"innerElementsKept4", wide(kRle4, 24),
			[] { return each_row(rle_run(3, 0x11) + kOddLiteral4 + rle_run(5, 0x23) + rle_move(2, 0) +
					     rle_run(2, 0x45) + rle_run(3, 0x66)); },
			[] { return nine(kOddLiteral4 + rle_run(5, 0x23) + rle_move(2, 0) + rle_run(2, 0x45), 24, 4); }},
		CutCase{"runsAcrossBothColumns8", kRle8,
			[] { return each_row(rle_run(5, 1) + rle_run(2, 2) + rle_run(5, 3)); },
			[] { return nine(rle_run(2, 1) + rle_run(2, 2) + rle_run(2, 3), 12, 8); }},
		CutCase{"runCutAtAnOddPixel4", kRle4,
			[] { return each_row(rle_run(5, 0x12) + rle_run(4, 0x34) + rle_run(3, 0x67)); },
			[] { return nine(rle_run(2, 0x21) + rle_run(4, 0x34), 12, 4); }},
		CutCase{"runCutAtAnEvenPixel4", kRle4,
			[] { return each_row(rle_run(1, 0x77) + rle_run(6, 0x12) + rle_run(5, 0x34)); },
			[] { return nine(rle_run(4, 0x12) + rle_run(2, 0x34), 12, 4); }},
		CutCase{"literalsCutToOneAndTwo8", kRle8,
			[] { return each_row(rle_literal({1, 2, 3, 4}, 8) + rle_run(3, 7) + rle_literal({1, 2, 3, 4, 5}, 8)); },
			[] { return nine(rle_run(1, 4) + rle_run(3, 7) + rle_run(1, 1) + rle_run(1, 2), 12, 8); }},
		CutCase{"literalCutToTwoAlike8", kRle8,
			[] { return each_row(rle_literal({1, 2, 3, 4, 4}, 8) + rle_run(7, 6)); },
			[] { return nine(rle_run(2, 4) + rle_run(4, 6), 12, 8); }},
		CutCase{"literalsCutToOneAndTwo4", kRle4,
			[] { return each_row(rle_literal({1, 2, 3, 4}, 4) + rle_run(3, 0x77) + rle_literal({1, 2, 3, 4, 5}, 4)); },
			[] { return nine(rle_run(1, 0x40) + rle_run(3, 0x77) + rle_run(2, 0x12), 12, 4); }},
		CutCase{"literalCutAtBothColumns8", kRle8,
			[] { return each_row(rle_literal({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 8)); },
			[] { return nine(rle_literal({4, 5, 6, 7, 8, 9}, 8), 12, 8); }},
		CutCase{"literalCutAtAnOddPixel4", kRle4,
			[] { return each_row(rle_literal({1, 2, 3, 4, 5, 6, 7}, 4) + rle_run(2, 0x11) + rle_run(3, 0x67)); },
			[] { return nine(rle_literal({4, 5, 6, 7}, 4) + rle_run(2, 0x11), 12, 4); }},
		CutCase{"literalCutAtAnEvenPixel4", kRle4,
			[] { return each_row(rle_run(1, 0x77) + rle_literal({1, 2, 3, 4, 5, 6, 7}, 4) + rle_run(4, 0x11)); },
			[] { return nine(rle_literal({3, 4, 5, 6, 7}, 4) + rle_run(1, 0x11), 12, 4); }},
		CutCase{"literalCutAtTheRightColumns4", kRle4,
			[] { return each_row(rle_run(3, 0x11) + rle_literal({1, 2, 3, 4, 5, 6, 7, 8, 9}, 4)); },
			[] { return nine(rle_literal({1, 2, 3, 4, 5, 6}, 4), 12, 4); }},
		CutCase{"movesAcrossTheColumns8", kRle8,
			[] { return each_row(rle_run(1, 1) + rle_move(4, 0) + rle_run(2, 2) + rle_move(5, 0) + rle_run(2, 3)); },
			[] { return nine(rle_move(2, 0) + rle_run(2, 2) + rle_move(2, 0), 12, 8); }},
		CutCase{"movesAcrossTheColumns4", kRle4,
			[] { return each_row(rle_move(5, 0) + rle_run(4, 0x12) + rle_move(9, 0)); },
			[] { return nine(rle_move(2, 0) + rle_run(4, 0x12), 12, 4); }},
		// Runs over the padding, as ImageMagick writes them, and what
		// follows them in the row: dropped.
		CutCase{"runsPastTheRowsEnd8", kRle8, [] { return each_row(rle_run(20, 1) + rle_run(4, 2)); },
			[] { return nine(rle_run(6, 1), 12, 8); }},
		CutCase{"runsPastTheRowsEnd4", kRle4, [] { return each_row(rle_run(20, 0x12) + rle_run(4, 0x33)); },
			[] { return nine(rle_run(6, 0x21), 12, 4); }},
		CutCase{"endOfLineBeforeTheRightColumns8", kRle8, [] { return each_row(rle_run(6, 1)); },
			[] { return nine(rle_run(3, 1) + rle_move(3, 0), 12, 8); }},
		CutCase{"endOfLineInTheLeftColumns4", kRle4, [] { return each_row(rle_run(2, 0x12)); },
			[] { return nine(rle_move(6, 0), 12, 4); }},
		CutCase{"wideRowEndsEarly8", wide(kRle8, 600), [] { return each_row(rle_run(10, 1)); },
			[] { return nine(rle_run(7, 1) + rle_move(255, 0) + rle_move(255, 0) + rle_move(77, 0), 600, 8); }},
		// A move down from the middle of row 3 to pixel 7 of row 5: the
		// rest of row 3, row 4 and the start of row 5 stay skipped, but for
		// the frame's pixels.
		CutCase{"moveDownAcrossRows8", kRle8,
			[] { return rows(3) + rle_run(5, 1) + rle_move(2, 2) + rle_run(5, 2) + rle_end_of_line() + rows(3) +
				    rle_end_of_picture(); },
			[] { return ended(repeat(black_row(12, 8), 3) + framed_row(rle_run(2, 1) + rle_move(4, 0), 8) +
					  framed_row(rle_move(6, 0), 8) + framed_row(rle_move(4, 0) + rle_run(2, 2), 8) +
					  repeat(black_row(12, 8), 3)); }},
		CutCase{"moveDownAcrossRows4", kRle4,
			[] { return rows(3) + rle_run(4, 0x12) + rle_move(1, 1) + rle_run(7, 0x34) + rle_end_of_line() +
				    rows(4) + rle_end_of_picture(); },
			[] { return ended(repeat(black_row(12, 4), 3) + framed_row(rle_run(1, 0x21) + rle_move(5, 0), 4) +
					  framed_row(rle_move(2, 0) + rle_run(4, 0x34), 4) +
					  framed_row(rle_run(6, 0x11), 4) + repeat(black_row(12, 4), 3)); }},
		// The end of the picture in row 4: the rest of it and the rows
		// above are black, the frame's and the others alike.
		CutCase{"endOfPictureEarly8", kRle8, [] { return rows(4) + rle_run(5, 1) + rle_end_of_picture(); },
			[] { return ended(repeat(black_row(12, 8), 3) + framed_row(rle_run(6, 0x11), 8) +
					  rle_run(3, 5) + rle_run(2, 1) + rle_run(7, 5) + rle_end_of_line() +
					  repeat(black_row(12, 8), 4)); }}),
	[](const auto &info) { return std::string(info.param.name); });

// Widths 1 to 7, at both depths: up to 6 every pixel is the frame's; at 7
// one column lies between its columns.
class NarrowRunLength : public AgainstModel, public ::testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(NarrowRunLength, IsAllFrameButOneColumnAtSeven)
{
	const int width = std::get<0>(GetParam()), bpp = std::get<1>(GetParam());
	Shape s = bpp == 8 ? kRle8 : kRle4;
	s.width = width;
	const auto out =
		expect_model(make_rle(s, each_row(rle_run(static_cast<std::uint8_t>(width), bpp == 8 ? 1 : 0x12))), true, bpp);
	ASSERT_TRUE(out);
	const Bytes expected = width < 7 ? ended(repeat(black_row(width, bpp), 9))
					 : nine(rle_run(1, bpp == 8 ? 1 : 0x21), width, bpp);
	EXPECT_EQ(Bytes(out->begin() + get32(*out, 10), out->end()), expected);
}

INSTANTIATE_TEST_SUITE_P(Widths, NarrowRunLength,
			 ::testing::Combine(::testing::Range(1, 8), ::testing::Values(8, 4)),
			 [](const auto &info) {
				 return "width" + std::to_string(std::get<0>(info.param)) + "At" +
					std::to_string(std::get<1>(info.param));
			 });

// An element of a run-length stream: its bytes, from `begin` to `end` of the
// file, and the pixels it covers in row y, from x to x2.
struct Element {
	std::int64_t begin, end, y, x, x2;
};

// The elements of a stream whose rows hold runs, literals and moves along
// the row, each row ended by an end of line, the last by the end of the
// picture.
std::vector<Element> elements_of(const Bytes &file, int bpp)
{
	std::vector<Element> found;
	std::int64_t pos = get32(file, 10), x = 0, y = 0;
	for (;;) {
		const int n = file.at(pos), v = file.at(pos + 1);
		if (n == 0 && v < 2) {
			if (v == 1)
				return found;
			pos += 2, x = 0, ++y;
			continue;
		}
		const std::int64_t bytes = bpp == 8 ? v : (v + 1) / 2;
		const std::int64_t length = n > 0 ? 2 : v == 2 ? 4 : 2 + bytes + bytes % 2;
		const std::int64_t pixels = n > 0 ? n : v == 2 ? file.at(pos + 2) : v;
		found.push_back({pos, pos + length, y, x, x + pixels});
		pos += length, x += pixels;
	}
}

// Rows of runs, literals and moves of every length that a dithered picture
// has, both depths: in each row between the frame's, the source's elements
// that lie wholly between its columns, but for the first and the last of
// them, stand in the result as one string of the source's bytes; the frame
// costs the stream its runs at both ends of each such row, and no more.
class KeptString : public AgainstModel, public ::testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(KeptString, StandsInEachRow)
{
	const int width = std::get<0>(GetParam()), bpp = std::get<1>(GetParam());
	const int height = 12;
	Shape s = bpp == 8 ? kRle8 : kRle4;
	s.width = width, s.height = height;
	std::uint32_t state = static_cast<std::uint32_t>(width * bpp);
	const auto next = [&](std::uint32_t n) { return (state = state * 1103515245u + 12345u) >> 16 & (n - 1); };
	Bytes stream;
	for (int r = 0; r < height; ++r) {
		for (int x = 0; x < width;) {
			const int n = std::min(static_cast<int>(1 + next(8)), width - x), kind = static_cast<int>(next(4));
			if (kind == 0 && n >= 3) {
				std::vector<std::uint8_t> pixels;
				for (int k = 0; k < n; ++k)
					pixels.push_back(static_cast<std::uint8_t>(1 + next(4)));
				stream += rle_literal(pixels, bpp);
			} else if (kind == 1) {
				stream += rle_move(static_cast<std::uint8_t>(n), 0);
			} else {
				stream += rle_run(static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(1 + next(4) + 16 * next(4)));
			}
			x += n;
		}
		stream += r + 1 < height ? rle_end_of_line() : rle_end_of_picture();
	}
	const Bytes src = make_rle(s, stream);
	const auto out = expect_model(src, true, bpp);
	ASSERT_TRUE(out);
	const auto before = elements_of(src, bpp), after = elements_of(*out, bpp);
	for (int r = 3; r < height - 3; ++r) {
		std::vector<Element> inside, written;
		std::copy_if(before.begin(), before.end(), std::back_inserter(inside),
			     [&](const Element &e) { return e.y == r && e.x >= 3 && e.x2 <= width - 3; });
		std::copy_if(after.begin(), after.end(), std::back_inserter(written),
			     [&](const Element &e) { return e.y == r; });
		ASSERT_GE(inside.size(), 3u);
		ASSERT_FALSE(written.empty());
		const Bytes kept(src.begin() + inside[1].begin, src.begin() + inside[inside.size() - 2].end);
		const Bytes row(out->begin() + written.front().begin, out->begin() + written.back().end);
		EXPECT_NE(std::search(row.begin(), row.end(), kept.begin(), kept.end()), row.end()) << "row " << r;
	}
	const std::int64_t grown = static_cast<std::int64_t>(out->size()) - static_cast<std::int64_t>(src.size());
	EXPECT_LE(grown, 4 * (height - 6)) << "two runs of the frame's a middle row, fewer bytes in its rows";
}

INSTANTIATE_TEST_SUITE_P(Dithered, KeptString,
			 ::testing::Combine(::testing::Values(40, 301, 1000), ::testing::Values(8, 4)),
			 [](const auto &info) {
				 return "width" + std::to_string(std::get<0>(info.param)) + "At" +
					std::to_string(std::get<1>(info.param));
			 });

// A picture that its stream covers with long runs keeps a stream about as
// short: the frame adds a few runs to each row.
TEST_F(CadreTest, PlainRunLengthPictureStaysSmall)
{
	const Shape s{300, 200, false, 40, 0, 8, 1, 16, 5, 16};
	Bytes stream;
	for (int r = 0; r < 200; ++r)
		stream += rle_run(255, 9) + rle_run(45, 9) + (r < 199 ? rle_end_of_line() : rle_end_of_picture());
	const Bytes src = make_rle(s, stream);
	write_source(src);
	expect_clean(run());
	const auto out = result();
	expect_result(out, frame_model(src));
	ASSERT_TRUE(out);
	EXPECT_LE(out->size(), src.size() + 200 * 6) << "three runs more a row at most";
}

// At most 2^28 pixels: a few bytes of stream can claim billions.
class PixelLimit : public CadreTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(PixelLimit, FramesUpTo2Pow28)
{
	const auto [width, height] = GetParam();
	const bool framed = std::int64_t{width} * height <= std::int64_t{1} << 28;
	const Bytes src = make_rle({width, height, false, 40, 0, 8, 1, 4, 0, 4}, rle_end_of_picture());
	write_source(src);
	Outcome r = run();
	expect_clean(r);
	EXPECT_CONSOLE(r, loaded_lines(src) + (framed ? "" : kUnsupported) + kPrompt);
	const auto out = result();
	ASSERT_TRUE(out);
	if (!framed) {
		EXPECT_EQ(*out, src);
		return;
	}
	// Every pixel is unreached, so the whole picture is black: one run of
	// 255 pixels after another.
	const Rows rows = pixel_rows(*out);
	const auto picture = read_rle(*out, rows.offset, rows.width, rows.count, 8);
	ASSERT_TRUE(picture);
	EXPECT_TRUE(std::all_of(picture->pixels.begin(), picture->pixels.end(), [](int p) { return p == 0; }));
	EXPECT_LT(out->size(), (std::size_t{1} << 28) / 100);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PixelLimit,
			 ::testing::Values(std::pair{1 << 14, 1 << 14}, std::pair{17, 15790321}),
			 [](const auto &info) {
				 return info.param.first == 17 ? std::string("above") : std::string("exactly");
			 });

TEST_F(CadreTest, EightByEightKeepsItsMiddle)
{
	Bytes src = make_bmp({8, 8});
	write_source(src);
	expect_clean(run());
	auto out = result();
	ASSERT_TRUE(out);
	const std::int64_t stride = 24;
	for (int r = 0; r < 8; ++r)
		for (int x = 0; x < 8; ++x) {
			std::size_t at = 54 + r * stride + 3 * x;
			bool middle = r >= 3 && r <= 4 && x >= 3 && x <= 4;
			for (int k = 0; k < 3; ++k)
				EXPECT_EQ((*out)[at + k], middle ? src[at + k] : 0)
					<< "row " << r << " pixel " << x;
		}
}

// The whole file is loaded and saved, whatever its size field states.
struct LengthCase {
	const char *name;
	// The stated size: the image's own size times num / den, plus add.
	std::int64_t num, den, add;
	std::int64_t real_delta;  // file length minus the image's own size
	bool framed;
};
void PrintTo(const LengthCase &c, std::ostream *os) { *os << c.name; }

class Length : public CadreTest, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(Length, SavesWhatWasLoaded)
{
	const LengthCase &c = GetParam();
	const Shape s{6, 5};
	Bytes image = make_bmp(s);
	const std::int64_t own = image.size();
	Bytes src = image;
	src.resize(own + c.real_delta, 0x5A);
	put32(src, 2, static_cast<std::uint32_t>(own * c.num / c.den + c.add));
	write_source(src);

	Outcome r = run();
	expect_clean(r);
	EXPECT_CONSOLE(r, loaded_lines(src) + (c.framed ? "" : kUnsupported) + kPrompt);
	EXPECT_EQ(result(), c.framed ? framed(src) : src);
}

INSTANTIATE_TEST_SUITE_P(
	StatedAndReal, Length,
	::testing::Values(LengthCase{"exact", 1, 1, 0, 0, true},
			  LengthCase{"trailingBytesKept", 1, 1, 0, 100, true},
			  LengthCase{"statedLongerThanFile", 1, 1, 5000, 0, true},
			  LengthCase{"statedZero", 0, 1, 0, 0, true},
			  LengthCase{"statedHeaderOnly", 0, 1, 54, 0, true},
			  LengthCase{"statedMinus1", 0, 1, -1, 30, true},
			  LengthCase{"statedHalf", 1, 2, 0, 0, true},
			  LengthCase{"lastPaddingMissing", 1, 1, 0, -2, true},
			  LengthCase{"lastRowIncomplete", 1, 1, 0, -3, false}),
	[](const auto &info) { return std::string(info.param.name); });

// An image whose rows lie past 2 GiB is framed as any other, though no
// 32-bit number can hold the positions. A sparse source of 2 GiB + 50 bytes,
// whose size field reads as negative; the result is written in full.
TEST_F(CadreTest, RowsPast2GiBAreFramed)
{
#ifdef CADRE_SANITIZED
	GTEST_SKIP() << "a 2 GiB buffer under the sanitizers is more than a test should cost";
#endif
	if (cadre_binary() != CADRE_DEFAULT_BIN)
		GTEST_SKIP() << (cadre_runner().empty() ? "a 2 GiB result, which a 32-bit build cannot hold"
							: "a 2 GiB result, for the native build alone, not through qemu or Wine");
	const Bytes image = make_bmp({6, 5});
	const std::uint32_t start = 0x7FFFFFFF - 49;
	const Bytes pixels(image.begin() + 54, image.end());
	Bytes header(image.begin(), image.begin() + 54);
	put32(header, 2, start + pixels.size());
	put32(header, 10, start);
	write_source(header);
	const fs::path source = work() / "cadre.bmp";
	fs::resize_file(source, start);
	{
		std::ofstream f(source, std::ios::binary | std::ios::app);
		f.write(reinterpret_cast<const char *>(pixels.data()), pixels.size());
		ASSERT_TRUE(f.good());
	}
	Outcome r = run();
	expect_clean(r);
	EXPECT_CONSOLE(r, loaded_lines(header) + kPrompt);
	const fs::path out = work() / "cadre_out.bmp";
	ASSERT_EQ(fs::file_size(out), start + pixels.size());
	std::ifstream f(out, std::ios::binary);
	Bytes head(54);
	f.read(reinterpret_cast<char *>(head.data()), head.size());
	EXPECT_EQ(head, header);
	std::vector<char> chunk(1 << 20);
	std::uint64_t nonzero = 0;
	for (std::uint64_t left = start - 54; left > 0 && f;) {
		const std::size_t n = std::min<std::uint64_t>(left, chunk.size());
		f.read(chunk.data(), n);
		nonzero += std::count_if(chunk.begin(), chunk.begin() + n, [](char c) { return c != 0; });
		left -= n;
	}
	EXPECT_EQ(nonzero, 0u) << "bytes between the headers and the pixels changed";
	Bytes tail(pixels.size());
	f.read(reinterpret_cast<char *>(tail.data()), tail.size());
	ASSERT_TRUE(f.good());
	const Bytes frame = framed(image);
	EXPECT_EQ(tail, Bytes(frame.begin() + 54, frame.end()));
}

// Header numbers are unsigned little-endian, read as two's complement. Images
// whose rows do not all lie in the file stay as they are.
struct HeaderCase {
	const char *name;
	std::size_t pos;
	std::uint32_t raw;
	enum { Framed, Unsupported, Untouched } outcome;
};
void PrintTo(const HeaderCase &c, std::ostream *os) { *os << c.name; }

class Header : public CadreTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(Header, DecodesAndDecides)
{
	const HeaderCase &c = GetParam();
	Bytes src = make_bmp({7, 6});
	put32(src, c.pos, c.raw);
	write_source(src);

	Outcome r = run();
	expect_clean(r);
	EXPECT_CONSOLE(r, loaded_lines(src) + (c.outcome == HeaderCase::Unsupported ? kUnsupported : "") +
				  kPrompt);
	auto out = result();
	ASSERT_TRUE(out);
	if (c.outcome == HeaderCase::Framed)
		EXPECT_EQ(*out, framed(src));
	else
		EXPECT_EQ(*out, src);
}

INSTANTIATE_TEST_SUITE_P(
	Numbers, Header,
	::testing::Values(
		HeaderCase{"size65590", 2, 0x00010036, HeaderCase::Framed},
		HeaderCase{"sizeMaxInt", 2, 0x7FFFFFFF, HeaderCase::Framed},
		HeaderCase{"size2pow31IsNegative", 2, 0x80000000, HeaderCase::Framed},
		HeaderCase{"sizeAllOnes", 2, 0xFFFFFFFF, HeaderCase::Framed},
		HeaderCase{"sizeZero", 2, 0, HeaderCase::Framed},
		HeaderCase{"offsetNegative", 10, 0xFFFFFFFD, HeaderCase::Unsupported},
		HeaderCase{"offset2pow31", 10, 0x80000000, HeaderCase::Unsupported},
		HeaderCase{"offsetLastRowOut", 10, 58, HeaderCase::Unsupported},
		HeaderCase{"offsetZero", 10, 0, HeaderCase::Framed},
		HeaderCase{"widthZero", 18, 0, HeaderCase::Untouched},
		HeaderCase{"widthNegative", 18, 0xFFFFFFFF, HeaderCase::Unsupported},
		HeaderCase{"widthMaxInt", 18, 0x7FFFFFFF, HeaderCase::Unsupported},
		HeaderCase{"heightZero", 22, 0, HeaderCase::Untouched},
		HeaderCase{"heightTooLarge", 22, 7, HeaderCase::Unsupported},
		HeaderCase{"heightMaxInt", 22, 0x7FFFFFFF, HeaderCase::Unsupported},
		HeaderCase{"heightMinInt", 22, 0x80000000, HeaderCase::Unsupported},
		HeaderCase{"topDownHeight", 22, 0xFFFFFFFA, HeaderCase::Framed}),
	[](const auto &info) { return std::string(info.param.name); });

// Width and height both near 2^31 overflow even 64-bit products.
TEST_F(CadreTest, HugeWidthTimesHeightIsRefused)
{
	Bytes src = make_bmp({4, 4});
	put32(src, 18, 0x7FFFFFFF);
	put32(src, 22, 0x80000001);
	write_source(src);
	Outcome r = run();
	expect_clean(r);
	EXPECT_CONSOLE(r, loaded_lines(src) + kUnsupported + kPrompt);
	EXPECT_EQ(result(), src);
}

// Line feed, carriage return and Ctrl-Z would be mangled by a text-mode file
// anywhere on the way: in the header, in the frame and in the kept middle.
TEST_F(CadreTest, ControlBytesPassUnchanged)
{
	const Shape s{10, 13};
	Bytes src = make_bmp(s);
	ASSERT_EQ(src[18], 0x0A);
	ASSERT_EQ(src[22], 0x0D);
	const Bytes controls{0x1A, 0x0D, 0x0A, 0x1A, 0x0D, 0x0A, 0x0A, 0x0D, 0x1A};
	for (std::size_t row : {1, 6})
		std::copy(controls.begin(), controls.end(), src.begin() + 54 + row * 32 + 3 * 2);
	std::copy(controls.begin(), controls.begin() + 4, src.begin() + 6);
	write_source(src);
	Outcome r = run();
	expect_clean(r);
	EXPECT_CONSOLE(r, loaded_lines(src) + kPrompt);
	EXPECT_EQ(result(), framed(src));
}

TEST_F(CadreTest, ZeroByteSource)
{
	write_source({});
	Outcome r = run();
	expect_clean(r);
	EXPECT_CONSOLE(r, loaded_lines(0, 0, 0, 0) + kPrompt);
	EXPECT_EQ(result(), Bytes{});
}

// Fields the file does not reach read as zero: here the width is cut after
// its second byte and the height lies wholly beyond the end.
TEST_F(CadreTest, SourceShorterThanHeader)
{
	Bytes src = make_bmp({4, 4});
	put32(src, 2, 20);
	put32(src, 18, 0x77660105);
	src.resize(20);
	write_source(src);
	Outcome r = run();
	expect_clean(r);
	EXPECT_CONSOLE(r, loaded_lines(20, 54, 0x0105, 0) + kPrompt);
	EXPECT_EQ(result(), src);
}

// On Linux a directory opens as a file and fails only when read; everywhere
// it is a source that cannot be opened.
TEST_F(CadreTest, DirectoryAsSourceIsNotFound)
{
	fs::create_directory(work() / "cadre.bmp");
	Outcome r = run();
	expect_clean(r);
	EXPECT_CONSOLE(r, kNotFound + kPrompt);
	EXPECT_EQ(result(), Bytes{});
}

TEST_F(CadreTest, MissingSourceLeavesEmptyResult)
{
	// An old result is emptied, not left behind as if it were this run's.
	std::ofstream(work() / "cadre_out.bmp") << "old result";
	Outcome r = run();
	expect_clean(r);
	EXPECT_CONSOLE(r, kNotFound + kPrompt);
	EXPECT_EQ(result(), Bytes{});
}

TEST_F(CadreTest, UnwritableResultIsReported)
{
	Bytes src = make_bmp({4, 4});
	write_source(src);
	fs::create_directory(work() / "cadre_out.bmp");
	Outcome r = run();
	expect_clean(r);
	EXPECT_CONSOLE(r, loaded_lines(src) + kWriteError + kPrompt);
}

// A small result fails only when the close flushes it, a large one already
// in the write; either way the message comes once.
class FullDisk : public CadreTest, public ::testing::WithParamInterface<int> {};

TEST_P(FullDisk, IsReportedOnce)
{
	Bytes src = make_bmp({GetParam(), GetParam()});
	write_source(src);
	fs::create_symlink("/dev/full", work() / "cadre_out.bmp");
	Outcome r = run();
	expect_clean(r);
	EXPECT_CONSOLE(r, loaded_lines(src) + kWriteError + kPrompt);
}

// Named by the side, so that GoogleTest's names are ctest's.
INSTANTIATE_TEST_SUITE_P(Sizes, FullDisk, ::testing::Values(4, 600),
			 [](const auto &info) { return "side" + std::to_string(info.param); });

// A real filesystem that fills up in the middle of the result, not only a
// device that refuses every write: the message, and a result visibly short.
TEST_F(CadreTest, FilledFilesystemIsReported)
{
	const fs::path small = work().parent_path() / "small";
	fs::create_directory(small);
	const std::string mount = "mount -t tmpfs -o size=64k tmpfs " + small.string() + " 2>/dev/null";
	if (std::system(mount.c_str()) != 0)
		GTEST_SKIP() << "mounting a small filesystem needs root";
	struct Unmount {
		fs::path dir;
		~Unmount() { std::system(("umount " + dir.string()).c_str()); }
	} unmount{small};
	Bytes src = make_bmp({200, 170});
	ASSERT_GT(src.size(), 100000u);
	write_source(src);
	fs::create_symlink(small / "cadre_out.bmp", work() / "cadre_out.bmp");
	Outcome r = run();
	expect_clean(r);
	EXPECT_CONSOLE(r, loaded_lines(src) + kWriteError + kPrompt);
	EXPECT_LT(fs::file_size(small / "cadre_out.bmp"), src.size());
}

// A result that is not a plain file is written as a shell's redirect writes
// it: a named pipe's reader gets the whole result, and cadre waits in the
// open, as `cat > fifo` does, until a reader comes. Pipes hold 64 KiB, so the
// large image fills one many times over.
struct FifoCase {
	const char *name;
	Shape shape;
	bool late;  // the reader comes only once cadre has printed its numbers
};
void PrintTo(const FifoCase &c, std::ostream *os) { *os << c.name; }

class FifoResult : public CadreTest, public ::testing::WithParamInterface<FifoCase> {
      protected:
	void SetUp() override
	{
		CadreTest::SetUp();
		if (testing_windows_build())
			GTEST_SKIP() << "Windows has no named pipes in its folders";
	}
};

TEST_P(FifoResult, ReaderGetsTheWholeResult)
{
	const Bytes src = make_bmp(GetParam().shape);
	write_source(src);
	const fs::path fifo = work() / "cadre_out.bmp";
	ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
	std::string before_reader;
	Bytes got;
	std::atomic<bool> done{false};
	std::thread reader([&] {
		if (GetParam().late) {
			std::string out;
			for (int i = 0; i < 1000 && out.size() < loaded_lines(src).size(); ++i) {
				std::this_thread::sleep_for(std::chrono::milliseconds(10));
				std::ifstream f(stdout_path(), std::ios::binary);
				out.assign(std::istreambuf_iterator<char>(f), {});
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(300));
			std::ifstream f(stdout_path(), std::ios::binary);
			before_reader.assign(std::istreambuf_iterator<char>(f), {});
		}
		const int fd = open(fifo.c_str(), O_RDONLY);
		std::uint8_t buf[4096];
		for (ssize_t n; fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0;)
			got.insert(got.end(), buf, buf + n);
		if (fd >= 0)
			close(fd);
		done = true;
	});
	Outcome r = run();
	// A reader still waiting for a writer that never came is let go.
	for (int i = 0; i < 1000 && !done; ++i) {
		const int release = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
		if (release >= 0)
			close(release);
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	reader.join();
	expect_clean(r);
	EXPECT_CONSOLE(r, loaded_lines(src) + kPrompt);
	EXPECT_EQ(got, framed(src));
	if (GetParam().late) {
		EXPECT_EQ(printable(before_reader), printable(loaded_lines(src)))
			<< "cadre did not wait for the reader";
	}
}

INSTANTIATE_TEST_SUITE_P(Pipes, FifoResult,
			 ::testing::Values(FifoCase{"small", {4, 4}, false},
					   FifoCase{"over64KiB", {200, 170}, false},
					   FifoCase{"smallReaderComesLate", {4, 4}, true},
					   FifoCase{"over64KiBReaderComesLate", {200, 170}, true}),
			 [](const auto &info) { return std::string(info.param.name); });

TEST_F(CadreTest, DevNullAsResultIsANormalRun)
{
	const Bytes src = make_bmp({9, 9});
	write_source(src);
	fs::create_symlink("/dev/null", work() / "cadre_out.bmp");
	Outcome r = run();
	expect_clean(r);
	EXPECT_CONSOLE(r, loaded_lines(src) + kPrompt);
}

// A device gives bytes for as long as it is read, and has no length to
// load: its numbers, then the read error, and an empty result.
class DeviceSource : public CadreTest, public ::testing::WithParamInterface<std::string> {
      protected:
	void SetUp() override
	{
		CadreTest::SetUp();
		if (testing_windows_build())
			GTEST_SKIP() << "the POSIX devices mean nothing to Windows";
	}
};

TEST_P(DeviceSource, IsAReadError)
{
	fs::create_symlink("/dev/" + GetParam(), work() / "cadre.bmp");
	Outcome r = run();
	expect_clean(r);
	const std::string head = "fichier ouvert :cadre.bmp\n", tail = kReadError + kPrompt;
	ASSERT_GE(r.out.size(), head.size() + tail.size()) << printable(r.out);
	EXPECT_EQ(r.out.substr(0, head.size()), head);
	EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << printable(r.out);
	EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 6);
	if (GetParam() == "zero") {
		EXPECT_CONSOLE(r, loaded_lines(0, 0, 0, 0) + tail);
	}
	EXPECT_EQ(result(), Bytes{});
}

INSTANTIATE_TEST_SUITE_P(Devices, DeviceSource, ::testing::Values("zero", "urandom"),
			 [](const auto &info) { return info.param; });

TEST_F(CadreTest, ArgumentsChangeNothing)
{
	Bytes src = make_bmp({9, 9});
	write_source(src);
	Outcome r = run({"-h", "--help", "autre.bmp", "cadre_out.bmp", "deux mots"});
	expect_clean(r);
	EXPECT_CONSOLE(r, loaded_lines(src) + kPrompt);
	EXPECT_EQ(result(), framed(src));
	EXPECT_FALSE(fs::exists(work() / "autre.bmp"));
}

// A console that went away, as in `cadre | head -n 2`, costs no result.
TEST_F(CadreTest, ClosedConsoleStillGivesTheResult)
{
	const Shape s{9, 9};
	Bytes src = make_bmp(s);
	write_source(src);
	int p[2];
	ASSERT_EQ(pipe(p), 0);
	close(p[0]);
	Outcome r = run({}, {}, -1, p[1]);
	close(p[1]);
	expect_clean(r);
	EXPECT_EQ(result(), framed(src));
}

// A console shows the messages' letters whatever its code page, which stays
// as it was: in a window of cadre.exe's own, as a double click gives, and in
// one it shares with the program that started it, set to page 850. The
// probe beside the Windows build presses Enter in that console and prints
// its pages and whether it shows "trouv\xE9" as "OEM WHILE AFTER SHOWN".
class Console : public CadreTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(Console, ShowsTheLettersAndKeepsTheCodePage)
{
	if (!testing_windows_build())
		GTEST_SKIP() << "the Windows console, for cadre.exe only";
	if (std::getenv("DISPLAY") == nullptr)
		GTEST_SKIP() << "Wine opens console windows only on a display";
	const fs::path probe = fs::path(cadre_binary()).parent_path() / "tests" / "console_probe.exe";
	ASSERT_TRUE(fs::exists(probe)) << probe;
	std::string exe = "Z:" + fs::absolute(cadre_binary()).string();
	std::replace(exe.begin(), exe.end(), '/', '\\');

	std::vector<std::string> words = cadre_runner();
	words.insert(words.end(), {probe.string(), GetParam(), exe});
	Outcome r = execute(words);
	EXPECT_EQ(r.status, 0);
	unsigned oem = 0, during = 0, after = 0, shown = 0;
	ASSERT_EQ(std::sscanf(r.out.c_str(), "%u %u %u %u", &oem, &during, &after, &shown), 4) << r.out;
	const unsigned page = GetParam() == "own" ? oem : 850u;
	EXPECT_EQ(during, page);
	EXPECT_EQ(after, page);
	EXPECT_EQ(shown, 1u) << "the window does not show the message's letters";
	EXPECT_EQ(result(), Bytes{});
}

INSTANTIATE_TEST_SUITE_P(Windows, Console, ::testing::Values("own", "shared"),
			 [](const auto &info) { return info.param; });

// Enter ends the wait even though the input stays open.
TEST_F(CadreTest, EnterEndsTheWait)
{
	write_source(make_bmp({4, 4}));
	int p[2];
	ASSERT_EQ(pipe(p), 0);
	ASSERT_EQ(write(p[1], "\n", 1), 1);
	Outcome r = run({}, {}, p[0]);
	close(p[0]);
	close(p[1]);
	expect_clean(r);
	EXPECT_EQ(r.out.substr(r.out.size() - kPrompt.size()), kPrompt);
}

}  // namespace
