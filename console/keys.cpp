// Keyboard waits. The platform reads keys only while a wait is under way,
// and gives the console back as it was when the wait ends.
#include "console/console.h"
#include "platform/console.h"

namespace {

// The pause between polls while keys typed earlier are thrown away.
constexpr int kDiscardPauseMilliseconds = 10;
// The pause between polls while a new key is awaited. The platform ends
// the pause as soon as input arrives, so the length only sets how often
// an idle program wakes up.
constexpr int kIdlePauseMilliseconds = 10;

int DiscardWaitingKeys()
{
	int key = PollKey();
	while (key > 0) {
		PauseForInput(kDiscardPauseMilliseconds);
		key = PollKey();
	}
	return key;
}

int AwaitNewKey()
{
	int key = PollKey();
	while (key == kNoKey) {
		PauseForInput(kIdlePauseMilliseconds);
		key = PollKey();
	}
	return key;
}

}  // namespace

int PollKey()
{
	return PollKeyboard();
}

int DiscardTypedAhead()
{
	return KeysComeFromConsole() ? DiscardWaitingKeys() : kNoKey;
}

int WaitForKey()
{
	BeginKeyWait();
	int key = DiscardTypedAhead();
	if (key != kInputEnded)
		key = AwaitNewKey();
	EndKeyWait();
	return key;
}
