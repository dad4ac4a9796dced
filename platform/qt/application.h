#pragma once

#include <QApplication>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tallumo {

// What desktops know the program by, whatever its file is called: the
// desktop entry's id, and the application name, which X11 gives as the class
// part of WM_CLASS and the entry names as its StartupWMClass.
inline constexpr char kDesktopEntryId[] = "org.tallumo.Tallumo";
inline constexpr char kApplicationName[] = "Tallumo";

// The application object: the title, the main window and the message loop,
// and the one place where an exception that escapes a command becomes the
// error box.
class Application : public QApplication {
 public:
  // Also gives the program its desktop identity and its icon (built in, the
  // picture the package installs), and maps the window font's face to an
  // installed Japanese face.
  Application(int& argc, char** argv);

  // The title that captions the windows and the error box.
  void SetTitle(std::string_view title);

  // Creates the main window: `reference` points at it before its creation
  // handler FormCreate runs.
  template <typename Form>
  std::unique_ptr<Form> CreateForm(Form*& reference) {
    auto form = std::make_unique<Form>();
    reference = form.get();
    Guard([&form] { form->FormCreate(); });
    return form;
  }

  // Shows `main_form` and runs the message loop until it is closed.
  int Run(QWidget& main_form);

  // Runs `command`; whatever escapes it is shown in the error box (modal,
  // captioned with the title, stop icon, one OK button), and the program
  // goes on.
  static void Guard(const std::function<void()>& command);

  // Last resort for an event handler that lets an exception escape.
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace tallumo
