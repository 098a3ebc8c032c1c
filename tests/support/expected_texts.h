// What the program says outside the file job, as a reader sees it, and
// conversions to the byte forms in which it reaches a terminal.
#ifndef QUELLMARK_TESTS_SUPPORT_EXPECTED_TEXTS_H
#define QUELLMARK_TESTS_SUPPORT_EXPECTED_TEXTS_H

#include <string>

extern const char kEnglishDisclaimer[];
extern const char kEnglishClosing[];
// The offer of the whole-tag scan after pages ended in "Error -1"; after
// pages that kept language tags; after pages of both kinds: for so many
// pages.
std::string EnglishWholeTagOffer(int pages);
std::string EnglishTagsLeftOffer(int pages);
std::string EnglishBothOffers(int pages);
// The Japanese texts as UTF-8.
extern const char kJapaneseDisclaimerUtf8[];
extern const char kJapaneseClosingUtf8[];
std::string JapaneseWholeTagOfferUtf8(int pages);
std::string JapaneseTagsLeftOfferUtf8(int pages);

// A page with one language span, and what cleaning makes of it.
extern const char kPage[];
extern const char kCleaned[];

// What the file job prints for path with the report line.
std::string Job(const std::string& path, const std::string& report);

// The line after a job's report lines when its previous content replaced a
// file that stood at the backup name (no line end).
std::string OldBackupReplaced(const std::string& backup);

// utf8 in the character set named (by iconv's names); fails the test when
// that cannot be done.
std::string Encode(const std::string& utf8, const char* codeset);

#endif
