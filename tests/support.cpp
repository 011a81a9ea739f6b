#include "support.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

Bytes framed(const Bytes &loaded)
{
	Verdict v = frame_model(loaded);
	// Not ASSERT_EQ, which needs a void function: on a mismatch the test is marked failed and
	// v.result is still returned.
	EXPECT_EQ(v.kind, Verdict::Framed);
	return v.result;
}

void expect_result(const std::optional<Bytes> &out, const Verdict &v)
{
	// Guards the dereferences below; it leaves only this function, so the caller carries on after
	// a failure.
	ASSERT_TRUE(out);
	if (v.kind == Verdict::Framed)
		EXPECT_EQ(canonical(*out), v.result);
	else
		EXPECT_EQ(*out, v.result);
}

const std::string kPrompt = "Appuyer sur la toucher ENTREE pour finir!\n";
const std::string kNotFound = "erreur : fichier non trouv\xE9";
// Split because a hex escape takes every hex digit that follows: unbroken, the c of "criture"
// would join \xE9.
const std::string kWriteError = "erreur d'\xE9"
				"criture";
const std::string kNoMemory = "erreur : m\xE9moire insuffisante";
const std::string kReadError = "erreur de lecture";
const std::string kUnsupported = "erreur : image non prise en charge";

std::string loaded_lines(std::int32_t size, std::int32_t offset, std::int32_t width,
			 std::int32_t height)
{
	std::ostringstream s;
	s << "fichier ouvert :cadre.bmp\n"
	  << "Taille du fichier = " << size << "\n"
	  << "Debut de l'image = " << offset << "\n"
	  << "Largeur de l'image = " << width << "\n"
	  << "Hauteur de l'image = " << height << "\n";
	return s.str();
}

std::string loaded_lines(const Bytes &file)
{
	const Decoded d = decode(file);
	return loaded_lines(d.size, d.offset, d.width, d.height);
}

// A path relative to the folder ctest was started in, which the shell's PWD
// still names: ctest starts the tests in the build folder, and each test
// runs in a folder of its own.
static std::string from_start(const std::string &path)
{
	const char *pwd = std::getenv("PWD");
	// An absolute path replaces start when joined; with PWD=/b/t, "../cadre" becomes /b/cadre.
	const fs::path start = pwd != nullptr && *pwd == '/' ? fs::path(pwd) : fs::current_path();
	return (start / path).lexically_normal().string();
}

std::string cadre_binary()
{
	const char *bin = std::getenv("CADRE_BIN");
	if (bin == nullptr || *bin == '\0')
		return CADRE_DEFAULT_BIN;
	return from_start(bin);
}

// A runner named by its path is found from where the tests started; one
// named alone, as "qemu-s390x-static", on the PATH.
std::vector<std::string> cadre_runner()
{
	std::vector<std::string> words;
	if (const char *runner = std::getenv("CADRE_RUNNER")) {
		std::istringstream in(runner);
		// Splits on whitespace alone, so quotes do not hold a word together.
		for (std::string w; in >> w;)
			words.push_back(w);
	}
	if (!words.empty() && words[0].find('/') != std::string::npos)
		words[0] = from_start(words[0]);
	return words;
}

bool testing_windows_build()
{
	const std::string bin = cadre_binary();
	// The size test comes first, as size() - 4 would wrap for a shorter name.
	return bin.size() >= 4 && bin.compare(bin.size() - 4, 4, ".exe") == 0;
}

void CadreTest::SetUp()
{
	// One test says that the binary is missing; the others have nothing to run.
	if (!fs::exists(cadre_binary()))
		GTEST_SKIP() << cadre_binary() << " does not exist";
	std::string templ = (fs::temp_directory_path() / "cadre-test-XXXXXX").string();
	// mkdtemp overwrites the X characters in place, so templ holds the real folder name
	// afterwards.
	ASSERT_NE(mkdtemp(templ.data()), nullptr);
	root_ = templ;
	work_ = root_ / "work";
	fs::create_directory(work_);
}

