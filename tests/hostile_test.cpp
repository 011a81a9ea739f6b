// Files that no one should hand the tool, and the promises that hold anyway:
// exit status 0, the fixed console pattern, a result as long as the file,
// and no byte changed but to black inside the pixel rows.
#include "support.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

// Everything a user may rely on, whatever the file; where the tool frames,
// the frame is exact, and where it frames in place, nothing else changes.
void expect_promises(const Bytes &src, const Outcome &r, const std::optional<Bytes> &out)
{
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	const Verdict v = frame_model(src);
	EXPECT_EQ(printable(r.out),
		  printable(loaded_lines(src) + (v.kind == Verdict::Refused ? kUnsupported : "") + kPrompt));
	ASSERT_TRUE(out);
	if (v.kind == Verdict::Framed && !v.in_place) {
		// A black entry put in, pixels one depth up or a new stream.
		expect_result(out, v);
		return;
	}
	ASSERT_EQ(out->size(), src.size());
	const Rows rows = pixel_rows(src);
	for (std::size_t i = 0; i < src.size(); ++i)
		if ((*out)[i] != src[i] && !(v.kind == Verdict::Framed && rows.contains(i))) {
			ADD_FAILURE() << "byte " << i << " outside the frame changed from " << int(src[i])
				      << " to " << int((*out)[i]);
			break;
		}
	EXPECT_EQ(*out, v.result);
}

struct Mutation {
	std::string name;
	Bytes file;
};

void PrintTo(const Mutation &m, std::ostream *os) { *os << m.name; }

std::vector<Mutation> mutations()
{
	struct Field {
		const char *name;
		std::size_t pos, bytes;
	};
	// The 2-byte fields at 18, 20 and 24 are the oldest header's width,
	// height and bits a pixel.
	const Field fields[] = {{"size", 2, 4},	      {"offset", 10, 4},   {"width", 18, 4},
				{"height", 22, 4},    {"infosize", 14, 4}, {"bpp", 28, 2},
				{"compression", 30, 4}, {"used", 46, 4},   {"width16", 18, 2},
				{"height16", 20, 2},  {"bpp16", 24, 2}};
	std::vector<Mutation> all;
	for (auto &[base, shape] : samples()) {
		const Bytes src = make_bmp(shape);
		const std::int64_t n = src.size();
		const std::pair<const char *, std::int64_t> values[] = {
			{"0", 0}, {"1", 1}, {"2", 2}, {"3", 3}, {"53", 53}, {"54", 54},
			{"lenMinus1", n - 1}, {"len", n}, {"lenPlus1", n + 1},
			{"max", 0x7FFFFFFF}, {"2pow31", 0x80000000}, {"allOnes", 0xFFFFFFFF},
			{"minus1", -1}, {"minus3", -3}};
		for (auto &f : fields)
			for (auto &[value, v] : values) {
				Bytes b = src;
				if (f.bytes == 2)
					put16(b, f.pos, static_cast<std::uint16_t>(v));
				else
					put32(b, f.pos, static_cast<std::uint32_t>(v));
				all.push_back({std::string(base) + "_" + f.name + "_" + value, b});
			}
		if ((shape.infosize == 40 || shape.infosize == 12) && !shape.topdown && n < 200)
			for (std::int64_t len = 0; len <= n; ++len)
				all.push_back({std::string(base) + "_cut" + std::to_string(len),
					       Bytes(src.begin(), src.begin() + len)});
	}
	return all;
}

class Sweep : public CadreTest, public ::testing::WithParamInterface<Mutation> {};

TEST_P(Sweep, KeepsEveryPromise)
{
	const Bytes &src = GetParam().file;
	write_source(src);
	Outcome r = run();
	expect_promises(src, r, result());
}

INSTANTIATE_TEST_SUITE_P(Mutations, Sweep, ::testing::ValuesIn(mutations()),
			 [](const auto &info) { return info.param.name; });

