// tallumo-room: a game's screens for the players' phones and the hall's TV,
// started by tallumo-caller and joined to it by a socket pair.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "platform/cmdline/options.h"
#include "room/least_privilege.h"
#include "room/server.h"

namespace {

using tallumo::CommandLine;
using tallumo::OptionSpec;

// The usage text given to Program below; its option names must match those in kOptions.
constexpr std::string_view kHelp =
    "Usage: tallumo-room --link-fd FD --state DIR [--listen [ADDRESS:]PORT]\n"
    "                    [--join-url URL] [--max-connections N]\n"
    "                    [--max-per-address N] [--host NAME]...\n"
    "                    [--request-timeout SECONDS] [--cards-per-phone N]\n"
    "Serves a bingo game to the players' phones and the hall's TV, as\n"
    "tallumo-caller tells it over the socket FD.\n"
    "\n"
    "  --link-fd FD             the socket joined to tallumo-caller\n"
    "  --state DIR              the folder that keeps the tokens of dealt cards\n"
    "  --listen [ADDRESS:]PORT  where to listen (default: every interface, 8080;\n"
    "                           port 0 picks a free one)\n"
    "  --join-url URL           the address in the board's QR code (default: the\n"
    "                           address the board was opened at)\n"
    "  --max-connections N      connections at once, from every address together;\n"
    "                           more are told 503 (default 20000, kept below the\n"
    "                           open-file limit)\n"
    "  --max-per-address N      connections at once from one client address;\n"
    "                           more are told 503 (default 200)\n"
    "  --host NAME              a name the players reach the room by, beside its\n"
    "                           addresses, localhost and the join URL's host\n"
    "                           (given again, one more); a request for another\n"
    "                           name is told 421\n"
    "  --request-timeout SECONDS\n"
    "                           the time a connection has to send a whole\n"
    "                           request; an idle or slow one is closed after it\n"
    "                           (default 10)\n"
    "  --cards-per-phone N      cards a game deals to one client address, and to\n"
    "                           one browser (default 4)\n"
    "  -h, --help               show this help and exit\n"
    "  -V, --version            show the version and exit\n"
    "\n"
    "Exit status: 0 when the caller closed the link, 1 when the room cannot\n"
    "start (the port in use, a damaged state folder), 2 for a usage error.\n";

// Ids of the options, matched in main's switch; kOptions ties each to its long name.
enum Option {
  kLinkFd,
  kState,
  kListen,
  kJoinUrl,
  kMaxConnections,
  kMaxPerAddress,
  kHost,
  kRequestTimeout,
  kCardsPerPhone
};

// Each option has a long name only ('\0' for no short letter) and takes a value, named by the last
// field.
constexpr OptionSpec kOptions[] = {
    {kLinkFd, '\0', "link-fd", "FD"},
    {kState, '\0', "state", "DIR"},
    {kListen, '\0', "listen", "[ADDRESS:]PORT"},
    {kJoinUrl, '\0', "join-url", "URL"},
    {kMaxConnections, '\0', "max-connections", "N"},
    {kMaxPerAddress, '\0', "max-per-address", "N"},
    {kHost, '\0', "host", "NAME"},
    {kRequestTimeout, '\0', "request-timeout", "SECONDS"},
    {kCardsPerPhone, '\0', "cards-per-phone", "N"},
};

// "[ADDRESS:]PORT", "[::1]:PORT"; false when it is neither.
bool ParseListen(const std::string& text, tallumo::room::ServerOptions& options) {
  // With no colon or bracket the whole text is the port and the address stays empty: "8080"
  // listens on port 8080.
  std::string address;
  std::string port = text;
  // A bracketed address, for IPv6: "[::1]:8080" gives address "::1" and port "8080"; a bracket
  // with no "]:" is refused.
  if (text.starts_with('[')) {
    const auto close = text.find("]:");
    if (close == std::string::npos) return false;
    address = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else if (const auto colon = text.find(':'); colon != std::string::npos) {
    // A second colon means an unbracketed IPv6 address such as "::1:80", whose port cannot be told
    // apart, so it is refused.
    if (text.find(':', colon + 1) != std::string::npos) return false;
    address = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  // The port is held to 65535; 0 passes, for the room to pick a free port as the help says.
  const auto number = tallumo::ParseUnsigned(port, 65535);
  if (!number) return false;
  // The address is set even when empty, so a later --listen replaces an earlier one whole.
  options.address = address;
  options.port = static_cast<std::uint16_t>(*number);
  return true;
}

}  // namespace

// Every option is parsed and checked before the process is touched; each bad value ends in a usage
// failure, status 2 by the help text.
int main(int argc, char** argv) {
  const tallumo::Program program("tallumo-room", TALLUMO_VERSION, kHelp);
  const std::vector<std::string> args(argv + 1, argv + argc);
  const CommandLine command_line = tallumo::ParseCommandLine(args, kOptions);
  // When Program answers the command line itself, main ends with the status it gives.
  if (const auto answered = program.Answer(command_line)) return *answered;
  // The room takes no operands; the first one found is named in the failure.
  if (!command_line.operands.empty()) {
    return program.UsageFailure("unexpected operand '" + command_line.operands.front() + "'");
  }
  tallumo::room::ServerOptions options;
  bool has_link = false;
  // Options are applied in the order given, so a repeated option other than --host keeps its last
  // value, while each --host adds one more name.
  for (const auto& given : command_line.options) {
    switch (given.id) {
      case kLinkFd: {
        // A descriptor number is held to 1 << 20, that is 1048576.
        const auto fd = tallumo::ParseUnsigned(given.value, 1 << 20);
        if (!fd) return program.UsageFailure("--link-fd: not a descriptor: '" + given.value + "'");
        options.link_fd = static_cast<int>(*fd);
        has_link = true;
        break;
      }
      case kState:
        options.state_folder = given.value;
        break;
      case kListen:
        if (!ParseListen(given.value, options)) {
          return program.UsageFailure("--listen: not [ADDRESS:]PORT: '" + given.value + "'");
        }
        break;
      case kJoinUrl:
        options.join_url = given.value;
        break;
      case kMaxConnections: {
        const auto most = tallumo::ParseUnsigned(given.value, 1000000);
        // Zero is refused as well as text that is no number, so at least one connection is always
        // allowed.
        if (!most || *most == 0) {
          return program.UsageFailure("--max-connections: not a count: '" + given.value + "'");
        }
        options.max_connections = *most;
        break;
      }
      case kMaxPerAddress: {
        const auto most = tallumo::ParseUnsigned(given.value, 1000000);
        if (!most || *most == 0) {
          return program.UsageFailure("--max-per-address: not a count: '" + given.value + "'");
        }
        options.max_per_address = *most;
        break;
      }
      case kHost:
        if (!tallumo::IsHostName(given.value)) {
          return program.UsageFailure("--host: not a host name: '" + given.value + "'");
        }
        // Only names IsHostName accepts are kept, beside those the help says the room knows
        // already.
        options.hosts.push_back(given.value);
        break;
      case kRequestTimeout: {
        // Held to 1 to 3600 seconds; zero is refused apart.
        const auto seconds = tallumo::ParseUnsigned(given.value, 3600);
        if (!seconds || *seconds == 0) {
          return program.UsageFailure("--request-timeout: not 1 to 3600 seconds: '" + given.value +
                                      "'");
        }
        options.request_wait = std::chrono::seconds(*seconds);
        break;
      }
      case kCardsPerPhone: {
        // Held to 1 to 1000 cards; zero would let no phone have a card.
        const auto cards = tallumo::ParseUnsigned(given.value, 1000);
        if (!cards || *cards == 0) {
          return program.UsageFailure("--cards-per-phone: not 1 to 1000: '" + given.value + "'");
        }
        options.cards_per_phone = *cards;
        break;
      }
      default:
        break;
    }
  }
  // Neither the link nor the state folder has a default, so both are needed before anything
  // starts.
  if (!has_link) return program.UsageFailure("--link-fd is needed");
  if (options.state_folder.empty()) return program.UsageFailure("--state is needed");
  // The tests' knob: pings a second apart, so that a stream that takes
  // nothing is seen to go in seconds.
  if (const char* ping = std::getenv("TALLUMO_ROOM_PING_SECONDS")) {
    // Read before ClearEnvironment below zeroes the environment strings `ping` points into; only
    // the parsed duration is kept. A value of 0, above 20 or not a number leaves
    // options.ping_period as it was.
    if (const auto seconds = tallumo::ParseUnsigned(ping, 20); seconds && *seconds > 0) {
      options.ping_period = std::chrono::seconds(*seconds);
    }
  }
  // Before anything is opened: the room holds no file of the caller's, and
  // none of its environment.
  tallumo::room::CloseInheritedDescriptors(options.link_fd);
  // The order matters: descriptors are closed and the environment emptied before RunServer opens
  // anything, and the link descriptor is kept open.
  tallumo::room::ClearEnvironment();
  // RunServer's result is the program's exit status.
  return tallumo::room::RunServer(options, std::string(program.Name()));
}
