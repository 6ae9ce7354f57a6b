// The list entries the suite's sorts order, and that their comparison routines take.
#pragma once

struct UgSortPair {
  int index;
  int value;
};

struct UgStringSortPair {
  const char* text;
  int index;
};
