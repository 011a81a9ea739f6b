// Each read, seek, write and close of the run's files failing in turn, through
// strace's fault injection: the run still ends normally, with either the
// right result or the message that says why it has none.
#include "support.hpp"

#include <linux/magic.h>
#include <sys/vfs.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

struct FaultCase {
	const char *name;
	const char *call;
	Shape shape;
};
void PrintTo(const FaultCase &c, std::ostream *os) { *os << c.name; }

class Faults : public CadreTest, public ::testing::WithParamInterface<FaultCase> {
      protected:
	void SetUp() override
	{
		CadreTest::SetUp();
		if (!cadre_runner().empty())
			GTEST_SKIP() << "faults injected with strace would hit the runner's own calls too";
		if (std::system("strace -V >/dev/null 2>&1") != 0)
			GTEST_SKIP() << "needs strace";
	}

	// The traced lines of GetParam().call on the source, the result and the
	// console, with the file named after each descriptor.
	std::vector<std::string> traced(const std::string &inject, Outcome &r) const
	{
		const fs::path trace = work().parent_path() / "trace";
		std::vector<std::string> prefix{
#ifdef CADRE_SANITIZED
			// The leak checker stops under ptrace; the other checks go on.
			"env", "ASAN_OPTIONS=detect_leaks=0",
#endif
			"strace", "-y", "-o", trace.string(),
			"-P", (work() / "cadre.bmp").string(), "-P", (work() / "cadre_out.bmp").string(),
			"-P", stdout_path().string(), "-e", std::string("trace=") + GetParam().call};
		if (!inject.empty())
			prefix.insert(prefix.end(), {"-e", inject});
		prefix.push_back("--");
		r = run({}, prefix);
		std::ifstream f(trace);
		std::vector<std::string> calls;
		for (std::string line; std::getline(f, line);)
			if (line.rfind(GetParam().call + std::string("("), 0) == 0)
				calls.push_back(line);
		return calls;
	}
};

TEST_P(Faults, EndWithTheRightResultOrAMessage)
{
	const Bytes src = make_bmp(GetParam().shape);
	const std::string lines = loaded_lines(src);
	write_source(src);

	// The right result is the one a run without faults writes, as the
	// model has it.
	Outcome plain;
	const std::size_t calls = traced("", plain).size();
	ASSERT_EQ(plain.out, lines + kPrompt);
	ASSERT_GT(calls, 0u);
	const auto written = result();
	expect_result(written, frame_model(src));
	ASSERT_TRUE(written);
	const Bytes right = *written;

	for (std::size_t n = 1; n <= calls; ++n) {
		SCOPED_TRACE("call " + std::to_string(n) + " of " + std::to_string(calls) + " fails");
		fs::remove(work() / "cadre_out.bmp");
		Outcome r;
		std::string failed;
		for (auto &line : traced(std::string("inject=") + GetParam().call + ":error=EIO:when=" +
						 std::to_string(n),
					 r))
			if (line.find("(INJECTED)") != std::string::npos)
				failed = line;
		ASSERT_NE(failed, "") << "no call was made to fail";
		SCOPED_TRACE(failed);
		EXPECT_EQ(r.status, 0);
		EXPECT_EQ(r.err, "");
		const auto out = result();
		if (failed.find(stdout_path().string()) != std::string::npos) {
			// Only the console lost something.
			EXPECT_EQ(r.out.find("erreur"), std::string::npos) << printable(r.out);
			EXPECT_EQ(out, right);
		} else if (r.out == lines + kPrompt) {
			EXPECT_EQ(out, right);
		} else if (r.out == kNotFound + kPrompt || r.out == lines + kReadError + kPrompt) {
			EXPECT_EQ(out, Bytes{});
		} else {
			EXPECT_EQ(printable(r.out), printable(lines + kWriteError + kPrompt));
		}
	}
}

