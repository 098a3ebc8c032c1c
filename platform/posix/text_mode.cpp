#include "platform/files.h"

// A text-mode stream is the identity here: a line end is written as it is.
bool TextModeWritesCrLf()
{
	return false;
}
