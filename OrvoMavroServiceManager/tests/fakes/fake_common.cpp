/*
 * Holds the answer, throw setting and call count behind the fakes' entry points.
 */
#include "fake_control.h"

#include <stdexcept>

namespace {

fake::WString g_answer;
bool g_answerIsNull = true;
#ifdef FAKE_THROWS_FROM_THE_START
int g_throw = 1;
#else
int g_throw = 0;
#endif
int g_calls = 0;

}  // namespace

namespace fake {

const WChar* Answer() { return g_answerIsNull ? nullptr : g_answer.c_str(); }

void EnterEntryPoint() {
    // Counted before throwing, so calls that fail are included.
    ++g_calls;
    if (g_throw == 1) throw std::runtime_error("fake test library failure");
    if (g_throw == 2) throw 7;
}

}  // namespace fake

FAKE_EXPORT void FakeSetAnswer(const fake::WChar* answer) {
    g_answerIsNull = answer == nullptr;
    // Keeps its own copy; setting a new answer can invalidate pointers Answer gave earlier.
    g_answer = answer == nullptr ? fake::WString() : fake::WString(answer);
}

FAKE_EXPORT void FakeSetThrow(int kind) { g_throw = kind; }

FAKE_EXPORT int FakeCallCount() { return g_calls; }
