#include <iostream>

#include "kyr/platform/text/string.h"

int main() {
  kyr::String greeting = "Hello from %%d";
  kyr::SearchAndReplace(greeting, "%%d", "libkyr.so");
  std::cout << greeting << '\n';
}
