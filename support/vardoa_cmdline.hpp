// A command line held in one string, cut into words.
#pragma once

// Cuts a heap copy of `line` (std::malloc) at runs of blanks (spaces and tabs) into at most `count`
// words: words[0 .. n-1] point into the copy, words[n] is null when there is room for it (`words`
// holds count + 1 pointers for that). The copy goes to *copy, to be released by the caller with
// std::free once the words are no longer used (null when nothing was copied). `found`, when given,
// receives the number of words of the whole line, which is above `count` when words were left out.
// Returns the number of words stored; 0 for a null line, a count below 1 or a copy that cannot be
// allocated.
extern "C" int vardoa_cmdLine2Arguments(const char* line, int count, char** words, char** copy, int* found = nullptr);
