/*
 * Runs the hosted-control tests inside an offscreen Qt application. One Reader is kept in an
 * optional, made after the application and destroyed before it; the two functions let tests shut
 * it down or replace it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <optional>

#include "tests/viewer/controls/TestReader.h"
#include "viewer/controls/HostedControl.h"
#include "viewer/controls/reader/Reader.h"

namespace catalogo::test {
namespace {

std::optional<Reader> reader;

}  // namespace

void EndTheReader() { reader->Shutdown(); }

void StartAnotherReader() {
  reader.reset();
  reader.emplace();
}

}  // namespace catalogo::test

int main(int argc, char** argv) {
  // The zero means that values already set in the environment are kept.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);
  catalogo::PrepareHostedControls();
  QApplication app(argc, argv);
  catalogo::test::reader.emplace();
  catalogo::RegisterHostedControls();
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  catalogo::test::reader.reset();
  return result;
}
