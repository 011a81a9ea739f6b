// Files that no one should hand the tool, and the promises that hold anyway:
// exit status 0, the fixed console pattern, a result of exactly the loaded
// bytes, and no byte changed but to black inside the pixel rows.
#include "support.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>

namespace {

// Whether pixel rows of three bytes a pixel all lie in `loaded` bytes, worked
// out in long double, which holds every product here exactly.
bool rows_fit(const Decoded &d, std::size_t loaded)
{
	if (d.width < 0 || d.offset < 0)
		return false;
	long double rows = std::fabs(static_cast<long double>(d.height));
	long double end = d.offset + row_stride(d.width) * (rows - 1) + 3.0L * d.width;
	return end <= loaded;
}

bool in_pixel_rows(const Decoded &d, std::int64_t pos)
{
	if (d.width <= 0 || d.offset < 0 || pos < d.offset)
		return false;
	const std::int64_t stride = row_stride(d.width), rel = pos - d.offset;
	return rel / stride < std::abs(std::int64_t{d.height}) && rel % stride < 3 * d.width;
}

// Everything a user may rely on, whatever the file; where the tool frames,
// the frame is exact.
void expect_promises(const Bytes &src, const Outcome &r, const std::optional<Bytes> &out)
{
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	const Decoded d = decode(src);
	const Bytes kept = loaded_part(src);
	const std::size_t loaded = kept.size();
	const bool has_pixels = src.size() > 0 && d.width != 0 && d.height != 0;
	const bool refused = has_pixels && (!framable_format(src) || !rows_fit(d, loaded));
	EXPECT_EQ(printable(r.out),
		  printable(loaded_lines(src) + (refused ? kUnsupported : "") + kPrompt));
	ASSERT_TRUE(out);
	ASSERT_EQ(out->size(), loaded);
	for (std::size_t i = 0; i < loaded; ++i) {
		const bool may_blacken = !refused && in_pixel_rows(d, i);
		if ((*out)[i] != src[i] && !(may_blacken && (*out)[i] == 0)) {
			ADD_FAILURE() << "byte " << i << " changed from " << int(src[i]) << " to "
				      << int((*out)[i]);
			break;
		}
	}
	if (has_pixels && !refused) {
		EXPECT_EQ(*out, frame_model(kept, d.offset, d.width, std::abs(std::int64_t{d.height})));
	}
}

struct Mutation {
	std::string name;
	Bytes file;
};

void PrintTo(const Mutation &m, std::ostream *os) { *os << m.name; }

std::vector<Mutation> mutations()
{
	const std::pair<const char *, Shape> bases[] = {
		{"tiny", {4, 4}},
		{"padded", {5, 7}},
		{"topdown", {7, 6, true}},
		{"gap124", {9, 8, false, 124, 10}},
	};
	struct Field {
		const char *name;
		std::size_t pos, bytes;
	};
	const Field fields[] = {{"size", 2, 4},	    {"offset", 10, 4}, {"width", 18, 4},
				{"height", 22, 4},  {"infosize", 14, 4}, {"bpp", 28, 2},
				{"compression", 30, 4}};
	std::vector<Mutation> all;
	for (auto &[base, shape] : bases) {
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
		if (shape.infosize == 40 && !shape.topdown)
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

// A reader of the test's own for uncompressed 24-bit images: pixel (x, y)
// counted from the top left, whatever the row order in the file.
struct Picture {
	std::int64_t width = 0, height = 0;
	std::vector<std::array<std::uint8_t, 3>> pixels;
	const std::array<std::uint8_t, 3> &at(std::int64_t x, std::int64_t y) const
	{
		return pixels[y * width + x];
	}
};

std::optional<Picture> read_rgb24(const Bytes &b)
{
	if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || !framable_format(b))
		return std::nullopt;
	const Decoded d = decode(b);
	if (d.width <= 0 || d.height == 0 || d.offset < 54)
		return std::nullopt;
	Picture p;
	p.width = d.width;
	p.height = std::abs(std::int64_t{d.height});
	if (!rows_fit(d, b.size()))
		return std::nullopt;
	const std::int64_t stride = row_stride(p.width);
	for (std::int64_t y = 0; y < p.height; ++y) {
		const std::int64_t row = d.height < 0 ? y : p.height - 1 - y;
		for (std::int64_t x = 0; x < p.width; ++x) {
			const std::size_t at = d.offset + row * stride + 3 * x;
			p.pixels.push_back({b[at], b[at + 1], b[at + 2]});
		}
	}
	return p;
}

class Corpus : public CadreTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(Corpus, RunsNormallyAndFramesWhatItCan)
{
	if (GetParam().empty())
		GTEST_SKIP() << "no BMP corpus at " << CADRE_CORPUS_DIR;
	std::ifstream f(fs::path(CADRE_CORPUS_DIR) / GetParam(), std::ios::binary);
	const Bytes src(std::istreambuf_iterator<char>(f), {});
	write_source(src);
	Outcome r = run();
	auto out = result();
	expect_promises(src, r, out);

	auto before = read_rgb24(loaded_part(src));
	if (!before || !out)
		return;
	auto after = read_rgb24(*out);
	ASSERT_TRUE(after);
	const std::array<std::uint8_t, 3> black{0, 0, 0};
	for (std::int64_t y = 0; y < before->height; ++y)
		for (std::int64_t x = 0; x < before->width; ++x) {
			const bool edge = x < 3 || y < 3 || x >= before->width - 3 ||
					  y >= before->height - 3;
			ASSERT_EQ(after->at(x, y), edge ? black : before->at(x, y))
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

TEST_F(Memory, FileBeyondTheLimitIsRefused)
{
	Bytes src = make_bmp({4, 4});
	const std::uint32_t size = 96u << 20;
	put32(src, 2, size);
	write_source(src);
	fs::resize_file(work() / "cadre.bmp", size);  // sparse: costs no disk
	Outcome r = run({}, limit);
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(printable(r.out), printable(loaded_lines(src) + kNoMemory + kPrompt));
	EXPECT_EQ(result(), Bytes{});
}

}  // namespace
