#include <cstdio>

int main() {
    std::puts("quillet-cli: not yet available");
    return 0;
}
