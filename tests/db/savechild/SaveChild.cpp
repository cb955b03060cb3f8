// The child program of the save tests: it saves the counts file as the screen does (a client dataset's
// SaveToFile), in its own process, so that a test can kill it at any moment or run it under the fault
// shim (tests/rtl/faultshim).
//
//   db_save_child loop PATH FILE0 FILE1     loads the two files (contents the test saved) and saves them
//                                           to PATH in turn, for ever; writes "s\n" to standard output
//                                           after every save
//   db_save_child once PATH VARIANT ROWS    one save of that content; writes one line: "ok", or
//                                           "unconfirmed\t<message>" (written, not confirmed on disk),
//                                           or "failed\t<message>"; exits 0 unless it crashed
//   db_save_child aside PATH VARIANT ROWS   the same after a load of PATH that is refused (a damaged
//                                           file there), so that the save first keeps that file aside
#include "tests/db/SaveContents.h"

#include <unistd.h>

#include <cstdlib>

namespace {

void Say(const String& line) {
    const String text = line + "\n";
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(1, text.data() + done, text.size() - done);
        if (n <= 0) std::_Exit(3);
        done += static_cast<size_t>(n);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    const String mode = argv[1], path = argv[2];
    if (mode == "loop") {
        TEfetivos contents[2];
        contents[0].Cds->LoadFromFile(argv[3]);
        contents[1].Cds->LoadFromFile(argv[4]);
        for (int n = 0;; n = 1 - n) {
            contents[n].Cds->SaveToFile(path);
            Say("s");
        }
    }
    if (mode != "once" && mode != "aside") return 2;
    TEfetivos contents;
    if (mode == "aside") {
        try {
            contents.Cds->LoadFromFile(path);
            return 4;  // the file was meant to be refused
        } catch (const EDataPacketError&) {}
    }
    FillContents(contents, std::atoi(argv[3]), std::atoi(argv[4]));
    try {
        contents.Cds->SaveToFile(path);
        Say("ok");
    } catch (const EFileUnconfirmed& e) {
        Say("unconfirmed\t" + e.Message());
    } catch (const Exception& e) {
        Say("failed\t" + e.Message());
    }
    return 0;
}
