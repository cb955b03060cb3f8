// What the fuzz targets share: the process's formats fixed, a scratch folder, datasets of every field
// kind with rows of every kind of value, and an exact picture of a dataset's content for comparing.
#pragma once

#include "vcl/db/DB.h"
#include "vcl/db/DBClient.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Once per process: Brazilian formats (dd/mm/yyyy, decimal comma) and a scratch folder of its own,
// in memory when /dev/shm is there, removed at exit.
void FuzzInit();
const String& ScratchDir();

// A dataset with one field of each kind (texts of 20 and of 3 characters, an integer, a float, a date, a
// date-time, a boolean), named like a screen's working set. With persistentFields false it has no fields
// until rows come from somewhere.
struct TFuzzRows {
    std::unique_ptr<TComponent> Owner = std::make_unique<TComponent>(nullptr);
    TClientDataSet* Cds = nullptr;
    explicit TFuzzRows(bool persistentFields = true);
    // Creates the dataset and appends the fixed rows: letters, accents, quotes, '*', NUL-free texts at
    // full width, negative numbers, zero, dates before and after 1899-12-30, times of day, and a row
    // without any value.
    void Fill();
};

// Every field (name, kind, size) and every row with each value written exactly (floats and dates by
// their bits), whatever the filter; the dataset's filter and position are left as they were. "" when
// the dataset is closed.
String Snapshot(TClientDataSet* ds);
// The rows that the dataset has in view, as the indexes in Snapshot order (every row's ordinal, from 0).
std::vector<int> RowsInView(TClientDataSet* ds);

std::vector<uint8_t> ReadBytes(const String& path);
void WriteBytes(const String& path, const uint8_t* data, size_t size);
