// The least a tool of cadre's design can do.
//   floor      reads cadre.bmp into one new[] buffer with one read and
//              writes it back as cadre_out.bmp with one write
//   floor R    reads cadre.bmp and writes R bytes as cadre_out.bmp, as cadre
//              does when its result has a length of its own: into a buffer
//              aligned and advised to huge pages, in pieces of 1 MiB, with
//              the result's blocks reserved first; the bytes past the
//              source's are set, as a tool must make them
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#ifdef __linux__
#include <fcntl.h>
#include <sys/mman.h>
#endif

// The source, open at its start, and its length; null when it cannot be had.
static std::FILE *open_source(long &size)
{
	std::FILE *in = std::fopen("cadre.bmp", "rb");
	if (in == nullptr)
		return nullptr;
	if (std::fseek(in, 0, SEEK_END) != 0 || (size = std::ftell(in)) < 0 || std::fseek(in, 0, SEEK_SET) != 0) {
		std::fclose(in);
		return nullptr;
	}
	return in;
}

static bool copy_once()
{
	long size = 0;
	std::FILE *in = open_source(size);
	if (in == nullptr)
		return false;
	unsigned char *buffer = new unsigned char[size];
	std::size_t got = std::fread(buffer, 1, size, in);
	std::fclose(in);
	std::FILE *out = std::fopen("cadre_out.bmp", "wb");
	if (out == nullptr)
		return false;
	bool ok = std::fwrite(buffer, 1, got, out) == got;
	ok = std::fclose(out) == 0 && ok;
	delete[] buffer;
	return ok;
}

static bool write_result(long result)
{
	const long piece = 1 << 20, huge = 2 << 20;
	long size = 0;
	std::FILE *in = open_source(size);
	if (in == nullptr)
		return false;
	long room = (result > size ? result : size) + huge - 1;
	room -= room % huge;
	unsigned char *buffer = new (std::align_val_t{huge}) unsigned char[room];
#ifdef __linux__
	madvise(buffer, room, MADV_HUGEPAGE);
#endif
	bool ok = true;
	for (long done = 0; done < size; done += piece) {
		long n = size - done < piece ? size - done : piece;
		ok = std::fread(buffer + done, 1, n, in) == static_cast<std::size_t>(n) && ok;
	}
	std::fclose(in);
	if (result > size)
		std::memset(buffer + size, 0, result - size);
	std::FILE *out = std::fopen("cadre_out.bmp", "wb");
	if (out == nullptr)
		return false;
	std::setvbuf(out, nullptr, _IONBF, 0);
#ifdef __linux__
	fallocate(fileno(out), FALLOC_FL_KEEP_SIZE, 0, result);
#endif
	for (long done = 0; done < result; done += piece) {
		long n = result - done < piece ? result - done : piece;
		ok = std::fwrite(buffer + done, 1, n, out) == static_cast<std::size_t>(n) && ok;
	}
	ok = std::fclose(out) == 0 && ok;
	::operator delete[](buffer, std::align_val_t{huge});
	return ok;
}

int main(int argc, char **argv)
{
	bool ok = argc > 1 ? write_result(std::atol(argv[1])) : copy_once();
	return ok ? 0 : 1;
}
