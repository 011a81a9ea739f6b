// Runs one command with standard input from /dev/null and prints its wall
// time in microseconds and its peak resident memory in KiB.
//   measure [-o FILE] COMMAND [ARG ...]
// With -o, the command's standard output goes to FILE, created or emptied
// as a shell's redirection would, and the time includes opening it.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv)
{
	const char *output = "/dev/null";
	int first = 1;
	if (argc > 3 && std::strcmp(argv[1], "-o") == 0) {
		output = argv[2];
		first = 3;
	}
	if (argc <= first)
		return 2;
	auto start = std::chrono::steady_clock::now();
	pid_t pid = fork();
	if (pid == 0) {
		int in = open("/dev/null", O_RDONLY);
		int out = open(output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
		if (in < 0 || out < 0)
			_exit(126);
		dup2(in, 0);
		dup2(out, 1);
		execvp(argv[first], argv + first);
		_exit(127);
	}
	int status = 0;
	rusage usage{};
	if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
		return 2;
	auto wall = std::chrono::steady_clock::now() - start;
	std::printf("%lld %ld\n",
		    static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(wall).count()),
		    usage.ru_maxrss);
	return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
