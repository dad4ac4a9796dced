#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

namespace tallumo::testing {

// Lowers the soft limit of `resource` for one scope, and puts the old one
// back however the scope ends, so a failing assertion cannot leave it on
// for later tests.
class ScopedResourceLimit {
 public:
  ScopedResourceLimit(int resource, rlim_t soft) : resource_(resource) {
    ::getrlimit(resource_, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = soft;
    applied_ = ::setrlimit(resource_, &lowered) == 0;
    EXPECT_TRUE(applied_) << "setrlimit(" << resource_ << ")";
  }
  ~ScopedResourceLimit() {
    if (applied_) ::setrlimit(resource_, &saved_);
  }
  ScopedResourceLimit(const ScopedResourceLimit&) = delete;
  ScopedResourceLimit& operator=(const ScopedResourceLimit&) = delete;

  bool Applied() const { return applied_; }

 private:
  int resource_;
  rlimit saved_{};
  bool applied_ = false;
};

// A file-size limit of `bytes` for one scope. Past it write() fails with
// EFBIG, since SIGXFSZ is ignored meanwhile.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes)
      : saved_handler_(std::signal(SIGXFSZ, SIG_IGN)), limit_(RLIMIT_FSIZE, bytes) {}
  ~ScopedFileSizeLimit() { std::signal(SIGXFSZ, saved_handler_); }
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

  bool Applied() const { return limit_.Applied(); }

 private:
  void (*saved_handler_)(int);
  ScopedResourceLimit limit_;
};

}  // namespace tallumo::testing
