// The counts row as the screen declares it: the fields of the working set cdsEfetivos in the screen's form
// definition (Cli_efv02600.dfm.in), the one place that says what a row holds, with what names, kinds and
// sizes, in what order. The counts-file tool, the tests, the benchmarks and the fuzzing seeds make their
// datasets from it, so that a field the screen gains or loses reaches them all.
#pragma once

#include "vcl/db/DBClient.h"

// Gives the closed dataset the row's persistent fields, owned by the dataset, as the form definition
// declares them (FieldName, DisplayLabel, Size and the kind of each); no event, provider or parameter of
// the screen's working set comes with them. EReadError when the definition holds no such dataset.
void AddEfetivosFields(TClientDataSet& dataSet);
