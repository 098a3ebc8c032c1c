// The check an independent reader would trust: is the output the input
// with nothing but language tags and closing span tags taken out?
#ifndef QUELLMARK_TESTS_SUPPORT_TAG_REMOVAL_H
#define QUELLMARK_TESTS_SUPPORT_TAG_REMOVAL_H

#include <cstddef>
#include <string>
#include <vector>

constexpr int kAnyOpenings = -1;

// True when output is input with some tags taken out, each a "<span lang="
// or a "</span" (any case) through one of the '>' of its line (at most
// 4,095 bytes on, as one line read holds no more), and every
// other byte kept in order. openings is how many of the removed tags must
// be opening ones (kAnyOpenings: any number). stops lists the input lengths
// at which the input may be taken to end (for a run that stopped early);
// empty means the whole input.
bool IsTagRemoval(const std::string& input, const std::string& output, int openings,
    const std::vector<std::size_t>& stops = {});

#endif
