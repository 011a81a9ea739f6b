// What a person at a terminal reads: the same texts, in UTF-8 where the
// locale says the terminal takes it, and the ISO 8859-1 bytes everywhere else.
#include "support.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

// A row of locale variables; all three are cleared first.
struct LocaleCase {
	const char *name;
	std::vector<std::string> variables;
	bool utf8;
};
void PrintTo(const LocaleCase &c, std::ostream *os) { *os << c.name; }

class Terminal : public CadreTest, public ::testing::WithParamInterface<LocaleCase> {
      protected:
	void SetUp() override
	{
		CadreTest::SetUp();
		if (testing_windows_build())
			GTEST_SKIP() << "Wine's console rewrites what it shows on a pseudo-terminal";
	}

	// Runs cadre with its input and output on a new pseudo-terminal and
	// presses Enter once the prompt shows. The terminal neither echoes nor
	// turns line feeds into CR LF, so `out` is exactly what cadre wrote.
	Outcome on_terminal() const
	{
		Outcome r;
		int master = -1, slave = -1;
		termios mode{};
		if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0 || tcgetattr(slave, &mode) != 0) {
			ADD_FAILURE() << "no pseudo-terminal";
			return r;
		}
		mode.c_oflag &= ~OPOST;
		mode.c_lflag &= ~(ECHO | ECHONL);
		tcsetattr(slave, TCSANOW, &mode);

		std::vector<std::string> words = cadre_runner();
		words.push_back(cadre_binary());
		std::vector<char *> argv;
		for (auto &w : words)
			argv.push_back(const_cast<char *>(w.c_str()));
		argv.push_back(nullptr);
		const fs::path err = work().parent_path() / "stderr";
		pid_t pid = fork();
		if (pid == 0) {
			signal(SIGPIPE, SIG_DFL);
			for (const char *v : {"LC_ALL", "LC_CTYPE", "LANG"})
				unsetenv(v);
			for (auto &v : GetParam().variables)
				putenv(const_cast<char *>(v.c_str()));
			int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
			if (e < 0 || chdir(work().c_str()) != 0)
				_exit(126);
			dup2(slave, 0);
			dup2(slave, 1);
			dup2(e, 2);
			close(master);
			execvp(argv[0], argv.data());
			_exit(127);
		}
		close(slave);
		bool pressed = false;
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
		while (std::chrono::steady_clock::now() < deadline) {
			pollfd p{master, POLLIN, 0};
			if (poll(&p, 1, 100) <= 0)
				continue;
			char buf[4096];
			const ssize_t n = read(master, buf, sizeof buf);
			if (n <= 0)
				break;  // EIO: cadre has closed the terminal
			r.out.append(buf, n);
			if (!pressed && r.out.find(kPrompt) != std::string::npos)
				pressed = write(master, "\n", 1) == 1;
		}
		close(master);
		int status = 0;
		waitpid(pid, &status, 0);
		if (WIFEXITED(status))
			r.status = WEXITSTATUS(status);
		std::ifstream f(err, std::ios::binary);
		r.err.assign(std::istreambuf_iterator<char>(f), {});
		return r;
	}
};

const std::string kNotFoundUtf8 = "erreur : fichier non trouv\xC3\xA9";
const std::string kWriteErrorUtf8 = "erreur d'\xC3\xA9"
				    "criture";

TEST_P(Terminal, ShowsTheLettersItsLocaleReads)
{
	const bool utf8 = GetParam().utf8;
	Outcome missing = on_terminal();
	EXPECT_EQ(missing.status, 0);
	EXPECT_EQ(missing.err, "");
	EXPECT_EQ(printable(missing.out), printable((utf8 ? kNotFoundUtf8 : kNotFound) + kPrompt));

	const Bytes src = make_bmp({4, 4});
	write_source(src);
	fs::remove(work() / "cadre_out.bmp");
	fs::create_directory(work() / "cadre_out.bmp");
	Outcome unwritable = on_terminal();
	EXPECT_EQ(unwritable.status, 0);
	EXPECT_EQ(unwritable.err, "");
	EXPECT_EQ(printable(unwritable.out),
		  printable(loaded_lines(src) + (utf8 ? kWriteErrorUtf8 : kWriteError) + kPrompt));
}

INSTANTIATE_TEST_SUITE_P(
	Locales, Terminal,
	::testing::Values(LocaleCase{"lang", {"LANG=C.UTF-8"}, true},
			  LocaleCase{"lcAllOverLang", {"LC_ALL=fr_FR.UTF-8", "LANG=fr_FR.ISO-8859-1"}, true},
			  LocaleCase{"lcAllLatin1OverLang", {"LC_ALL=fr_FR.ISO-8859-1", "LANG=C.UTF-8"}, false},
			  LocaleCase{"lcCtypeAlone", {"LC_CTYPE=de_DE.UTF-8"}, true},
			  LocaleCase{"lcCtypeOverLang", {"LC_CTYPE=C", "LANG=C.UTF-8"}, false},
			  LocaleCase{"emptyLcAll", {"LC_ALL=", "LANG=fr_FR.UTF-8"}, true},
			  LocaleCase{"lowerCaseUtf8", {"LANG=de_DE.utf8"}, true},
			  LocaleCase{"modifier", {"LANG=fr_FR.UTF-8@euro"}, true},
			  LocaleCase{"latin1", {"LANG=fr_FR.ISO-8859-1"}, false},
			  LocaleCase{"noLocale", {}, false}),
	[](const auto &info) { return std::string(info.param.name); });

// A program that reads the texts gets the bytes as they are, whatever the
// locale says.
TEST_F(CadreTest, PipeGetsTheBytesUnderAUtf8Locale)
{
	int p[2];
	ASSERT_EQ(pipe(p), 0);
	Outcome r = run({}, {"env", "-u", "LC_ALL", "-u", "LC_CTYPE", "LANG=C.UTF-8"}, -1, p[1]);
	close(p[1]);
	std::string out;
	char buf[4096];
	for (ssize_t n; (n = read(p[0], buf, sizeof buf)) > 0;)
		out.append(buf, n);
	close(p[0]);
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(printable(testing_windows_build() ? unix_lines(out) : out), printable(kNotFound + kPrompt));
}

}  // namespace
