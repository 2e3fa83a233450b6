#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "viewer/controls/HostedControl.h"
#include "viewer/controls/reader/Reader.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);
  catalogo::PrepareHostedControls();
  QApplication app(argc, argv);
  catalogo::Reader reader;
  catalogo::RegisterHostedControls();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
