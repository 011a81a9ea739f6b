// Writes the fuzzer's seeds into the folder it is given: one small image of
// every layout the tool frames, and a few that it refuses, from the test
// suite's own BMP writer.
#include "bmp.hpp"

#include <fstream>
#include <string>

int main(int argc, char **argv)
{
	if (argc != 2)
		return 2;
	for (auto &[name, shape] : samples()) {
		const Bytes b = make_bmp(shape);
		std::ofstream f(std::string(argv[1]) + "/" + name + ".bmp", std::ios::binary);
		f.write(reinterpret_cast<const char *>(b.data()), b.size());
		if (!f)
			return 1;
	}
	return 0;
}
