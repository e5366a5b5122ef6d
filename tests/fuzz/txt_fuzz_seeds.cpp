// Writes text tables as the TXT driver reads them, each with the options that fit it, as
// inputs of txt_fuzz.

#include "fuzz.h"

int main(int argc, char** argv) {
  using namespace kyr;
  return fuzz::SeedsMain(argc, argv, [] {
    struct Table {
      const char* name;
      const char* options;
      std::string text;
    };
    std::map<std::string, std::string> seeds;
    for (const Table& t : {
             Table{"header", "HDR=1", "NAME;N;DAY\npear;1.5;2024-03-01\n\"a;b\";-2;\n;;\n"},
             Table{"plain", "", "1;2;3\n4;5\n6;7;8;9\n"},
             Table{"tabs-and-commas", "HDR=TRUE;DEL=9;DECDEL=,;THODEL=.",
                   "C1\tC2\n\"x\"\"y\"\t1.234,5\r\nz\t-0,25\r\n"},
             Table{"quotes", "STR=';DEL=,", "'one, two',3\n'open\n"},
             Table{"fixed", "FIX=1;HDR=0", "abc  12\ndef 345\n"},
             Table{"latin", "CHARSET=ANSI;HDR=1", "NAME\n\xE4pfel\nna\xEFve\n"},
         })
      seeds[t.name] = fuzz::Join({t.options, t.text});
    return seeds;
  });
}
