// Any byte string through the job parser and, for what parses, the plane decoder: never a crash,
// a hang or a read outside the input. Inputs with the low bit of their first byte set get a PJL
// prefix that enters the page stream, so that the search spends its time on the blocks.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zrjob/jobparse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char kPrefix[] = "\x1B%-12345X@PJL\r\n@PJL ENTER LANGUAGE=VORTAC\n";
    zrjob::Bytes input;
    if (size > 0 && (data[0] & 1)) {
        input.assign(kPrefix, kPrefix + sizeof kPrefix - 1);
        input.insert(input.end(), data + 1, data + size);
    } else {
        input.assign(data, data + size);
    }
    zrjob::Job job;
    zrjob::Fault fault;
    zrjob::ParseJob(input.data(), input.size(), job, fault);
    for (const zrjob::Page& page : job.pages)
        for (const zrjob::Plane& plane : page.planes) {
            zrjob::Bitmap bitmap;
            zrjob::DecodePlane(plane, bitmap, fault);
        }
    return 0;
}
