// efv_clerk_save FILE BRANCH SERVICE: posts one row (branch, 05/01/2026, service) to the counts file FILE
// the way the screen does: the screen's fields and key, the file loaded when it exists, the row appended
// and the whole file saved, merged over what other clerks saved meanwhile. Run against the installed
// libraries (LD_LIBRARY_PATH), as one clerk's account, by packaging/check.sh. Exit 0 saved; 1 the load
// or the save failed, with its message on standard error; 2 a wrong command line.
#include "efv02600/EfetivosLayout.h"
#include "vcl/db/DB.h"
#include "vcl/db/DBClient.h"
#include "vcl/rtl/SysUtils.h"

#include <cstdio>
#include <memory>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("uso: efv_clerk_save ARQUIVO FILIAL SERVIÇO\n", stderr);
        return 2;
    }
    const String file = argv[1];
    int rc = 0;
    {
        auto cds = std::make_unique<TClientDataSet>(nullptr);
        AddEfetivosFields(*cds);  // the screen's fields, from its form definition
        try {
            cds->CreateDataSet();
            cds->SetKeyFields("CDFILIAL;DTEFETPLAN;CDSERVFILI");
            if (FileExists(file)) cds->LoadFromFile(file);
            cds->AppendRecordValues({Variant(String(argv[2])), Variant(EncodeDate(2026, 1, 5)),
                                     Variant(String(argv[3])), Variant("Serviço"), Variant(1.0), Variant(2.0),
                                     Variant(3.0), Variant(6.0)});
            cds->SaveToFile(file);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            rc = 1;
        }
        cds.reset();
    }
    return rc;
}
