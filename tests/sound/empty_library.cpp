// A shared library that stands in for a damaged or foreign SDL2: it holds no SDL function.
extern "C" int zvEmptyLibraryMarker() { return 0; }
