// Consistency checks of integer element tags (the domain number of each tetrahedron, for example):
// a tag below 1 is a broken data base and ends the run with a message naming the caller.
#pragma once
#include <string_view>

#include "support/cols.hpp"

// Checks tags(first..last); an empty range checks nothing.
void am_debugcoltet0_(std::string_view caller, int first, int last, Vec1<const int> tags);
// Checks tags(list(1..n)).
void am_debugcoltet1_(std::string_view caller, Vec1<const int> tags, int n, Vec1<const int> list);
// The line check: there is nothing to check, it returns at once.
void am_checklin_();