// --- The public corpus --------------------------------------------------

std::vector<std::string> corpus_files()
{
	std::vector<std::string> files;
	const fs::path dir = CADRE_CORPUS_DIR;
	std::error_code ec;
	if (fs::is_directory(dir, ec))
		for (auto &e : fs::recursive_directory_iterator(dir, ec))
			if (e.is_regular_file() && e.path().extension() == ".bmp")
				files.push_back(fs::relative(e.path(), dir).string());
	std::sort(files.begin(), files.end());
	if (files.empty())
		files.push_back("");  // one case that reports the corpus missing
	return files;
}

// A reader of the test's own for every layout the tool frames: pixel (x, y)
// counted from the top left, whatever the row order in the file, as the raw
// value its row stores and as the red, green, blue and alpha that value
// means, through the palette or the channel masks. A run-length picture's
// skipped pixels read as transparent, its unreached ones as black, as
// readers show them.
constexpr std::uint32_t kSkippedRaw = 0xFFFFFFFF, kUnreachedRaw = 0xFFFFFFFE;

struct Picture {
	const Bytes &file;
	Rows rows;
	std::optional<Stream> stream;

	explicit Picture(const Bytes &f) : file(f), rows(pixel_rows(f))
	{
		if (compression_of(f) == 1 || compression_of(f) == 2)
			stream = read_rle(f, rows.offset, rows.width, rows.count, static_cast<int>(rows.bpp));
	}

	std::uint32_t raw(std::int64_t x, std::int64_t y) const
	{
		const std::int64_t row = rows.topdown ? y : rows.count - 1 - y;
		if (stream) {
			const int p = stream->pixels[row * rows.width + x];
			return p == kSkipped ? kSkippedRaw : p == kUnreached ? kUnreachedRaw : static_cast<std::uint32_t>(p);
		}
		return read_pixel(file, rows.offset + row * row_stride(rows.bpp, rows.width), x,
				  static_cast<int>(rows.bpp));
	}

	std::array<std::int64_t, 4> colour(std::uint32_t v) const
	{
		if (stream && v == kSkippedRaw)
			return {-2, -2, -2, -2};
		if (stream && v == kUnreachedRaw)
			return {0, 0, 0, 0};
		if (rows.bpp <= 8) {
			const PaletteLayout p = palette_layout(file);
			const std::int64_t at = p.start + p.entry * std::int64_t{v};
			// An index past the palette has no colour of its own.
			if (std::int64_t{v} >= p.count || at + 3 > static_cast<std::int64_t>(file.size()))
				return {-1, -1, -1, -1};
			return {file[at + 2], file[at + 1], file[at], 0};
		}
		const std::uint32_t compression = compression_of(file);
		const std::uint32_t alpha = alpha_mask(file, file, static_cast<int>(rows.bpp)).value_or(0);
		std::array<std::uint32_t, 4> masks;
		if (rows.bpp == 24 || (rows.bpp == 32 && compression == 0))
			masks = {0xFF0000, 0xFF00, 0xFF, alpha};
		else if (compression == 0)
			masks = {0x7C00, 0x03E0, 0x001F, alpha};
		else
			masks = {get32(file, 54), get32(file, 58), get32(file, 62), alpha};
		std::array<std::int64_t, 4> c{};
		for (int k = 0; k < 4; ++k)
			if (masks[k] != 0)
				c[k] = (v & masks[k]) >> std::countr_zero(masks[k]);
		return c;
	}

	std::int64_t alpha_max() const
	{
		const auto opaque = colour(0xFFFFFFFF);
		return rows.bpp > 8 ? opaque[3] : 0;
	}
};

