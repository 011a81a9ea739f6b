// Writes the fuzzer's seeds into the folder it is given: one small image of
// every layout the tool frames, and one of each it refuses, from the test
// suite's own BMP writer.
#include "bmp.hpp"

#include <fstream>
#include <string>

int main(int argc, char **argv)
{
	if (argc != 2)
		return 2;
	const std::pair<const char *, Shape> seeds[] = {
		{"tiny", {4, 4}},
		{"padded", {5, 7}},
		{"topdown", {7, 6, true}},
		{"gap124", {9, 8, false, 124, 10}},
		{"pal1", {13, 9, false, 40, 0, 1, 0, 2, 1}},
		{"pal2", {11, 8, false, 40, 0, 2, 0, 4, 3, 4}},
		{"pal4", {7, 6, true, 40, 0, 4, 0, 16, 5, 16}},
		{"pal8", {5, 7, false, 40, 4, 8, 0, 8, 7, 8}},
		{"pal8noblack", {5, 7, false, 40, 0, 8, 0, 8, -1, 8}},
		{"rgb16", {5, 7, false, 40, 0, 16}},
		{"rgb32", {4, 5, false, 40, 0, 32, 0, 0, 0, 0, 0, Shape::LastPixel}},
		{"bf16", {5, 7, false, 56, 0, 16, 3, 0, 0, 0, 0x8000, Shape::EveryPixel}},
		{"bf32", {6, 5, false, 40, 0, 32, 3, 0, 0, 0, 0xFF000000, Shape::EveryPixel}},
		{"alphabf32", {4, 5, false, 40, 0, 32, 6, 0, 0, 0, 0xFF000000, Shape::LastPixel}},
		{"bf32v5", {6, 5, true, 124, 0, 32, 3, 0, 0, 0, 0xFF000000, Shape::EveryPixel}},
		{"rle8", {8, 8, false, 40, 0, 8, 1}},
		{"core12", {8, 8, false, 12}},
	};
	for (auto &[name, shape] : seeds) {
		const Bytes b = make_bmp(shape);
		std::ofstream f(std::string(argv[1]) + "/" + name + ".bmp", std::ios::binary);
		f.write(reinterpret_cast<const char *>(b.data()), b.size());
		if (!f)
			return 1;
	}
	return 0;
}
