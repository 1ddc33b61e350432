// A rendered printout as an ordinary job of the system's print spooler (libcups): the spooler
// converts the PDF for whatever printer the queue drives.
#pragma once

#include <string>
#include <string_view>

namespace plat {

// The name of the queue when it exists, is not stopped and accepts jobs; an empty queue
// name asks for the spooler's default destination. Empty when there is none such, or the
// spooler does not answer.
std::string readyPdfQueue(const std::string& queue);

// Sends the PDF to the queue as one job. False with a German message (CP437) when the
// spooler refuses it; a job begun is then cancelled, so nothing is printed half.
bool sendPdfJob(const std::string& queue, std::string_view pdf, const std::string& jobTitle,
                std::string& message);

}  // namespace plat
