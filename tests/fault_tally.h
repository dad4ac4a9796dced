#pragma once

#include <iostream>
#include <map>
#include <string>

namespace tallumo::testing {

// How each injected fault of a sweep ended, for the summary it prints.
struct FaultTally {
  std::map<std::string, int> endings;
  int tried = 0;

  void Count(const std::string& ending) {
    ++tried;
    ++endings[ending];
  }
  void Print(const std::string& what) const {
    std::cout << "[ faults   ] " << what << ": " << tried << " faults tried";
    for (const auto& [ending, count] : endings) std::cout << "; " << ending << " " << count;
    std::cout << std::endl;
  }
};

}  // namespace tallumo::testing
