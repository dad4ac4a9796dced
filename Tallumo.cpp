// The program's entry: starts the application with its main window.
#include "platform/qt/application.h"
#include "platform/runtime/process_signals.h"
#include "window/main.h"

int main(int argc, char* argv[]) {
  // A file-size limit then fails the write with an I/O error instead of
  // killing the program.
  tallumo::SetUpProcessSignals();
  tallumo::Application application(argc, argv);
  application.SetTitle("Tallumo");
  const auto form = application.CreateForm(tallumo::Form1);
  return application.Run(*form);
}
