#include "fake_control.h"

#include <stdexcept>

namespace {

std::u16string g_answer;
bool g_answerIsNull = true;
bool g_throw = false;
int g_calls = 0;

}  // namespace

namespace fake {

const char16_t* Answer() { return g_answerIsNull ? nullptr : g_answer.c_str(); }

void EnterEntryPoint() {
    ++g_calls;
    if (g_throw) throw std::runtime_error("fake test library failure");
}

}  // namespace fake

FAKE_EXPORT void FakeSetAnswer(const char16_t* answer) {
    g_answerIsNull = answer == nullptr;
    g_answer = answer == nullptr ? std::u16string() : std::u16string(answer);
}

FAKE_EXPORT void FakeSetThrow(int shouldThrow) { g_throw = shouldThrow != 0; }

FAKE_EXPORT int FakeCallCount() { return g_calls; }
