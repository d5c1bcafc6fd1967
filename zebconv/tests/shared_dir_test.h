// A test suite whose tests share one temporary folder (movies made once for
// the whole suite): made before the suite's first test, removed after its
// last. Suites run one after another, so one folder at a time is enough.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "zebconv/tests/test_support.h"

namespace zebconv::testing {

class SharedDirTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { dir_ = new TempDir(); }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::string File(const std::string& name) { return dir_->File(name); }
  static const TempDir& Dir() { return *dir_; }

 private:
  static inline TempDir* dir_ = nullptr;
};

}  // namespace zebconv::testing
