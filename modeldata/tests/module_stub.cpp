// Nothing but a module with a path: the tests load it from the driver directory.
extern "C" int ZrModelDataTestModule() { return 1; }
