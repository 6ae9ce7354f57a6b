#include "support/fatal.hpp"
int main() { return 0; }
