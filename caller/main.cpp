// tallumo-caller: calls the balls of a bingo game on a control window and a
// board for the big screen, and knows every winner at every call.
//
//   tallumo-caller [--kind 75|80|90] [--cards DIR] [--pattern P]... [--typed] [GAME]
//   tallumo-caller --verify GAME | --calls GAME

#include <QApplication>
#include <QIcon>
#include <QMessageBox>

#include <clocale>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "caller/command_line.h"
#include "caller/core/game.h"
#include "caller/core/night.h"
#include "caller/window/caller_window.h"
#include "caller/window/players_screens.h"
#include "platform/cmdline/options.h"
#include "platform/qt/text_bytes.h"
#include "platform/runtime/error_text.h"
#include "platform/runtime/process_signals.h"

namespace tallumo::caller {
namespace {

constexpr int kExitFailed = 1;

// The application: the caller's desktop identity, and the one place where
// an exception that escapes a command becomes an error box.
class CallerApplication : public QApplication {
 public:
  CallerApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // No display name: Qt would add it to every window's title, and the
    // board's is "Tallumo Board" alone.
    setApplicationName(QStringLiteral("tallumo-caller"));
    setDesktopFileName(QStringLiteral("org.tallumo.Caller"));
    setWindowIcon(QIcon::fromTheme(QStringLiteral("org.tallumo.Caller"),
                                   QIcon(QStringLiteral(":/icons/org.tallumo.Caller.svg"))));
  }

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
      QMessageBox::critical(activeWindow(), QStringLiteral("Tallumo Caller"),
                            BytesToQString(error.what()));
      return true;
    }
  }
};

int Run(int argc, char** argv) {
  const Program program("tallumo-caller", TALLUMO_VERSION, kCallerHelp);
  const std::vector<std::string> args(argv + 1, argv + argc);
  const std::vector<OptionSpec> specs = CallerOptions();
  const CommandLine command_line = ParseCommandLine(args, specs);
  if (const std::optional<int> answered = program.Answer(command_line)) return *answered;
  std::string problem;
  const std::optional<StartRequest> request = ReadStartRequest(command_line, problem);
  if (!request) return program.UsageFailure(problem);
  if (request->command != StartRequest::Command::kWindow) {
    return RunScriptCommand(*request, program);
  }
  if (const std::optional<std::string> problem = SetUpProblem(request->Setup())) {
    return program.UsageFailure(*problem);
  }

  const std::string path = request->game.value_or(NewGamePath());
  const std::string seeds = SeedFolder();
  std::optional<Night> night;
  std::error_code missing;
  try {
    if (std::filesystem::exists(path, missing)) {
      // The night resumed at the game it was in, its earlier games listed.
      night.emplace(Night::Resume(path, seeds));
      const GameRecord& record = night->Current().Record();
      if (const std::optional<std::string> disagreement = Disagreement(record, *request)) {
        return program.UsageFailure(night->Current().Path() + ": " + *disagreement);
      }
    } else {
      if (!request->game) std::filesystem::create_directories(DataFolder() + "/games");
      if (request->SetsUp()) night.emplace(Night::Start(path, request->Setup(), seeds));
    }
  } catch (const GameFileError& error) {
    program.Tell(path, error.what());
    return kExitFailed;
  } catch (const std::exception& error) {
    program.Tell(ExceptionText(error));
    return kExitFailed;
  }

  CallerApplication application(argc, argv);
  ServeSetup serve;
  serve.on = request->serve.has_value();
  if (request->serve) serve.listen = BytesToQString(*request->serve);
  serve.deal_during_game = request->deal_during_game;
  serve.room_args = request->room_args;
  std::optional<CallerWindow> window;
  if (night) {
    window.emplace(seeds, std::move(*night), request->Setup(), serve);
  } else {
    window.emplace(path, seeds, std::nullopt, request->Setup(), serve);
  }
  window->ShowBoth();
  return application.exec();
}

}  // namespace
}  // namespace tallumo::caller

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  // A file-size limit then fails the write with an I/O error instead of
  // killing the program.
  tallumo::SetUpProcessSignals();
  return tallumo::caller::Run(argc, argv);
}
