// One job to a queue of the system's print spooler (libcups), whole or not at all.
#pragma once

#include <string>
#include <string_view>

namespace plat {

// The queue's name when it exists, is not stopped and accepts jobs; an empty queue asks for
// the spooler's default destination. Empty when there is none such or no spooler answers.
std::string readyCupsQueue(const std::string& queue);

// Sends the document (format: CUPS_FORMAT_RAW, CUPS_FORMAT_PDF ...) as one job. False with
// a German message (CP437) when the queue is not ready or the spooler refuses the job; a job
// begun is then cancelled, so nothing is printed half.
bool sendCupsJob(const std::string& queue, std::string_view document, const char* format,
                 std::string& message);

}  // namespace plat
