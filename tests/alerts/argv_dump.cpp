// A rule's command for the tests: writes its arguments after the first and its PELORAND_
// variables to the file its first argument names, each ended by a NUL, for a byte-for-byte check
// of what it was handed.
#include <cstdio>
#include <cstring>

extern char** environ;

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) return 1;
    for (int i = 2; i < argc; ++i) std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, out);
    std::fputs("--env--", out);
    std::fputc('\0', out);
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (std::strncmp(*variable, "PELORAND_", 9) == 0)
            std::fwrite(*variable, 1, std::strlen(*variable) + 1, out);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
