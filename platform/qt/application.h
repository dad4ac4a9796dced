#pragma once

#include <QApplication>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tallumo {

// The application object: the title, the main window and the message loop,
// and the one place where an exception that escapes a command becomes the
// error box.
class Application : public QApplication {
 public:
  // Also maps the window font's face to an installed Japanese face.
  Application(int& argc, char** argv);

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
