// The pages of a spooled job, counted from its spool file as it is read in
// pieces: the host reports what a job holds without holding the job.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelhost {

struct SpooledJob {
    std::uint64_t bytes = 0;
    // BeginPage operators of the PCL XL stream.
    std::size_t pages = 0;
    // The job-control lines after the stream (a universal exit that starts
    // a line is left out of it); at most a few thousand are kept.
    std::vector<std::string> trailingLines;
};

// Reads the job at `path` once, 64 KiB at a time, stepping over the data
// of images and other embedded data without reading it.  False with the byte
// offset and the reason when the stream is not well formed (the count so far
// is kept).
bool ReadSpooledJob(const std::string& path, SpooledJob* job, std::string* error);

}  // namespace kelhost
