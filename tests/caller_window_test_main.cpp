// Runs the caller's window tests inside one application object.
#include <QApplication>

#include "tests/qt_test_main.h"

int main(int argc, char** argv) {
  tallumo::testing::PrepareWidgetTests(argc, argv);
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
