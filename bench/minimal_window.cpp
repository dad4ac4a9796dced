// The least a Qt 6 Widgets program does to show a window: the measure the
// card window's start is held to (bench/start_bench.sh). With --line-edit
// the window holds one empty line edit, which alone loads the fonts.
#include <QApplication>
#include <QLineEdit>
#include <QWidget>

#include <cstring>

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QWidget window;
  if (argc > 1 && std::strcmp(argv[1], "--line-edit") == 0) new QLineEdit(&window);
  window.show();
  return QApplication::exec();
}
