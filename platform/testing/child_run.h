// Checks that run in a child process of a test (a death test's statement):
// there the test's own output is silenced, so the child's failures go to
// standard error for the parent to show, and its exit code says whether
// there were any.
#pragma once

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

namespace plat::test {

// Runs `body` and ends the process: 0 when no check of it failed, 1 otherwise.
template <typename Body>
[[noreturn]] void RunReportingFailures(Body body) {
  ::testing::TestPartResultArray failures;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &failures);
    body();
  }
  for (int i = 0; i < failures.size(); ++i) {
    const ::testing::TestPartResult& r = failures.GetTestPartResult(i);
    fprintf(stderr, "%s:%d: %s\n", r.file_name() ? r.file_name() : "?", r.line_number(), r.message());
  }
  _exit(failures.size() ? 1 : 0);
}

}  // namespace plat::test
