#include <gtest/gtest.h>

#include <cstdlib>

#include <QApplication>

#include "viewer/controls/reader/Reader.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);  // never a real window, also when tests are listed
  QApplication app(argc, argv);
  catalogo::Reader reader;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
