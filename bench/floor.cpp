// The least a tool of cadre's design can do: read cadre.bmp into one new[]
// buffer with one read and write it back as cadre_out.bmp with one write.
#include <cstdio>

int main()
{
	std::FILE *in = std::fopen("cadre.bmp", "rb");
	if (in == nullptr || std::fseek(in, 0, SEEK_END) != 0)
		return 1;
	long size = std::ftell(in);
	if (size < 0 || std::fseek(in, 0, SEEK_SET) != 0)
		return 1;
	unsigned char *buffer = new unsigned char[size];
	std::size_t got = std::fread(buffer, 1, size, in);
	std::fclose(in);
	std::FILE *out = std::fopen("cadre_out.bmp", "wb");
	if (out == nullptr)
		return 1;
	bool ok = std::fwrite(buffer, 1, got, out) == got;
	ok = std::fclose(out) == 0 && ok;
	delete[] buffer;
	return ok ? 0 : 1;
}
