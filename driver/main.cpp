#include "driver/vardoa_entry.hpp"

int main(int argc, char** argv) { return vardoa_main(argc, argv); }