class Corpus : public CadreTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(Corpus, RunsNormallyAndFramesWhatItCan)
{
	if (GetParam().empty()) {
		// CI always has the corpus: there, its absence is a broken set-up.
		const char *ci = std::getenv("CI");
		if (ci != nullptr && std::string(ci) == "true")
			FAIL() << "no BMP corpus at " << CADRE_CORPUS_DIR << ", which CI always has";
		GTEST_SKIP() << "no BMP corpus at " << CADRE_CORPUS_DIR;
	}
	std::ifstream f(fs::path(CADRE_CORPUS_DIR) / GetParam(), std::ios::binary);
	const Bytes src(std::istreambuf_iterator<char>(f), {});
	write_source(src);
	Outcome r = run();
	auto out = result();
	expect_promises(src, r, out);

	if (frame_model(src).kind != Verdict::Framed || !out)
		return;
	const Picture before(src);
	const Picture after(*out);
	ASSERT_EQ(after.rows.width, before.rows.width);
	ASSERT_EQ(after.rows.count, before.rows.count);
	bool alpha = false;
	for (std::int64_t y = 0; y < before.rows.count; ++y)
		for (std::int64_t x = 0; x < before.rows.width; ++x)
			alpha = alpha || before.colour(before.raw(x, y))[3] != 0;
	const std::array<std::int64_t, 4> black{0, 0, 0, alpha ? before.alpha_max() : 0};
	for (std::int64_t y = 0; y < before.rows.count; ++y)
		for (std::int64_t x = 0; x < before.rows.width; ++x) {
			const bool edge = x < 3 || y < 3 || x >= before.rows.width - 3 ||
					  y >= before.rows.count - 3;
			if (edge)
				ASSERT_EQ(after.colour(after.raw(x, y)), black) << "pixel " << x << "," << y;
			else
				ASSERT_EQ(after.colour(after.raw(x, y)), before.colour(before.raw(x, y)))
					<< "pixel " << x << "," << y;
		}
}

INSTANTIATE_TEST_SUITE_P(
	BmpSuite, Corpus, ::testing::ValuesIn(corpus_files()), [](const auto &info) {
		std::string name = info.param.empty() ? "missing" : info.param;
		std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
		return name;
	});

// --- Memory follows the file ---------------------------------------------

class Memory : public CadreTest {
      protected:
	void SetUp() override
	{
		CadreTest::SetUp();
#ifdef CADRE_SANITIZED
		GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
#endif
		if (!cadre_runner().empty())
			GTEST_SKIP() << "the runner needs more address space than the limit";
	}
	// 64 MiB of address space for the tool.
	const std::vector<std::string> limit{"prlimit", "--as=67108864", "--"};
};

TEST_F(Memory, SmallFileClaimingGigabytesRunsNormally)
{
	Bytes src = make_bmp({18, 18});
	ASSERT_LT(src.size(), 1100u);
	put32(src, 2, 0x7FFFFFFF);
	write_source(src);
	Outcome r = run({}, limit);
	expect_promises(src, r, result());
}

// Files past the limit, sparse so that they cost no disk: 96 MiB; just past
// 2 GiB, which a 32-bit file position cannot measure; and 4 GiB + 50, which a
// 32-bit size wraps around to 50 bytes. Each is measured right, and only
// memory is short.
class MemoryLimit : public Memory, public ::testing::WithParamInterface<std::uintmax_t> {};

TEST_P(MemoryLimit, FileBeyondItIsRefused)
{
	Bytes src = make_bmp({4, 4});
	write_source(src);
	fs::resize_file(work() / "cadre.bmp", GetParam());
	Outcome r = run({}, limit);
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(printable(r.out), printable(loaded_lines(src) + kNoMemory + kPrompt));
	EXPECT_EQ(result(), Bytes{});
}

// Named by the size, so that GoogleTest's names are ctest's.
INSTANTIATE_TEST_SUITE_P(Sizes, MemoryLimit,
			 ::testing::Values(std::uintmax_t{96} << 20, (std::uintmax_t{2} << 30) + 50,
					   (std::uintmax_t{4} << 30) + 50),
			 [](const auto &info) { return "bytes" + std::to_string(info.param); });

}  // namespace
