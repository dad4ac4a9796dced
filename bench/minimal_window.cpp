// The least a Qt 6 Widgets program does to show a window: the measure the
// card window's start is held to (bench/start_bench.sh).
#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QWidget window;
  window.show();
  return QApplication::exec();
}
