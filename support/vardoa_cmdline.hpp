// A command line held in one string, cut into words, and how a word reads as an option.
#pragma once
#include <string>

// Cuts a heap copy of `line` (std::malloc) at runs of blanks (spaces and tabs) into at most `count`
// words: words[0 .. n-1] point into the copy, words[n] is null when there is room for it (`words`
// holds count + 1 pointers for that). The copy goes to *copy, to be released by the caller with
// std::free once the words are no longer used (null when nothing was copied). `found`, when given,
// receives the number of words of the whole line, which is above `count` when words were left out.
// Returns the number of words stored; 0 for a null line, a count below 1 or a copy that cannot be
// allocated.
extern "C" int vardoa_cmdLine2Arguments(const char* line, int count, char** words, char** copy, int* found = nullptr);

// Whether a word reads as an option: it begins with a dash, "-" or one of the dashes, hyphens and
// minus signs an editor or a copied page puts in its place (UTF-8, the soft hyphen among them),
// after the blanks the command line does not cut at that can stand before one (no-break and
// zero-width spaces). Every entry refuses such a word that none of its options takes.
bool vardoa_readsAsOption(const char* w);

// The option a word that reads as one was likely meant for: its dashes (any spelling, any number)
// made one "-" and a value joined by "=" or ":" cut off; the letters as written. Empty for a word
// that does not read as an option.
std::string vardoa_optionGuess(const char* w);
