/*
 * Sets up the Qt application's name, desktop entry, icon and fonts, runs the main window, and
 * turns escaping exceptions into a modal error box. Guard wraps a command and notify wraps each
 * event delivery; both catch everything and call ShowCurrentException, which rethrows to choose
 * the text: what() of a std::exception, otherwise a fixed message. The error box is captioned with
 * the display name set by SetTitle.
 */
#include "platform/qt/application.h"

#include <QIcon>
#include <QMessageBox>
#include <QWidget>

#include <exception>

#include "platform/qt/fonts.h"
#include "platform/qt/text_bytes.h"
#include "platform/runtime/error_text.h"

namespace tallumo {
namespace {

constexpr char kUnknownErrorText[] = "Unexpected error";

void ShowErrorBox(std::string_view message) {
  QMessageBox box(QMessageBox::Critical, QGuiApplication::applicationDisplayName(),
                  BytesToQString(ErrorBoxText(message)), QMessageBox::Ok,
                  QApplication::activeWindow());
  box.exec();
}

void ShowCurrentException() {
  try {
    // A bare throw rethrows the exception being handled, so this must be called only from inside a
    // catch block.
    throw;
  } catch (const std::exception& error) {
    ShowErrorBox(error.what());
  } catch (...) {
    ShowErrorBox(kUnknownErrorText);
  }
}

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QString::fromLatin1(kApplicationName));
  setDesktopFileName(QString::fromLatin1(kDesktopEntryId));
  // The same picture the package installs in the icon theme, built in: a
  // search of the theme's folders would cost a third of the start.
  setWindowIcon(QIcon(QStringLiteral(":/icons/org.tallumo.Tallumo.svg")));
  InstallFontSubstitutions();
}

void Application::SetTitle(std::string_view title) {
  setApplicationDisplayName(BytesToQString(title));
}

int Application::Run(QWidget& main_form) {
  main_form.show();
  return exec();
}

void Application::Guard(const std::function<void()>& command) {
  try {
    command();
  } catch (...) {
    ShowCurrentException();
  }
}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ShowCurrentException();
    // Reports the event as handled, and the message loop keeps running.
    return true;
  }
}

}  // namespace tallumo
