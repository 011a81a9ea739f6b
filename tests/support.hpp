// Black-box test support: builds BMP fixtures, runs cadre in a folder of its
// own and reads back what it printed and wrote.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// --- Fixtures --------------------------------------------------------------

struct Shape {
	std::int32_t width;
	std::int32_t height;
	bool topdown = false;
	std::uint32_t infosize = 40;  // 12 for the oldest header, 40 to 124 for the others
	std::uint32_t gap = 0;        // bytes between the headers and the pixels
	std::uint16_t bpp = 24;
	std::uint32_t compression = 0;
};

void put16(Bytes &b, std::size_t pos, std::uint16_t v);
void put32(Bytes &b, std::size_t pos, std::uint32_t v);
std::uint32_t get32(const Bytes &b, std::size_t pos);

std::int64_t row_stride(std::int64_t width);
std::uint32_t pixel_offset(const Shape &s);

// A BMP of the given shape, its rows laid out as three bytes a pixel whatever
// `bpp` says. No pixel byte is zero and padding is 0xAA, gap bytes 0xCC, so
// any byte the tool blackens by mistake shows.
Bytes make_bmp(const Shape &s);

// Whether the file's headers describe uncompressed 24-bit pixels, the only
// ones the tool frames; bytes past the end read as zero.
bool framable_format(const Bytes &file);

// What a correct frame does to `b`: every pixel within three pixels of an
// edge black, nothing else touched. Computed pixel by pixel, independently of
// how the tool walks its rows.
Bytes frame_model(Bytes b, std::int64_t offset, std::int64_t width, std::int64_t rows);
Bytes frame_model(const Bytes &b, const Shape &s);

// The four header numbers as the format defines them: little-endian,
// unsigned on disk, two's complement; bytes past the end read as zero.
struct Decoded {
	std::int32_t size, offset, width, height;
};
Decoded decode(const Bytes &file);
// What the tool loads and saves of a file: min(stated size, real length).
Bytes loaded_part(const Bytes &file);

// --- Console texts ---------------------------------------------------------

extern const std::string kPrompt;
extern const std::string kNotFound;
extern const std::string kWriteError;
extern const std::string kNoMemory;
extern const std::string kReadError;
extern const std::string kUnsupported;

// The five lines of a successful load, values as the tool prints them.
std::string loaded_lines(std::int32_t size, std::int32_t offset, std::int32_t width,
			 std::int32_t height);
// The same lines for a file, decoding its header as the format defines it.
std::string loaded_lines(const Bytes &file);

// --- Running the tool ------------------------------------------------------

struct Outcome {
	int status = -1;  // exit status, or -1 when it did not exit normally
	std::string out;  // standard output, line endings as on Linux
	std::string err;
};

// The binary under test and how to start it: CADRE_BIN and CADRE_RUNNER
// (for example "wine") override the build's own binary.
std::string cadre_binary();
std::vector<std::string> cadre_runner();
bool testing_windows_build();

class CadreTest : public ::testing::Test {
      protected:
	void SetUp() override;
	void TearDown() override;

	void write_source(const Bytes &b) const;
	std::optional<Bytes> result() const;
	// Runs cadre in work(); stdin from /dev/null unless `stdin_fd` is given,
	// stdout to stdout_path() unless `stdout_fd` is.
	Outcome run(const std::vector<std::string> &args = {},
		const std::vector<std::string> &prefix = {}, int stdin_fd = -1,
		int stdout_fd = -1) const;
	// Runs the command `words` in work() in the same way.
	Outcome execute(const std::vector<std::string> &words, int stdin_fd = -1,
			int stdout_fd = -1) const;
	const fs::path &work() const { return work_; }
	fs::path stdout_path() const { return root_ / "stdout"; }

      private:
	fs::path root_;
	fs::path work_;
};

std::string printable(const std::string &s);
