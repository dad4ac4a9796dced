#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <utility>
#include <vector>

// Stand-ins for the user at the modal boxes and dialogs the program shows,
// for tests and benchmarks alike.
namespace tallumo::testing {

// Every `interval_ms` while alive, hands the modal widget on top to
// `answer`, which answers it or leaves it. An interval of 0 answers at the
// first turn of the event loop, as a benchmark wants.
class ModalWatcher {
 public:
  static constexpr int kIntervalMs = 5;

  template <typename Answer>
  explicit ModalWatcher(Answer answer, int interval_ms = kIntervalMs) {
    QObject::connect(&timer_, &QTimer::timeout, [answer] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal != nullptr && modal->isVisible()) answer(modal);
    });
    timer_.start(interval_ms);
  }

 private:
  QTimer timer_;
};

// What a message box showed before it was answered.
struct SeenBox {
  bool seen = false;
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  int button_count = 0;
};

// While alive, answers each modal message box with OK, noting what it showed.
class BoxAnswerer {
 public:
  BoxAnswerer() : watcher_([this](QWidget* modal) { Answer(modal); }) {}
  const SeenBox& Seen() const { return seen_; }

 private:
  void Answer(QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box == nullptr) return;
    seen_ = {true, box->windowTitle(), box->text(), box->icon(),
             static_cast<int>(box->buttons().size())};
    if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
      ok->click();
    } else {
      box->reject();
    }
  }

  SeenBox seen_;
  ModalWatcher watcher_;
};

// While alive, answers each modal message box as told: a click on the
// button of a given text, or a key (Enter takes the default button, Escape
// the escape button), noting what each box showed and which of its buttons
// was the default.
class ButtonAnswerer {
 public:
  struct Seen {
    QString text;
    QStringList buttons;
    QString default_button;
  };

  static ButtonAnswerer Clicking(QString button) { return ButtonAnswerer(std::move(button), 0); }
  static ButtonAnswerer Pressing(Qt::Key key) { return ButtonAnswerer(QString(), key); }

  // Made in place only (the watcher holds `this`).
  ButtonAnswerer(const ButtonAnswerer&) = delete;
  ButtonAnswerer& operator=(const ButtonAnswerer&) = delete;

  const std::vector<Seen>& SeenBoxes() const { return seen_; }

 private:
  ButtonAnswerer(QString button, int key)
      : button_(std::move(button)),
        key_(key),
        watcher_([this](QWidget* modal) { Answer(modal); }) {}

  void Answer(QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box == nullptr) return;
    Seen seen{box->text(), {}, box->defaultButton() ? box->defaultButton()->text() : QString()};
    QAbstractButton* chosen = nullptr;
    for (QAbstractButton* button : box->buttons()) {
      seen.buttons.push_back(button->text());
      if (!button_.isEmpty() && button->text() == button_) chosen = button;
    }
    seen_.push_back(std::move(seen));
    if (chosen != nullptr) {
      chosen->click();
    } else if (key_ != 0) {
      QTest::keyClick(box, static_cast<Qt::Key>(key_));
    } else {
      box->reject();
    }
  }

  QString button_;
  int key_ = 0;
  std::vector<Seen> seen_;
  ModalWatcher watcher_;
};

// What a file dialog was like when it opened.
struct SeenFileDialog {
  QString opened_with;  // the file it named, folder included
  QString folder;
  QFileDialog::AcceptMode accept_mode = QFileDialog::AcceptOpen;
  QFileDialog::FileMode file_mode = QFileDialog::ExistingFile;
  bool may_be_native = false;
  bool asks_before_replacing = true;
  QString default_suffix;
  QStringList name_filters;
};

// While alive, answers each file dialog as a user would: picks the answer
// and confirms, or cancels when the answer is empty.
class FileDialogAnswerer {
 public:
  explicit FileDialogAnswerer(QString answer = QString(),
                              int interval_ms = ModalWatcher::kIntervalMs)
      : answer_(std::move(answer)),
        watcher_([this](QWidget* modal) { Answer(modal); }, interval_ms) {}

  void SetAnswer(QString answer) { answer_ = std::move(answer); }
  const std::vector<SeenFileDialog>& Seen() const { return seen_; }

 private:
  void Answer(QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (dialog == nullptr) return;
    seen_.push_back({dialog->selectedFiles().value(0), dialog->directory().absolutePath(),
                     dialog->acceptMode(), dialog->fileMode(),
                     !dialog->testOption(QFileDialog::DontUseNativeDialog),
                     !dialog->testOption(QFileDialog::DontConfirmOverwrite),
                     dialog->defaultSuffix(), dialog->nameFilters()});
    if (answer_.isEmpty()) {
      dialog->reject();
      return;
    }
    dialog->selectFile(answer_);  // drops what the dialog had picked
    // Qt's own dialog: typed into its name field, as a user would.
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
      name->setText(answer_);
    }
    static_cast<QDialog*>(dialog)->accept();  // QFileDialog hides it
  }

  QString answer_;
  std::vector<SeenFileDialog> seen_;
  ModalWatcher watcher_;
};

}  // namespace tallumo::testing
