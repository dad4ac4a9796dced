// Runs the window tests inside one application object.
#include "platform/qt/application.h"
#include "tests/qt_test_main.h"

int main(int argc, char** argv) {
  tallumo::testing::PrepareWidgetTests(argc, argv);
  tallumo::Application application(argc, argv);
  application.SetTitle("Tallumo");
  return RUN_ALL_TESTS();
}
