// Prints what the run-time core reports about the command line, one value per line: the folder of the
// program, then ParamStr(0) .. ParamStr(ParamCount()).
#include "vcl/rtl/SysUtils.h"

#include <cstdio>

int main() {
    std::printf("%s\n", ExtractFileDir(ParamStr(0)).c_str());
    for (int i = 0; i <= ParamCount(); ++i) std::printf("%s\n", ParamStr(i).c_str());
    return 0;
}