// The larger image takes several reads and writes, so that faults also land
// in the middle of the file; the largest is written in two pieces. Short
// pieces go out together in one gather write, as a run-length result's
// many pieces do, in several.
INSTANTIATE_TEST_SUITE_P(
	Calls, Faults,
	::testing::Values(FaultCase{"read", "read", {4, 4}}, FaultCase{"readLarge", "read", {45, 40}},
			  FaultCase{"lseek", "lseek", {4, 4}}, FaultCase{"lseekLarge", "lseek", {45, 40}},
			  FaultCase{"write", "write", {4, 4}}, FaultCase{"writeLarge", "write", {45, 40}},
			  FaultCase{"writeTwoPieces", "write", {600, 700}},
			  FaultCase{"writev", "writev", {45, 40}},
			  FaultCase{"writevManyPieces", "writev", {1200, 700, false, 40, 0, 8, 1, 16, 5, 16}},
			  FaultCase{"close", "close", {4, 4}}, FaultCase{"closeLarge", "close", {45, 40}}),
	[](const auto &info) { return std::string(info.param.name); });

// Reserving the result's space is a hint: whatever the filesystem answers,
// the result comes out right, with no message. Each case is named after the
// error the reservation gets.
class Reserve : public Faults {};

TEST_P(Reserve, FailureChangesNothing)
{
	struct statfs folder;
	if (statfs(work().c_str(), &folder) == 0 && folder.f_type == TMPFS_MAGIC)
		GTEST_SKIP() << "no space is reserved on tmpfs";
	const Bytes src = make_bmp(GetParam().shape);
	write_source(src);
	Outcome r;
	bool injected = false;
	for (auto &line : traced(std::string("inject=fallocate:error=") + GetParam().name, r))
		injected = injected || line.find("(INJECTED)") != std::string::npos;
	EXPECT_TRUE(injected) << "no space was reserved";
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(printable(r.out), printable(loaded_lines(src) + kPrompt));
	EXPECT_EQ(result(), framed(src));
}

INSTANTIATE_TEST_SUITE_P(
	Errors, Reserve,
	::testing::Values(FaultCase{"EIO", "fallocate", {45, 40}}, FaultCase{"ENOSPC", "fallocate", {45, 40}},
			  FaultCase{"EOPNOTSUPP", "fallocate", {45, 40}}),
	[](const auto &info) { return std::string(info.param.name); });

// Some runtimes fail a single read of 2 GiB or more, so the source is read in
// pieces of at most a mebibyte on every build, the Windows one under Wine
// too; the tool's own reads go to the source, whatever runs it.
TEST_F(CadreTest, ReadsTheSourceInPieces)
{
	if (std::system("strace -V >/dev/null 2>&1") != 0)
		GTEST_SKIP() << "needs strace";
	const Bytes src = make_bmp({1100, 1000});
	ASSERT_GT(src.size(), 3u << 20);
	write_source(src);
	const fs::path trace = work().parent_path() / "trace";
	Outcome r = run({}, {
#ifdef CADRE_SANITIZED
				    "env", "ASAN_OPTIONS=detect_leaks=0",
#endif
				    "strace", "-f", "-s", "0", "-o", trace.string(), "-P",
				    (work() / "cadre.bmp").string(), "-e", "trace=read,pread64,readv,preadv", "--"});
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(result(), framed(src));
	std::ifstream f(trace);
	std::uint64_t largest = 0, total = 0;
	// 1234 read(3, ""..., 1048576)     = 1048576
	const std::regex call(R"(, (\d+)\)\s+= (-?\d+))");
	for (std::string line; std::getline(f, line);) {
		std::smatch m;
		if (!std::regex_search(line, m, call))
			continue;
		largest = std::max<std::uint64_t>(largest, std::stoull(m[1]));
		total += std::max(0LL, std::stoll(m[2]));
	}
	EXPECT_GE(total, src.size());
	EXPECT_LE(largest, 1u << 20);
}

}  // namespace
