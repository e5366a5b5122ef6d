// Starts the engine and tells which kinds of data source a connect string can name.
#include <iostream>
#include <memory>

#include "kyr/engine/environment.h"
#include "kyr/engine/version_info.h"

int main() {
  const std::unique_ptr<char[]> version(GetVersionInfo());
  std::cout << "Kyr build " << version.get() + kyr::KyrVersionRecord::kBuildNumberOffset << '\n';

  const kyr::KyrEnvironmentRef environment;
  std::cout << "Data source types: " << environment->ServerTypes() << '\n';
}
