#include <gtest/gtest.h>

#include <QCoreApplication>

// The tests start the viewer as a process; they need no window of their own.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
