// Runs the caller's window tests inside one application object, on Qt's
// offscreen platform unless another is asked for.
#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <QtGlobal>

namespace {

QtMessageHandler qt_handler = nullptr;

// The offscreen platform warns at every fixed-size window; the rest passes.
void QuietMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.contains(QStringLiteral("propagateSizeHints"))) return;
  qt_handler(type, context, text);
}

}  // namespace

int main(int argc, char** argv) {
  qt_handler = qInstallMessageHandler(QuietMessages);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
