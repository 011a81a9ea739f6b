// The least a tool of cadre's design can do: read cadre.bmp into one new[]
// buffer with one read and write it back as cadre_out.bmp with one write.
//   floor        writes the bytes it read
//   floor R      writes R bytes: the source's, then bytes it sets itself,
//                as a tool must make a result longer than its source
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
	std::FILE *in = std::fopen("cadre.bmp", "rb");
	if (in == nullptr || std::fseek(in, 0, SEEK_END) != 0)
		return 1;
	long size = std::ftell(in);
	if (size < 0 || std::fseek(in, 0, SEEK_SET) != 0)
		return 1;
	long result = argc > 1 ? std::atol(argv[1]) : size;
	long room = result > size ? result : size;
	unsigned char *buffer = new unsigned char[room];
	std::size_t got = std::fread(buffer, 1, size, in);
	std::fclose(in);
	if (result > size)
		std::memset(buffer + size, 0, result - size);
	std::size_t want = argc > 1 ? static_cast<std::size_t>(result) : got;
	std::FILE *out = std::fopen("cadre_out.bmp", "wb");
	if (out == nullptr)
		return 1;
	bool ok = std::fwrite(buffer, 1, want, out) == want;
	ok = std::fclose(out) == 0 && ok;
	delete[] buffer;
	return ok ? 0 : 1;
}
