// The bytes that mean something inside a tag, as classes: the one table
// that the tag scanner tests single bytes by and that the marks of a block
// are made from, so that the two cannot disagree.
#ifndef QUELLMARK_STRIP_TAG_BYTES_H
#define QUELLMARK_STRIP_TAG_BYTES_H

constexpr unsigned char kSpaceByte = 1;
constexpr unsigned char kSlashByte = 2;
constexpr unsigned char kGreaterByte = 4;
constexpr unsigned char kEqualsByte = 8;
constexpr unsigned char kQuoteByte = 16;

// Where a run inside a tag may change: a quote may open or close a value,
// and '>' ends the tag.
constexpr unsigned char kStopBytes = kQuoteByte | kGreaterByte;

// What ends an attribute's name, '>' aside.
constexpr unsigned char kDelimiterBytes = kSpaceByte | kSlashByte | kEqualsByte;

struct TagByteClasses {
	unsigned char of[256];
	constexpr TagByteClasses() : of()
	{
		of[static_cast<unsigned char>(' ')] = kSpaceByte;
		of[static_cast<unsigned char>('\t')] = kSpaceByte;
		of[static_cast<unsigned char>('\n')] = kSpaceByte;
		of[static_cast<unsigned char>('\r')] = kSpaceByte;
		of[static_cast<unsigned char>('\f')] = kSpaceByte;
		of[static_cast<unsigned char>('/')] = kSlashByte;
		of[static_cast<unsigned char>('>')] = kGreaterByte;
		of[static_cast<unsigned char>('=')] = kEqualsByte;
		of[static_cast<unsigned char>('"')] = kQuoteByte;
		of[static_cast<unsigned char>('\'')] = kQuoteByte;
	}
};

inline constexpr TagByteClasses kTagByteClasses;

#endif
