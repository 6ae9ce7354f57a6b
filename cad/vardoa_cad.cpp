#include "cad/vardoa_cad.hpp"

int vardoa_CheckEgadsLib() { return 0; }
