// The failure-injection switch that every stand-in consults: which calls fail,
// with what, and that another process of the machine counts the same calls.
#include <gtest/gtest.h>
#include <plat/failcall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <vector>

namespace {

std::vector<bool> Outcomes(const char* call, int calls) {
  std::vector<bool> out;
  for (int i = 0; i < calls; ++i) out.push_back(plat::CallFails(call));
  return out;
}

TEST(FailCall, CountsCallsFromTheRequest) {
  struct Case {
    const char* name;
    plat::CallFailure failure;
    std::vector<bool> expected;
  } cases[] = {
      {"once", {5, 1, 1, -1}, {true, false, false, false}},
      {"three times", {5, 1, 3, -1}, {true, true, true, false}},
      {"from the third on", {5, 3, 0, -1}, {false, false, true, true}},
      {"the second only", {5, 2, 1, -1}, {false, true, false, false}},
  };
  for (const Case& c : cases) {
    plat::FailCall("TestCall", c.failure);
    EXPECT_EQ(Outcomes("TestCall", 4), c.expected) << c.name;
    plat::ClearCallFailures();
  }
}

TEST(FailCall, GivesTheCodeAndBytesTakenAndLeavesOtherCallsAlone) {
  plat::FailCall("WriteSomething", {ERROR_NOT_READY, 1, 1, 7});
  EXPECT_FALSE(plat::CallFails("OtherCall"));
  plat::CallFailure f;
  ASSERT_TRUE(plat::CallFails("WriteSomething", &f));
  EXPECT_EQ(f.code, (DWORD)ERROR_NOT_READY);
  EXPECT_EQ(f.bytesTaken, 7);
  EXPECT_EQ(plat::PendingCallFailures("WriteSomething"), 0u);
}

TEST(FailCall, ALaterRequestReplacesAndClearEndsIt) {
  plat::FailCallTimes("A", 1, 5);
  plat::FailCallOnce("A", 2);
  EXPECT_EQ(plat::PendingCallFailures("A"), 1u);
  plat::FailCallFrom("B", 3, 1);
  EXPECT_EQ(plat::PendingCallFailures("B"), UINT_MAX);
  plat::ClearCallFailures("A");
  EXPECT_FALSE(plat::CallFails("A"));
  EXPECT_TRUE(plat::CallFails("B"));
  plat::ClearCallFailures();
  EXPECT_FALSE(plat::CallFails("B"));
}

TEST(FailCall, AnotherProcessOfTheMachineCountsTheSameCalls) {
  plat::FailCallTimes("Shared", 9, 2);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(plat::CallFails("Shared") ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(plat::CallFails("Shared"));   // the second failure is this process's
  EXPECT_FALSE(plat::CallFails("Shared"));
}

}  // namespace
