// What a person at a terminal reads: the same texts, in UTF-8 where the
// locale says the terminal takes it, and the ISO 8859-1 bytes everywhere else.
#include "support.hpp"

#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

// What is left to read from a descriptor whose writers have all gone.
std::string drain(int fd)
{
	std::string out;
	char buf[4096];
	for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
		out.append(buf, n);
	return out;
}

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
	// only the row's locale variables set. Enter is typed ahead: the line
	// waits in the terminal until cadre reads it after its prompt. The
	// terminal neither echoes nor turns line feeds into CR LF, so `out` is
	// exactly what cadre wrote.
	Outcome on_terminal() const
	{
		int master = -1, slave = -1;
		termios mode{};
		if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0 || tcgetattr(slave, &mode) != 0) {
			ADD_FAILURE() << "no pseudo-terminal";
			return {};
		}
		mode.c_oflag &= ~OPOST;
		mode.c_lflag &= ~(ECHO | ECHONL);
		tcsetattr(slave, TCSANOW, &mode);
		EXPECT_EQ(write(master, "\n", 1), 1);
		std::vector<std::string> prefix{"env", "-u", "LC_ALL", "-u", "LC_CTYPE", "-u", "LANG"};
		prefix.insert(prefix.end(), GetParam().variables.begin(), GetParam().variables.end());
		Outcome r = run({}, prefix, slave, slave);
		close(slave);
		r.out = drain(master);  // up to EIO, once the terminal has no one left
		close(master);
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
			  // As a terminal sets it that names no language.
			  LocaleCase{"bareCodeset", {"LC_CTYPE=UTF-8"}, true},
			  LocaleCase{"bareCodesetLowerCase", {"LANG=utf8"}, true},
			  LocaleCase{"bareOtherCodeset", {"LANG=ISO-8859-1"}, false},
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
	const std::string out = drain(p[0]);
	close(p[0]);
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(printable(testing_windows_build() ? unix_lines(out) : out), printable(kNotFound + kPrompt));
}

}  // namespace
