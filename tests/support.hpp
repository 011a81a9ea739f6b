// Black-box test support: builds BMP fixtures, runs cadre in a folder of its
// own and reads back what it printed and wrote.
#pragma once

#include "bmp.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// The model's result for a file the tool must frame.
Bytes framed(const Bytes &loaded);
// What the tool saved against the model's verdict: byte for byte, but for a
// new run-length stream, which may be written in any way that draws the
// same picture.
void expect_result(const std::optional<Bytes> &out, const Verdict &v);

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

// Control bytes and bytes past ASCII as <xx>, in hex; lines stay lines.
std::string printable(const std::string &s);
// The console of a Windows build ends its lines with CR LF: as on Linux.
std::string unix_lines(const std::string &s);
