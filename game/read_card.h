#pragma once

#include <exception>
#include <optional>
#include <string>

#include "card/card.h"

namespace tallumo {

// Why a read failed, in the system's words ("No such file or directory").
std::string ReadFailureText(const std::exception& error);

// Reads the card file at `path` into `card` with the card reader; gives why
// it could not, or nullopt.
std::optional<std::string> ReadCardOnly(const std::string& path, Card& card);

}  // namespace tallumo
