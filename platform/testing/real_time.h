// Tests on the virtual clock whose waits end in real time. The tests' main
// lists every test whose machine counted such waits, and at the end of a run
// how many tests did so. A test that must wait in real time says why in its
// body: the list then gives its reason and counts it apart from the tests
// that fell back to real time without one, which are the ones to look at.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace plat::test {

// The test property that carries a test's reasons.
inline constexpr const char* kRealTimeReasonKey = "real_time_reason";

// The reasons a test gave for waiting in real time, or null.
inline const char* RealTimeReason(const ::testing::TestResult& result) {
  for (int i = 0; i < result.test_property_count(); ++i)
    if (std::string(result.GetTestProperty(i).key()) == kRealTimeReasonKey) return result.GetTestProperty(i).value();
  return nullptr;
}

// Says why the running test's waits may end in real time (a peer outside the
// machine, a program that works without waiting while another's timer runs);
// a second reason is added to the first.
inline void WaitsInRealTime(const std::string& why) {
  std::string reasons = why;
  if (const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info())
    if (const char* before = RealTimeReason(*test->result())) reasons = std::string(before) + "; " + why;
  ::testing::Test::RecordProperty(kRealTimeReasonKey, reasons);
}

}  // namespace plat::test
