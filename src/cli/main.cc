#include <cstdio>

int main() {
    std::fputs("error: not built yet\n", stderr);
    return 1;
}
