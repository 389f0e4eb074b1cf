// zrprint: the print host (see printhost.h).
#include "printhost.h"

int main(int argc, char** argv) { return zrprint::Main(argc, argv); }
