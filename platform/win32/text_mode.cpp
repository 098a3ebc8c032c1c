#include "platform/files.h"

// Windows' text mode writes each LF as CR LF.
bool TextModeWritesCrLf()
{
	return true;
}
