// A shared library that stands in for a damaged or foreign libasound: it holds none of its
// functions.
extern "C" int zvEmptyLibraryMarker() { return 0; }