void CadreTest::TearDown()
{
	// With an error code, a failed removal does not throw out of the teardown.
	std::error_code ec;
	fs::remove_all(root_, ec);
}

void CadreTest::write_source(const Bytes &b) const
{
	std::ofstream f(work_ / "cadre.bmp", std::ios::binary);
	f.write(reinterpret_cast<const char *>(b.data()), b.size());
	ASSERT_TRUE(f.good());
}

std::optional<Bytes> CadreTest::result() const
{
	std::ifstream f(work_ / "cadre_out.bmp", std::ios::binary);
	if (!f)
		return std::nullopt;
	// An existing but empty file gives empty Bytes, distinct from nullopt for one that cannot be
	// opened.
	return Bytes(std::istreambuf_iterator<char>(f), {});
}

static std::string slurp(const fs::path &p)
{
	std::ifstream f(p, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(f), {});
}

std::string unix_lines(const std::string &s)
{
	std::string out;
	// Drops a CR only directly before LF: "a\r\r\n" becomes "a\r\n", and a lone CR stays.
	for (std::size_t i = 0; i < s.size(); ++i)
		if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n'))
			out += s[i];
	return out;
}

Outcome CadreTest::run(const std::vector<std::string> &args, const std::vector<std::string> &prefix,
		   int stdin_fd, int stdout_fd) const
{
	std::vector<std::string> words = prefix;
	for (auto &w : cadre_runner())
		words.push_back(w);
	words.push_back(cadre_binary());
	words.insert(words.end(), args.begin(), args.end());
	return execute(words, stdin_fd, stdout_fd);
}

Outcome CadreTest::execute(const std::vector<std::string> &words, int stdin_fd, int stdout_fd) const
{
	std::vector<char *> argv;
	// These pointers borrow from words, which must stay unchanged until execvp.
	for (auto &w : words)
		argv.push_back(const_cast<char *>(w.c_str()));
	argv.push_back(nullptr);

	const fs::path out = stdout_path(), err = root_ / "stderr";
	pid_t pid = fork();
	if (pid == 0) {
		// As a shell would start it, whatever this process ignores.
		signal(SIGPIPE, SIG_DFL);
		int in = stdin_fd >= 0 ? stdin_fd : open("/dev/null", O_RDONLY);
		int o = stdout_fd >= 0 ? stdout_fd : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		// _exit keeps the child from running the parent's exit handlers or flushing its copied
		// buffers; 126 marks failed preparation, 127 a failed exec.
		if (in < 0 || o < 0 || e < 0 || chdir(work_.c_str()) != 0)
			_exit(126);
		dup2(in, 0);
		dup2(o, 1);
		dup2(e, 2);
		execvp(argv[0], argv.data());
		_exit(127);
	}
	Outcome r;
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
	int status = 0;
	// WNOHANG gives 0 while the child still runs, which leaves room to check the deadline.
	while (waitpid(pid, &status, WNOHANG) == 0) {
		if (std::chrono::steady_clock::now() > deadline) {
			kill(pid, SIGKILL);
			// Reaps the killed child; the returned status stays -1.
			waitpid(pid, &status, 0);
			ADD_FAILURE() << words[0] << " did not end within 120 s";
			return r;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
	if (WIFEXITED(status))
		r.status = WEXITSTATUS(status);
	// A run given its own stdout_fd does not write this file; its caller reads that output
	// elsewhere.
	r.out = slurp(out);
	r.err = slurp(err);
	if (testing_windows_build())
		r.out = unix_lines(r.out);
	return r;
}

std::string printable(const std::string &s)
{
	std::ostringstream o;
	for (unsigned char c : s)
		if (c == '\n')
			o << c;
		else if (c < 0x20 || c >= 0x7F)
			o << '<' << std::hex << int(c) << std::dec << '>';
		else
			o << c;
	return o.str();
}
