// Writes connect strings of every driver, and of the file drivers' own options, as inputs of
// option_fuzz.

#include "fuzz.h"

// Numbers the strings from connect1 in list order, so inserting one renames the seeds after it.
int main(int argc, char** argv) {
  using namespace kyr;
  return fuzz::SeedsMain(argc, argv, [] {
    std::map<std::string, std::string> seeds;
    int count = 0;
    // The literal with TABLE=a is split after \x0b because a hex escape takes in every hex digit
    // that follows, and b is one.
    for (const char* connect : {
             "TYP=DBF;DSN=/x;CHARSET=ANSI;DELETED=1;NOFILENAMELIMIT=TRUE",
             "TYP=TXT;DSN=/x;HDR=1;DEL=9;STR=';DECDEL=,;THODEL=.;FIX=0;EXT=csv",
             "TYP=ODBC;DSN=\"name;with;delimiters\";UID=u;PWD=\"p=w\";ASKWHENEMPTYPWD",
             "TYP=JDBC;JDBCDRV=org.h2.Driver;URL=jdbc:h2:mem:a;UID=sa;PWD=",
             "TYP=ADABAS;DSN=db;CTRLUSER=c;CTRLPWD=p;SHUTSERVICE=1;DATAINC=100",
             "TYP=ORCL7;DSN=x;OWNER=scott;TABLE=a\x0b"
             "b\x0b;TBL_FILTER=1",
             "K;=v;;\"q\"=\"a;b\";K=v=w;k=-1;n=  -42x;b=FALSE",
         })
      seeds["connect" + std::to_string(++count)] = connect;
    return seeds;
  });
}
