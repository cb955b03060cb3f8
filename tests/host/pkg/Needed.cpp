// A library that the test package tpkg_needslib needs: the loader checks it before the package is mapped.
[[gnu::visibility("default")]] int TpkgNeeded() { return 7; }
