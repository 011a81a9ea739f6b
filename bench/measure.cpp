// Runs one command with standard input from /dev/null and prints its wall
// time in microseconds and its peak resident memory in KiB.
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv)
{
	if (argc < 2)
		return 2;
	auto start = std::chrono::steady_clock::now();
	pid_t pid = fork();
	if (pid == 0) {
		int null = open("/dev/null", O_RDWR);
		dup2(null, 0);
		dup2(null, 1);
		execvp(argv[1], argv + 1);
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
